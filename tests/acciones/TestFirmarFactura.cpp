/*
 * Tests the invoice-signing action by running FirmarFactura and FirmarTrasGenerar against a
 * temporary installation. In that installation a fake signer is copied into a folder whose name
 * has a space, and the unsigned invoice's path contains spaces, a semicolon, $(x) and ñ.
 * DialogosGrabados answers each open dialog with its queued responses and records every dialog
 * shown, so tests can check types, titles, texts, filters and icons. Recibido reads back the lines
 * written to the signer's output file and compares them with Esperado, which checks the exact
 * arguments the tool received. Each test builds its own Instalacion and calls Preparar before
 * Guardar or EscribirRegistro.
 */
#include "FirmarFactura.h"

#include "LibroFacturas.h"
#include "Registro.h"
#include "comun/DialogosPrueba.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The filters the open dialog must offer, in order; the tests also expect index 1, the unsigned
// XML filter, to be preselected.
const QStringList Filtros{QStringLiteral("Ficheros Importacion (*.ini)"),
                          QStringLiteral("Facturas Electrónicas sin firmar (*.xml)"),
                          QStringLiteral("Todos los archivos (*.*)")};

// Un programa con el firmador de prueba instalado en una carpeta con blancos.
struct Instalacion {
    // Deleted with everything inside when the Instalacion goes out of scope, so each loop
    // iteration and each test starts from empty folders.
    QTemporaryDir temporal;
    QString programa;  // carpeta del programa (donde está Registro.Ini)
    QString autofirma; // carpeta del firmador
    QString entrada;   // factura sin firmar

    // Must run before the other members, since they use the paths set here; it returns false if
    // any folder or the fake signer copy cannot be made.
    bool Preparar() {
        programa = temporal.filePath(QStringLiteral("Velandra"));
        autofirma = temporal.filePath(QStringLiteral("Auto Firma"));
        // Spaces, a semicolon, $(x) and ñ in one name, so any shell interpretation or broken
        // quoting would change what the signer receives.
        entrada = temporal.filePath(QStringLiteral("Facturas/F 1; $(x) ñ.xml"));
        return temporal.isValid() && QDir().mkpath(programa) && QDir().mkpath(autofirma) &&
               QDir().mkpath(temporal.filePath(QStringLiteral("Facturas"))) &&
               QFile::copy(QStringLiteral(FIRMADOR_FALSO), autofirma + QStringLiteral("/firmador"));
    }
    // Stores the AUTOFIRMA settings in the program folder's register; COMANDO and FIRMA are each
    // split into words around -i and -o, as Esperado shows.
    void Guardar(const QString& ruta, const QString& prog) {
        AjustesAutoFirma a;
        a.RUTAPROGRAMA = ruta;
        a.PROGRAMA = prog;
        a.COMANDO = QStringLiteral("Sign -certgui");
        a.FIRMA = QStringLiteral("-format FACTURAE");
        GuardarAutoFirma(programa, a);
    }
    // Writes raw bytes as the register, for content Guardar cannot produce, such as a missing
    // section or a quoted blank folder.
    bool EscribirRegistro(const QByteArray& texto) {
        QFile f(RutaRegistro(programa));
        return f.open(QIODevice::WriteOnly) && f.write(texto) == texto.size();
    }
    // An empty list means the output file does not exist, i.e. the signer never ran; blank lines
    // are removed so a trailing newline adds no element.
    QStringList Recibido() const {
        QFile f(NombreSalidaFirma(entrada));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList l = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
        l.removeAll(QString());
        return l;
    }
    // Canonical signer folder first, then the words of COMANDO, -i input, -o output, then FIRMA;
    // for example "Sign -certgui" becomes "Sign" and "-certgui".
    QStringList Esperado() const {
        return {QDir(autofirma).canonicalPath(), "Sign",    "-certgui", "-i", entrada, "-o",
                NombreSalidaFirma(entrada),      "-format", "FACTURAE"};
    }
};

} // namespace

class TestFirmarFactura : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void firmarFactura() {
        Instalacion i;
        QVERIFY(i.Preparar());
        i.Guardar(i.autofirma, QStringLiteral("firmador"));
        DialogosGrabados dialogos;
        dialogos.respuestas << i.entrada;
        bool esperada = false;

        // The callback receives the QProcess; setting esperada proves FirmarFactura invoked it.
        const RegistroFirma r =
            FirmarFactura(i.programa, dialogos, [&](QProcess&) { esperada = true; });
        QCOMPARE(dialogos.Tipos(), QStringList{"abrir"});
        QCOMPARE(dialogos.mostrados.constFirst().filtros, Filtros);
        QCOMPARE(dialogos.mostrados.constFirst().filtroElegido, 1);
        QVERIFY(esperada);
        QCOMPARE(i.Recibido(), i.Esperado());
        QVERIFY(r.ajustes.has_value());
        QCOMPARE(r.ajustes->RUTAPROGRAMA, i.autofirma);
        QVERIFY(r.ejecucion.has_value());
        // parametros is the text form of the arguments, joined by single spaces with no quoting,
        // even though the input path contains spaces.
        QCOMPARE(r.ejecucion->parametros, "Sign -certgui -i " + i.entrada + " -o " +
                                              NombreSalidaFirma(i.entrada) + " -format FACTURAE");
    }

    // La factura elegida pasa por la comprobación antes de llegar a la
    // herramienta; si no la da por buena, la herramienta ni arranca.
    void comprobarAntesDeFirmar() {
        // With false the check rejects the invoice, so there is no execution and no output file;
        // with true the signer runs.
        for (const bool buena : {false, true}) {
            Instalacion i;
            QVERIFY(i.Preparar());
            i.Guardar(i.autofirma, QStringLiteral("firmador"));
            DialogosGrabados dialogos;
            dialogos.respuestas << i.entrada;
            QStringList comprobadas;
            const RegistroFirma r = FirmarFactura(i.programa, dialogos, {}, [&](const QString& f) {
                comprobadas << f;
                return buena;
            });
            QCOMPARE(comprobadas, QStringList{i.entrada});
            QCOMPARE(r.ejecucion.has_value(), buena);
            QCOMPARE(i.Recibido().isEmpty(), !buena);
        }
    }

    void firmarFacturaCancelada() {
        Instalacion i;
        QVERIFY(i.Preparar());
        i.Guardar(i.autofirma, QStringLiteral("firmador"));
        DialogosGrabados dialogos;
        // No queued response, so the open dialog is cancelled and neither settings nor execution
        // are recorded.
        const RegistroFirma r = FirmarFactura(i.programa, dialogos);
        QCOMPARE(dialogos.Tipos(), QStringList{"abrir"});
        QVERIFY(!r.ajustes.has_value() && !r.ejecucion.has_value());
    }

    void firmarFacturaSinAutoFirma_data() {
        QTest::addColumn<QByteArray>("registro");
        QTest::newRow("sin fichero") << QByteArray();
        QTest::newRow("sin sección") << QByteArray("[MISDATOS]\nNOMBRE=Yo\n");
        QTest::newRow("carpeta vacía")
            << QByteArray("[AUTOFIRMA]\nRUTAPROGRAMA=\nPROGRAMA=firmador\n");
    }
    void firmarFacturaSinAutoFirma() {
        QFETCH(QByteArray, registro);
        Instalacion i;
        QVERIFY(i.Preparar());
        if (!registro.isNull())
            QVERIFY(i.EscribirRegistro(registro));
        DialogosGrabados dialogos;
        dialogos.respuestas << i.entrada;
        const RegistroFirma r = FirmarFactura(i.programa, dialogos);
        QCOMPARE(dialogos.Tipos(), (QStringList{"abrir", "mensaje"}));
        const auto& m = dialogos.mostrados.at(1);
        QCOMPARE(m.titulo, QStringLiteral("Factura Electrónica"));
        QCOMPARE(m.texto, QStringLiteral("¡¡¡ No se ha detectado AutoFirma !!!"));
        QCOMPARE(m.icono, Dialogos::Icono::Informacion);
        QVERIFY(!r.ejecucion.has_value());
    }

    void noArrancaMuestraElError_data() {
        QTest::addColumn<QString>("carpeta");
        QTest::addColumn<QString>("programa");
        QTest::newRow("programa vacío") << "Auto Firma"
                                        << "";
        QTest::newRow("programa que no está") << "Auto Firma"
                                              << "AutoFirma";
        QTest::newRow("carpeta que no está") << "No Existe"
                                             << "firmador";
    }
    void noArrancaMuestraElError() {
        QFETCH(QString, carpeta);
        QFETCH(QString, programa);
        // Both entry points must report a failed start in the same way, as an error dialog
        // carrying the text stored in ejecucion->error.
        for (const bool trasGenerar : {false, true}) {
            Instalacion i;
            QVERIFY(i.Preparar());
            i.Guardar(i.temporal.filePath(carpeta), programa);
            DialogosGrabados dialogos;
            dialogos.respuestas << i.entrada;
            // FirmarTrasGenerar receives the invoice path directly, so the queued response is only
            // consumed by FirmarFactura.
            const RegistroFirma r = trasGenerar ? FirmarTrasGenerar(i.programa, i.entrada, dialogos)
                                                : FirmarFactura(i.programa, dialogos);
            QVERIFY(r.ejecucion.has_value());
            QVERIFY(!r.ejecucion->iniciado);
            // Un error en español, con la ruta del programa.
            const auto& m = dialogos.mostrados.constLast();
            QCOMPARE(m.tipo, QStringLiteral("error"));
            QCOMPARE(m.titulo, QStringLiteral("Velandra"));
            QCOMPARE(m.texto, r.ejecucion->error);
            QVERIFY(m.texto.startsWith(QStringLiteral("No se pudo iniciar AutoFirma (")));
        }
    }

    void carpetaDeBlancos_data() {
        QTest::addColumn<QByteArray>("ruta");
        QTest::newRow("blancos") << QByteArray("\"   \"");
        QTest::newRow("tabulador") << QByteArray("\" \t \"");
    }
    void carpetaDeBlancos() {
        // "Firmar Factura" la da por puesta e intenta arrancar; tras generar,
        // no se firma ni se dice nada.
        QFETCH(QByteArray, ruta);
        Instalacion i;
        QVERIFY(i.Preparar());
        QVERIFY(i.EscribirRegistro("[AUTOFIRMA]\nRUTAPROGRAMA=" + ruta + "\nPROGRAMA=firmador\n"));
        // The quotes keep the blanks, so the folder reads as set and FirmarFactura tries to start
        // the signer.
        QVERIFY(!LeerAutoFirma(i.programa).RUTAPROGRAMA.isEmpty());

        DialogosGrabados dialogos;
        dialogos.respuestas << i.entrada;
        const RegistroFirma r = FirmarFactura(i.programa, dialogos);
        QCOMPARE(dialogos.Tipos(), (QStringList{"abrir", "error"}));
        QCOMPARE(dialogos.mostrados.at(1).titulo, QStringLiteral("Velandra"));
        QVERIFY(r.ejecucion.has_value() && !r.ejecucion->iniciado);

        DialogosGrabados otros;
        // With the same settings, FirmarTrasGenerar loads ajustes but creates no execution and
        // shows nothing.
        const RegistroFirma g = FirmarTrasGenerar(i.programa, i.entrada, otros);
        QVERIFY(otros.mostrados.isEmpty());
        QVERIFY(g.ajustes.has_value());
        QVERIFY(!g.ejecucion.has_value());
    }

    void firmarTrasGenerar() {
        Instalacion i;
        QVERIFY(i.Preparar());
        i.Guardar(i.autofirma, QStringLiteral("firmador"));
        DialogosGrabados dialogos;
        const RegistroFirma r = FirmarTrasGenerar(i.programa, i.entrada, dialogos);
        QVERIFY(dialogos.mostrados.isEmpty());
        QCOMPARE(i.Recibido(), i.Esperado());
        QVERIFY(r.ejecucion.has_value() && r.ejecucion->iniciado);

        // Sin ajustes, en silencio.
        QVERIFY(QFile::remove(RutaRegistro(i.programa)));
        const RegistroFirma s = FirmarTrasGenerar(i.programa, i.entrada, dialogos);
        QVERIFY(dialogos.mostrados.isEmpty());
        QVERIFY(!s.ejecucion.has_value());
    }

    // Lo que la herramienta firma queda anotado en el libro de facturas, con
    // la factura si aún no estaba; con el libro dañado se firma igual y se
    // dice que no se anotó.
    void laFirmaSeAnotaEnElLibro() {
        Instalacion i;
        QVERIFY(i.Preparar());
        i.Guardar(i.autofirma, QStringLiteral("firmador"));
        // A real invoice, so the book can read its number 2024/0017.
        QVERIFY(
            QFile::copy(QStringLiteral(VELANDRA_DATOS_PRUEBA "/document/juridica.xml"), i.entrada));
        DialogosGrabados dialogos;
        dialogos.respuestas << i.entrada;
        FirmarFactura(i.programa, dialogos);
        QCOMPARE(dialogos.Tipos(), QStringList{"abrir"});
        const QString firmada = NombreSalidaFirma(i.entrada);
        // Exactly one entry is expected, holding both the unsigned and the signed path.
        const std::vector<AsientoFactura> filas = LibroFacturas(i.programa).Listar({});
        QCOMPARE(filas.size(), 1u);
        QCOMPARE(filas[0].Ruta, i.entrada);
        QCOMPARE(filas[0].Numero, QStringLiteral("2024/0017"));
        QCOMPARE(filas[0].RutaFirmada, firmada);
        // The signing time recorded is the signed file's modification time.
        QCOMPARE(filas[0].Firmada, QFileInfo(firmada).lastModified());

        // Removing the signed file first makes its reappearance prove that signing still happened
        // with the damaged book.
        QVERIFY(QFile::remove(firmada));
        const QString libro = LibroFacturas::RutaLibro(i.programa);
        QVERIFY(QFile::remove(libro));
        QFile danado(libro);
        // Any non-book bytes are enough to make recording the signature fail.
        QVERIFY(danado.open(QIODevice::WriteOnly) && danado.write("esto no es un libro") > 0);
        danado.close();
        FirmarTrasGenerar(i.programa, i.entrada, dialogos);
        QVERIFY(QFileInfo::exists(firmada));
        // The same dialogos is reused, so the earlier "abrir" stays and only one message is added;
        // no open dialog is shown because FirmarTrasGenerar gets the path directly.
        QCOMPARE(dialogos.Tipos(), (QStringList{"abrir", "mensaje"}));
        QVERIFY2(dialogos.mostrados.last().texto.startsWith(
                     QStringLiteral("La factura se firmó pero la firma no se anotó en el libro: "
                                    "El libro de facturas ") +
                     QDir::toNativeSeparators(libro)),
                 qPrintable(dialogos.mostrados.last().texto));
    }
};

// No GUI event loop is needed, because the dialogs are recorded instead of shown.
QTEST_GUILESS_MAIN(TestFirmarFactura)
#include "TestFirmarFactura.moc"

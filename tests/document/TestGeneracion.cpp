/*
 * Exercises GenerarFactura end to end against a temporary folder: each test builds a valid invoice
 * with FacturaCorrecta, breaks or adjusts one part, queues scripted answers in DialogosPrueba and
 * then checks the dialog sequence through Tipos(), the written bytes against ConstruirDocumento
 * and what reached the signing step. The temporary folder dir_ and the recorded signing requests
 * firmas_ are shared by every test, and init empties both before each run so that emptiness checks
 * hold. LimiteFicheros caps the process's file size around one call so that a real write failure
 * can be provoked. The last test replaces the recording signer with FirmaConAutoFirma and a fake
 * signing program.
 */
#include "Documento.h"
#include "Error.h"
#include "EsquemaFacturae.h"
#include "FacturasPrueba.h"
#include "FirmarFactura.h"
#include "Generacion.h"
#include "Registro.h"
#include "comun/DialogosPrueba.h"
#include "comun/Ficheros.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

namespace {

// Limita el tamaño de los ficheros que puede escribir el proceso mientras vive.
class LimiteFicheros {
public:
    // Saves the current limits so the destructor can restore them. It ignores SIGXFSZ, whose
    // default action ends the process, so that going over the cap makes the write fail with an
    // error. Only the soft limit is lowered, and the hard limit is kept from the saved values.
    explicit LimiteFicheros(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &antes_);
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit r = antes_;
        r.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &r);
    }
    // Restores the limits captured at construction, so the cap lasts only as long as the object's
    // scope.
    ~LimiteFicheros() { setrlimit(RLIMIT_FSIZE, &antes_); }

private:
    // Holds both the soft and the hard limit as they were before the constructor changed them.
    rlimit antes_{};
};

} // namespace

// Each private slot is one QtTest case, and each slot with a _data twin runs once per row of that
// table.
class TestGeneracion : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Tests check the size and contents of this list to show that signing happens only after a
    // successful write, and only for the path actually written.
    QStringList firmas_; // lo que se dio a firmar
    // Used as the signing step, it appends each path handed to it to firmas_ instead of running a
    // real signer.
    PasoDeFirma firmar_ = [this](const QString& escrito) { firmas_ << escrito; };

    // Builds an absolute path inside the temporary folder, so every file a test touches lives
    // there.
    QString Ruta(const QString& nombre) const { return dir_.filePath(nombre); }

private Q_SLOTS:
    // QtTest calls this before each test function and data row; it removes regular files so that
    // isEmpty and entryList checks start from a clean folder.
    void init() {
        firmas_.clear();
        for (const QString& n : QDir(dir_.path()).entryList(QDir::Files))
            QFile::remove(Ruta(n));
    }

    // Sin código de entidad: aviso y nada escrito, pero las copias ocultas ya
    // son las casillas visibles.
    void sinEntidad() {
        Factura f;
        FacturaCorrecta(f, QDate::currentDate());
        // An empty bank entity is what triggers the bank-data warning checked below.
        f.Emisor.Entidad.clear();
        // Giving the hidden organ a different code lets the loop below show that the hidden copies
        // were refreshed even though nothing gets written.
        f.CentrosOcultos[OrganoGestor].Codigo = QStringLiteral("antiguo");
        DestinoGeneracion e;
        DialogosPrueba d;
        // A save path is queued, but Tipos returning only "mensaje" shows that the save dialog was
        // never reached.
        d.respuestas << Ruta(QStringLiteral("f.XML"));
        QCOMPARE(GenerarFactura(f, e, d, firmar_), QString());
        QCOMPARE(d.Tipos(), QStringList{"mensaje"});
        QCOMPARE(d.mostrados[0].titulo, QStringLiteral("Velandra"));
        QCOMPARE(d.mostrados[0].texto,
                 QStringLiteral("¡¡¡ Debes de cumplimentar los datos bancarios !!!"));
        QCOMPARE(d.mostrados[0].icono, Dialogos::Icono::Aviso);
        // Compares code and name for the first three centres, hidden against visible.
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(f.CentrosOcultos[i].Codigo, f.Centros[i].Codigo);
            QCOMPARE(f.CentrosOcultos[i].Nombre, f.Centros[i].Nombre);
        }
        QVERIFY(QDir(dir_.path()).isEmpty());
        QVERIFY(firmas_.isEmpty());
    }

    // La comprobación va tras construir el documento y antes de cualquier
    // diálogo: con errores, un solo mensaje con todos y nada escrito ni
    // firmado; con avisos, una pregunta, y solo con Sí se sigue.
    void comprobacionAntesDeGuardar_data() {
        QTest::addColumn<bool>("conErrores");
        QTest::addColumn<QVariantList>("respuestas");
        QTest::addColumn<QStringList>("tipos");
        QTest::addColumn<bool>("escrita");
        // The queued path is never used: the error message ends generation before any save dialog.
        QTest::newRow("errores") << true << QVariantList{Ruta(QStringLiteral("f.XML"))}
                                 << QStringList{"mensaje"} << false;
        // false answers the warning question with No, so the queued path is left unused.
        QTest::newRow("avisos y No") << false << QVariantList{false, Ruta(QStringLiteral("f.XML"))}
                                     << QStringList{"pregunta"} << false;
        // true accepts the warnings, and the path is then used by the save dialog.
        QTest::newRow("avisos y Sí") << false << QVariantList{true, Ruta(QStringLiteral("f.XML"))}
                                     << QStringList{"pregunta", "guardar"} << true;
    }
    void comprobacionAntesDeGuardar() {
        QFETCH(bool, conErrores);
        QFETCH(QVariantList, respuestas);
        QFETCH(QStringList, tipos);
        QFETCH(bool, escrita);
        Factura f;
        // Backdating by two years yields a warning in every row. The error row also clears the
        // IBAN, and it shows only one "mensaje", so errors take precedence over the warning
        // question.
        FacturaCorrecta(f, QDate::currentDate().addYears(-2)); // aviso: la fecha
        if (conErrores)
            f.Emisor.IBAN.clear();
        DestinoGeneracion e;
        DialogosPrueba d;
        for (const QVariant& r : respuestas)
            d.respuestas << r;
        const QString escrito = GenerarFactura(f, e, d, firmar_);
        QCOMPARE(d.Tipos(), tipos);
        // The returned path is empty exactly when no file was written.
        QCOMPARE(escrito.isEmpty(), !escrita);
        QCOMPARE(QFileInfo::exists(Ruta(QStringLiteral("f.XML"))), escrita);
        QCOMPARE(firmas_.size(), escrita ? 1 : 0);
        if (conErrores) {
            QCOMPARE(d.mostrados[0].icono, Dialogos::Icono::Error);
            QCOMPARE(d.mostrados[0].texto,
                     QStringLiteral("La factura tiene errores y no se genera:\n\n• Falta el IBAN: "
                                    "complete la «Cuenta Bancaria» de «Forma de Pago»."));
        } else {
            // Only the fixed ending of the question is checked, since the warning list before it
            // depends on the invoice.
            QVERIFY(d.mostrados[0].texto.endsWith(
                QStringLiteral("\n\n¿Generar la factura de todos modos?")));
        }
    }

    // Tras importar un fichero elegido: se escribe a su lado con ".XML", sin
    // diálogo, sin preguntar aunque exista y sin firmar.
    void nombreDeImportacion() {
        Factura f;
        FacturaCorrecta(f, QDate::currentDate());
        DestinoGeneracion e;
        // Setting importada selects the path beside the imported file, which bypasses the save
        // dialog.
        e.importada = Ruta(QStringLiteral("fac12.XML"));
        f.CentrosOcultos[OrganoGestor].Codigo = QStringLiteral("antiguo");
        // The existing file with other contents shows that it is overwritten without a replace
        // question.
        QVERIFY(Escribir(Ruta(QStringLiteral("fac12.XML")), "anterior"));
        DialogosPrueba d;
        const QString ruta = GenerarFactura(f, e, d, firmar_);
        QCOMPARE(ruta, Ruta(QStringLiteral("fac12.XML")));
        QVERIFY(d.mostrados.isEmpty());
        QVERIFY(firmas_.isEmpty());
        // The file must hold exactly the bytes ConstruirDocumento gives for the same invoice.
        QCOMPARE(Bytes(ruta), ConstruirDocumento(f));
        const QString errores = ErroresEsquema(ruta);
        QVERIFY2(errores.isEmpty(), qPrintable(errores));
        // Las centros del documento son los visibles.
        QVERIFY(Bytes(ruta).contains("<CentreCode>L01150019</CentreCode>"));
    }

    // Un .xml elegido en el diálogo de importación daría una factura con su
    // mismo nombre: no se pisa, y el error lo dice.
    void noPisaElFicheroImportado() {
        Factura f;
        FacturaCorrecta(f, QDate::currentDate());
        DestinoGeneracion e;
        const QString importado = Ruta(QStringLiteral("a.XML"));
        // The target is both the import name and one of the input files, so writing it would
        // destroy the input.
        e.importada = importado;
        e.entradas << importado;
        QVERIFY(Escribir(importado, "[DATOS_GENERALES]\n"));
        DialogosPrueba d;
        // The generation call is wrapped by Mensaje, and the returned text is compared with the
        // expected error.
        const QString mensaje = Mensaje([&] { GenerarFactura(f, e, d, firmar_); });
        QCOMPARE(mensaje, QStringLiteral("No se pudo escribir el fichero %1: es el propio fichero "
                                         "de entrada y se perdería; elija otro nombre para la "
                                         "salida")
                              .arg(QDir::toNativeSeparators(importado)));
        QCOMPARE(Bytes(importado), QByteArray("[DATOS_GENERALES]\n"));
        // Hidden files are listed too, so that no leftover file of any kind goes unnoticed.
        QCOMPARE(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"a.XML"});
    }

    // Un nombre elegido que no sirve (un enlace, una carpeta que no existe, el
    // fichero importado) se explica y el diálogo se abre otra vez; lo que
    // había detrás del enlace no se toca.
    void dialogoConDestinoQueNoSirve_data() {
        QTest::addColumn<QString>("elegido");
        QTest::addColumn<QString>("motivo");
        // Each row pairs a rejected name with a fragment that must appear in the explanation.
        QTest::newRow("enlace") << "enlace.XML"
                                << "es un enlace simbólico";
        QTest::newRow("carpeta que no existe") << "no/existe/f.XML"
                                               << "la carpeta";
        QTest::newRow("el fichero importado") << "importado.XML"
                                              << "es el propio fichero de entrada";
    }
    void dialogoConDestinoQueNoSirve() {
        QFETCH(QString, elegido);
        QFETCH(QString, motivo);
        const QString victima = Ruta(QStringLiteral("victima"));
        QVERIFY(Escribir(victima, "no tocar"));
        const QString enlace = Ruta(QStringLiteral("enlace.XML"));
        // The link to victima exists in every row, but only the first row chooses it; victima's
        // contents are checked afterwards.
        QVERIFY(QFile::link(victima, enlace));
        Factura f;
        FacturaCorrecta(f, QDate::currentDate());
        DestinoGeneracion e;
        const QString importado = Ruta(QStringLiteral("importado.XML"));
        // The imported file is listed only as an input, not as importada, so the save dialog is
        // still used.
        e.entradas << importado;
        QVERIFY(Escribir(importado, "[DATOS_GENERALES]"));
        DialogosPrueba d;
        // The first answer is rejected and the second is accepted, giving guardar, mensaje,
        // guardar.
        d.respuestas << Ruta(elegido) << Ruta(QStringLiteral("bien.XML"));
        QCOMPARE(GenerarFactura(f, e, d, firmar_), Ruta(QStringLiteral("bien.XML")));
        QCOMPARE(d.Tipos(), (QStringList{"guardar", "mensaje", "guardar"}));
        const QString& texto = d.mostrados[1].texto;
        QVERIFY2(texto.startsWith(QStringLiteral("No se pudo escribir el fichero ") +
                                  QDir::toNativeSeparators(Ruta(elegido)) + QStringLiteral(": ")),
                 qPrintable(texto));
        QVERIFY2(texto.contains(motivo), qPrintable(texto));
        QCOMPARE(d.mostrados[1].icono, Dialogos::Icono::Aviso);
        QCOMPARE(Bytes(victima), QByteArray("no tocar"));
        QCOMPARE(Bytes(importado), QByteArray("[DATOS_GENERALES]"));
        QVERIFY(QFileInfo(enlace).isSymLink());
        // Only the accepted file is handed to the signing step; the rejected choice never is.
        QCOMPARE(firmas_, QStringList{Ruta(QStringLiteral("bien.XML"))});
        // The link is removed here, at the end of the test.
        QFile::remove(enlace);
    }

    // Diálogo: filtro, extensión, nombre propuesto (el de la serie y el
    // número); ".XML" si no hay extensión; se da a firmar lo escrito.
    void dialogo_data() {
        QTest::addColumn<QString>("elegido");
        QTest::addColumn<QString>("escrito");
        // A name without an extension gets ".XML". A lowercase ".xml" and any other extension are
        // kept as chosen.
        QTest::newRow("sin extensión") << "f"
                                       << "f.XML";
        QTest::newRow("con .xml") << "Factura 3.xml"
                                  << "Factura 3.xml";
        QTest::newRow("otra extensión") << "f.txt"
                                        << "f.txt";
    }
    void dialogo() {
        QFETCH(QString, elegido);
        QFETCH(QString, escrito);
        Factura f;
        FacturaCorrecta(f, QDate::currentDate());
        DestinoGeneracion e;
        DialogosPrueba d;
        d.respuestas << Ruta(elegido);
        QCOMPARE(GenerarFactura(f, e, d, firmar_), Ruta(escrito));
        QCOMPARE(d.Tipos(), QStringList{"guardar"});
        QCOMPARE(d.mostrados[0].filtros, QStringList{"Facturas Electronicas sin Firmar (*.XML)"});
        QCOMPARE(d.mostrados[0].extension, QStringLiteral("XML"));
        const QString propio = NombreFacturaPropuesto(f.Serie, f.Numero);
        QCOMPARE(d.mostrados[0].propuesto, propio);
        // e.carpeta remembers the folder of the last save, and it is used by the second run below.
        QCOMPARE(e.carpeta, dir_.path());
        QCOMPARE(Bytes(Ruta(escrito)), ConstruirDocumento(f));
        QCOMPARE(firmas_, QStringList{Ruta(escrito)});
        const QString errores = ErroresEsquema(Ruta(escrito));
        QVERIFY2(errores.isEmpty(), qPrintable(errores));

        // La vez siguiente lo propone en la carpeta de la última; cancelar no
        // escribe, no dice nada y no firma.
        QFile::remove(Ruta(escrito));
        // No answer remains queued, so this second run exercises cancelling the save dialog.
        d.mostrados.clear();
        QCOMPARE(GenerarFactura(f, e, d, firmar_), QString());
        QCOMPARE(d.Tipos(), QStringList{"guardar"});
        // This time the proposal is the full path inside the remembered folder, not just a name.
        QCOMPARE(d.mostrados[0].propuesto, Ruta(propio));
        QVERIFY(QDir(dir_.path()).isEmpty());
        // Still one entry, from the first run: cancelling signs nothing.
        QCOMPARE(firmas_.size(), 1);
    }

    // El nombre propuesto sale de la serie y el número.
    void nombrePropuesto_data() {
        QTest::addColumn<QString>("serie");
        QTest::addColumn<QString>("numero");
        QTest::addColumn<QString>("nombre");
        // Series and number are joined by a hyphen, and the slash inside the number also becomes a
        // hyphen: "A" and "2024/015" give "A-2024-015.XML".
        QTest::newRow("serie y número con barra") << "A"
                                                  << "2024/015"
                                                  << "A-2024-015.XML";
        QTest::newRow("blancos a los lados") << " B "
                                             << " 7 "
                                             << "B-7.XML";
        // Each character not allowed in a file name becomes one hyphen: in "1\2*3?"<>|" the seven
        // symbols give "1-2-3-----".
        QTest::newRow("lo que un nombre no admite") << "X:Y"
                                                    << "1\\2*3?\"<>|"
                                                    << "X-Y-1-2-3-----.XML";
        QTest::newRow("solo número") << ""
                                     << "15"
                                     << "15.XML";
        // With neither series nor number, the name falls back to "Factura".
        QTest::newRow("nada") << ""
                              << ""
                              << "Factura.XML";
        // A series starting with a dot is kept but gets "Factura" in front, giving "Factura" +
        // ".." + ".XML".
        QTest::newRow("empieza por punto") << ".."
                                           << ""
                                           << "Factura...XML";
    }
    void nombrePropuesto() {
        QFETCH(QString, serie);
        QFETCH(QString, numero);
        QFETCH(QString, nombre);
        QCOMPARE(NombreFacturaPropuesto(serie, numero), nombre);
    }

    // Un fichero que ya existe se reemplaza solo si se acepta la pregunta; si
    // no, el diálogo vuelve a abrirse.
    void ficheroExistente_data() {
        QTest::addColumn<bool>("reemplazar");
        QTest::newRow("sí") << true;
        QTest::newRow("no, y luego cancelar") << false;
    }
    void ficheroExistente() {
        QFETCH(bool, reemplazar);
        const QString ruta = Ruta(QStringLiteral("existe.XML"));
        QVERIFY(Escribir(ruta, "anterior"));
        Factura f;
        FacturaCorrecta(f, QDate::currentDate());
        DestinoGeneracion e;
        DialogosPrueba d;
        // The path goes to the save dialog and the boolean answers the replace question.
        d.respuestas << QVariant(ruta) << QVariant(reemplazar);
        const QString escrito = GenerarFactura(f, e, d, firmar_);
        if (reemplazar) {
            QCOMPARE(d.Tipos(), (QStringList{"guardar", "pregunta"}));
            QCOMPARE(escrito, ruta);
            QCOMPARE(Bytes(ruta), ConstruirDocumento(f));
            QCOMPARE(firmas_.size(), 1);
        } else {
            // Declining reopens the dialog with the same path proposed. No answer is left, so it
            // cancels.
            QCOMPARE(d.Tipos(), (QStringList{"guardar", "pregunta", "guardar"}));
            QCOMPARE(d.mostrados[2].propuesto, ruta);
            QCOMPARE(escrito, QString());
            QCOMPARE(Bytes(ruta), QByteArray("anterior"));
            QVERIFY(firmas_.isEmpty());
        }
        // Index 1 is the replace question in both rows.
        QCOMPARE(d.mostrados[1].titulo, QStringLiteral("Velandra"));
        QVERIFY(d.mostrados[1].texto.contains(QDir::toNativeSeparators(ruta)));
        QVERIFY(d.mostrados[1].texto.contains(QStringLiteral("¿Desea reemplazarlo?")));
    }

    // Un error al construir (sin elemento de IRPF) termina antes de elegir
    // fichero: ni diálogo ni fichero.
    void errorAlConstruir() {
        Factura f;
        FacturaCorrecta(f, QDate::currentDate());
        // Without the IRPF item, building the document throws. Since no dialog was shown, building
        // comes before any dialog.
        f.ItemIRPF.clear();
        DestinoGeneracion e;
        DialogosPrueba d;
        d.respuestas << Ruta(QStringLiteral("f.XML"));
        QVERIFY_THROWS_EXCEPTION(ErrorVelandra, GenerarFactura(f, e, d, firmar_));
        QVERIFY(d.mostrados.isEmpty());
        QVERIFY(QDir(dir_.path()).isEmpty());
    }

    // Si la escritura falla, el error lleva la ruta y el motivo, no se firma y
    // el fichero anterior queda entero.
    void falloAlEscribir_data() {
        QTest::addColumn<bool>("porDialogo");
        QTest::newRow("diálogo") << true;
        QTest::newRow("nombre de importación") << false;
    }
    void falloAlEscribir() {
        QFETCH(bool, porDialogo);
        const QString ruta = Ruta(QStringLiteral("lleno.XML"));
        QVERIFY(Escribir(ruta, "anterior"));
        Factura f;
        FacturaCorrecta(f, QDate::currentDate());
        DestinoGeneracion e;
        // Without importada, the dialog route is taken. The queued path plus true then reach the
        // replace question, because the file already exists.
        if (!porDialogo)
            e.importada = ruta;
        DialogosPrueba d;
        d.respuestas << QVariant(ruta) << QVariant(true);
        QString mensaje;
        {
            // The inner block lifts the cap before the assertions and the following tests run.
            LimiteFicheros limite(1000); // el documento ocupa bastante más
            try {
                GenerarFactura(f, e, d, firmar_);
            } catch (const ErrorVelandra& error) {
                mensaje = error.mensaje();
            }
        }
        QVERIFY2(mensaje.startsWith(QStringLiteral("No se pudo escribir el fichero ") +
                                    QDir::toNativeSeparators(ruta) + QStringLiteral(": ")),
                 qPrintable(mensaje));
        QCOMPARE(Bytes(ruta), QByteArray("anterior"));
        // Only the original file is listed, so the failed write leaves no other file behind.
        QCOMPARE(QDir(dir_.path()).entryList(QDir::Files), QStringList{"lleno.XML"});
        QVERIFY(firmas_.isEmpty());
    }

    // Con la firma de la ventana (FirmaConAutoFirma): tras guardar con el
    // diálogo, AutoFirma recibe la entrada y el nombre firmado como
    // argumentos; con RUTAPROGRAMA en blanco no se firma ni se dice nada.
    void firmaConAutoFirma_data() {
        QTest::addColumn<QString>("rutaPrograma");
        QTest::addColumn<bool>("firma");
        QTest::newRow("configurada")
            << QFileInfo(QStringLiteral(FIRMADOR_FALSO)).absolutePath() << true;
        // A value made only of spaces and tabs counts as blank.
        QTest::newRow("en blanco") << "  \t " << false;
    }
    void firmaConAutoFirma() {
        QFETCH(QString, rutaPrograma);
        QFETCH(bool, firma);
        // The settings go in their own folder, and FirmaConAutoFirma is pointed at that same
        // folder.
        QTemporaryDir programa;
        AjustesAutoFirma ajustes;
        ajustes.RUTAPROGRAMA = rutaPrograma;
        ajustes.PROGRAMA = QFileInfo(QStringLiteral(FIRMADOR_FALSO)).fileName();
        ajustes.COMANDO = QStringLiteral("sign -certgui");
        ajustes.FIRMA = QStringLiteral("-format FACTURAE");
        GuardarAutoFirma(programa.path(), ajustes);

        Factura f;
        FacturaCorrecta(f, QDate::currentDate());
        DestinoGeneracion e;
        DialogosPrueba d;
        // A name with a space checks that the path is passed as a single argument.
        const QString entrada = Ruta(QStringLiteral("con blancos.XML"));
        d.respuestas << entrada;
        QCOMPARE(GenerarFactura(f, e, d, FirmaConAutoFirma(programa.path(), d)), entrada);
        QCOMPARE(d.Tipos(), QStringList{"guardar"});
        // The signed output keeps the base name and takes the ".XSIG" extension.
        const QString salida = Ruta(QStringLiteral("con blancos.XSIG"));
        if (firma) {
            // The fake signer writes its arguments one per line. Skipping the first line, the next
            // seven are: COMANDO split into words, "-i" with the input, "-o" with the output, and
            // the first word of FIRMA.
            const QStringList anotado = QString::fromUtf8(Bytes(salida)).split(QLatin1Char('\n'));
            QCOMPARE(anotado.mid(1, 7),
                     (QStringList{"sign", "-certgui", "-i", entrada, "-o", salida, "-format"}));
        } else {
            QVERIFY(!QFile::exists(salida));
        }
    }
};

// Runs the suite with a QCoreApplication and no GUI. The .moc include below is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestGeneracion)
#include "TestGeneracion.moc"

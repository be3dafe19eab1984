/*
 * Tests how the signing-tool settings in the [AUTOFIRMA] section of a registry file are loaded and
 * saved, using a temporary folder for each case. Each load case writes the registry text with
 * EscribirRegistro, calls CargarVentanaAutoFirma with fixture application folders, and checks the
 * loaded folder, program, command index and format index. Each save case calls
 * GuardarVentanaAutoFirma, then reads the result back with LeerAutoFirma, ClavesAutoFirma and a
 * second load. A saved folder means no search and no message; an empty or missing folder makes the
 * load search the given folders and build a message. The file also tests splitting a chosen path
 * into folder and program, and picking that path through recorded dialogs.
 */
#include "Configuracion.h"

#include "Registro.h"
#include "comun/DialogosPrueba.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Builds the path of a fixture under the signing test data folder. An empty name gives the folder
// itself, ending in a slash, which cargarSinCarpetaBusca uses to expand {datos}.
QString Fixture(const QString& nombre) {
    return QStringLiteral(VELANDRA_DATOS_PRUEBA "/signing/") + nombre;
}

// Overwrites the registry file for the folder with the given bytes. It returns true only if the
// file opened and every byte was written, so a short write fails the calling QVERIFY.
bool EscribirRegistro(const QString& carpeta, const QByteArray& texto) {
    QFile fichero(RutaRegistro(carpeta));
    return fichero.open(QIODevice::WriteOnly) && fichero.write(texto) == texto.size();
}

// Claves de la sección AUTOFIRMA, en el orden en que están en el fichero.
QStringList ClavesAutoFirma(const QString& carpeta) {
    // If the registry cannot be opened, the result is an empty list, and the order check in
    // guardarYVolverACargar then fails.
    QFile fichero(RutaRegistro(carpeta));
    if (!fichero.open(QIODevice::ReadOnly))
        return {};
    QStringList claves;
    // True while the current line is under [AUTOFIRMA]. Any other bracketed header clears it, so
    // keys of [MISDATOS] are never collected.
    bool enSeccion = false;
    // Captures the text before the first '=' after any leading blanks; for "  COMANDO = Sign" it
    // yields COMANDO. Lines with no '=', or with a blank inside the key, do not match and are
    // skipped.
    static const QRegularExpression clave(QStringLiteral("^\\s*([^=\\s]+)\\s*="));
    for (const QString& linea : QString::fromUtf8(fichero.readAll()).split(QLatin1Char('\n'))) {
        // The header comparison ignores case, so [autofirma] also starts the section.
        if (linea.trimmed().startsWith(QLatin1Char('[')))
            enSeccion =
                linea.trimmed().compare(QLatin1String("[AUTOFIRMA]"), Qt::CaseInsensitive) == 0;
        else if (const auto m = clave.match(linea); enSeccion && m.hasMatch())
            claves << m.captured(1);
    }
    return claves;
}

} // namespace

class TestAjustesFirma : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row gives the registry text, then the folder, program, command index and format index
    // that loading must return; -1 means no entry matched.
    void cargar_data() {
        QTest::addColumn<QByteArray>("registro");
        QTest::addColumn<QString>("carpeta");
        QTest::addColumn<QString>("programa");
        QTest::addColumn<int>("comando");
        QTest::addColumn<int>("formato");
        // Exact texts: "Sign -gui" loads as command 1 and "-format FACTURAE" loads as format 2.
        QTest::newRow("coinciden")
            << QByteArray("[AUTOFIRMA]\nRUTAPROGRAMA=/opt/AutoFirma\nPROGRAMA=AutoFirma\n"
                          "COMANDO=Sign -gui\nFIRMA=-format FACTURAE\n")
            << "/opt/AutoFirma"
            << "AutoFirma" << 1 << 2;
        // With no PROGRAMA key the program loads empty. "Sign -certgui" gives index 0 and "-format
        // ODF" gives index 6. The folder is kept even though it does not exist.
        QTest::newRow("primero y último")
            << QByteArray("[AUTOFIRMA]\nRUTAPROGRAMA=/no/existe\nCOMANDO=Sign -certgui\n"
                          "FIRMA=-format ODF\n")
            << "/no/existe"
            << "" << 0 << 6;
        // Matching is case-sensitive: lowercase "sign -gui" and "facturae" select nothing.
        QTest::newRow("mayúsculas distintas")
            << QByteArray("[AUTOFIRMA]\nRUTAPROGRAMA=/opt/af\nCOMANDO=sign -gui\n"
                          "FIRMA=-format facturae\n")
            << "/opt/af"
            << "" << -1 << -1;
        // Extra words, or a bare "-format", also select nothing, so a text that only starts with a
        // known entry does not match it.
        QTest::newRow("texto de más")
            << QByteArray("[AUTOFIRMA]\nRUTAPROGRAMA=/opt/af\nCOMANDO=Sign -gui -x\n"
                          "FIRMA=-format\n")
            << "/opt/af"
            << "" << -1 << -1;
    }
    void cargar() {
        QFETCH(QByteArray, registro);
        QFETCH(QString, carpeta);
        QFETCH(QString, programa);
        QFETCH(int, comando);
        QFETCH(int, formato);
        QTemporaryDir temporal;
        QVERIFY(EscribirRegistro(temporal.path(), registro));

        // The user fixture folder is passed as a search folder, so a search would find entries if
        // it ran; instalados staying empty shows it did not run.
        const CargaAutoFirma carga =
            CargarVentanaAutoFirma(temporal.path(), {Fixture(QStringLiteral("usuario"))});
        QCOMPARE(carga.carpeta, carpeta);
        QCOMPARE(carga.programa, programa);
        QCOMPARE(carga.comando, comando);
        QCOMPARE(carga.formato, formato);
        // Con carpeta guardada, exista o no, ni se busca ni se avisa.
        QVERIFY(!carga.mensaje.has_value());
        QVERIFY(carga.instalados.isEmpty());
    }

    void cargarSinCarpetaBusca_data() {
        QTest::addColumn<QByteArray>("registro");
        QTest::addColumn<QString>("aplicaciones");
        QTest::addColumn<QStringList>("mensaje");
        // Las entradas de prueba de AutoFirma arrancan programas que no están.
        const QString indica = QStringLiteral("Indica ruta de instalación de AutoFirma");
        const QStringList detectadoSistema{
            indica, QStringLiteral("AutoFirma aparece como instalado ({datos}sistema/"
                                   "minusculas.desktop), pero su programa "
                                   "/opt/autofirma-no-instalada/bin/java no existe.")};
        const QStringList detectadoUsuario{
            indica, QStringLiteral("AutoFirma aparece como instalado ({datos}usuario/"
                                   "autofirma.desktop), pero su programa /usr/bin/autofirma no "
                                   "existe.")};
        const QStringList noDetectado{QStringLiteral("NO SE HA DETECTADO AUTOFIRMA "),
                                      QStringLiteral("Velandra NECESITA AUTOFIRMA PARA FIRMAR "),
                                      QStringLiteral("ELECTRONICAMENTE "),
                                      QStringLiteral("LAS FACTURAS GENERADAS.")};
        // No registry file, but an installed entry whose program is missing: the message asks for
        // the folder and names the entry file and its absent program.
        QTest::newRow("sin fichero, instalado") << QByteArray() << "sistema" << detectadoSistema;
        QTest::newRow("sin fichero, no instalado")
            << QByteArray() << "sin_autofirma" << noDetectado;
        // A registry with no [AUTOFIRMA] section gives the same result as having no file.
        QTest::newRow("sin sección")
            << QByteArray("[MISDATOS]\nNOMBRE=Yo\n") << "sin_autofirma" << noDetectado;
        // An empty RUTAPROGRAMA counts as no saved folder even when other keys are set, so the
        // search still runs.
        QTest::newRow("carpeta vacía")
            << QByteArray("[AUTOFIRMA]\nRUTAPROGRAMA=\nPROGRAMA=af\nCOMANDO=Sign -gui\n")
            << "usuario" << detectadoUsuario;
    }
    void cargarSinCarpetaBusca() {
        QFETCH(QByteArray, registro);
        QFETCH(QString, aplicaciones);
        QFETCH(QStringList, mensaje);
        QTemporaryDir temporal;
        // A null array means no registry file is written at all, which differs from writing an
        // empty file.
        if (!registro.isNull())
            QVERIFY(EscribirRegistro(temporal.path(), registro));
        const CargaAutoFirma carga =
            CargarVentanaAutoFirma(temporal.path(), {Fixture(aplicaciones)});
        QVERIFY(carga.carpeta.isEmpty());
        // The list found during loading must equal a direct BuscarAutoFirma call over the same
        // folders.
        QCOMPARE(carga.instalados, BuscarAutoFirma({Fixture(aplicaciones)}));
        QVERIFY(!carga.instalados.isEmpty());
        QVERIFY(carga.mensaje.has_value());
        // {datos} expands to the fixture root, which ends in a slash, so "{datos}sistema/..."
        // becomes a full path.
        for (QString& linea : mensaje)
            linea.replace(QStringLiteral("{datos}"), Fixture(QString()));
        QCOMPARE(*carga.mensaje, mensaje);
        // No fixture entry has its program on disk, so detection fails even though entries were
        // listed.
        QVERIFY(!carga.detectada);
    }

    // Each row gives the command and format indices to save and the text each must be stored as;
    // -1 is stored as an empty value.
    void guardarYVolverACargar_data() {
        QTest::addColumn<int>("comando");
        QTest::addColumn<int>("formato");
        QTest::addColumn<QString>("textoComando");
        QTest::addColumn<QString>("textoFirma");
        QTest::newRow("ambos elegidos") << 0 << 2 << "Sign -certgui"
                                        << "-format FACTURAE";
        QTest::newRow("sin formato") << 1 << -1 << "Sign -gui"
                                     << "";
        QTest::newRow("nada elegido") << -1 << -1 << ""
                                      << "";
    }
    void guardarYVolverACargar() {
        QFETCH(int, comando);
        QFETCH(int, formato);
        QFETCH(QString, textoComando);
        QFETCH(QString, textoFirma);
        QTemporaryDir temporal;
        // Otra sección que la escritura no toca.
        QVERIFY(EscribirRegistro(temporal.path(), "[MISDATOS]\nNOMBRE=Empresa\n"));
        // The blanks and the non-ASCII letter check that the folder value is read back unchanged
        // through the file's encoding.
        const QString carpeta = QStringLiteral("/opt/Auto Firma ñ");

        GuardarVentanaAutoFirma(temporal.path(), carpeta, QStringLiteral("AutoFirma.sh"), comando,
                                formato);
        // Saving writes the four keys in this fixed order, even when COMANDO and FIRMA are empty.
        QCOMPARE(ClavesAutoFirma(temporal.path()),
                 (QStringList{"RUTAPROGRAMA", "PROGRAMA", "COMANDO", "FIRMA"}));
        const AjustesAutoFirma leidos = LeerAutoFirma(temporal.path());
        QCOMPARE(leidos.RUTAPROGRAMA, carpeta);
        QCOMPARE(leidos.PROGRAMA, QStringLiteral("AutoFirma.sh"));
        QCOMPARE(leidos.COMANDO, textoComando);
        QCOMPARE(leidos.FIRMA, textoFirma);

        // No search folders are passed: with a saved folder the load does not need them, and the
        // indices are rebuilt from the stored texts.
        const CargaAutoFirma carga = CargarVentanaAutoFirma(temporal.path(), {});
        QCOMPARE(carga.carpeta, carpeta);
        QCOMPARE(carga.comando, comando);
        QCOMPARE(carga.formato, formato);
        QFile fichero(RutaRegistro(temporal.path()));
        QVERIFY(fichero.open(QIODevice::ReadOnly));
        QVERIFY(fichero.readAll().contains("NOMBRE=Empresa"));
    }

    // The path is split at its last slash. A file at the root keeps "/" as its folder rather than
    // an empty string.
    void partirRuta_data() {
        QTest::addColumn<QString>("ruta");
        QTest::addColumn<QString>("carpeta");
        QTest::addColumn<QString>("programa");
        QTest::newRow("en una carpeta") << "/usr/lib/AutoFirma/AutoFirma"
                                        << "/usr/lib/AutoFirma"
                                        << "AutoFirma";
        QTest::newRow("con extensión y blancos") << "/opt/Auto Firma/autofirma.1.8.sh"
                                                 << "/opt/Auto Firma"
                                                 << "autofirma.1.8.sh";
        QTest::newRow("en la raíz") << "/autofirma"
                                    << "/"
                                    << "autofirma";
    }
    void partirRuta() {
        QFETCH(QString, ruta);
        QFETCH(QString, carpeta);
        QFETCH(QString, programa);
        const ProgramaElegido p = PartirRutaPrograma(ruta);
        QCOMPARE(p.carpeta, carpeta);
        QCOMPARE(p.programa, programa);
    }

    // Only one answer is queued, so the second call below finds none and must return no choice.
    void elegirPrograma() {
        DialogosGrabados dialogos;
        dialogos.respuestas << QStringLiteral("/opt/AutoFirma/AutoFirma");
        const auto elegido = ElegirPrograma(dialogos);
        QVERIFY(elegido.has_value());
        QCOMPARE(elegido->carpeta, QStringLiteral("/opt/AutoFirma"));
        QCOMPARE(elegido->programa, QStringLiteral("AutoFirma"));
        // Exactly one open-file dialog was shown, and it had no filters, so any file can be chosen
        // as the program.
        QCOMPARE(dialogos.Tipos(), QStringList{"abrir"});
        QVERIFY(dialogos.mostrados.constFirst().filtros.isEmpty());
        // Cancelar no cambia nada.
        QVERIFY(!ElegirPrograma(dialogos).has_value());
    }
};

QTEST_GUILESS_MAIN(TestAjustesFirma)
#include "TestAjustesFirma.moc"

/*
 * Tests how installed programs are found from desktop entry files. BuscarAutoFirma scans the given
 * folders and returns the entry names, and TextoDeteccion turns those names into the message shown
 * to the user. ProgramasInstalados and DetectarAutoFirma pick the signing tool's entry and the
 * program it starts, and ProgramaDeExec extracts the program from an Exec line. Fixture folders,
 * plus temporary folders holding broken links, pipes, directories and oversized files, check that
 * unreadable entries are skipped without blocking. The default search folders are checked against
 * XDG_DATA_HOME and XDG_DATA_DIRS, which the test sets and then restores.
 */
#include "Deteccion.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

// Writes the bytes to the path and returns true only when every byte was written.
bool Escribir(const QString& ruta, const QByteArray& bytes) {
    QFile f(ruta);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QString Fixture(const QString& nombre) {
    return QStringLiteral(VELANDRA_DATOS_PRUEBA "/signing/") + nombre;
}

// The four lines expected when no name contains the tool's name; the trailing blanks are part of
// each line.
const QStringList NoDetectado{QStringLiteral("NO SE HA DETECTADO AUTOFIRMA "),
                              QStringLiteral("Velandra NECESITA AUTOFIRMA PARA FIRMAR "),
                              QStringLiteral("ELECTRONICAMENTE "),
                              QStringLiteral("LAS FACTURAS GENERADAS.")};
// The single line expected when detection succeeds.
const QStringList Detectado{QStringLiteral("Indica ruta de instalación de AutoFirma")};

} // namespace

class TestDeteccion : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void buscarEnEntradasDeEscritorio() {
        // Una carpeta con lo que no se puede leer: un enlace roto y una
        // carpeta con nombre de entrada.
        QTemporaryDir temporal;
        QVERIFY(temporal.isValid());
        // A symlink to a missing file: its name ends in .desktop but it cannot be opened, so the
        // scan must skip it.
        QVERIFY(QFile::link(temporal.filePath(QStringLiteral("no_existe")),
                            temporal.filePath(QStringLiteral("roto.desktop"))));
        // A directory with an entry-like name must not be read as an entry.
        QVERIFY(QDir(temporal.path()).mkdir(QStringLiteral("carpeta.desktop")));
        QFile util(temporal.filePath(QStringLiteral("util.desktop")));
        QVERIFY(util.open(QIODevice::WriteOnly));
        // The line ends are CRLF; the entry must still parse and give the name Utilidad.
        util.write("[Desktop Entry]\r\nName=Utilidad\r\nExec=util\r\n");
        util.close();

        // The folders mix a missing path, a plain file passed as a folder, and real folders; the
        // first two must add no names.
        const QStringList nombres = BuscarAutoFirma(
            {Fixture(QStringLiteral("usuario")), Fixture(QStringLiteral("no_existe")),
             Fixture(QStringLiteral("sistema/leeme.txt")), Fixture(QStringLiteral("sistema")),
             temporal.path()});
        // Orden alfabético sin distinguir mayúsculas; sin las entradas sin Exec,
        // las de otro grupo, la retirada con Hidden (también la del sistema, que
        // la del usuario tapa) ni lo que no es *.desktop.
        const QStringList esperados{QStringLiteral("autofirma"), QStringLiteral("AutoFirma 1.8.2"),
                                    QStringLiteral("Calculadora Científica"),
                                    QStringLiteral("Editor de textos"), QStringLiteral("Utilidad")};
        QCOMPARE(nombres, esperados);
        QCOMPARE(TextoDeteccion(nombres), Detectado);

        // La entrada de AutoFirma, con lo que arranca. Ninguna de las dos
        // tiene su programa en esta máquina: vale la primera.
        const std::vector<ProgramaInstalado> programas = ProgramasInstalados(
            {Fixture(QStringLiteral("usuario")), Fixture(QStringLiteral("sistema"))});
        const auto autofirma = DetectarAutoFirma(programas);
        QVERIFY(autofirma.has_value());
        // Neither candidate entry has its program on this machine; the one expected is
        // minusculas.desktop, whose program ends in java.
        QVERIFY(autofirma->entrada.endsWith(QStringLiteral("minusculas.desktop")));
        QVERIFY2(autofirma->programa.endsWith(QStringLiteral("java")),
                 qPrintable(autofirma->programa));
    }

    // El programa de una línea Exec.
    void programaDeExec_data() {
        QTest::addColumn<QString>("exec");
        QTest::addColumn<QString>("programa");
        // Field codes such as %u are dropped, and only the first word is taken as the program.
        QTest::newRow("ruta y código de campo") << "/usr/bin/autofirma %u"
                                                << "/usr/bin/autofirma";
        // Quotes keep blanks inside the program path and end it at the closing quote.
        QTest::newRow("entre comillas, con blancos") << "\"/opt/Auto Firma/autofirma\" -gui %f"
                                                     << "/opt/Auto Firma/autofirma";
        // Inside quotes, a backslash escapes a double quote, so the program path contains a
        // literal quote.
        QTest::newRow("escapes entre comillas") << "\"/opt/a\\\"b/prog\""
                                                << "/opt/a\"b/prog";
        // A leading env and its NAME=value assignments are skipped to reach the real program.
        QTest::newRow("tras env y sus variables") << "env LANG=es_ES.UTF-8 X=1 /opt/af/af %u"
                                                  << "/opt/af/af";
        // Doubled slashes and .. segments are removed even though the path does not exist.
        QTest::newRow("ruta por limpiar") << "/opt//af/../af/prog"
                                          << "/opt/af/prog";
        // A bare name that is not found on PATH is returned unchanged.
        QTest::newRow("nombre que no está en el PATH") << "programa-que-no-existe-en-path"
                                                       << "programa-que-no-existe-en-path";
        // An empty Exec line gives an empty program.
        QTest::newRow("vacío") << ""
                               << "";
    }
    void programaDeExec() {
        QFETCH(QString, exec);
        QFETCH(QString, programa);
        QCOMPARE(ProgramaDeExec(exec), programa);
    }

    void programaDeExecEnElPath() {
        // Sin carpeta se busca en el PATH, como el escritorio.
        const QString sh = ProgramaDeExec(QStringLiteral("sh -c true"));
        QVERIFY2(QDir::isAbsolutePath(sh) && sh.endsWith(QStringLiteral("/sh")), qPrintable(sh));
    }

    void sinAutoFirmaInstalado() {
        // La única entrada "AutoFirma" no tiene Exec: no cuenta.
        const QStringList nombres = BuscarAutoFirma({Fixture(QStringLiteral("sin_autofirma"))});
        QCOMPARE(nombres, QStringList{QStringLiteral("Visor de documentos")});
        QCOMPARE(TextoDeteccion(nombres), NoDetectado);
        // No folders give no names, and no names give the not-detected message.
        QCOMPARE(BuscarAutoFirma({}), QStringList());
        QCOMPARE(TextoDeteccion({}), NoDetectado);
    }

    void textoDeteccion_data() {
        QTest::addColumn<QStringList>("nombres");
        QTest::addColumn<bool>("detectado");
        // Detection is a case-insensitive search for the tool's name as unbroken text anywhere in
        // a name: "MiAutoFirmaX" matches, but "Auto Firma" with a blank does not.
        QTest::newRow("con versión") << QStringList{"AutoFirma 1.8.2"} << true;
        QTest::newRow("minúsculas") << QStringList{"autofirma"} << true;
        QTest::newRow("dentro de otra palabra") << QStringList{"MiAutoFirmaX"} << true;
        // Any name in the list is enough; it does not have to be the first.
        QTest::newRow("el último de varios") << QStringList{"Editor", "Visor", "autoFIRMA"} << true;
        QTest::newRow("separado") << QStringList{"Auto Firma"} << false;
        QTest::newRow("otra herramienta") << QStringList{"Cliente @firma"} << false;
        // Solo las letras ASCII pasan a mayúsculas: la ı sin punto no es una I.
        QTest::newRow("i sin punto") << QStringList{QString::fromUtf8("autofırma")} << false;
        // An empty name never matches.
        QTest::newRow("vacío") << QStringList{""} << false;
    }
    void textoDeteccion() {
        QFETCH(QStringList, nombres);
        QFETCH(bool, detectado);
        QCOMPARE(TextoDeteccion(nombres), detectado ? Detectado : NoDetectado);
    }

    // Lo que no es una entrada que leer se salta sin leerlo ni esperar: un
    // enlace a /dev/zero (de tamaño 0 para quien lo mira antes), un enlace a
    // una tubería o una tubería (que bloquearían), una entrada de más de 1 MB.
    // Un enlace a una entrada normal sí cuenta.
    void entradasQueNoSeLeen_data() {
        // Each form puts one hostil.desktop beside a valid entry named AutoFirma; the expected
        // names show whether the hostile entry was read.
        QTest::addColumn<QString>("forma");
        QTest::addColumn<QStringList>("nombres");
        const QString buena = QStringLiteral("AutoFirma");
        QTest::newRow("enlace a /dev/zero") << "cero" << QStringList{buena};
        QTest::newRow("enlace a una tubería") << "enlace-tuberia" << QStringList{buena};
        QTest::newRow("tubería") << "tuberia" << QStringList{buena};
        QTest::newRow("más de 1 MB") << "grande" << QStringList{buena};
        // An entry of exactly 1 MiB is still read and adds its name Límite; one more byte excludes
        // it.
        QTest::newRow("justo 1 MB") << "limite" << QStringList{buena, QStringLiteral("Límite")};
        QTest::newRow("enlace a una entrada")
            << "enlace" << QStringList{buena, QStringLiteral("Enlazada")};
    }
    void entradasQueNoSeLeen() {
        QFETCH(QString, forma);
        QFETCH(QStringList, nombres);
        // otra holds the link targets outside the scanned folder, so the scan of dir sees only
        // buena.desktop and hostil.desktop.
        QTemporaryDir dir, otra;
        QVERIFY(Escribir(dir.filePath(QStringLiteral("buena.desktop")),
                         "[Desktop Entry]\nName=AutoFirma\nExec=autofirma\n"));
        const QString hostil = dir.filePath(QStringLiteral("hostil.desktop"));
        const QString fuera = otra.path();
        // Creates a FIFO readable only by its owner. Opening it for reading with no writer would
        // block, and the scan must not block.
        const auto tuberia = [](const QString& ruta) {
            return ::mkfifo(QFile::encodeName(ruta).constData(), 0600) == 0;
        };
        if (forma == u"cero") {
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), hostil));
        } else if (forma == u"enlace-tuberia") {
            QVERIFY(tuberia(fuera + QStringLiteral("/fifo")));
            QVERIFY(QFile::link(fuera + QStringLiteral("/fifo"), hostil));
        } else if (forma == u"tuberia") {
            QVERIFY(tuberia(hostil));
        } else if (forma == u"grande" || forma == u"limite") {
            // Una entrada válida con relleno de comentarios hasta el tamaño.
            QByteArray t = "[Desktop Entry]\nName=L\xC3\xADmite\nExec=x\n";
            // The target size is 1048576 bytes for the limit case and 1048577 for the oversized
            // one.
            const qsizetype tamano = 1024 * 1024 + (forma == u"grande" ? 1 : 0);
            // Two bytes are kept for the leading '#' and the closing newline, so the comment line
            // fills the file exactly to tamano.
            const qsizetype relleno = tamano - t.size() - 2;
            t.append('#').append(QByteArray(relleno, 'x')).append('\n');
            // Checks the arithmetic: the file must be exactly the target size before it is
            // written.
            QCOMPARE(t.size(), tamano);
            QVERIFY(Escribir(hostil, t));
        } else {
            QVERIFY(Escribir(fuera + QStringLiteral("/e.desktop"),
                             "[Desktop Entry]\nName=Enlazada\nExec=x\n"));
            QVERIFY(QFile::link(fuera + QStringLiteral("/e.desktop"), hostil));
        }
        QCOMPARE(BuscarAutoFirma({dir.path()}), nombres);
    }

    void carpetasPorDefecto_data() {
        QTest::addColumn<QByteArray>("datosUsuario");
        QTest::addColumn<QByteArray>("datosSistema");
        QTest::addColumn<QStringList>("carpetas");
        // The default user folder is under the home directory.
        const QString casa = QDir::homePath() + QStringLiteral("/.local/share/applications");
        // With both variables unset, the result is the user folder plus /usr/local/share and
        // /usr/share applications folders.
        QTest::newRow("sin variables")
            << QByteArray() << QByteArray()
            << QStringList{casa, "/usr/local/share/applications", "/usr/share/applications"};
        // XDG_DATA_DIRS is split at ':', and a trailing slash does not produce a double slash
        // before applications.
        QTest::newRow("con variables")
            << QByteArray("/home/u/datos") << QByteArray("/opt/a:/opt/b/")
            << QStringList{"/home/u/datos/applications", "/opt/a/applications",
                           "/opt/b/applications"};
        // A relative XDG_DATA_HOME falls back to the home default. A relative entry in
        // XDG_DATA_DIRS is dropped and the absolute one kept, with no system defaults added.
        QTest::newRow("relativas no valen") << QByteArray("datos") << QByteArray("rel:/opt/c")
                                            << QStringList{casa, "/opt/c/applications"};
        // An empty variable, or one holding only separators, acts as if it were unset.
        QTest::newRow("vacías") << QByteArray("") << QByteArray("::")
                                << QStringList{casa, "/usr/local/share/applications",
                                               "/usr/share/applications"};
    }
    void carpetasPorDefecto() {
        QFETCH(QByteArray, datosUsuario);
        QFETCH(QByteArray, datosSistema);
        QFETCH(QStringList, carpetas);
        auto leer = [](const char* nombre) {
            // A null array records that the variable was unset, so it can be unset again later
            // rather than set to empty.
            return qEnvironmentVariableIsSet(nombre) ? qgetenv(nombre) : QByteArray();
        };
        const QByteArray antesUsuario = leer("XDG_DATA_HOME");
        const QByteArray antesSistema = leer("XDG_DATA_DIRS");
        auto poner = [](const char* nombre, const QByteArray& valor) {
            // Null means unset, which differs from the empty value that the vacías row sets on
            // purpose.
            if (valor.isNull())
                qunsetenv(nombre);
            else
                qputenv(nombre, valor);
        };
        poner("XDG_DATA_HOME", datosUsuario);
        poner("XDG_DATA_DIRS", datosSistema);
        const QStringList obtenidas = CarpetasAplicacionesPorDefecto();
        // The environment is restored before comparing, so a failing QCOMPARE cannot leave the
        // variables changed for later tests.
        poner("XDG_DATA_HOME", antesUsuario);
        poner("XDG_DATA_DIRS", antesSistema);
        QCOMPARE(obtenidas, carpetas);
    }
};

QTEST_GUILESS_MAIN(TestDeteccion)
#include "TestDeteccion.moc"

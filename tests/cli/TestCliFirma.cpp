// velandra-cli firmar y verificar con los certificados de prueba: la firmada
// verifica también con xmlsec1 y xadesjs y queda en el libro; lo que no se
// firma; la contraseña en un terminal; y verificar con varios ficheros.
#include "LibroFacturas.h"
#include "cli/PruebaCli.h"
#include "cli/Pseudoterminal.h"
#include "comun/VerificadoresFirma.h"
#include "document/EsquemaFacturae.h"

#include <QScopeGuard>

#include <csignal>

namespace {

const QString kFirmante = QStringLiteral("PEREZ SOUTO MARIA - 32654321K (NIF 32654321K)");

} // namespace

class TestCliFirma : public PruebaCli {
    Q_OBJECT

    QTemporaryDir certificados_; // los de prueba y la contraseña para --clave-stdin

    QString Cert(const QString& nombre) const { return certificados_.filePath(nombre); }

    // firmar --clave-stdin con esa entrada estándar.
    Resultado Firmar(const QStringList& argumentos,
                     const QByteArray& entrada = QByteArray(ClavePrueba) + '\n') {
        const QString fichero = Cert(QStringLiteral("entrada.txt"));
        if (!Escribir(fichero, entrada))
            return {};
        return Ejecutar(QStringList{"firmar"} + argumentos + QStringList{"--clave-stdin"},
                        QStringLiteral("C.UTF-8"), fichero);
    }

    // verificar da por buena la firma del fichero.
    bool VerificarFirmaCli(const QString& ruta) {
        const Resultado r = Ejecutar({"verificar", ruta});
        return r.codigo == 0 &&
               r.salida.startsWith(ruta + QStringLiteral(": firma correcta de ") + kFirmante);
    }

    // La contraseña no sale por ninguna parte.
    static bool SinClave(const Resultado& r) {
        return !(r.salida + r.error).contains(QString::fromUtf8(ClavePrueba));
    }

    // "RUTA: firma correcta de ..." con la hora de la firma anotada en el
    // libro para ese firmado, que es la misma que lleva la firma.
    QString LineaCorrecta(const QString& firmado) const {
        QDateTime momento;
        for (const AsientoFactura& a : LibroFacturas(programa_.path()).Listar({}))
            if (a.RutaFirmada == firmado)
                momento = a.Firmada.toLocalTime();
        momento = momento.toOffsetFromUtc(momento.offsetFromUtc());
        return firmado + QStringLiteral(": firma correcta de ") + kFirmante +
               momento.toString(QStringLiteral("', hecha el 'dd/MM/yyyy' a las 'HH:mm:ss")) +
               QStringLiteral(" (") + momento.timeZoneAbbreviation() +
               QStringLiteral("); intacta: nada de lo firmado ha cambiado; no se ha juzgado si "
                              "el certificado es de confianza (no se consulta ninguna lista de "
                              "confianza).");
    }

private Q_SLOTS:
    void initTestCase() {
        PrepararPrograma();
        if (QTest::currentTestFailed())
            return;
        QVERIFY(certificados_.isValid());
        const QString errores = CrearCertificadosPrueba(certificados_.path());
        QVERIFY2(errores.isEmpty(), qPrintable(errores));
    }
    void init() { VaciarTrabajo(); }

    // firmar con el certificado de prueba válido, junto a la factura o en
    // --salida: la firmada verifica con verificar, con xmlsec1 y con xadesjs,
    // sigue cumpliendo el esquema oficial y queda anotada en el libro. Los
    // avisos (la fecha del ejemplo, el NIF del certificado que no es el del
    // emisor) se dicen y se firma.
    void firmar_data() {
        QTest::addColumn<QStringList>("opciones");
        QTest::addColumn<QByteArray>("entrada"); // la entrada estándar
        QTest::addColumn<QString>("firmado");    // relativo a la carpeta de trabajo
        QTest::newRow("junto a la factura") << QStringList{} << QByteArray(ClavePrueba) + '\n'
                                            << "obras.XSIG";
        // La línea acaba como en Windows: el \r tampoco es de la contraseña.
        QTest::newRow("--salida sin extensión, \\r\\n")
            << QStringList{"--salida", "saida/firmada"} << QByteArray(ClavePrueba) + "\r\n"
            << "saida/firmada.XSIG";
        QTest::newRow("sin fin de línea")
            << QStringList{} << QByteArray(ClavePrueba) << "obras.XSIG";
    }
    void firmar() {
        QFETCH(QStringList, opciones);
        QFETCH(QByteArray, entrada);
        QFETCH(QString, firmado);
        QVERIFY(CopiarFixture(QStringLiteral("obras.XML")));
        QVERIFY(QDir(trabajo_.path()).mkpath(QStringLiteral("saida")));
        const QString ruta = QDir::cleanPath(Trabajo(firmado));
        const Resultado r =
            Firmar(QStringList{"obras.XML", "--certificado", Cert(QStringLiteral("valido.p12"))} +
                       opciones,
                   entrada);
        QVERIFY2(r.codigo == 0, qPrintable(r.error));
        QCOMPARE(r.salida, ruta + QLatin1Char('\n'));
        QVERIFY(SinClave(r));
        const QStringList avisos = r.error.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(avisos.size(), 2);
        QVERIFY2(avisos[0].startsWith(QStringLiteral("Aviso: La fecha de la factura")),
                 qPrintable(r.error));
        QCOMPARE(avisos[1], QStringLiteral("Aviso: El certificado es de PEREZ SOUTO MARIA - "
                                           "32654321K (NIF 32654321K), pero el emisor de la "
                                           "factura tiene el NIF B15999998."));
        // La factura sin firmar no cambia.
        QCOMPARE(Bytes(Trabajo(QStringLiteral("obras.XML"))), Bytes(kDatos + "obras.XML"));

        const Resultado v = Ejecutar({"verificar", ruta});
        QCOMPARE(v.codigo, 0);
        QCOMPARE(v.error, QString());
        QCOMPARE(v.salida, LineaCorrecta(ruta) + QLatin1Char('\n'));
        QString errores = ErroresXmlsec1(ruta, Cert(QStringLiteral("ca.pem")));
        QVERIFY2(errores.isEmpty(), qPrintable(errores));
        errores = ErroresXadesjs(ruta);
        QVERIFY2(errores.isEmpty(), qPrintable(errores));
        errores = ErroresEsquema(ruta);
        QVERIFY2(errores.isEmpty(), qPrintable(errores));

        // En el libro, la factura con su firma.
        bool anotada = false;
        for (const AsientoFactura& a : LibroFacturas(programa_.path()).Listar({})) {
            if (a.Ruta != Trabajo(QStringLiteral("obras.XML")) || a.RutaFirmada != ruta)
                continue;
            anotada = true;
            QCOMPARE(a.Serie + a.Numero, QStringLiteral("OB2024/105"));
            QVERIFY(qAbs(a.Firmada.secsTo(QDateTime::currentDateTime())) < 120);
        }
        QVERIFY(anotada);
        // Ni la firmada ni el libro guardan la contraseña.
        QVERIFY(!Bytes(ruta).contains(ClavePrueba));
        QVERIFY(!Bytes(LibroFacturas::RutaLibro(programa_.path())).contains(ClavePrueba));
        QDir(Trabajo(QStringLiteral("saida"))).removeRecursively();
    }

    // Lo que no se firma: el certificado que no sirve (caducado, sin uso de
    // firma, de 1024 bits, contraseña mala, sin contraseña), la factura con
    // errores y los destinos que no se tocan. El motivo a la salida de
    // error, código 1 y nada escrito.
    void firmarNoFirma_data() {
        QTest::addColumn<QString>("factura");
        QTest::addColumn<QString>("certificado");
        QTest::addColumn<QByteArray>("entrada"); // la entrada estándar
        QTest::addColumn<QStringList>("opciones");
        QTest::addColumn<QString>("mensaje");
        const QByteArray clave = QByteArray(ClavePrueba) + '\n';
        QTest::newRow("caducado") << "obras.XML"
                                  << "caducado.p12" << clave << QStringList{}
                                  << "caducó el 01/01/2021: no sirve para firmar";
        QTest::newRow("sin uso de firma")
            << "obras.XML"
            << "sin_firma.p12" << clave << QStringList{} << "no permite firmar";
        QTest::newRow("1024 bits") << "obras.XML"
                                   << "corto.p12" << clave << QStringList{} << "es de 1024 bits";
        QTest::newRow("contraseña mala")
            << "obras.XML"
            << "valido.p12" << QByteArray("contrasena 1\n") << QStringList{} << "no es correcta";
        QTest::newRow("entrada vacía") << "obras.XML"
                                       << "valido.p12" << QByteArray() << QStringList{}
                                       << "No se ha dado la contraseña del certificado";
        QTest::newRow("línea demasiado larga")
            << "obras.XML"
            << "valido.p12" << QByteArray(ClavePrueba) + QByteArray(2000, 'x') + '\n'
            << QStringList{} << "La contraseña del certificado es demasiado larga";
        QTest::newRow("certificado que no existe")
            << "obras.XML"
            << "no-existe.p12" << clave << QStringList{}
            << "No se puede leer el certificado " + Cert(QStringLiteral("no-existe.p12")) +
                   ": no existe.";
        QTest::newRow("factura con errores")
            << "juridica.xml"
            << "valido.p12" << clave << QStringList{}
            << "La línea 6 lleva un I.V.A. del 7 %, que no está en el resumen";
        QTest::newRow("factura que no existe") << "no-existe.XML"
                                               << "valido.p12" << clave << QStringList{}
                                               << "No se puede leer la factura no-existe.XML";
        QTest::newRow("--salida la factura")
            << "obras.XML"
            << "valido.p12" << clave << QStringList{"--salida", "obras.XML"}
            << "es el propio fichero de entrada";
        QTest::newRow("--salida por un enlace")
            << "obras.XML"
            << "valido.p12" << clave << QStringList{"--salida", "enlace.XSIG"}
            << "es un enlace simbólico";
        QTest::newRow("--salida una carpeta")
            << "obras.XML"
            << "valido.p12" << clave << QStringList{"--salida", "saida"}
            << "es una carpeta, no un fichero";
    }
    void firmarNoFirma() {
        QFETCH(QString, factura);
        QFETCH(QString, certificado);
        QFETCH(QByteArray, entrada);
        QFETCH(QStringList, opciones);
        QFETCH(QString, mensaje);
        QVERIFY(QFile::copy(QStringLiteral(VELANDRA_DATOS_PRUEBA "/document/juridica.xml"),
                            Trabajo(QStringLiteral("juridica.xml"))));
        PrepararIntocables(QStringLiteral("XSIG"), QStringLiteral("saida"));
        if (QTest::currentTestFailed())
            return;
        const QStringList antes = FicherosDeTrabajo();

        const Resultado r =
            Firmar(QStringList{factura, "--certificado", Cert(certificado)} + opciones, entrada);
        QVERIFY(SinClave(r));
        NadaEscrito(r, mensaje, antes);
        QDir(Trabajo(QStringLiteral("saida"))).removeRecursively();
    }

    // Sin --clave-stdin la contraseña se pregunta en el terminal, sin eco; el
    // terminal vuelve a tener eco al acabar y también si Ctrl+C corta la
    // pregunta.
    void firmarEnUnTerminal() {
        const Pseudoterminal terminal;
        if (!terminal.Abierto())
            QSKIP("no hay pseudoterminales");
        QVERIFY(terminal.ConEco());
        QVERIFY(CopiarFixture(QStringLiteral("obras.XML")));

        // Arranca la orden con la entrada en el terminal y espera la pregunta.
        const auto preguntar = [&](QProcess& p) {
            p.setWorkingDirectory(trabajo_.path());
            p.setStandardInputFile(terminal.Esclavo());
            p.setReadChannel(QProcess::StandardError);
            p.start(cli_, {"firmar", "obras.XML", "--certificado", Cert("valido.p12")});
            QByteArray error;
            while (!error.endsWith("Contraseña del certificado: ")) {
                if (!p.waitForReadyRead(30000))
                    return QByteArray();
                error += p.readAllStandardError();
            }
            return error;
        };

        QProcess p;
        QVERIFY(!preguntar(p).isEmpty());
        QVERIFY(terminal.Teclear(QByteArray(ClavePrueba) + '\n'));
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()),
                 Trabajo(QStringLiteral("obras.XSIG")) + QLatin1Char('\n'));
        QVERIFY(!terminal.Leer().contains("contrase"));
        QVERIFY(terminal.ConEco());
        QVERIFY(VerificarFirmaCli(Trabajo(QStringLiteral("obras.XSIG"))));

        QVERIFY(QFile::remove(Trabajo(QStringLiteral("obras.XSIG"))));
        QProcess cortado;
        QVERIFY(!preguntar(cortado).isEmpty());
        QVERIFY(!terminal.ConEco());
        QCOMPARE(::kill(pid_t(cortado.processId()), SIGINT), 0);
        QVERIFY(cortado.waitForFinished(60000));
        QCOMPARE(cortado.exitStatus(), QProcess::CrashExit);
        QVERIFY(terminal.ConEco());
        QCOMPARE(FicherosDeTrabajo(), QStringList{"obras.XML"});
    }

    // Si el libro no se puede anotar (dañado), se dice, pero la firma está
    // hecha y la orden sale con 0.
    void firmaNoAnotada() {
        QVERIFY(CopiarFixture(QStringLiteral("obras.XML")));
        const QString libro = LibroFacturas::RutaLibro(programa_.path());
        const QByteArray anterior = Bytes(libro);
        const auto devolver = qScopeGuard([&] {
            QFile::remove(libro);
            if (!anterior.isEmpty())
                Escribir(libro, anterior);
        });
        QVERIFY(Escribir(libro, QByteArray(8192, 'x')));
        const Resultado r =
            Firmar({"obras.XML", "--certificado", Cert(QStringLiteral("valido.p12"))});
        QCOMPARE(r.codigo, 0);
        QCOMPARE(r.salida, Trabajo(QStringLiteral("obras.XSIG")) + QLatin1Char('\n'));
        QVERIFY2(r.error.contains(QStringLiteral("La factura se firmó pero la firma no se anotó "
                                                 "en el libro: ")),
                 qPrintable(r.error));
        QVERIFY(VerificarFirmaCli(Trabajo(QStringLiteral("obras.XSIG"))));
        QCOMPARE(Bytes(libro), QByteArray(8192, 'x'));
    }

    // verificar con varios ficheros: sigue tras los que no verifican (un
    // importe cambiado, uno que no existe, uno sin firmar), una línea por
    // fichero y en su orden, y sale con 1. El importe cambiado lo rechazan
    // también xmlsec1 y xadesjs.
    void verificarVarios() {
        QVERIFY(CopiarFixture(QStringLiteral("obras.XML")));
        const Resultado f =
            Firmar({"obras.XML", "--certificado", Cert(QStringLiteral("valido.p12"))});
        QVERIFY2(f.codigo == 0, qPrintable(f.error));
        const QString buena = Trabajo(QStringLiteral("obras.XSIG"));
        const QString cambiada = Trabajo(QStringLiteral("cambiada.XSIG"));
        QVERIFY(QFile::copy(buena, cambiada));
        QVERIFY(Cambiar(cambiada, "<InvoiceTotal>1907.47<", "<InvoiceTotal>1907.48<"));

        const Resultado r =
            Ejecutar({"verificar", "cambiada.XSIG", buena, "no-existe.XSIG", "obras.XML"});
        QCOMPARE(r.codigo, 1);
        QCOMPARE(r.error, QString());
        const QStringList lineas = r.salida.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lineas.size(), 4);
        QVERIFY2(lineas[0].startsWith(QStringLiteral("cambiada.XSIG: firma no válida: La factura "
                                                     "ha cambiado")),
                 qPrintable(lineas[0]));
        QCOMPARE(lineas[1], LineaCorrecta(buena));
        QVERIFY2(lineas[2].startsWith(QStringLiteral("no-existe.XSIG: firma no válida: ")),
                 qPrintable(lineas[2]));
        QVERIFY2(lineas[3].startsWith(QStringLiteral("obras.XML: firma no válida: ")) &&
                     lineas[3].contains(QStringLiteral("no lleva firma")),
                 qPrintable(lineas[3]));

        QVERIFY(!ErroresXmlsec1(cambiada, Cert(QStringLiteral("ca.pem"))).isEmpty());
        QVERIFY(!ErroresXadesjs(cambiada).isEmpty());
        // Solo con la buena, sale con 0.
        QCOMPARE(Ejecutar({"verificar", buena}).codigo, 0);
    }
};

QTEST_GUILESS_MAIN(TestCliFirma)
#include "TestCliFirma.moc"

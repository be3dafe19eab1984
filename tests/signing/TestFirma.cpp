/*
 * Tests running the signing tool as a child process through EjecutarFirma. A fake signer is copied
 * from FIRMADOR_FALSO into a folder whose name has blanks, a non-ASCII letter and quotes. The fake
 * signer writes one line per value into the output file; environment variables, set through
 * Entorno for one test's scope, make it wait, skip writing, exit with a given code or ignore
 * termination. The tests cover how the output name is built, the text and argument list built from
 * COMANDO and FIRMA, and whether paths reach the process unchanged. They also check how the exit
 * code and the output file decide signing, cancellation, and the Spanish message for each outcome.
 */
#include "Firma.h"

#include "comun/Entorno.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Copia el firmador de prueba en una carpeta de nombre incómodo, como si
// fuese la instalación de AutoFirma.
QString InstalarFirmador(const QTemporaryDir& temporal) {
    // The folder name has blanks, ñ and single quotes, so quoting or splitting the program path
    // anywhere would break the launch.
    const QString carpeta = temporal.filePath(QStringLiteral("Auto Firma ñ 'x'"));
    // An empty string means failure; callers check for it with QVERIFY before using the folder.
    if (!QDir().mkpath(carpeta) ||
        !QFile::copy(QStringLiteral(FIRMADOR_FALSO), carpeta + QStringLiteral("/firmador")))
        return QString();
    return carpeta;
}

QStringList LeerLineas(const QString& ruta) {
    QFile fichero(ruta);
    if (!fichero.open(QIODevice::ReadOnly))
        return {};
    QStringList lineas = QString::fromUtf8(fichero.readAll()).split(QLatin1Char('\n'));
    // Drops only the empty piece left after a final newline, so the list matches the lines
    // written.
    if (!lineas.isEmpty() && lineas.constLast().isEmpty())
        lineas.removeLast();
    return lineas;
}

// Sets only the four fields the tests vary; other fields keep their defaults.
AjustesAutoFirma Ajustes(const QString& ruta, const QString& programa, const QString& comando,
                         const QString& firma) {
    AjustesAutoFirma a;
    a.RUTAPROGRAMA = ruta;
    a.PROGRAMA = programa;
    a.COMANDO = comando;
    a.FIRMA = firma;
    return a;
}

// El firmador instalado en una carpeta temporal y la factura que se le da.
struct Instalado {
    // Declared first so it is built before the members below, whose initialisers use its path;
    // moving it would break them.
    QTemporaryDir temporal;
    QString carpeta = InstalarFirmador(temporal);
    QString entrada = temporal.filePath(QStringLiteral("f.xml"));
    // The output name derived from f.xml; the input file itself is never created here.
    QString salida = NombreSalidaFirma(entrada);

    AjustesAutoFirma Ajustes() const {
        // FIRMA is empty, so the argument list ends with -o and the output path.
        return ::Ajustes(carpeta, QStringLiteral("firmador"), QStringLiteral("Sign -gui"), {});
    }
};

} // namespace

class TestFirma : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The output name replaces the last three characters with XSIG, whatever they are: f.xml
    // becomes f.XSIG, f.data becomes f.dXSIG and factura becomes factXSIG.
    void nombreSalida_data() {
        QTest::addColumn<QString>("entrada");
        QTest::addColumn<QString>("salida");
        QTest::newRow(".xml") << "/home/u/Facturas/Fac-12.xml"
                              << "/home/u/Facturas/Fac-12.XSIG";
        QTest::newRow(".XML") << "/tmp/f.XML"
                              << "/tmp/f.XSIG";
        QTest::newRow(".txt") << "/tmp/f.txt"
                              << "/tmp/f.XSIG";
        QTest::newRow(".data") << "/tmp/f.data"
                               << "/tmp/f.dXSIG";
        QTest::newRow(".xsig") << "/tmp/f.xsig"
                               << "/tmp/f.xXSIG";
        QTest::newRow("sin extensión") << "/tmp/factura"
                                       << "/tmp/factXSIG";
        // With fewer than three characters, all of them are replaced, leaving only XSIG.
        QTest::newRow("más corto que tres") << "ab"
                                            << "XSIG";
    }
    void nombreSalida() {
        QFETCH(QString, entrada);
        QFETCH(QString, salida);
        QCOMPARE(NombreSalidaFirma(entrada), salida);
    }

    // The shown text is COMANDO + " -i " + input + " -o " + output + " " + FIRMA, with every blank
    // kept. The argument list splits COMANDO and FIRMA at whitespace but keeps each path as a
    // single argument.
    void parametrosYArgumentos_data() {
        QTest::addColumn<QString>("comando");
        QTest::addColumn<QString>("firma");
        QTest::addColumn<QString>("parametros");
        QTest::addColumn<QStringList>("argumentos");
        const QString e = QStringLiteral("/tmp/mis facturas/f 1.xml");
        const QString s = QStringLiteral("/tmp/mis facturas/f 1.XSIG");
        QTest::newRow("completo")
            << "Sign -certgui"
            << "-format FACTURAE"
            << "Sign -certgui -i /tmp/mis facturas/f 1.xml -o /tmp/mis facturas/f 1.XSIG "
               "-format FACTURAE"
            << QStringList{"Sign", "-certgui", "-i", e, "-o", s, "-format", "FACTURAE"};
        // Empty COMANDO and FIRMA leave a blank at each end of the text but add no empty
        // arguments.
        QTest::newRow("ambos vacíos")
            << ""
            << ""
            << " -i /tmp/mis facturas/f 1.xml -o /tmp/mis facturas/f 1.XSIG "
            << QStringList{"-i", e, "-o", s};
        // Tabs and repeated blanks are kept in the text, but the argument list has no empty
        // entries.
        QTest::newRow("blancos de sobra")
            << "  Sign \t -gui "
            << " -format  XADES"
            << "  Sign \t -gui  -i /tmp/mis facturas/f 1.xml -o /tmp/mis facturas/f 1.XSIG  "
               "-format  XADES"
            << QStringList{"Sign", "-gui", "-i", e, "-o", s, "-format", "XADES"};
    }
    void parametrosYArgumentos() {
        QFETCH(QString, comando);
        QFETCH(QString, firma);
        QFETCH(QString, parametros);
        QFETCH(QStringList, argumentos);
        const AjustesAutoFirma a =
            Ajustes(QStringLiteral("/opt"), QStringLiteral("af"), comando, firma);
        const QString e = QStringLiteral("/tmp/mis facturas/f 1.xml");
        const QString s = NombreSalidaFirma(e);
        QCOMPARE(TextoParametros(a, e, s), parametros);
        QCOMPARE(ArgumentosFirma(a, e, s), argumentos);
    }

    // Each name holds blanks, quotes, shell syntax or a dash that would change the arguments if
    // the path were split or passed through a shell.
    void rutasLleganIntactas_data() {
        QTest::addColumn<QString>("nombre");
        QTest::newRow("blancos") << "mi factura  2024.xml";
        QTest::newRow("comillas") << "fac \"uno\" y 'dos'.xml";
        QTest::newRow("punto y coma") << "a;touch hecho;b.xml";
        QTest::newRow("sustitución") << "$(touch hecho) `touch hecho` $HOME.xml";
        QTest::newRow("no ASCII") << "Factura Nº 3 — Peña Ñandú € .xml";
        QTest::newRow("guion delante") << "-o falso.xml";
    }
    void rutasLleganIntactas() {
        QFETCH(QString, nombre);
        QTemporaryDir temporal;
        QVERIFY(temporal.isValid());
        const QString carpeta = InstalarFirmador(temporal);
        QVERIFY(!carpeta.isEmpty());
        // The data folder name contains $x, so shell expansion of the folder part would also
        // change the path.
        const QString datos = temporal.filePath(QStringLiteral("datos $x"));
        QVERIFY(QDir().mkpath(datos));
        const QString entrada = datos + QLatin1Char('/') + nombre;
        const QString salida = NombreSalidaFirma(entrada);
        const AjustesAutoFirma a =
            Ajustes(carpeta, QStringLiteral("firmador"), QStringLiteral("Sign -certgui"),
                    QStringLiteral("-format FACTURAE"));

        const ResultadoFirma r = EjecutarFirma(a, entrada, salida);
        QVERIFY2(r.iniciado, qPrintable(r.error));
        QVERIFY(r.error.isEmpty());
        QCOMPARE(r.parametros, TextoParametros(a, entrada, salida));
        // The first expected line is the install folder's canonical path; the rest must match the
        // argument list exactly, with each path as one unsplit line.
        const QStringList esperadas{QDir(carpeta).canonicalPath(),
                                    "Sign",
                                    "-certgui",
                                    "-i",
                                    entrada,
                                    "-o",
                                    salida,
                                    "-format",
                                    "FACTURAE"};
        QCOMPARE(LeerLineas(salida), esperadas);
        // Ningún intérprete de órdenes ejecutó nada de la ruta.
        QVERIFY(!QFile::exists(carpeta + QStringLiteral("/hecho")));
        QVERIFY(!QFile::exists(datos + QStringLiteral("/hecho")));
    }

    void esperaAQueTermine() {
        const Instalado i;
        QVERIFY(!i.carpeta.isEmpty());
        // El firmador espera y luego escribe.
        Entorno espera("FIRMADOR_ESPERA_MS", "600");

        const ResultadoFirma r = EjecutarFirma(i.Ajustes(), i.entrada, i.salida);
        QVERIFY(r.iniciado);
        QVERIFY(r.error.isEmpty());
        // Index 6 holds the output path, following the order [folder, Sign, -gui, -i, input, -o,
        // output]. Finding it shows EjecutarFirma waited through the 600 ms delay.
        QCOMPARE(LeerLineas(i.salida).value(6), i.salida);
        QVERIFY(r.Firmada());
        // A signed result gives an empty message.
        QCOMPARE(MensajeFirma(r), QString());
    }

    // Cómo acabó la herramienta: su código de salida y si escribió el
    // firmado en esta ejecución. Solo acabar con 0 y escribirlo es firmar.
    void comoAcabo_data() {
        // Each row gives the exit code, whether the fake signer writes, whether a stale output
        // exists, whether the output must count as written this run, and the expected message.
        QTest::addColumn<QByteArray>("codigo");
        QTest::addColumn<bool>("escribe");
        QTest::addColumn<bool>("firmadoDeAntes");
        QTest::addColumn<bool>("escrita");
        QTest::addColumn<QString>("mensaje"); // lo que dice; vacío si firmó
        QTest::newRow("bien") << QByteArray("0") << true << false << true << "";
        // A stale file that is overwritten by the run counts as written, so the invoice counts as
        // signed.
        QTest::newRow("bien, sobre un firmado de antes")
            << QByteArray("0") << true << true << true << "";
        QTest::newRow("código de error")
            << QByteArray("3") << true << false << true
            << "AutoFirma ({programa}) terminó con el código de salida 3: la factura no se ha "
               "firmado.";
        QTest::newRow("sin firmado")
            << QByteArray("0") << false << false << false
            << "AutoFirma ({programa}) terminó (código de salida 0) sin escribir el fichero "
               "firmado {salida}: la factura no se ha firmado.";
        QTest::newRow("el firmado es de antes")
            << QByteArray("0") << false << true << false
            << "AutoFirma ({programa}) terminó (código de salida 0) sin escribir el fichero "
               "firmado {salida}: la factura no se ha firmado.";
    }
    void comoAcabo() {
        QFETCH(QByteArray, codigo);
        QFETCH(bool, escribe);
        QFETCH(bool, firmadoDeAntes);
        QFETCH(bool, escrita);
        QFETCH(QString, mensaje);
        const Instalado i;
        QVERIFY(!i.carpeta.isEmpty());
        // A stale output backdated by 60 seconds, so an untouched old file must not count as
        // written in this run.
        if (firmadoDeAntes) {
            QFile f(i.salida);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("de antes");
            QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(-60),
                                  QFileDevice::FileModificationTime));
        }
        // The Entorno objects set the variables for the fake signer and keep them until the end of
        // the test.
        Entorno salidaCodigo("FIRMADOR_SALIDA", codigo);
        Entorno sinSalida("FIRMADOR_SIN_SALIDA", escribe ? "0" : "1");

        const ResultadoFirma r = EjecutarFirma(i.Ajustes(), i.entrada, i.salida);
        // In every row the tool starts and ends on its own, so only the exit code and the output
        // decide the result.
        QVERIFY(r.iniciado && r.terminoSola && !r.cancelada);
        QCOMPARE(r.codigoSalida, codigo.toInt());
        QCOMPARE(r.salidaEscrita, escrita);
        QCOMPARE(r.Firmada(), mensaje.isEmpty());
        // The message names the program and the output path with native separators.
        mensaje.replace(QStringLiteral("{programa}"),
                        QDir::toNativeSeparators(i.carpeta + QStringLiteral("/firmador")));
        mensaje.replace(QStringLiteral("{salida}"), QDir::toNativeSeparators(i.salida));
        QCOMPARE(MensajeFirma(r), mensaje);
    }

    // Cancelar desde la espera: se pide terminar y, si no hace caso, se mata.
    void cancelar_data() {
        QTest::addColumn<bool>("ignoraTerminar");
        QTest::newRow("termina al pedírselo") << false;
        QTest::newRow("hay que matarla") << true;
    }
    void cancelar() {
        QFETCH(bool, ignoraTerminar);
        const Instalado i;
        QVERIFY(!i.carpeta.isEmpty());
        // A 20-second delay keeps the tool running when the callback cancels it.
        Entorno espera("FIRMADOR_ESPERA_MS", "20000");
        Entorno ignora("FIRMADOR_IGNORA_TERM", ignoraTerminar ? "1" : "0");

        QElapsedTimer reloj;
        reloj.start();
        // The callback receives the running process instead of the window's own wait loop.
        const ResultadoFirma r = EjecutarFirma(i.Ajustes(), i.entrada, i.salida, [](QProcess& p) {
            // Como la espera de la ventana: cancela y espera con su bucle.
            QTest::qWait(200);
            // Asks the process to end, passing 500. When the fake signer ignores the request, the
            // process must still stop within the 5 seconds polled below.
            CancelarFirma(p, 500);
            QTRY_VERIFY_WITH_TIMEOUT(p.state() == QProcess::NotRunning, 5000);
        });
        // The time is well under the 20-second delay, so the tool was stopped rather than left to
        // finish.
        QVERIFY2(reloj.elapsed() < 8000, qPrintable(QString::number(reloj.elapsed())));
        QVERIFY(r.iniciado && r.cancelada && !r.terminoSola && !r.Firmada());
        // A cancelled tool never reaches its write, so no output file exists.
        QVERIFY(!QFile::exists(i.salida));
        QCOMPARE(MensajeFirma(r), QStringLiteral("Se ha cancelado la firma: AutoFirma se ha "
                                                 "cerrado y la factura no se ha firmado."));
    }

    void esperaPropia() {
        const Instalado i;
        QVERIFY(!i.carpeta.isEmpty());
        Entorno espera("FIRMADOR_ESPERA_MS", "600");

        // La espera de la ventana recibe el proceso en marcha; aunque vuelva
        // antes de tiempo, la firma no vuelve con la herramienta viva.
        bool llamada = false;
        QProcess::ProcessState estado = QProcess::NotRunning;
        // The callback returns at once while the tool still waits 600 ms; the output existing
        // afterwards shows EjecutarFirma waited on its own.
        const ResultadoFirma r = EjecutarFirma(i.Ajustes(), i.entrada, i.salida, [&](QProcess& p) {
            llamada = true;
            estado = p.state();
        });
        QVERIFY(r.iniciado);
        QVERIFY(llamada);
        QCOMPARE(estado, QProcess::Running);
        QVERIFY(QFile::exists(i.salida));
    }

    // Lo que impide arrancar se dice en español, con la ruta del programa.
    void noArranca_data() {
        QTest::addColumn<QString>("ruta");
        QTest::addColumn<QString>("programa");
        QTest::addColumn<QString>("motivo");
        // Each row gives a folder relative to the temporary dir (empty means the install folder),
        // the program name, and the reason expected after the colon.
        QTest::newRow("falta el programa") << ""
                                           << "no_existe"
                                           << "no existe el fichero";
        QTest::newRow("falta la carpeta") << "no existe"
                                          << "firmador"
                                          << "no existe la carpeta {carpeta}";
        // With an empty program, the message names the folder instead of a program path.
        QTest::newRow("programa vacío") << ""
                                        << ""
                                        << "no se ha indicado el programa en la configuración de "
                                           "AutoFirma";
        QTest::newRow("no ejecutable") << ""
                                       << "leeme.txt"
                                       << "no tiene permiso de ejecución";
        QTest::newRow("una carpeta") << ""
                                     << "sub"
                                     << "es una carpeta, no un programa";
    }
    void noArranca() {
        QFETCH(QString, ruta);
        QFETCH(QString, programa);
        QFETCH(QString, motivo);
        const Instalado i;
        QVERIFY(!i.carpeta.isEmpty());
        QFile leeme(i.carpeta + QStringLiteral("/leeme.txt"));
        QVERIFY(leeme.open(QIODevice::WriteOnly));
        leeme.close();
        // A readable file without execute permission and a subdirectory inside the install folder
        // trigger the last two failure reasons.
        QVERIFY(QDir(i.carpeta).mkdir(QStringLiteral("sub")));
        const AjustesAutoFirma a =
            Ajustes(ruta.isEmpty() ? i.carpeta : i.temporal.filePath(ruta), programa,
                    QStringLiteral("Sign -gui"), QStringLiteral("-format AUTO"));

        const ResultadoFirma r = EjecutarFirma(a, i.entrada, i.salida);
        QVERIFY(!r.iniciado);
        motivo.replace(QStringLiteral("{carpeta}"), QDir::toNativeSeparators(a.RUTAPROGRAMA));
        // When a program is set, the message names the full program path that ProgramaFirma builds
        // from the settings.
        const QString donde = programa.isEmpty() ? a.RUTAPROGRAMA : ProgramaFirma(a);
        QCOMPARE(r.error, QStringLiteral("No se pudo iniciar AutoFirma (%1): %2.")
                              .arg(QDir::toNativeSeparators(donde), motivo));
        QCOMPARE(MensajeFirma(r), r.error);
        // Even when the launch fails, the parameter text is filled in, so it can be shown to the
        // user.
        QCOMPARE(r.parametros, TextoParametros(a, i.entrada, i.salida));
        QVERIFY(!QFile::exists(i.salida));
    }
};

QTEST_GUILESS_MAIN(TestFirma)
#include "TestFirma.moc"

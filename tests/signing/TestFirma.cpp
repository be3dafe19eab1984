#include "Firma.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>

namespace {

// Variables del firmador de prueba, puestas solo mientras dura un caso.
class Entorno {
public:
    Entorno(const char* nombre, const QByteArray& valor) : nombre_(nombre) {
        qputenv(nombre_, valor);
    }
    ~Entorno() { qunsetenv(nombre_); }

private:
    const char* nombre_;
};

// Copia el firmador de prueba en una carpeta de nombre incómodo, como si
// fuese la instalación de AutoFirma.
QString InstalarFirmador(const QTemporaryDir& temporal) {
    const QString carpeta = temporal.filePath(QStringLiteral("Auto Firma ñ 'x'"));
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
    if (!lineas.isEmpty() && lineas.constLast().isEmpty())
        lineas.removeLast();
    return lineas;
}

AjustesAutoFirma Ajustes(const QString& ruta, const QString& programa, const QString& comando,
                         const QString& firma) {
    AjustesAutoFirma a;
    a.RUTAPROGRAMA = ruta;
    a.PROGRAMA = programa;
    a.COMANDO = comando;
    a.FIRMA = firma;
    return a;
}

} // namespace

class TestFirma : public QObject {
    Q_OBJECT
private Q_SLOTS:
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
        QTest::newRow("más corto que tres") << "ab"
                                            << "XSIG";
    }
    void nombreSalida() {
        QFETCH(QString, entrada);
        QFETCH(QString, salida);
        QCOMPARE(NombreSalidaFirma(entrada), salida);
    }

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
        QTest::newRow("ambos vacíos")
            << ""
            << ""
            << " -i /tmp/mis facturas/f 1.xml -o /tmp/mis facturas/f 1.XSIG "
            << QStringList{"-i", e, "-o", s};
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
        QTemporaryDir temporal;
        const QString carpeta = InstalarFirmador(temporal);
        QVERIFY(!carpeta.isEmpty());
        const QString entrada = temporal.filePath(QStringLiteral("f.xml"));
        const QString salida = NombreSalidaFirma(entrada);
        const AjustesAutoFirma a =
            Ajustes(carpeta, QStringLiteral("firmador"), QStringLiteral("Sign -gui"), QString());
        // El firmador espera y luego escribe; con un código de salida de
        // error, que no se comunica.
        Entorno espera("FIRMADOR_ESPERA_MS", "600");
        Entorno codigo("FIRMADOR_SALIDA", "3");

        const ResultadoFirma r = EjecutarFirma(a, entrada, salida);
        QVERIFY(r.iniciado);
        QVERIFY(r.error.isEmpty());
        QCOMPARE(LeerLineas(salida).value(6), salida);
    }

    void esperaPropia() {
        QTemporaryDir temporal;
        const QString carpeta = InstalarFirmador(temporal);
        QVERIFY(!carpeta.isEmpty());
        const QString entrada = temporal.filePath(QStringLiteral("f.xml"));
        const QString salida = NombreSalidaFirma(entrada);
        const AjustesAutoFirma a =
            Ajustes(carpeta, QStringLiteral("firmador"), QStringLiteral("Sign -gui"), QString());
        Entorno espera("FIRMADOR_ESPERA_MS", "600");

        // La espera de la ventana recibe el proceso en marcha; aunque vuelva
        // antes de tiempo, la firma no vuelve con la herramienta viva.
        bool llamada = false;
        QProcess::ProcessState estado = QProcess::NotRunning;
        const ResultadoFirma r = EjecutarFirma(a, entrada, salida, [&](QProcess& p) {
            llamada = true;
            estado = p.state();
        });
        QVERIFY(r.iniciado);
        QVERIFY(llamada);
        QCOMPARE(estado, QProcess::Running);
        QVERIFY(QFile::exists(salida));
    }

    void noArranca_data() {
        QTest::addColumn<QString>("ruta");
        QTest::addColumn<QString>("programa");
        QTest::addColumn<QString>("error");
        const QString enoent = qt_error_string(ENOENT);
        const QString eacces = qt_error_string(EACCES);
        QTest::newRow("falta el programa") << ""
                                           << "no_existe" << enoent;
        QTest::newRow("falta la carpeta") << "no existe"
                                          << "firmador" << enoent;
        QTest::newRow("programa vacío") << ""
                                        << ""
                                        << "";
        QTest::newRow("no ejecutable") << ""
                                       << "leeme.txt" << eacces;
    }
    void noArranca() {
        QFETCH(QString, ruta);
        QFETCH(QString, programa);
        QFETCH(QString, error);
        QTemporaryDir temporal;
        const QString carpeta = InstalarFirmador(temporal);
        QVERIFY(!carpeta.isEmpty());
        QFile leeme(carpeta + QStringLiteral("/leeme.txt"));
        QVERIFY(leeme.open(QIODevice::WriteOnly));
        leeme.close();
        const QString entrada = temporal.filePath(QStringLiteral("f.xml"));
        const QString salida = NombreSalidaFirma(entrada);
        const AjustesAutoFirma a =
            Ajustes(ruta.isEmpty() ? carpeta : temporal.filePath(ruta), programa,
                    QStringLiteral("Sign -gui"), QStringLiteral("-format AUTO"));

        const ResultadoFirma r = EjecutarFirma(a, entrada, salida);
        QVERIFY(!r.iniciado);
        QVERIFY(!r.error.isEmpty());
        QVERIFY2(r.error.contains(error), qPrintable(r.error));
        QVERIFY(!r.error.endsWith(QLatin1Char('.')));
        QCOMPARE(r.parametros, TextoParametros(a, entrada, salida));
        QVERIFY(!QFile::exists(salida));
    }
};

QTEST_GUILESS_MAIN(TestFirma)
#include "TestFirma.moc"

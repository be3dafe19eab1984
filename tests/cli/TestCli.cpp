#include "comun/Ficheros.h"
#include "document/EsquemaFacturae.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kDatos = QStringLiteral(VELANDRA_DATOS_PRUEBA "/cli/");

// El emisor guardado en la carpeta del programa.
const QByteArray kRegistro = "[MISDATOS]\n"
                             "PERSONA=Jurídica\n"
                             "NOMBRE=Servizos Integrais do Mandeo S.L.\n"
                             "DIRECCION=Rúa do Muíño, 8\n"
                             "CP=15318\n"
                             "POBLACION=Abegondo\n"
                             "PROVINCIA=A Coruña\n"
                             "NIF=B70123456\n"
                             "CONTACTO=Brais Castro\n"
                             "MAIL=info@mandeo.example\n"
                             "ENTIDAD=9999\n"
                             "OFICINA=9999\n"
                             "DC=99\n"
                             "CUENTA=9999999999\n"
                             "IBAN=ES0099999999999999999999\n"
                             "[AUTOFIRMA]\n"
                             "RUTAPROGRAMA=/bin\n"
                             "PROGRAMA=false\n";

struct Resultado {
    int codigo = -1;
    QString salida, error;
};

} // namespace

class TestCli : public QObject {
    Q_OBJECT

    QTemporaryDir programa_; // carpeta del programa: velandra-cli y Registro.Ini
    QTemporaryDir trabajo_;  // donde están los ficheros de importación
    QString cli_;

    Resultado Ejecutar(const QStringList& argumentos) {
        QProcess p;
        QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
        // Fechas en la forma corta española, como las escribe quien factura.
        entorno.insert(QStringLiteral("LC_ALL"), QStringLiteral("es_ES.UTF-8"));
        p.setProcessEnvironment(entorno);
        p.setWorkingDirectory(trabajo_.path());
        p.start(cli_, argumentos);
        Resultado r;
        if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit)
            return r;
        r.codigo = p.exitCode();
        r.salida = QString::fromUtf8(p.readAllStandardOutput());
        r.error = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

    QString Trabajo(const QString& nombre) const { return trabajo_.filePath(nombre); }

    QStringList FicherosDeTrabajo() const {
        return QDir(trabajo_.path()).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    }

    bool CopiarFixture(const QString& nombre) {
        QFile::remove(Trabajo(nombre));
        return QFile::copy(kDatos + nombre, Trabajo(nombre));
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(programa_.isValid() && trabajo_.isValid());
        cli_ = programa_.filePath(QStringLiteral("velandra-cli"));
        QVERIFY(QFile::copy(QStringLiteral(VELANDRA_CLI), cli_));
        QVERIFY(Escribir(programa_.filePath(QStringLiteral("Registro.Ini")), kRegistro));
    }

    void init() {
        for (const QString& n : FicherosDeTrabajo())
            QFile::remove(Trabajo(n));
    }

    void version() {
        const Resultado r = Ejecutar({QStringLiteral("--version")});
        QCOMPARE(r.codigo, 0);
        QCOMPARE(r.salida, QStringLiteral("Ver. 1.0.1.0\n"));
    }

    // Una copia que se puede escribir guarda sus ficheros junto al ejecutable.
    void donde() {
        const Resultado r = Ejecutar({QStringLiteral("--donde")});
        QCOMPARE(r.codigo, 0);
        QCOMPARE(r.salida, programa_.path() + QLatin1Char('\n'));
    }

    void usoIncorrecto_data() {
        QTest::addColumn<QStringList>("argumentos");
        QTest::newRow("nada") << QStringList{};
        QTest::newRow("orden desconocida") << QStringList{"firmar", "a.ini"};
        QTest::newRow("sin fichero") << QStringList{"generar"};
        QTest::newRow("dos ficheros") << QStringList{"generar", "a.ini", "b.ini"};
        QTest::newRow("IRPF fuera de la lista") << QStringList{"generar", "a.ini", "--irpf", "7"};
        QTest::newRow("IRPF con coma") << QStringList{"generar", "a.ini", "--irpf=15,0"};
        QTest::newRow("salida sin valor") << QStringList{"generar", "a.ini", "--salida"};
        QTest::newRow("opción desconocida") << QStringList{"generar", "--firmar", "a.ini"};
        QTest::newRow("versión con más") << QStringList{"--version", "x"};
    }
    void usoIncorrecto() {
        QFETCH(QStringList, argumentos);
        QVERIFY(CopiarFixture(QStringLiteral("obras.ini")));
        const Resultado r = Ejecutar(argumentos);
        QCOMPARE(r.codigo, 2);
        QCOMPARE(r.salida, QString());
        QVERIFY2(r.error.contains(QStringLiteral("Uso:\n  velandra-cli generar FICHERO.ini")),
                 qPrintable(r.error));
        QCOMPARE(FicherosDeTrabajo(), QStringList{"obras.ini"});
    }

    // De un fichero de importación al documento, byte a byte, y válido con el
    // esquema oficial. VELANDRA_REGENERAR_REFERENCIAS=1 reescribe las referencias.
    void referencias_data() {
        QTest::addColumn<QString>("importacion");
        QTest::addColumn<QStringList>("opciones");
        QTest::addColumn<QString>("escrito"); // relativo a la carpeta de trabajo
        QTest::addColumn<QString>("referencia");
        QTest::newRow("jurídica junto a la importación")
            << "obras.ini" << QStringList{} << "obras.XML"
            << "obras.XML";
        QTest::newRow("física, IRPF 15, --salida sin extensión")
            << "asesoria.ini" << QStringList{"--irpf", "15", "--salida", "saida/asesoria-15"}
            << "saida/asesoria-15.XML"
            << "asesoria.XML";
        QTest::newRow("emisor de Registro.Ini, --irpf=19")
            << "sin_vendedor.ini" << QStringList{"--irpf=19"} << "sin_vendedor.XML"
            << "sin_vendedor.XML";
    }
    void referencias() {
        QFETCH(QString, importacion);
        QFETCH(QStringList, opciones);
        QFETCH(QString, escrito);
        QFETCH(QString, referencia);
        QVERIFY(CopiarFixture(importacion));
        QDir(trabajo_.path()).mkpath(QStringLiteral("saida"));
        // Ruta relativa a la carpeta de trabajo: se escribe la ruta completa.
        const Resultado r = Ejecutar(QStringList{"generar", importacion} + opciones);
        QVERIFY2(r.codigo == 0, qPrintable(r.error));
        QCOMPARE(r.error, QString());
        const QString ruta = QDir::cleanPath(Trabajo(escrito));
        QCOMPARE(r.salida, QDir::toNativeSeparators(ruta) + QLatin1Char('\n'));
        const QByteArray texto = Bytes(ruta);
        if (qEnvironmentVariableIsSet("VELANDRA_REGENERAR_REFERENCIAS"))
            QVERIFY(Escribir(kDatos + referencia, texto));
        const QByteArray esperado = Bytes(kDatos + referencia);
        QVERIFY(!esperado.isEmpty());
        if (texto != esperado) {
            const QList<QByteArray> a = texto.split('\n'), b = esperado.split('\n');
            for (qsizetype i = 0; i < qMin(a.size(), b.size()); ++i)
                QCOMPARE(a[i], b[i]);
            QCOMPARE(a.size(), b.size());
        }
        const QString errores = ErroresEsquema(ruta);
        QVERIFY2(errores.isEmpty(), qPrintable(errores));
        // Nunca firma: no hay XSIG aunque Registro.Ini tenga AutoFirma.
        QVERIFY(QDir(trabajo_.path()).entryList({QStringLiteral("*.XSIG")}, QDir::Files).isEmpty());
        QDir(Trabajo(QStringLiteral("saida"))).removeRecursively();
    }

    // Un --salida que ya existe se reemplaza (se pidió a propósito).
    void salidaExistente() {
        QVERIFY(CopiarFixture(QStringLiteral("obras.ini")));
        QVERIFY(Escribir(Trabajo(QStringLiteral("f.xml")), "anterior"));
        const Resultado r = Ejecutar({"generar", Trabajo(QStringLiteral("obras.ini")), "--salida",
                                      Trabajo(QStringLiteral("f.xml"))});
        QVERIFY2(r.codigo == 0, qPrintable(r.error));
        QCOMPARE(Bytes(Trabajo(QStringLiteral("f.xml"))), Bytes(kDatos + "obras.XML"));
        QCOMPARE(FicherosDeTrabajo(), (QStringList{"f.xml", "obras.ini"}));
    }

    // Datos que no sirven: el mensaje del programa a la salida de error,
    // nada escrito y código 1.
    void erroresDeDatos_data() {
        QTest::addColumn<QString>("importacion");
        QTest::addColumn<QString>("mensaje");
        QTest::newRow("fecha imposible") << "fecha_mala.ini"
                                         << "'31/02/2024' is not a valid date";
        QTest::newRow("sin código de entidad")
            << "sin_banco.ini"
            << "¡¡¡ Debes de cumplimentar los datos bancarios !!!";
        QTest::newRow("demasiadas líneas") << "demasiadas.ini"
                                           << "100001";
        QTest::newRow("no existe") << ""
                                   << "No se puede leer el fichero";
    }
    void erroresDeDatos() {
        QFETCH(QString, importacion);
        QFETCH(QString, mensaje);
        QString ruta = Trabajo(QStringLiteral("no-existe.ini"));
        if (!importacion.isEmpty()) {
            QVERIFY(CopiarFixture(importacion));
            ruta = Trabajo(importacion);
        }
        const QStringList antes = FicherosDeTrabajo();
        const Resultado r = Ejecutar({"generar", ruta, "--irpf", "15"});
        QCOMPARE(r.codigo, 1);
        QCOMPARE(r.salida, QString());
        QVERIFY2(r.error.contains(mensaje), qPrintable(r.error));
        QCOMPARE(FicherosDeTrabajo(), antes);
    }

    // Importa/Factura.Ini junto al programa no cuenta: se lee el fichero pedido.
    void ficheroFijoDeImportacionNoCuenta() {
        QVERIFY(CopiarFixture(QStringLiteral("obras.ini")));
        QDir(programa_.path()).mkpath(QStringLiteral("Importa"));
        const QString fija = programa_.filePath(QStringLiteral("Importa/Factura.Ini"));
        QVERIFY(QFile::copy(kDatos + "asesoria.ini", fija));
        const Resultado r = Ejecutar({"generar", Trabajo(QStringLiteral("obras.ini"))});
        QFile::remove(fija);
        QVERIFY2(r.codigo == 0, qPrintable(r.error));
        QCOMPARE(Bytes(Trabajo(QStringLiteral("obras.XML"))), Bytes(kDatos + "obras.XML"));
        QCOMPARE(FicherosDeTrabajo(), (QStringList{"obras.XML", "obras.ini"}));
    }
};

QTEST_GUILESS_MAIN(TestCli)
#include "TestCli.moc"

#include "LibroFacturas.h"
#include "comun/Ficheros.h"
#include "comun/ImportacionPrueba.h"
#include "comun/VerificadoresFirma.h"
#include "document/EsquemaFacturae.h"
#include "pdf/TextoPdf.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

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

// Un pseudoterminal para el hijo: el lado maestro y el esclavo, abierto
// también aquí para que lo escrito siga ahí cuando el hijo cierre y para
// mirar su modo.
class Pseudoterminal {
public:
    Pseudoterminal() : maestro_(::posix_openpt(O_RDWR | O_NOCTTY)) {
        if (maestro_ < 0 || ::grantpt(maestro_) != 0 || ::unlockpt(maestro_) != 0)
            return;
        esclavo_ = QString::fromLocal8Bit(::ptsname(maestro_));
        propio_ = ::open(QFile::encodeName(esclavo_).constData(), O_RDWR | O_NOCTTY);
    }
    ~Pseudoterminal() {
        if (propio_ >= 0)
            ::close(propio_);
        if (maestro_ >= 0)
            ::close(maestro_);
    }
    Pseudoterminal(const Pseudoterminal&) = delete;
    Pseudoterminal& operator=(const Pseudoterminal&) = delete;

    bool Abierto() const { return propio_ >= 0; }
    const QString& Esclavo() const { return esclavo_; }
    // Como si se tecleara.
    bool Teclear(const QByteArray& texto) const {
        return ::write(maestro_, texto.constData(), std::size_t(texto.size())) ==
               ssize_t(texto.size());
    }
    // El terminal repite lo que se teclea.
    bool ConEco() const {
        termios t{};
        return ::tcgetattr(propio_, &t) == 0 && (t.c_lflag & ECHO) != 0;
    }
    // Lo que hay por leer en el lado maestro.
    QByteArray Leer() const {
        QByteArray leido;
        char trozo[4096];
        for (;;) {
            pollfd pf{maestro_, POLLIN, 0};
            if (::poll(&pf, 1, 200) <= 0)
                break;
            const ssize_t n = ::read(maestro_, trozo, sizeof trozo);
            if (n <= 0)
                break;
            leido.append(trozo, n);
        }
        return leido;
    }

private:
    int maestro_ = -1, propio_ = -1;
    QString esclavo_;
};

const QString kFirmante = QStringLiteral("PEREZ SOUTO MARIA - 32654321K (NIF 32654321K)");

} // namespace

class TestCli : public QObject {
    Q_OBJECT

    QTemporaryDir programa_; // carpeta del programa: velandra-cli y Registro.Ini
    QTemporaryDir trabajo_;  // donde están los ficheros de importación
    QString cli_;

    QTemporaryDir idiomas_;      // los idiomas hechos con localedef (LOCPATH)
    QTemporaryDir certificados_; // los de prueba y la contraseña para --clave-stdin
    QStringList intocables_;     // el fichero y la carpeta de PrepararIntocables

    // El entorno con el idioma dado; los que no son C, de idiomas_.
    QProcessEnvironment Entorno(const QString& idioma) const {
        QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
        entorno.insert(QStringLiteral("LC_ALL"), idioma);
        if (!idioma.startsWith(u'C'))
            entorno.insert(QStringLiteral("LOCPATH"), idiomas_.path());
        return entorno;
    }

    // Hace el idioma con localedef en idiomas_ (sin tocar los del sistema) y
    // mira que un programa de C lo tome de verdad con el entorno de Entorno:
    // "locale d_fmt" da su forma corta de fecha. Vacío si está; si no, el
    // motivo.
    QString PrepararIdioma(const QString& idioma, const QByteArray& formaDeC) {
        if (idioma == QLatin1String("C"))
            return {};
        const QString carpeta = idiomas_.filePath(idioma);
        if (!QFileInfo::exists(carpeta)) {
            QProcess p;
            p.start(QStringLiteral("localedef"),
                    {QStringLiteral("-i"), idioma.section(u'.', 0, 0), QStringLiteral("-f"),
                     QStringLiteral("UTF-8"), carpeta});
            if (!p.waitForFinished(120000) || !QFileInfo::exists(carpeta))
                return QStringLiteral("localedef no pudo hacer %1 (%2); hace falta el paquete "
                                      "locales")
                    .arg(idioma, QString::fromLocal8Bit(p.readAllStandardError()).trimmed());
        }
        QProcess locale;
        locale.setProcessEnvironment(Entorno(idioma));
        locale.start(QStringLiteral("locale"), {QStringLiteral("d_fmt")});
        if (!locale.waitForFinished(30000) || !locale.readAllStandardError().isEmpty() ||
            locale.readAllStandardOutput().trimmed() != formaDeC)
            return QStringLiteral("el idioma %1 hecho con localedef no se toma").arg(idioma);
        return {};
    }

    // idioma: LC_ALL del proceso; entrada: su entrada estándar (un fichero).
    Resultado Ejecutar(const QStringList& argumentos,
                       const QString& idioma = QStringLiteral("C.UTF-8"),
                       const QString& entrada = QString()) {
        QProcess p;
        const QProcessEnvironment entorno = Entorno(idioma);
        p.setProcessEnvironment(entorno);
        p.setWorkingDirectory(trabajo_.path());
        if (!entrada.isEmpty())
            p.setStandardInputFile(entrada);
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

    // Lo que una orden que falla no debe tocar: la factura obras.XML,
    // otro.EXTENSION ("de otro"), enlace.EXTENSION, que lleva a él, y la
    // carpeta vacía `carpeta`.
    void PrepararIntocables(const QString& extension, const QString& carpeta) {
        QVERIFY(CopiarFixture(QStringLiteral("obras.XML")));
        const QString otro = Trabajo(QStringLiteral("otro.") + extension);
        QVERIFY(Escribir(otro, "de otro"));
        QVERIFY(QFile::link(otro, Trabajo(QStringLiteral("enlace.") + extension)));
        QVERIFY(QDir(trabajo_.path()).mkpath(carpeta));
        intocables_ = {otro, Trabajo(carpeta)};
    }
    // La orden falló con ese motivo y código 1 sin escribir nada: ni en la
    // salida normal, ni ficheros nuevos, ni cambios en los de
    // PrepararIntocables.
    void NadaEscrito(const Resultado& r, const QString& mensaje, const QStringList& antes) {
        QCOMPARE(r.codigo, 1);
        QCOMPARE(r.salida, QString());
        QVERIFY2(r.error.contains(mensaje), qPrintable(r.error));
        QCOMPARE(FicherosDeTrabajo(), antes);
        QCOMPARE(Bytes(Trabajo(QStringLiteral("obras.XML"))), Bytes(kDatos + "obras.XML"));
        QCOMPARE(Bytes(intocables_.value(0)), QByteArray("de otro"));
        QVERIFY(QDir(intocables_.value(1)).isEmpty());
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
               QStringLiteral(" (") + momento.timeZoneAbbreviation() + QLatin1Char(')');
    }

    QStringList FicherosDeTrabajo() const {
        return QDir(trabajo_.path()).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    }

    bool CopiarFixture(const QString& nombre) {
        QFile::remove(Trabajo(nombre));
        return QFile::copy(kDatos + nombre, Trabajo(nombre));
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(programa_.isValid() && trabajo_.isValid() && idiomas_.isValid());
        cli_ = programa_.filePath(QStringLiteral("velandra-cli"));
        QVERIFY(QFile::copy(QStringLiteral(VELANDRA_CLI), cli_));
        QVERIFY(Escribir(programa_.filePath(QStringLiteral("Registro.Ini")), kRegistro));
        QVERIFY(certificados_.isValid());
        const QString errores = CrearCertificadosPrueba(certificados_.path());
        QVERIFY2(errores.isEmpty(), qPrintable(errores));
    }

    void init() {
        for (const QString& n : FicherosDeTrabajo())
            QFile::remove(Trabajo(n));
        // Cada prueba empieza con el libro de facturas vacío.
        for (const char* n : {"Facturas.db", "Facturas.db-wal", "Facturas.db-shm"})
            QFile::remove(programa_.filePath(QLatin1String(n)));
    }

    // Las filas de "registro --csv", cada una con
    // sus campos por el título de su columna.
    QList<QMap<QString, QString>> FilasDelLibro(const QStringList& opciones = {}) {
        const Resultado r = Ejecutar(QStringList{"registro", "--csv"} + opciones);
        if (r.codigo != 0)
            return {};
        QString texto = r.salida;
        if (texto.startsWith(QChar(0xFEFF)))
            texto.remove(0, 1);
        QStringList lineas = texto.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        const QStringList titulos = lineas.takeFirst().split(u';');
        QList<QMap<QString, QString>> filas;
        for (const QString& linea : lineas) {
            const QStringList campos = linea.split(u';');
            QMap<QString, QString> fila;
            for (qsizetype i = 0; i < titulos.size(); ++i)
                fila[titulos[i]] = campos.value(i);
            filas << fila;
        }
        return filas;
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
        QTest::newRow("orden desconocida") << QStringList{"enviar", "a.ini"};
        QTest::newRow("sin fichero") << QStringList{"generar"};
        QTest::newRow("dos ficheros con --salida")
            << QStringList{"generar", "a.ini", "b.ini", "--salida", "f.XML"};
        QTest::newRow("formato de fecha sin año")
            << QStringList{"generar", "a.ini", "--formato-fecha", "dd/MM"};
        QTest::newRow("formato de fecha con el mes en letras")
            << QStringList{"generar", "a.ini", "--formato-fecha", "dd/MMM/yyyy"};
        QTest::newRow("formato de fecha sin separador")
            << QStringList{"generar", "a.ini", "--formato-fecha", "ddMMyyyy"};
        QTest::newRow("IRPF fuera de la lista") << QStringList{"generar", "a.ini", "--irpf", "7"};
        QTest::newRow("IRPF con coma") << QStringList{"generar", "a.ini", "--irpf=15,0"};
        QTest::newRow("salida sin valor") << QStringList{"generar", "a.ini", "--salida"};
        QTest::newRow("opción desconocida") << QStringList{"generar", "--firmar", "a.ini"};
        QTest::newRow("versión con más") << QStringList{"--version", "x"};
        QTest::newRow("pdf sin fichero") << QStringList{"pdf"};
        QTest::newRow("pdf con IRPF") << QStringList{"pdf", "obras.ini", "--irpf", "15"};
        QTest::newRow("pdf de dos ficheros") << QStringList{"pdf", "a.XML", "b.XML"};
        QTest::newRow("firmar sin certificado") << QStringList{"firmar", "a.XML", "--clave-stdin"};
        QTest::newRow("firmar sin factura")
            << QStringList{"firmar", "--certificado", "c.p12", "--clave-stdin"};
        QTest::newRow("firmar dos facturas")
            << QStringList{"firmar", "a.XML", "b.XML", "--certificado", "c.p12", "--clave-stdin"};
        QTest::newRow("--clave-stdin con valor")
            << QStringList{"firmar", "a.XML", "--certificado", "c.p12", "--clave-stdin=x"};
        // Sin terminal donde preguntar la contraseña.
        QTest::newRow("firmar sin terminal ni --clave-stdin")
            << QStringList{"firmar", "a.XML", "--certificado", "c.p12"};
        QTest::newRow("verificar sin fichero") << QStringList{"verificar"};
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
        // Las de referencia son de 2023 y 2024: de la comprobación, solo ese aviso.
        for (const QString& linea : r.error.split(u'\n', Qt::SkipEmptyParts))
            QVERIFY2(linea.startsWith(QStringLiteral("Aviso: La fecha de la factura")),
                     qPrintable(linea));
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

    // Lo que el punto de entrada rechazaría no se escribe: los errores, uno
    // por línea, a la salida de error, y código 1.
    void rechazadas_data() {
        QTest::addColumn<QByteArray>("importacion");
        QTest::addColumn<QStringList>("errores");
        for (const EjemploRechazado& e : EjemplosRechazadosImportacion())
            QTest::newRow(e.nombre)
                << FicheroImportacionPrueba(e.cambios) << QStringList{e.mensaje};
        // La cuenta de ejemplo lleva mal el DC.
        QTest::newRow("asesoria.ini")
            << Bytes(kDatos + "asesoria.ini")
            << QStringList{"La cuenta bancaria tiene mal los dígitos de control (DC): son 87 y "
                           "deberían ser 83. Corríjala en Mis Datos."};
    }
    void rechazadas() {
        QFETCH(QByteArray, importacion);
        QFETCH(QStringList, errores);
        QVERIFY(Escribir(Trabajo(QStringLiteral("f.ini")), importacion));
        const Resultado r = Ejecutar({"generar", Trabajo(QStringLiteral("f.ini")), "--irpf", "15"});
        QCOMPARE(r.codigo, 1);
        QCOMPARE(r.salida, QString());
        QStringList dichos = r.error.split(u'\n', Qt::SkipEmptyParts);
        dichos.removeIf([](const QString& l) { return l.startsWith(QStringLiteral("Aviso: ")); });
        for (const QString& error : errores)
            QVERIFY2(dichos.contains(error), qPrintable(r.error));
        QCOMPARE(FicherosDeTrabajo(), QStringList{"f.ini"});
    }

    // comprobar: una línea por factura correcta, sus errores y avisos si no,
    // y código 1 si alguna tiene errores o no se puede leer.
    void comprobar() {
        QVERIFY(Escribir(Trabajo(QStringLiteral("hoy.ini")), FicheroImportacionPrueba()));
        QCOMPARE(Ejecutar({"generar", Trabajo(QStringLiteral("hoy.ini"))}).codigo, 0);
        const QString buena = Trabajo(QStringLiteral("hoy.XML"));
        const QString conAvisos = kDatos + "sin_vendedor.XML";
        const QString mala = kDatos + "obras.ini"; // no es XML
        const QString firmada = QStringLiteral(VELANDRA_DATOS_PRUEBA "/document/firmada.xsig");

        Resultado r = Ejecutar({"comprobar", buena, conAvisos});
        QCOMPARE(r.codigo, 0);
        QCOMPARE(r.error, QString());
        QCOMPARE(r.salida, buena + QStringLiteral(": correcta\n") + conAvisos +
                               QStringLiteral(": correcta, con avisos:\n  aviso: La fecha de la "
                                              "factura (01/02/2023) está a más de un año de hoy: "
                                              "compruébela en «Fecha».\n"));

        r = Ejecutar({"comprobar", buena, mala, firmada});
        QCOMPARE(r.codigo, 1);
        const QStringList lineas = r.salida.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lineas.value(0), buena + QStringLiteral(": correcta"));
        QCOMPARE(lineas.value(1), mala + QLatin1Char(':'));
        QVERIFY2(lineas.value(2).startsWith(QStringLiteral("  error: El fichero no es XML válido")),
                 qPrintable(r.salida));
        QCOMPARE(lineas.value(3), firmada + QLatin1Char(':'));
        QVERIFY2(lineas.value(4).contains(QStringLiteral("«López»")), qPrintable(r.salida));

        r = Ejecutar({"comprobar", "--json", buena, firmada});
        QCOMPARE(r.codigo, 1);
        const QJsonArray json = QJsonDocument::fromJson(r.salida.toUtf8()).array();
        QCOMPARE(json.size(), 2);
        QCOMPARE(json[0].toObject()[QStringLiteral("fichero")].toString(), buena);
        QVERIFY(json[0].toObject()[QStringLiteral("correcta")].toBool());
        QVERIFY(json[0].toObject()[QStringLiteral("hallazgos")].toArray().isEmpty());
        const QJsonObject f = json[1].toObject();
        QVERIFY(!f[QStringLiteral("correcta")].toBool());
        const QJsonObject primero = f[QStringLiteral("hallazgos")].toArray()[0].toObject();
        QCOMPARE(primero[QStringLiteral("gravedad")].toString(), QStringLiteral("error"));
        QCOMPARE(primero[QStringLiteral("campo")].toString(), QStringLiteral("Centro:01"));
        QVERIFY(primero[QStringLiteral("mensaje")].toString().contains(QStringLiteral("«López»")));

        for (const QStringList& uso :
             {QStringList{"comprobar"}, QStringList{"comprobar", "--xml", buena}}) {
            r = Ejecutar(uso);
            QCOMPARE(r.codigo, 2);
            QVERIFY2(r.error.contains(QStringLiteral("velandra-cli comprobar FICHERO...")),
                     qPrintable(r.error));
        }
    }

    // Lo que generar escribe queda en el libro y registro lo lista. La misma
    // factura otra vez no avisa; otra con la misma serie y número y otro
    // contenido se dice como aviso nombrando la anterior, se escribe y la
    // reemplaza en el libro.
    void generarAnotaEnElLibro() {
        QVERIFY(Escribir(Trabajo(QStringLiteral("a.ini")), FicheroImportacionPrueba()));
        QVERIFY(Escribir(Trabajo(QStringLiteral("b.ini")), FicheroImportacionPrueba()));
        QVERIFY(Escribir(Trabajo(QStringLiteral("c.ini")),
                         FicheroImportacionPrueba({QStringLiteral("PRECIO1=200")})));
        const QString a = Trabajo(QStringLiteral("a.XML")), b = Trabajo(QStringLiteral("b.XML")),
                      c = Trabajo(QStringLiteral("c.XML"));

        Resultado r = Ejecutar({"generar", "a.ini"});
        QCOMPARE(r.codigo, 0);
        QCOMPARE(r.error, QString());
        QList<QMap<QString, QString>> filas = FilasDelLibro();
        QCOMPARE(filas.size(), 1);
        QCOMPARE(filas[0][QStringLiteral("Serie")], QStringLiteral("A"));
        QCOMPARE(filas[0][QStringLiteral("Número")], QStringLiteral("2024/0031"));
        QCOMPARE(filas[0][QStringLiteral("Total")], QStringLiteral("121,00"));
        QCOMPARE(filas[0][QStringLiteral("Fichero")], a);
        QCOMPARE(filas[0][QStringLiteral("SHA-256")],
                 QString::fromLatin1(
                     QCryptographicHash::hash(Bytes(a), QCryptographicHash::Sha256).toHex()));

        // El mismo documento en otro fichero: sin aviso, el mismo asiento.
        r = Ejecutar({"generar", "b.ini"});
        QCOMPARE(r.codigo, 0);
        QCOMPARE(r.error, QString());
        QCOMPARE(Bytes(b), Bytes(a));
        filas = FilasDelLibro({QStringLiteral("--reemplazadas")});
        QCOMPARE(filas.size(), 1);
        QCOMPARE(filas[0][QStringLiteral("Fichero")], b);

        r = Ejecutar({"generar", "c.ini"});
        QCOMPARE(r.codigo, 0);
        QCOMPARE(r.salida, c + QLatin1Char('\n'));
        QCOMPARE(r.error, QStringLiteral("Aviso: La factura A 2024/0031 ya se emitió el %1: %2\n")
                              .arg(QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")), b));
        filas = FilasDelLibro({QStringLiteral("--reemplazadas")});
        QCOMPARE(filas.size(), 2);
        QMap<QString, QString> estados;
        for (const auto& f : filas)
            estados[f[QStringLiteral("Fichero")]] = f[QStringLiteral("Estado")];
        QCOMPARE(estados, (QMap<QString, QString>{{b, QStringLiteral("Reemplazada")},
                                                  {c, QStringLiteral("En vigor")}}));
        // La tabla y sus sumas cuentan solo la que vale.
        r = Ejecutar({"registro"});
        QCOMPARE(r.codigo, 0);
        QVERIFY2(r.salida.contains(QStringLiteral("Facturas en vigor: 1\n")), qPrintable(r.salida));
        QVERIFY2(r.salida.contains(QRegularExpression(QStringLiteral("\nTotal: +242,00\n"))),
                 qPrintable(r.salida));
    }

    // Un libro dañado no para la factura: se escribe, sale con 0 y un aviso
    // dice que no se anotó y por qué, con las dos rutas; el libro no se toca.
    void libroDanado() {
        const QString libro = programa_.filePath(QStringLiteral("Facturas.db"));
        const QByteArray danado = QByteArray("no soy una base de datos\n").repeated(100);
        QVERIFY(Escribir(libro, danado));
        QVERIFY(Escribir(Trabajo(QStringLiteral("a.ini")), FicheroImportacionPrueba()));
        const QString escrito = Trabajo(QStringLiteral("a.XML"));

        Resultado r = Ejecutar({"generar", "a.ini"});
        QCOMPARE(r.codigo, 0);
        QCOMPARE(r.salida, escrito + QLatin1Char('\n'));
        QVERIFY2(r.error.startsWith(QStringLiteral("Aviso: La factura se escribió en %1 pero no se "
                                                   "anotó en el libro: El libro de facturas %2 "
                                                   "está dañado")
                                        .arg(escrito, libro)),
                 qPrintable(r.error));
        QCOMPARE(r.error.count(u'\n'), 1);
        QCOMPARE(ErroresEsquema(escrito), QString());
        QCOMPARE(Bytes(libro), danado);

        // registro tampoco lo toca: lo dice y sale con 1.
        r = Ejecutar({"registro"});
        QCOMPARE(r.codigo, 1);
        QVERIFY2(r.error.contains(libro), qPrintable(r.error));
        QCOMPARE(Bytes(libro), danado);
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
        QTest::newRow("fecha imposible")
            << "fecha_mala.ini"
            << "FECHA: «31/02/2024» no es una fecha válida (día/mes/año).\n";
        QTest::newRow("sin código de entidad")
            << "sin_banco.ini"
            << "¡¡¡ Debes de cumplimentar los datos bancarios !!!";
        QTest::newRow("demasiadas líneas") << "demasiadas.ini"
                                           << "100001";
        QTest::newRow("no existe") << ""
                                   << "No se puede leer el fichero";
        QTest::newRow("carpeta") << "saida"
                                 << "es una carpeta.";
    }
    void erroresDeDatos() {
        QFETCH(QString, importacion);
        QFETCH(QString, mensaje);
        QString ruta = Trabajo(QStringLiteral("no-existe.ini"));
        if (importacion == QLatin1String("saida")) {
            ruta = Trabajo(importacion);
            QVERIFY(QDir(trabajo_.path()).mkpath(importacion));
        } else if (!importacion.isEmpty()) {
            QVERIFY(CopiarFixture(importacion));
            ruta = Trabajo(importacion);
        }
        const QStringList antes = FicherosDeTrabajo();
        const Resultado r = Ejecutar({"generar", ruta, "--irpf", "15"});
        QCOMPARE(r.codigo, 1);
        QCOMPARE(r.salida, QString());
        QVERIFY2(r.error.contains(mensaje), qPrintable(r.error));
        QCOMPARE(FicherosDeTrabajo(), antes);
        QDir(Trabajo(QStringLiteral("saida"))).removeRecursively();
    }

    // El PDF de una factura, de Velandra o firmada, junto a ella o en
    // --salida; lo que dice lo lee pdftotext.
    void pdf_data() {
        QTest::addColumn<QString>("factura"); // relativa a tests/data
        QTest::addColumn<QStringList>("opciones");
        QTest::addColumn<QString>("escrito"); // relativo a la carpeta de trabajo
        QTest::addColumn<QString>("total");
        QTest::newRow("junto a la factura") << "cli/obras.XML" << QStringList{} << "obras.pdf"
                                            << "1.907,47 €";
        QTest::newRow("firmada, --salida sin extensión")
            << "document/firmada.xsig" << QStringList{"--salida", "saida/copia"}
            << "saida/copia.pdf"
            << "257,45 €";
    }
    void pdf() {
        QFETCH(QString, factura);
        QFETCH(QStringList, opciones);
        QFETCH(QString, escrito);
        QFETCH(QString, total);
        const QString nombre = QFileInfo(factura).fileName();
        QVERIFY(QFile::copy(QStringLiteral(VELANDRA_DATOS_PRUEBA "/") + factura, Trabajo(nombre)));
        QDir(trabajo_.path()).mkpath(QStringLiteral("saida"));
        const Resultado r = Ejecutar(QStringList{"pdf", nombre} + opciones);
        QVERIFY2(r.codigo == 0, qPrintable(r.error));
        QCOMPARE(r.error, QString());
        const QString ruta = QDir::cleanPath(Trabajo(escrito));
        QCOMPARE(r.salida, QDir::toNativeSeparators(ruta) + QLatin1Char('\n'));
        QVERIFY(
            RenglonCon(RenglonesPdf(PaginasPdf(ruta)), {QStringLiteral("TOTAL FACTURA"), total}));
        QDir(Trabajo(QStringLiteral("saida"))).removeRecursively();
    }

    // Lo que no es una factura, o una salida que no se debe tocar: el motivo
    // a la salida de error, código 1 y nada escrito ni cambiado.
    void pdfErrores_data() {
        QTest::addColumn<QString>("factura");
        QTest::addColumn<QString>("salida");
        QTest::addColumn<QString>("mensaje");
        QTest::newRow("no es XML") << "obras.ini"
                                   << ""
                                   << "El fichero no es XML válido";
        QTest::newRow("no existe") << "no-existe.XML"
                                   << ""
                                   << "No se puede leer el fichero";
        QTest::newRow("salida encima de la factura") << "obras.XML"
                                                     << "obras.XML"
                                                     << "es el propio fichero de entrada";
        QTest::newRow("salida por un enlace simbólico") << "obras.XML"
                                                        << "enlace.pdf"
                                                        << "es un enlace simbólico";
        QTest::newRow("salida en una carpeta") << "obras.XML"
                                               << "saida"
                                               << "es una carpeta";
    }
    void pdfErrores() {
        QFETCH(QString, factura);
        QFETCH(QString, salida);
        QFETCH(QString, mensaje);
        QVERIFY(CopiarFixture(QStringLiteral("obras.ini")));
        PrepararIntocables(QStringLiteral("pdf"), QStringLiteral("saida.pdf"));
        if (QTest::currentTestFailed())
            return;
        const QStringList antes = FicherosDeTrabajo();
        QStringList argumentos{"pdf", factura};
        if (!salida.isEmpty())
            argumentos << "--salida" << salida;
        NadaEscrito(Ejecutar(argumentos), mensaje, antes);
        QDir(Trabajo(QStringLiteral("saida.pdf"))).removeRecursively();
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

    // Las fechas se leen como día/mes/año en cualquier idioma: el mismo
    // fichero (FECHA=05/03/2024, que en inglés sería el 3 de mayo) da el mismo
    // documento byte a byte.
    void mismaFacturaEnCadaIdioma_data() {
        QTest::addColumn<QString>("idioma");
        QTest::addColumn<QByteArray>("formaDeC"); // la forma corta de la biblioteca de C
        QTest::newRow("C") << "C" << QByteArray("%m/%d/%y");
        QTest::newRow("es_ES") << "es_ES.UTF-8" << QByteArray("%d/%m/%y");
        QTest::newRow("en_US") << "en_US.UTF-8" << QByteArray("%m/%d/%Y");
    }
    void mismaFacturaEnCadaIdioma() {
        QFETCH(QString, idioma);
        QFETCH(QByteArray, formaDeC);
        const QString motivo = PrepararIdioma(idioma, formaDeC);
        if (!motivo.isEmpty())
            QSKIP(qPrintable(motivo));
        QVERIFY(CopiarFixture(QStringLiteral("obras.ini")));
        const Resultado r = Ejecutar({"generar", "obras.ini"}, idioma);
        QVERIFY2(r.codigo == 0, qPrintable(r.error));
        QCOMPARE(Bytes(Trabajo(QStringLiteral("obras.XML"))), Bytes(kDatos + "obras.XML"));
    }

    // --formato-fecha para un fichero escrito en otra forma: el mismo
    // documento; una fecha que no encaja nombra la clave, el valor y la forma.
    void formatoFecha_data() {
        QTest::addColumn<QString>("formato");
        QTest::addColumn<QByteArray>("fecha");
        QTest::addColumn<QByteArray>("vencimiento");
        QTest::addColumn<QString>("error"); // vacío: se escribe obras.XML
        QTest::newRow("mes/día/año")
            << "MM/dd/yyyy" << QByteArray("03/05/2024") << QByteArray("4/4/2024") << "";
        QTest::newRow("año-mes-día")
            << "yyyy-MM-dd" << QByteArray("2024-03-05") << QByteArray("2024-04-04") << "";
        QTest::newRow("día.mes.año corto")
            << "d.M.yy" << QByteArray("5.3.24") << QByteArray("04.04.2024") << "";
        QTest::newRow("día y mes cambiados")
            << "MM/dd/yyyy" << QByteArray("25/03/2024") << QByteArray("4/4/2024")
            << "FECHA: «25/03/2024» no es una fecha válida (mes/día/año).";
        QTest::newRow("vencimiento en otra forma")
            << "yyyy-MM-dd" << QByteArray("2024-03-05") << QByteArray("04/04/2024")
            << "VENCIMIENTO: «04/04/2024» no es una fecha válida (año-mes-día).";
    }
    void formatoFecha() {
        QFETCH(QString, formato);
        QFETCH(QByteArray, fecha);
        QFETCH(QByteArray, vencimiento);
        QFETCH(QString, error);
        QByteArray texto = Bytes(kDatos + "obras.ini");
        texto.replace("FECHA=05/03/2024", "FECHA=" + fecha);
        texto.replace("VENCIMIENTO=4/4/2024", "VENCIMIENTO=" + vencimiento);
        QVERIFY(Escribir(Trabajo(QStringLiteral("obras.ini")), texto));
        const Resultado r = Ejecutar({"generar", "obras.ini", "--formato-fecha", formato});
        if (error.isEmpty()) {
            QVERIFY2(r.codigo == 0, qPrintable(r.error));
            QCOMPARE(Bytes(Trabajo(QStringLiteral("obras.XML"))), Bytes(kDatos + "obras.XML"));
        } else {
            QCOMPARE(r.codigo, 1);
            QCOMPARE(r.error, error + QLatin1Char('\n'));
            QCOMPARE(FicherosDeTrabajo(), QStringList{"obras.ini"});
        }
    }

    // Una carpeta de ficheros de importación: cada uno da su factura, uno
    // que no se lee y otro que la comprobación rechaza no paran a los demás;
    // una línea por fichero y sale con 1.
    void carpetaConUnoMalo() {
        const QString carpeta = Trabajo(QStringLiteral("importa"));
        QVERIFY(QDir().mkpath(carpeta));
        const QStringList nombres{"a_obras.ini", "b_mala.ini", "c_asesoria.ini",
                                  "d_sin_vendedor.ini"};
        const QStringList fixtures{"obras.ini", "fecha_mala.ini", "asesoria.ini",
                                   "sin_vendedor.ini"};
        for (qsizetype i = 0; i < nombres.size(); ++i)
            QVERIFY(QFile::copy(kDatos + fixtures[i], carpeta + u'/' + nombres[i]));
        // Lo que daría "importa/*.ini" en la consola.
        QStringList argumentos{"generar"};
        for (const QString& n :
             QDir(carpeta).entryList({QStringLiteral("*.ini")}, QDir::Files, QDir::Name))
            argumentos << QStringLiteral("importa/") + n;
        QCOMPARE(argumentos.size(), 5);

        const Resultado r = Ejecutar(argumentos);
        QCOMPARE(r.codigo, 1);
        QStringList escritos;
        for (const char* n : {"a_obras.XML", "d_sin_vendedor.XML"})
            escritos << carpeta + u'/' + QLatin1String(n);
        QCOMPARE(r.salida, escritos.join(u'\n') + u'\n');
        QStringList errores = r.error.split(u'\n', Qt::SkipEmptyParts);
        errores.removeIf([](const QString& l) { return l.contains(QStringLiteral(": Aviso: ")); });
        QCOMPARE(errores,
                 (QStringList{"importa/b_mala.ini: FECHA: «31/02/2024» no es una fecha válida "
                              "(día/mes/año).",
                              "importa/c_asesoria.ini: La cuenta bancaria tiene mal los dígitos de "
                              "control (DC): son 87 y deberían ser 83. Corríjala en Mis Datos."}));
        QCOMPARE(QDir(carpeta).entryList(QDir::Files, QDir::Name),
                 (QStringList{"a_obras.XML", "a_obras.ini", "b_mala.ini", "c_asesoria.ini",
                              "d_sin_vendedor.XML", "d_sin_vendedor.ini"}));
        QCOMPARE(Bytes(escritos[0]), Bytes(kDatos + "obras.XML"));
        QDir(carpeta).removeRecursively();
    }

    // Con varios ficheros y la salida de error en un terminal, una línea de
    // progreso que se escribe sobre sí misma y se borra al final.
    void progresoEnUnTerminal() {
        const Pseudoterminal terminal;
        if (!terminal.Abierto())
            QSKIP("no hay pseudoterminales");
        QVERIFY(CopiarFixture(QStringLiteral("obras.ini")));
        QVERIFY(CopiarFixture(QStringLiteral("sin_vendedor.ini")));

        QProcess p;
        p.setWorkingDirectory(trabajo_.path());
        p.setStandardErrorFile(terminal.Esclavo());
        p.start(cli_, {"generar", "obras.ini", "sin_vendedor.ini"});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        const QByteArray escrito = terminal.Leer();
        // Los avisos de la comprobación (las fechas de los ejemplos) van en su
        // línea, tras borrar la de progreso.
        const QRegularExpression aviso(
            QStringLiteral("\r\x1b\\[K[a-z_]+\\.ini: Aviso: [^\r\n]*\r\n"));
        QString visto = QString::fromUtf8(escrito);
        QVERIFY2(visto.contains(aviso), escrito.constData());
        visto.remove(aviso);
        QCOMPARE(visto, QStringLiteral("\r\x1b[Kgenerar 1/2: obras.ini"
                                       "\r\x1b[Kgenerar 2/2: sin_vendedor.ini"));
        QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()).count(u'\n'), 2);
    }

    // Destinos que no sirven (un enlace, la propia entrada, una carpeta, un
    // dispositivo, una tubería): mensaje, código 1, nada escrito y nada tocado.
    void destinosQueNoSirven_data() {
        QTest::addColumn<QString>("caso");
        QTest::addColumn<QStringList>("argumentos");
        QTest::addColumn<QString>("mensaje");
        const QString enlace = QStringLiteral("es un enlace simbólico y Velandra no escribe a "
                                              "través de enlaces");
        const QString propio = QStringLiteral("es el propio fichero de entrada y se perdería");
        QTest::newRow("--salida enlace")
            << "enlace" << QStringList{"generar", "obras.ini", "--salida", "enlace.XML"} << enlace;
        QTest::newRow("enlace donde iría la factura")
            << "enlace junto" << QStringList{"generar", "obras.ini"} << enlace;
        QTest::newRow("--salida la entrada")
            << "" << QStringList{"generar", "obras.ini", "--salida", "obras.ini"} << propio;
        QTest::newRow("entrada .XML") << "xml" << QStringList{"generar", "a.XML"} << propio;
        QTest::newRow("la factura de una sería otra entrada")
            << "xml" << QStringList{"generar", "a.ini", "a.XML"}
            << "a.ini: No se pudo escribir el fichero";
        QTest::newRow("--salida carpeta/")
            << "carpeta" << QStringList{"generar", "obras.ini", "--salida", "saida/"}
            << "nombra una carpeta, no un fichero";
        QTest::newRow("--salida carpeta")
            << "carpeta" << QStringList{"generar", "obras.ini", "--salida", "saida"}
            << "es una carpeta, no un fichero";
        QTest::newRow("--salida /dev/full")
            << "" << QStringList{"generar", "obras.ini", "--salida", "/dev/full"}
            << "No se pudo escribir el fichero /dev/full: es un dispositivo, no un fichero";
        QTest::newRow("--salida tubería")
            << "fifo" << QStringList{"generar", "obras.ini", "--salida", "tuberia"}
            << "es una tubería con nombre (FIFO), no un fichero";
        QTest::newRow("/dev/stdin") << "stdin" << QStringList{"generar", "/dev/stdin"}
                                    << "es un enlace simbólico: la factura no se escribe junto a "
                                       "él; indique dónde con --salida.";
    }
    void destinosQueNoSirven() {
        QFETCH(QString, caso);
        QFETCH(QStringList, argumentos);
        QFETCH(QString, mensaje);
        QVERIFY(CopiarFixture(QStringLiteral("obras.ini")));
        const QString victima = Trabajo(QStringLiteral("victima"));
        QVERIFY(Escribir(victima, "no tocar"));
        QCOMPARE(::chmod(QFile::encodeName(victima).constData(), 0600), 0);
        QString entrada;
        if (caso == QLatin1String("enlace")) {
            QVERIFY(QFile::link(victima, Trabajo(QStringLiteral("enlace.XML"))));
        } else if (caso == QLatin1String("enlace junto")) {
            QVERIFY(QFile::link(victima, Trabajo(QStringLiteral("obras.XML"))));
        } else if (caso == QLatin1String("xml")) {
            QVERIFY(QFile::copy(kDatos + "obras.ini", Trabajo(QStringLiteral("a.XML"))));
            QVERIFY(QFile::copy(kDatos + "obras.ini", Trabajo(QStringLiteral("a.ini"))));
        } else if (caso == QLatin1String("carpeta")) {
            QVERIFY(QDir(trabajo_.path()).mkpath(QStringLiteral("saida")));
        } else if (caso == QLatin1String("fifo")) {
            QCOMPARE(
                ::mkfifo(QFile::encodeName(Trabajo(QStringLiteral("tuberia"))).constData(), 0644),
                0);
        } else if (caso == QLatin1String("stdin")) {
            entrada = Trabajo(QStringLiteral("obras.ini"));
        }
        const QStringList antes =
            QDir(trabajo_.path())
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                           QDir::Name);
        // Lo que hay en los ficheros normales (leer la tubería esperaría).
        QMap<QString, QByteArray> bytes;
        for (const QString& n : antes) {
            if (QFileInfo(Trabajo(n)).isFile())
                bytes[n] = Bytes(Trabajo(n));
        }

        const Resultado r = Ejecutar(argumentos, QStringLiteral("C.UTF-8"), entrada);
        QCOMPARE(r.codigo, 1);
        QCOMPARE(r.salida, QString());
        QVERIFY2(r.error.contains(mensaje), qPrintable(r.error));
        QCOMPARE(
            QDir(trabajo_.path())
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                           QDir::Name),
            antes);
        for (auto i = bytes.cbegin(); i != bytes.cend(); ++i)
            QCOMPARE(Bytes(Trabajo(i.key())), i.value());
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(victima).constData(), &st), 0);
        QCOMPARE(st.st_mode & 07777, mode_t(0600));
        QVERIFY(!QFile::exists(QStringLiteral("/dev/full.XML")));
        QVERIFY(!QFile::exists(QStringLiteral("/dev/stdin.XML")));
        QDir(Trabajo(QStringLiteral("saida"))).removeRecursively();
        for (const char* n : {"enlace.XML", "obras.XML", "tuberia", "a.XML", "a.ini"})
            QFile::remove(Trabajo(QLatin1String(n)));
    }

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
                                           "factura tiene el NIF B15999999."));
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

QTEST_GUILESS_MAIN(TestCli)
#include "TestCli.moc"

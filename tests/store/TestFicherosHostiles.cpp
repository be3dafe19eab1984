// Ficheros de importación hostiles, hechos al vuelo (no se guardan en el
// repositorio): 50 MB, una línea de 10 MB, bytes NUL, bytes al azar que no son
// texto, marcas de orden de bytes que mienten, más del límite, una inundación
// de nombres que chocaban en la suma de antes, LINEAS enorme. La importación
// termina con un resultado definido o con un mensaje claro, deja la tabla
// utilizable y no se come la memoria; TIniFile los lee con sus reglas.
#include "Error.h"
#include "EstadoPrincipal.h"
#include "Importacion.h"
#include "Registro.h"
#include "TIniFile.h"
#include "comun/Colisiones.h"
#include "comun/DialogosPrueba.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>

namespace {

const QByteArray kCabecera = "[DATOS_GENERALES]\r\n"
                             "SERIE=H\r\n"
                             "FECHA=5/3/2024\r\n"
                             "LINEAS=2\r\n"
                             "[VENDEDOR]\r\n"
                             "ENTIDAD=2100\r\n"
                             "[LINEAS]\r\n"
                             "NOMBRE1=Obra\r\n"
                             "PRECIO1=10,5\r\n"
                             "CANTIDAD1=2\r\n"
                             "IVA1=21\r\n"
                             "NOMBRE2=Material\r\n"
                             "PRECIO2=3\r\n"
                             "CANTIDAD2=1\r\n"
                             "IVA2=10\r\n";

// 50 MB: la factura de dos líneas y detrás cincuenta mil claves de relleno.
QByteArray Grande() {
    QByteArray t = kCabecera + "[RELLENO]\r\n";
    t.reserve(50 * 1024 * 1024 + 2000);
    const QByteArray valor(1000, 'r');
    for (int i = 0; t.size() < 50 * 1024 * 1024; ++i)
        t.append("K").append(QByteArray::number(i)).append('=').append(valor).append("\r\n");
    return t;
}

// Una descripción de 10 MB, y antes una cabecera de sección de 10 MB.
QByteArray LineaLarga() {
    QByteArray t = kCabecera;
    t.replace("NOMBRE1=Obra", "NOMBRE1=" + QByteArray(10 * 1024 * 1024, 'A'));
    t.prepend("[" + QByteArray(10 * 1024 * 1024, 's') + "]\r\nCLAVE=1\r\n");
    return t;
}

// NUL dentro de un valor y en medio de un número.
QByteArray ConNul() {
    QByteArray t = kCabecera;
    t.replace("NOMBRE1=Obra", QByteArray("NOMBRE1=Ob\0ra", 13));
    t.replace("PRECIO2=3", QByteArray("PRECIO2=3\0", 10));
    t.append(QByteArray(1000, '\0'));
    return t;
}

// UTF-16 sin marca: para el lector es UTF-8 con un NUL tras cada letra, así
// que no encuentra ninguna clave.
QByteArray Utf16SinMarca() {
    QByteArray t;
    for (char c : kCabecera)
        t.append(c).append('\0');
    return t;
}

// Bytes al azar (semilla fija): no es texto.
QByteArray Binario() {
    QRandomGenerator g(1234);
    QByteArray t(1024 * 1024, Qt::Uninitialized);
    g.fillRange(reinterpret_cast<quint32*>(t.data()), t.size() / 4);
    return t;
}

// Un fichero entero de bytes nulos.
QByteArray SoloNulos() {
    return QByteArray(1024 * 1024, '\0');
}

// La marca de UTF-16 delante de un texto en UTF-8.
QByteArray MarcaUtf16SobreUtf8() {
    return "\xFF\xFE" + kCabecera;
}

// La marca de UTF-8 delante de bytes en Latin-1: "Peña" sería "Pe\uFFFDa".
QByteArray MarcaUtf8SobreLatin1() {
    QByteArray t = "\xEF\xBB\xBF" + kCabecera;
    t.replace("NOMBRE1=Obra", "NOMBRE1=Pe\xF1"
                              "a");
    return t;
}

// 131 072 nombres que chocaban en la suma de antes, en una sección que la
// importación no lee (la cuarta del fichero) o en LINEAS (la tercera).
QByteArray InundacionNoLeida() {
    return kCabecera + "[RELLENO]\r\n" + InundacionDeNombres(131072, 3, 131072 + 12);
}
QByteArray InundacionEnLineas() {
    return kCabecera + InundacionDeNombres(131072, 2, 131072 + 12);
}

// La factura y detrás, en LINEAS, una misma línea hasta unos 30 MB.
QByteArray Repetida(const QByteArray& linea) {
    return kCabecera + linea.repeated(30 * 1024 * 1024 / linea.size());
}

QByteArray ConLineas(const QByteArray& lineas) {
    QByteArray t = kCabecera;
    t.replace("LINEAS=2", "LINEAS=" + lineas);
    return t;
}

using Generador = QByteArray (*)();

// Con AddressSanitizer la memoria no es la del programa: esas pruebas no valen.
#if defined(__SANITIZE_ADDRESS__)
#define SALTAR_CON_ASAN() QSKIP("Con AddressSanitizer la memoria no es la del programa")
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SALTAR_CON_ASAN() QSKIP("Con AddressSanitizer la memoria no es la del programa")
#endif
#endif
#ifndef SALTAR_CON_ASAN
#define SALTAR_CON_ASAN()
#endif

// Pico de memoria residente del proceso, en MB.
long PicoMB() {
    rusage uso{};
    getrusage(RUSAGE_SELF, &uso);
    return uso.ru_maxrss / 1024;
}

} // namespace

Q_DECLARE_METATYPE(Generador)

class TestFicherosHostiles : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    QHash<Generador, QString> ficheros_;

    // Cada fichero se hace una vez y lo usan todas las filas que lo piden.
    QString Fichero(Generador generar) {
        if (const auto hecho = ficheros_.constFind(generar); hecho != ficheros_.cend())
            return *hecho;
        const QString ruta = dir_.filePath(QStringLiteral("hostil%1.ini").arg(ficheros_.size()));
        QFile f(ruta);
        if (!f.open(QIODevice::WriteOnly))
            return {};
        // Sin generador, 2 GB dispersos: como truncate -s 2G.
        if (!generar) {
            if (!f.resize(qint64(2) << 30))
                return {};
        } else if (const QByteArray bytes = generar(); f.write(bytes) != bytes.size()) {
            return {};
        }
        ficheros_.insert(generar, ruta);
        return ruta;
    }

private Q_SLOTS:
    // mensaje vacío: se importa; si no, su %1 es el fichero. lineas y
    // primera: lo que queda en la tabla.
    void importar_data() {
        QTest::addColumn<Generador>("generar");
        QTest::addColumn<QString>("mensaje");
        QTest::addColumn<int>("lineas");
        QTest::addColumn<QString>("primera");
        const QString sinFecha = QStringLiteral("'' is not a valid date");
        QTest::newRow("50 MB") << Generador(&Grande) << QString() << 2 << QStringLiteral("Obra");
        QTest::newRow("línea de 10 MB")
            << Generador(&LineaLarga) << QString() << 2 << QString(150, u'A');
        const QString noEs = QStringLiteral("El fichero %1 no es un fichero de importación: ");
        const QString binario =
            noEs + QStringLiteral("tiene bytes nulos o de control, no es texto.");
        QTest::newRow("bytes NUL") << Generador(&ConNul) << binario << 0 << QString();
        QTest::newRow("solo bytes NUL") << Generador(&SoloNulos) << binario << 0 << QString();
        QTest::newRow("UTF-16 sin marca") << Generador(&Utf16SinMarca) << binario << 0 << QString();
        QTest::newRow("binario") << Generador(&Binario) << binario << 0 << QString();
        QTest::newRow("marca UTF-16 sobre UTF-8")
            << Generador(&MarcaUtf16SobreUtf8)
            << noEs + QStringLiteral("empieza con la marca de UTF-16, pero su texto no está en "
                                     "UTF-16.")
            << 0 << QString();
        QTest::newRow("marca UTF-8 sobre Latin-1")
            << Generador(&MarcaUtf8SobreLatin1)
            << noEs + QStringLiteral("empieza con la marca de UTF-8, pero su texto no está en "
                                     "UTF-8.")
            << 0 << QString();
        // Disperso: no ocupa disco, y no se lee.
        QTest::newRow("2 GB") << Generador(nullptr)
                              << QStringLiteral("El fichero %1 ocupa más de 256 MB, el máximo que "
                                                "se admite; no se ha leído.")
                              << 0 << QString();
        QTest::newRow("inundación de nombres, sección no leída")
            << Generador(&InundacionNoLeida) << QString() << 2 << QStringLiteral("Obra");
        QTest::newRow("inundación de nombres en LINEAS")
            << Generador(&InundacionEnLineas) << QString() << 2 << QStringLiteral("Obra");
        QTest::newRow("vacío") << Generador([] { return QByteArray(); }) << sinFecha << 0
                               << QString();
        const QString demasiadas =
            QStringLiteral("El fichero pide %1 líneas; el máximo es 100000.");
        QTest::newRow("LINEAS 2147483647") << Generador([] { return ConLineas("2147483647"); })
                                           << demasiadas.arg(2147483647) << 0 << QString();
        QTest::newRow("LINEAS 0x7FFFFFFF") << Generador([] { return ConLineas("0x7FFFFFFF"); })
                                           << demasiadas.arg(2147483647) << 0 << QString();
        QTest::newRow("LINEAS 100001") << Generador([] { return ConLineas("100001"); })
                                       << demasiadas.arg(100001) << 0 << QString();
        QTest::newRow("LINEAS -2147483648")
            << Generador([] { return ConLineas("-2147483648"); }) << QString() << 0 << QString();
        // No cabe en un entero: no es un número, vale el 1 por defecto.
        QTest::newRow("LINEAS 99999999999") << Generador([] { return ConLineas("99999999999"); })
                                            << QString() << 1 << QStringLiteral("Obra");
    }
    void importar() {
        QFETCH(Generador, generar);
        QFETCH(QString, mensaje);
        QFETCH(int, lineas);
        QFETCH(QString, primera);
        const QString ruta = Fichero(generar);
        QVERIFY(!ruta.isEmpty());
        if (mensaje.contains(QStringLiteral("%1")))
            mensaje = mensaje.arg(QDir::toNativeSeparators(ruta));

        QTemporaryDir programa;
        Factura f;
        f.Serie = QStringLiteral("previa");
        f.Lineas.Abrir();
        EstadoPrincipal e;
        DialogosPrueba d;
        d.respuestas.enqueue(ruta);
        QString error;
        try {
            QVERIFY(ImportarFactura(programa.path(), f, e, d,
                                    QLocale(QLocale::Spanish, QLocale::Spain)));
        } catch (const ErrorVelandra& err) {
            error = err.mensaje();
        }
        QCOMPARE(error, mensaje);
        QCOMPARE(f.Lineas.Cuantas(), lineas);
        if (lineas > 0)
            QCOMPARE(f.Lineas.LineaEn(0).Descripcion, primera);
        // Un fichero que no se toma no cambia nada.
        if (!mensaje.isEmpty() && !mensaje.contains(QStringLiteral("valid date")))
            QCOMPARE(f.Serie, QStringLiteral("previa"));
        QVERIFY(!e.Importando);
        QVERIFY(f.Lineas.Abierta());
        QVERIFY(!f.Lineas.Pendiente());
        if (lineas == 0)
            QCOMPARE(f.TotalFactura, 0.0);
    }

    // Lo que TIniFile lee de esos mismos ficheros.
    void leerIni_data() {
        QTest::addColumn<Generador>("generar");
        QTest::addColumn<QString>("seccion");
        QTest::addColumn<QString>("clave");
        QTest::addColumn<QString>("valor"); // "(defecto)" si no está
        QTest::addColumn<int>("entero");    // ReadInteger con -7 por defecto
        QTest::newRow("50 MB, hacia el final") << Generador(&Grande) << "relleno"
                                               << "k50000" << QString(1000, u'r') << -7;
        QTest::newRow("línea de 10 MB, cortada a 2047") << Generador(&LineaLarga) << "LINEAS"
                                                        << "NOMBRE1" << QString(2047, u'A') << -7;
        QTest::newRow("sección de nombre de 10 MB")
            << Generador(&LineaLarga) << QString(10 * 1024 * 1024, u's') << "CLAVE"
            << QStringLiteral("1") << 1;
        QTest::newRow("NUL en un valor")
            << Generador(&ConNul) << "LINEAS"
            << "NOMBRE1" << QStringLiteral("Ob") + QChar(0) + QStringLiteral("ra") << -7;
        QTest::newRow("NUL tras un número") << Generador(&ConNul) << "LINEAS"
                                            << "PRECIO2" << QStringLiteral("3") + QChar(0) << -7;
        QTest::newRow("UTF-16 sin marca") << Generador(&Utf16SinMarca) << "DATOS_GENERALES"
                                          << "FECHA" << QStringLiteral("(defecto)") << -7;
        QTest::newRow("binario") << Generador(&Binario) << "DATOS_GENERALES"
                                 << "FECHA" << QStringLiteral("(defecto)") << -7;
        QTest::newRow("LINEAS enorme")
            << Generador([] { return ConLineas("2147483647"); }) << "DATOS_GENERALES"
            << "LINEAS" << QStringLiteral("2147483647") << 2147483647;
        // Una marca que miente se lee según lo que son los bytes, sin
        // caracteres de sustitución.
        QTest::newRow("marca UTF-8 sobre Latin-1") << Generador(&MarcaUtf8SobreLatin1) << "LINEAS"
                                                   << "NOMBRE1" << QStringLiteral("Peña") << -7;
        QTest::newRow("marca UTF-16 sobre UTF-8")
            << Generador(&MarcaUtf16SobreUtf8) << "DATOS_GENERALES"
            << "FECHA" << QStringLiteral("5/3/2024") << -7;
    }
    void leerIni() {
        QFETCH(Generador, generar);
        QFETCH(QString, seccion);
        QFETCH(QString, clave);
        QFETCH(QString, valor);
        QFETCH(int, entero);
        const QString ruta = Fichero(generar);
        QVERIFY(!ruta.isEmpty());
        const TIniFile ini(ruta, TIniFile::Vista::AlDia, LimiteImportacion);
        QCOMPARE(ini.ReadString(seccion, clave, QStringLiteral("(defecto)")), valor);
        // Las demás lecturas sobre el mismo fichero tampoco fallan.
        const QStringList claves = ini.ReadSection(seccion);
        QCOMPARE(claves.contains(clave, Qt::CaseInsensitive), valor != u"(defecto)");
        QCOMPARE(ini.ReadInteger(seccion, clave, -7), entero);
        ini.ReadFloat(seccion, clave, 0);
    }

    // Leer un fichero cuesta, como mucho, tres veces lo que ocupa, sea cual
    // sea su forma. Cada uno se importa en otro proceso, que dice su memoria
    // antes y su pico después.
    void memoriaPorForma_data() {
        QTest::addColumn<Generador>("generar");
        QTest::newRow("líneas \"=\"") << Generador([] { return Repetida("=\r\n"); });
        QTest::newRow("líneas \"a=\"") << Generador([] { return Repetida("a=\n"); });
        QTest::newRow("líneas vacías") << Generador([] { return Repetida("\n"); });
        QTest::newRow("nombres distintos de tres letras") << Generador([] {
            QByteArray t = kCabecera;
            for (int i = 0; t.size() < 30 * 1024 * 1024; ++i) {
                const char n[] = {char('A' + i % 26), char('A' + i / 26 % 26),
                                  char('A' + i / 676 % 26), '=', '\n'};
                t.append(n, sizeof n);
            }
            return t;
        });
        QTest::newRow("nulos") << Generador([] { return QByteArray(30 * 1024 * 1024, '\0'); });
        QTest::newRow("50 MB") << Generador(&Grande);
        QTest::newRow("inundación de nombres") << Generador(&InundacionEnLineas);
    }
    void memoriaPorForma() {
        SALTAR_CON_ASAN();
        QFETCH(Generador, generar);
        const QString ruta = Fichero(generar);
        QVERIFY(!ruta.isEmpty());
        QProcess ayudante;
        ayudante.start(QStringLiteral(VELANDRA_AYUDANTE_INI), {QStringLiteral("importar"), ruta});
        QVERIFY(ayudante.waitForFinished(60000));
        const QList<QByteArray> salida = ayudante.readAllStandardOutput().split(' ');
        QVERIFY(salida.size() >= 2);
        const qint64 usado = (salida[1].toLongLong() - salida[0].toLongLong()) * 1024;
        const qint64 tamano = QFileInfo(ruta).size();
        // Con un poco de holgura para lo que no es el fichero (la factura).
        QVERIFY2(usado <= 3 * tamano + 4 * 1024 * 1024,
                 qPrintable(QStringLiteral("%1 MB para un fichero de %2 MB")
                                .arg(usado >> 20)
                                .arg(tamano >> 20)));
    }

    // Toda la prueba, con el fichero de 50 MB y los de 10 MB, cabe en una
    // cantidad de memoria acotada: diez veces el fichero más grande.
    void memoriaAcotada() {
        const long pico = PicoMB();
        SALTAR_CON_ASAN();
        QVERIFY2(pico < 500, qPrintable(QStringLiteral("pico de %1 MB").arg(pico)));
    }
};

QTEST_GUILESS_MAIN(TestFicherosHostiles)
#include "TestFicherosHostiles.moc"

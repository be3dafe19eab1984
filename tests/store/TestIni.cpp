#include "Error.h"
#include "TIniFile.h"
#include "comun/Ficheros.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

namespace {

QString Fixture(const QString& nombre) {
    return QStringLiteral(VELANDRA_DATOS_PRUEBA "/store/") + nombre;
}

} // namespace

class TestIni : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void lectura_data() {
        QTest::addColumn<QString>("fichero");
        QTest::addColumn<QString>("seccion");
        QTest::addColumn<QString>("clave");
        QTest::addColumn<QString>("esperado");
        const QString compania = QStringLiteral("Compañía Ártabra");
        const QString coruna = QStringLiteral("A Coruña");
        const QString euro = QStringLiteral("100 €");
        for (const char* f : {"windows1252.ini", "utf16le.ini", "utf8.ini", "utf8bom.ini"}) {
            const QString n = QLatin1String(f);
            QTest::addRow("%s ñ í Á", f) << n << "MISDATOS"
                                         << "NOMBRE" << compania;
            QTest::addRow("%s ñ", f) << n << "MISDATOS"
                                     << "PROVINCIA" << coruna;
            QTest::addRow("%s €", f) << n << "MISDATOS"
                                     << "IMPORTE" << euro;
            QTest::addRow("%s otra sección", f) << n << "otra"
                                                << "clave"
                                                << "valor";
        }
        const QString m = QStringLiteral("minusculas.ini");
        QTest::newRow("nombres en minúscula y blancos") << m << "MISDATOS"
                                                        << "NOMBRE"
                                                        << "Ana Pérez";
        QTest::newRow("comillas dobles, blancos de dentro") << m << "MisDatos"
                                                            << "DOBLES"
                                                            << "  entre comillas  ";
        QTest::newRow("comillas simples") << m << "misdatos"
                                          << "simples"
                                          << "simples";
        QTest::newRow("comilla sin cierre") << m << "misdatos"
                                            << "sincierre"
                                            << "\"abierta";
        QTest::newRow("comillas distintas") << m << "misdatos"
                                            << "mezcladas"
                                            << "\"mezcladas'";
        QTest::newRow("una comilla sola") << m << "misdatos"
                                          << "solo"
                                          << "\"";
        QTest::newRow("valor vacío") << m << "misdatos"
                                     << "vacia"
                                     << "";
        QTest::newRow("la primera clave repetida") << m << "misdatos"
                                                   << "nombre"
                                                   << "Ana Pérez";
        QTest::newRow("sección repetida no cuenta") << m << "misdatos"
                                                    << "otra"
                                                    << "DEF";
        QTest::newRow("clave antes de toda sección") << m << ""
                                                     << "clave"
                                                     << "DEF";
        QTest::newRow("sección sin nombre") << m << ""
                                            << "vacia"
                                            << "sección sin nombre";
        QTest::newRow("sección con blanco") << m << "OTRA SECCIÓN"
                                            << "CLAVE"
                                            << "x";
        QTest::newRow("línea sin igual") << m << "misdatos"
                                         << "sin igual"
                                         << "DEF";
        QTest::newRow("falta la clave") << m << "misdatos"
                                        << "NADA"
                                        << "DEF";
        QTest::newRow("falta la sección") << m << "NADA"
                                          << "nombre"
                                          << "DEF";
        QTest::newRow("falta el fichero") << "no-existe.ini"
                                          << "MISDATOS"
                                          << "NOMBRE"
                                          << "DEF";
    }
    void lectura() {
        QFETCH(QString, fichero);
        QFETCH(QString, seccion);
        QFETCH(QString, clave);
        QFETCH(QString, esperado);
        const TIniFile ini(Fixture(fichero));
        QCOMPARE(ini.ReadString(seccion, clave, QStringLiteral("DEF")), esperado);
    }

    void valorCortadoA2047() {
        const TIniFile ini(Fixture(QStringLiteral("largo.ini")));
        const QString largo = ini.ReadString(QStringLiteral("S"), QStringLiteral("LARGO"), {});
        QCOMPARE(largo, QString(2000, u'a') + QString(47, u'b'));
        // Las comillas se quitan antes de cortar.
        const QString comillas =
            ini.ReadString(QStringLiteral("S"), QStringLiteral("COMILLAS"), {});
        QCOMPARE(comillas, QString(2047, u'd'));
    }

    void enteros_data() {
        QTest::addColumn<QString>("clave");
        QTest::addColumn<int>("esperado");
        QTest::newRow("decimal") << "DECIMAL" << 12;
        QTest::newRow("0x") << "HEX" << 31;
        QTest::newRow("0X") << "HEXMAY" << 16;
        QTest::newRow("$") << "DOLAR" << 255;
        QTest::newRow("negativo") << "NEGATIVO" << -3;
        QTest::newRow("blancos") << "BLANCOS" << 7;
        QTest::newRow("vacío") << "VACIO" << -99;
        QTest::newRow("letras") << "LETRAS" << -99;
        QTest::newRow("0x solo") << "SOLOX" << -99;
        QTest::newRow("no cabe") << "GRANDE" << -99;
        QTest::newRow("decimal con coma") << "COMA" << -99;
        QTest::newRow("falta") << "NADA" << -99;
    }
    void enteros() {
        QFETCH(QString, clave);
        QFETCH(int, esperado);
        const TIniFile ini(Fixture(QStringLiteral("numeros.ini")));
        QCOMPARE(ini.ReadInteger(QStringLiteral("N"), clave, -99), esperado);
    }

    void decimales_data() {
        QTest::addColumn<QString>("clave");
        QTest::addColumn<double>("esperado");
        QTest::newRow("coma") << "COMA" << 12.5;
        QTest::newRow("punto da el defecto") << "PUNTO" << -1.0;
        QTest::newRow("entero") << "DECIMAL" << 12.0;
        QTest::newRow("exponente") << "EXPONENTE" << 1500.0;
        QTest::newRow("millares") << "MILLARES" << -1.0;
        QTest::newRow("texto") << "TEXTO" << -1.0;
        QTest::newRow("vacío") << "VACIO" << -1.0;
        QTest::newRow("falta") << "NADA" << -1.0;
    }
    void decimales() {
        QFETCH(QString, clave);
        QFETCH(double, esperado);
        const TIniFile ini(Fixture(QStringLiteral("numeros.ini")));
        QCOMPARE(ini.ReadFloat(QStringLiteral("N"), clave, -1.0), esperado);
    }

    // Dónde cae cada escritura, comparando el fichero entero.
    void colocacion_data() {
        QTest::addColumn<QByteArray>("antes");
        QTest::addColumn<QString>("seccion");
        QTest::addColumn<QString>("clave");
        QTest::addColumn<QString>("valor");
        QTest::addColumn<QByteArray>("despues");
        const QByteArray base = "; nota\r\n[A]\r\nuno=1\r\n dos = 2 \r\n\r\n[B]\r\ntres=3\r\n";
        QTest::newRow("clave presente, en su sitio y con su nombre")
            << base << "a"
            << "DOS"
            << "dos bis"
            << QByteArray("; nota\r\n[A]\r\nuno=1\r\ndos=dos bis\r\n\r\n[B]\r\ntres=3\r\n");
        QTest::newRow("clave nueva al final de su sección")
            << base << "A"
            << "CUATRO"
            << "4"
            << QByteArray(
                   "; nota\r\n[A]\r\nuno=1\r\n dos = 2 \r\nCUATRO=4\r\n\r\n[B]\r\ntres=3\r\n");
        QTest::newRow("sección nueva al final del fichero") << base << "C"
                                                            << "CINCO"
                                                            << "5" << base + "[C]\r\nCINCO=5\r\n";
        QTest::newRow("sección sin claves") << QByteArray("[A]\n[B]\nx=1\n") << "A"
                                            << "K"
                                            << "v" << QByteArray("[A]\nK=v\n[B]\nx=1\n");
        QTest::newRow("última línea sin salto") << QByteArray("[A]\nx=1") << "A"
                                                << "y"
                                                << "2" << QByteArray("[A]\nx=1\ny=2\n");
        QTest::newRow("fichero vacío") << QByteArray() << "S"
                                       << "K"
                                       << "v" << QByteArray("[S]\nK=v\n");
        QTest::newRow("valor vacío") << QByteArray("[A]\nx=1\n") << "A"
                                     << "x"
                                     << "" << QByteArray("[A]\nx=\n");
        QTest::newRow("sección repetida: escribe en la primera")
            << QByteArray("[A]\nx=1\n[a]\ny=2\n") << "A"
            << "y"
            << "3" << QByteArray("[A]\nx=1\ny=3\n[a]\ny=2\n");
        QTest::newRow("salto de línea dentro del valor")
            << QByteArray("[A]\n") << "A"
            << "K"
            << "uno\r\ndos\n[X]\rK2=tres" << QByteArray("[A]\nK=uno dos [X] K2=tres\n");
    }
    void colocacion() {
        QFETCH(QByteArray, antes);
        QFETCH(QString, seccion);
        QFETCH(QString, clave);
        QFETCH(QString, valor);
        QFETCH(QByteArray, despues);
        QTemporaryDir dir;
        const QString ruta = dir.filePath(QStringLiteral("a.ini"));
        QVERIFY(Escribir(ruta, antes));
        TIniFile ini(ruta);
        ini.WriteString(seccion, clave, valor);
        QCOMPARE(Bytes(ruta), despues);
    }

    void saltoDeLineaQuedaEnUnValor() {
        QTemporaryDir dir;
        TIniFile ini(dir.filePath(QStringLiteral("a.ini")));
        ini.WriteString(QStringLiteral("S"), QStringLiteral("K"),
                        QStringLiteral("uno\ndos\n[X]\nK2=tres"));
        QCOMPARE(ini.ReadString(QStringLiteral("S"), QStringLiteral("K"), {}),
                 QStringLiteral("uno dos [X] K2=tres"));
        QVERIFY(!ini.SectionExists(QStringLiteral("X")));
        QCOMPARE(ini.ReadString(QStringLiteral("S"), QStringLiteral("K2"), QStringLiteral("-")),
                 QStringLiteral("-"));
    }

    void ficheroNuevoEnUtf8() {
        QTemporaryDir dir;
        const QString ruta = dir.filePath(QStringLiteral("nuevo.ini"));
        TIniFile ini(ruta);
        ini.WriteString(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("Coruña"));
        ini.WriteInteger(QStringLiteral("S"), QStringLiteral("N"), -42);
        QCOMPARE(Bytes(ruta), QByteArray("[S]\nK=Coru\xC3\xB1"
                                         "a\nN=-42\n"));
        QCOMPARE(ini.ReadInteger(QStringLiteral("S"), QStringLiteral("N"), 0), -42);
    }

    // Cada fichero se escribe en su codificación; solo cambia la línea escrita.
    void escribeEnSuCodificacion_data() {
        QTest::addColumn<QString>("fichero");
        QTest::addColumn<QString>("valor");
        QTest::addColumn<QByteArray>("lineaEsperada");
        QTest::addColumn<QByteArray>("prefijo"); // marca del fichero resultante
        QTest::addColumn<QString>("codificacionResultado");
        QTest::newRow("1252 con ñ y €") << "windows1252.ini"
                                        << "Ñandú 5 €"
                                        << QByteArray("CLAVE=\xD1"
                                                      "and\xFA 5 \x80\r\n")
                                        << QByteArray() << "1252";
        QTest::newRow("1252 que pasa a UTF-8") << "windows1252.ini"
                                               << "Łódź → ñ"
                                               << QByteArray("CLAVE=\xC5\x81\xC3\xB3"
                                                             "d\xC5\xBA "
                                                             "\xE2\x86\x92 \xC3\xB1\r\n")
                                               << QByteArray() << "utf8";
        QTest::newRow("UTF-16LE") << "utf16le.ini"
                                  << "Łódź" << QStringLiteral("CLAVE=Łódź\r\n").toUtf8()
                                  << QByteArray("\xFF\xFE") << "utf16";
        QTest::newRow("UTF-8 con marca") << "utf8bom.ini"
                                         << "Łódź"
                                         << QByteArray("CLAVE=\xC5\x81\xC3\xB3"
                                                       "d\xC5\xBA\r\n")
                                         << QByteArray("\xEF\xBB\xBF") << "utf8";
        QTest::newRow("UTF-8") << "utf8.ini"
                               << "Łódź"
                               << QByteArray("CLAVE=\xC5\x81\xC3\xB3"
                                             "d\xC5\xBA\n")
                               << QByteArray() << "utf8";
    }
    void escribeEnSuCodificacion() {
        QFETCH(QString, fichero);
        QFETCH(QString, valor);
        QFETCH(QByteArray, lineaEsperada);
        QFETCH(QByteArray, prefijo);
        QFETCH(QString, codificacionResultado);
        QTemporaryDir dir;
        const QString ruta = dir.filePath(fichero);
        QVERIFY(QFile::copy(Fixture(fichero), ruta));
        TIniFile ini(ruta);
        ini.WriteString(QStringLiteral("OTRA"), QStringLiteral("CLAVE"), valor);

        const QByteArray bytes = Bytes(ruta);
        QVERIFY(bytes.startsWith(prefijo));
        QString texto;
        if (codificacionResultado == QLatin1String("utf16")) {
            texto = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2),
                                       (bytes.size() - 2) / 2);
        } else if (codificacionResultado == QLatin1String("utf8")) {
            texto = QString::fromUtf8(bytes.mid(prefijo.size()));
        } else {
            QVERIFY(!bytes.contains("\xC3"));
            QVERIFY(bytes.endsWith(lineaEsperada));
        }
        if (!texto.isEmpty())
            QVERIFY(texto.toUtf8().endsWith(lineaEsperada));
        // Lo demás se sigue leyendo igual, y el valor nuevo también.
        const TIniFile otro(ruta);
        QCOMPARE(otro.ReadString(QStringLiteral("MISDATOS"), QStringLiteral("NOMBRE"), {}),
                 QStringLiteral("Compañía Ártabra"));
        QCOMPARE(otro.ReadString(QStringLiteral("MISDATOS"), QStringLiteral("IMPORTE"), {}),
                 QStringLiteral("100 €"));
        QCOMPARE(otro.ReadString(QStringLiteral("OTRA"), QStringLiteral("CLAVE"), {}), valor);
    }

    // Escribir una clave no cambia cómo se leen las demás. Un fichero en
    // Windows-1252 cuyo único byte que no era UTF-8 válido se va con el valor
    // reescrito se leería después como UTF-8 ("Ã¡" pasaría a "á"): pasa a
    // UTF-8 con su texto (hallazgo del fuzzing, en tests/data/regresiones).
    void escribirNoCambiaLasDemas_data() {
        QTest::addColumn<QByteArray>("antes");
        QTest::addColumn<QString>("seccion");
        QTest::addColumn<QString>("clave");
        QTest::addColumn<QString>("otraSeccion");
        QTest::addColumn<QString>("otraClave");
        QTest::addColumn<QString>("otroValor");
        QTest::newRow("Windows-1252 que quedaría en UTF-8 válido")
            << QByteArray("[S]\r\nA=\xC3\xA1\r\nB=\xE1\r\n") << "S"
            << "B"
            << "S"
            << "A" << QStringLiteral("Ã¡");
        QFile regresion(QStringLiteral(VELANDRA_DATOS_PRUEBA
                                       "/regresiones/fuzz_ini/windows1252-queda-utf8.ini"));
        QVERIFY(regresion.open(QIODevice::ReadOnly));
        QTest::newRow("hallazgo del fuzzing") << regresion.readAll() << "ERALES"
                                              << "APELLIDO1"
                                              << "ERALES"
                                              << "FECHA" << QStringLiteral("28/0Ã¡n");
        QTest::newRow("Windows-1252 que sigue sin ser UTF-8")
            << QByteArray("[S]\r\nA=\xC3\xA1\r\nB=\xE1\r\nC=\xF1\r\n") << "S"
            << "B"
            << "S"
            << "C" << QStringLiteral("ñ");
    }
    void escribirNoCambiaLasDemas() {
        QFETCH(QByteArray, antes);
        QFETCH(QString, seccion);
        QFETCH(QString, clave);
        QFETCH(QString, otraSeccion);
        QFETCH(QString, otraClave);
        QFETCH(QString, otroValor);
        QTemporaryDir dir;
        const QString ruta = dir.filePath(QStringLiteral("a.ini"));
        QVERIFY(Escribir(ruta, antes));
        QCOMPARE(TIniFile(ruta).ReadString(otraSeccion, otraClave, {}), otroValor);
        TIniFile(ruta).WriteString(seccion, clave, QStringLiteral("v"));
        const TIniFile despues(ruta);
        QCOMPARE(despues.ReadString(seccion, clave, {}), QStringLiteral("v"));
        QCOMPARE(despues.ReadString(otraSeccion, otraClave, {}), otroValor);
    }

    // La escritura lee lo que el fichero tiene ahora, y la lectura ve los
    // cambios hechos por otros aunque el tamaño no cambie.
    void veLosCambiosDeFuera() {
        QTemporaryDir dir;
        const QString ruta = dir.filePath(QStringLiteral("a.ini"));
        QVERIFY(Escribir(ruta, "[S]\nK=1\n"));
        TIniFile ini(ruta);
        QCOMPARE(ini.ReadString(QStringLiteral("S"), QStringLiteral("K"), {}), QStringLiteral("1"));
        QVERIFY(Escribir(ruta, "[S]\nK=2\n"));
        QCOMPARE(ini.ReadString(QStringLiteral("S"), QStringLiteral("K"), {}), QStringLiteral("2"));
        TIniFile otro(ruta);
        otro.WriteString(QStringLiteral("S"), QStringLiteral("J"), QStringLiteral("x"));
        QCOMPARE(ini.ReadString(QStringLiteral("S"), QStringLiteral("J"), {}), QStringLiteral("x"));
        ini.WriteString(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("3"));
        QCOMPARE(Bytes(ruta), QByteArray("[S]\nK=3\nJ=x\n"));
        QVERIFY(QFile::remove(ruta));
        QCOMPARE(ini.ReadString(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("-")),
                 QStringLiteral("-"));
    }

    // La vista Instantanea lee el fichero una vez y responde de esa lectura
    // aunque cambie fuera; su propia escritura la hace volver al disco. Las
    // claves repetidas valen como en la otra vista: la primera.
    void instantanea() {
        QTemporaryDir dir;
        const QString ruta = dir.filePath(QStringLiteral("a.ini"));
        Escribir(ruta, "[S]\nK=1\nk=repetida\n[L]\nNOMBRE1=uno\nPRECIO1=1,5\n[s]\nK=otra\n");
        TIniFile ini(ruta, TIniFile::Vista::Instantanea);
        const QString s = QStringLiteral("S"), l = QStringLiteral("L");
        QCOMPARE(ini.ReadString(s, QStringLiteral("k"), {}), QStringLiteral("1"));
        QCOMPARE(ini.ReadSection(s), QStringList{"K"});
        Escribir(ruta, "[S]\nK=2\n");
        // Fuera de orden y en otra forma de mayúsculas, de la misma lectura.
        QCOMPARE(ini.ReadFloat(l, QStringLiteral("precio1"), 0), 1.5);
        QCOMPARE(ini.ReadString(l, QStringLiteral(" Nombre1 "), {}), QStringLiteral("uno"));
        QCOMPARE(ini.ReadString(s, QStringLiteral("K"), {}), QStringLiteral("1"));
        QCOMPARE(TIniFile(ruta).ReadString(s, QStringLiteral("K"), {}), QStringLiteral("2"));
        ini.WriteString(s, QStringLiteral("J"), QStringLiteral("x"));
        QCOMPARE(Bytes(ruta), QByteArray("[S]\nK=2\nJ=x\n"));
        QCOMPARE(ini.ReadString(s, QStringLiteral("K"), {}), QStringLiteral("2"));
        QCOMPARE(ini.ReadString(l, QStringLiteral("NOMBRE1"), QStringLiteral("-")),
                 QStringLiteral("-"));
    }

    // Una escritura que no puede crear el fichero temporal falla sin tocar el
    // fichero anterior. Se provoca con un nombre al que no cabe el sufijo del
    // temporal, algo que ni el administrador puede saltarse.
    void escrituraFallidaDejaElFichero() {
        QTemporaryDir dir;
        const QString ruta = dir.filePath(QString(250, u'r') + QStringLiteral(".ini"));
        const QByteArray antes = "[MISDATOS]\r\nNOMBRE=Compa\xF1\xED"
                                 "a\r\n";
        QVERIFY(Escribir(ruta, antes));
        TIniFile ini(ruta);
        const QString mensaje = Mensaje(
            [&] { ini.WriteString(QStringLiteral("MISDATOS"), QStringLiteral("NIF"), "B1"); });
        QCOMPARE(mensaje, QStringLiteral("Unable to write to ") + QDir::toNativeSeparators(ruta));
        QCOMPARE(Bytes(ruta), antes);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
        QCOMPARE(ini.ReadString(QStringLiteral("MISDATOS"), QStringLiteral("NOMBRE"), {}),
                 QStringLiteral("Compañía"));
    }

    void escrituraEnCarpetaImposible() {
        QTemporaryDir dir;
        const QString fichero = dir.filePath(QStringLiteral("fichero"));
        QVERIFY(Escribir(fichero, "no soy una carpeta"));
        const QString ruta = fichero + QStringLiteral("/Registro.Ini");
        TIniFile ini(ruta);
        QCOMPARE(Mensaje([&] { ini.WriteInteger(QStringLiteral("S"), QStringLiteral("K"), 1); }),
                 QStringLiteral("Unable to write to ") + QDir::toNativeSeparators(ruta));
        QCOMPARE(Bytes(fichero), QByteArray("no soy una carpeta"));
        QCOMPARE(ini.ReadInteger(QStringLiteral("S"), QStringLiteral("K"), 7), 7);
    }
};

QTEST_APPLESS_MAIN(TestIni)
#include "TestIni.moc"

/*
 * Tests the INI reader and writer TIniFile, the VistaIni parser, and the LoteIni batch writer
 * through their observable behaviour. The reading tests cover four encodings, quoting, duplicate
 * keys and sections, integer and float parsing, content classification, and lookup of numbered
 * keys. The writing tests cover where each write lands byte for byte, how the file's encoding and
 * line endings are kept or converted, and failures that leave the old file intact. Fixtures come
 * from the data directory macro. Other tests write their own bytes into a QTemporaryDir with
 * Escribir, read them back with Bytes, and capture a thrown error's text with Mensaje, which is
 * empty when nothing is thrown.
 */
#include "Error.h"
#include "IniVista.h"
#include "TIniFile.h"
#include "comun/Ficheros.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

#include <sys/stat.h>

namespace {

// Fixture only joins strings and never checks that the file exists, so "no-existe.ini" yields a
// path to a missing file.
QString Fixture(const QString& nombre) {
    return QStringLiteral(VELANDRA_DATOS_PRUEBA "/store/") + nombre;
}

} // namespace

// This declaration lets TIniFile::Contenido be a QTest column and be fetched in contenido.
Q_DECLARE_METATYPE(TIniFile::Contenido)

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
        // Every encoding fixture must give the same four values. addRow prefixes each row name
        // with the fixture's file name so that failures point at the encoding.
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
        // The minusculas.ini rows show that section and key names match ignoring case and
        // surrounding blanks: "MISDATOS", "MisDatos" and "misdatos" all hit one section.
        QTest::newRow("nombres en minúscula y blancos") << m << "MISDATOS"
                                                        << "NOMBRE"
                                                        << "Ana Pérez";
        // Only a matching pair of quotes, single or double, is removed, and the blanks inside it
        // are kept. An unclosed quote, mixed quotes, or a lone quote are returned literally.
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
        // A second occurrence of the same section is ignored for reading, so a key that exists
        // only there gives the default.
        QTest::newRow("sección repetida no cuenta") << m << "misdatos"
                                                    << "otra"
                                                    << "DEF";
        // Keys that come before any header cannot be reached with an empty section name, but a
        // literal "[]" header can be.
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
        // A missing file reads like a missing key and returns the default without throwing.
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
        // The first 2047 characters are kept. The fixture switches from 'a' to 'b' at 2000, which
        // shows that the cut keeps the start of the value.
        QCOMPARE(largo, QString(2000, u'a') + QString(47, u'b'));
        // Las comillas se quitan antes de cortar.
        const QString comillas =
            ini.ReadString(QStringLiteral("S"), QStringLiteral("COMILLAS"), {});
        QCOMPARE(comillas, QString(2047, u'd'));
    }

    void enteros_data() {
        QTest::addColumn<QString>("clave");
        QTest::addColumn<int>("esperado");
        // ReadInteger accepts decimal and hexadecimal with a "0x", "0X" or "$" prefix, plus
        // surrounding blanks. Anything else returns the default: an empty value, letters, a bare
        // "0x", a value out of int range, or a comma decimal.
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
        // ReadFloat takes a comma as the decimal separator and accepts an exponent. A dot, a
        // thousands separator, text, an empty value or a missing key all return the default -1.0.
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
        // The base mixes CRLF endings, a comment line, a key written with blanks, and a blank line
        // between sections. Rewriting "DOS" in section "a" keeps the line's place and its spelling
        // "dos" but drops the blanks around it.
        const QByteArray base = "; nota\r\n[A]\r\nuno=1\r\n dos = 2 \r\n\r\n[B]\r\ntres=3\r\n";
        QTest::newRow("clave presente, en su sitio y con su nombre")
            << base << "a"
            << "DOS"
            << "dos bis"
            << QByteArray("; nota\r\n[A]\r\nuno=1\r\ndos=dos bis\r\n\r\n[B]\r\ntres=3\r\n");
        // A new key goes right after the section's last key, before the blank line that separates
        // [B].
        QTest::newRow("clave nueva al final de su sección")
            << base << "A"
            << "CUATRO"
            << "4"
            << QByteArray(
                   "; nota\r\n[A]\r\nuno=1\r\n dos = 2 \r\nCUATRO=4\r\n\r\n[B]\r\ntres=3\r\n");
        // A new section is appended at the end of the file using the file's own CRLF line ending.
        QTest::newRow("sección nueva al final del fichero") << base << "C"
                                                            << "CINCO"
                                                            << "5" << base + "[C]\r\nCINCO=5\r\n";
        QTest::newRow("sección sin claves") << QByteArray("[A]\n[B]\nx=1\n") << "A"
                                            << "K"
                                            << "v" << QByteArray("[A]\nK=v\n[B]\nx=1\n");
        // The missing final newline is added before the new key, and the new line uses the LF
        // ending that the file already had.
        QTest::newRow("última línea sin salto") << QByteArray("[A]\nx=1") << "A"
                                                << "y"
                                                << "2" << QByteArray("[A]\nx=1\ny=2\n");
        // An empty file gives LF endings, like the new file in ficheroNuevoEnUtf8.
        QTest::newRow("fichero vacío") << QByteArray() << "S"
                                       << "K"
                                       << "v" << QByteArray("[S]\nK=v\n");
        QTest::newRow("valor vacío") << QByteArray("[A]\nx=1\n") << "A"
                                     << "x"
                                     << "" << QByteArray("[A]\nx=\n");
        // The write lands in the first "[A]" even though "[a]" already holds y, which matches
        // reads ignoring repeated sections.
        QTest::newRow("sección repetida: escribe en la primera")
            << QByteArray("[A]\nx=1\n[a]\ny=2\n") << "A"
            << "y"
            << "3" << QByteArray("[A]\nx=1\ny=3\n[a]\ny=2\n");
        // Each CR, LF or CRLF in the value becomes one space. As a result a value cannot open a
        // new section or add a key.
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
        // Escribir returns false on failure, so a setup problem fails the test here instead of
        // surfacing as a wrong byte comparison.
        QVERIFY(Escribir(ruta, antes));
        TIniFile ini(ruta);
        ini.WriteString(seccion, clave, valor);
        QCOMPARE(Bytes(ruta), despues);
    }

    // Reading back through the same object checks that the flattened value comes back whole and
    // that neither [X] nor K2 was created.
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

    // A file created by a write is UTF-8 with no mark and LF endings. WriteInteger stores the
    // plain decimal text, "-42".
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
        // A value that fits Windows-1252 keeps the file in that encoding and adds a CRLF line. A
        // value with characters outside it, as in the next row, turns the whole file into UTF-8
        // with no mark, and the existing text is converted as well.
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
        // A UTF-16LE file keeps its FF FE mark and its encoding. The expected line is compared
        // after the file is decoded.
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
        // The fixture is copied so that the write changes a throwaway file and leaves the shared
        // data intact.
        QVERIFY(QFile::copy(Fixture(fichero), ruta));
        TIniFile ini(ruta);
        ini.WriteString(QStringLiteral("OTRA"), QStringLiteral("CLAVE"), valor);

        const QByteArray bytes = Bytes(ruta);
        QVERIFY(bytes.startsWith(prefijo));
        QString texto;
        // The two mark bytes are skipped and the remaining size is halved to get the UTF-16
        // length. The UTF-8 branch skips the mark if there is one.
        if (codificacionResultado == QLatin1String("utf16")) {
            texto = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2),
                                       (bytes.size() - 2) / 2);
        } else if (codificacionResultado == QLatin1String("utf8")) {
            texto = QString::fromUtf8(bytes.mid(prefijo.size()));
        } else {
            // In the Windows-1252 branch the raw bytes are checked directly, since decoding them
            // as UTF-8 would not reproduce the expected line.
            QVERIFY(!bytes.contains("\xC3"));
            QVERIFY(bytes.endsWith(lineaEsperada));
        }
        // texto is filled only in the two decoding branches, so the Windows-1252 case is not
        // checked again here.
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
        // A's bytes alone form valid UTF-8, but B's single byte does not, so the file reads as
        // Windows-1252 and A gives "Ã¡". Rewriting B removes that byte.
        QTest::newRow("Windows-1252 que quedaría en UTF-8 válido")
            << QByteArray("[S]\r\nA=\xC3\xA1\r\nB=\xE1\r\n") << "S"
            << "B"
            << "S"
            << "A" << QStringLiteral("Ã¡");
        // The regression file is read while the rows are built, and QVERIFY stops the data
        // function if it cannot be opened.
        QFile regresion(QStringLiteral(VELANDRA_DATOS_PRUEBA
                                       "/regresiones/fuzz_ini/windows1252-queda-utf8.ini"));
        QVERIFY(regresion.open(QIODevice::ReadOnly));
        QTest::newRow("hallazgo del fuzzing") << regresion.readAll() << "ERALES"
                                              << "APELLIDO1"
                                              << "ERALES"
                                              << "FECHA" << QStringLiteral("28/0Ã¡n");
        // Here C keeps a byte that is not valid UTF-8 after B is rewritten, so the file stays
        // Windows-1252 and C still reads "ñ".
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
        // The value is read before writing to fix the interpretation that the write must preserve.
        QCOMPARE(TIniFile(ruta).ReadString(otraSeccion, otraClave, {}), otroValor);
        // A separate temporary TIniFile writes, and a third one reads, so no object's earlier
        // state can influence the result.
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
        // "K=2" has the same length as "K=1", so the reader must notice the change by something
        // other than the file size.
        QVERIFY(Escribir(ruta, "[S]\nK=2\n"));
        QCOMPARE(ini.ReadString(QStringLiteral("S"), QStringLiteral("K"), {}), QStringLiteral("2"));
        TIniFile otro(ruta);
        otro.WriteString(QStringLiteral("S"), QStringLiteral("J"), QStringLiteral("x"));
        QCOMPARE(ini.ReadString(QStringLiteral("S"), QStringLiteral("J"), {}), QStringLiteral("x"));
        // The write rereads the file from disk, so the J added by the other object survives. Only
        // K's line changes.
        ini.WriteString(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("3"));
        QCOMPARE(Bytes(ruta), QByteArray("[S]\nK=3\nJ=x\n"));
        QVERIFY(QFile::remove(ruta));
        // After the file is deleted, the same object returns the default instead of its last
        // reading.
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
        // "k" finds the first K, "1", and ReadSection lists K only once, ignoring both the
        // duplicate key and the repeated [s] section.
        QCOMPARE(ini.ReadString(s, QStringLiteral("k"), {}), QStringLiteral("1"));
        QCOMPARE(ini.ReadSection(s), QStringList{"K"});
        Escribir(ruta, "[S]\nK=2\n");
        // Fuera de orden y en otra forma de mayúsculas, de la misma lectura.
        QCOMPARE(ini.ReadFloat(l, QStringLiteral("precio1"), 0), 1.5);
        QCOMPARE(ini.ReadString(l, QStringLiteral(" Nombre1 "), {}), QStringLiteral("uno"));
        // The snapshot still answers with the first reading, while a fresh TIniFile sees the new
        // file on disk.
        QCOMPARE(ini.ReadString(s, QStringLiteral("K"), {}), QStringLiteral("1"));
        QCOMPARE(TIniFile(ruta).ReadString(s, QStringLiteral("K"), {}), QStringLiteral("2"));
        // The snapshot's own write rereads the disk. The file gets J after K=2, and the snapshot
        // then reflects that file, so K gives 2 and [L] has gone.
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
        // The name is 254 characters long, 250 'r' plus ".ini". The file itself can be created,
        // but a longer temporary name beside it cannot.
        const QString ruta = dir.filePath(QString(250, u'r') + QStringLiteral(".ini"));
        const QByteArray antes = "[MISDATOS]\r\nNOMBRE=Compa\xF1\xED"
                                 "a\r\n";
        QVERIFY(Escribir(ruta, antes));
        TIniFile ini(ruta);
        const QString mensaje = Mensaje(
            [&] { ini.WriteString(QStringLiteral("MISDATOS"), QStringLiteral("NIF"), "B1"); });
        // A failed write throws "Unable to write to " followed by the path with native separators.
        QCOMPARE(mensaje, QStringLiteral("Unable to write to ") + QDir::toNativeSeparators(ruta));
        QCOMPARE(Bytes(ruta), antes);
        // Exactly one file remains, which shows that no temporary file is left behind.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
        // The same object still reads the untouched file, whose Windows-1252 text decodes to
        // "Compañía".
        QCOMPARE(ini.ReadString(QStringLiteral("MISDATOS"), QStringLiteral("NOMBRE"), {}),
                 QStringLiteral("Compañía"));
    }

    void escrituraEnCarpetaImposible() {
        QTemporaryDir dir;
        const QString fichero = dir.filePath(QStringLiteral("fichero"));
        QVERIFY(Escribir(fichero, "no soy una carpeta"));
        // The parent of this path is a regular file, so neither the INI nor a temporary file can
        // be created inside it.
        const QString ruta = fichero + QStringLiteral("/Registro.Ini");
        TIniFile ini(ruta);
        QCOMPARE(Mensaje([&] { ini.WriteInteger(QStringLiteral("S"), QStringLiteral("K"), 1); }),
                 QStringLiteral("Unable to write to ") + QDir::toNativeSeparators(ruta));
        // The failed write leaves the blocking file's bytes as they were, and reads of the missing
        // INI return the default.
        QCOMPARE(Bytes(fichero), QByteArray("no soy una carpeta"));
        QCOMPARE(ini.ReadInteger(QStringLiteral("S"), QStringLiteral("K"), 7), 7);
    }

    // Un fichero que pasa del límite de su uso no se lee ni se escribe, y el
    // mensaje dice cuál y cuánto: se mira antes de leerlo (2 GB dispersos no
    // se leen). Justo en el límite sí se lee.
    void demasiadoGrande_data() {
        QTest::addColumn<qint64>("tamano");
        QTest::addColumn<qint64>("limite");
        QTest::addColumn<QString>("limiteTexto"); // vacío: cabe
        // A limit of 0 in the data means the single-argument constructor is used, with its default
        // limit of 1 MB.
        constexpr qint64 mega = 1024 * 1024;
        // QFile::resize extends the file without writing data, so even 2 GB is created quickly.
        // The size check must come before any read.
        QTest::newRow("2 GB, el límite por defecto") << (qint64(2) << 30) << qint64(0) << "1 MB";
        // 1 MB plus one byte fails, while exactly 1 MB in the next row reads normally, so the
        // limit is inclusive.
        QTest::newRow("un byte de más") << mega + 1 << qint64(0) << "1 MB";
        QTest::newRow("justo 1 MB") << mega << qint64(0) << QString();
        QTest::newRow("300 MB, límite de 256 MB") << 300 * mega << 256 * mega << "256 MB";
        // A limit of 512 * 1024 bytes prints as "512 KB", while whole megabytes print as "MB".
        QTest::newRow("límite en KB") << qint64(600 * 1024) << qint64(512 * 1024) << "512 KB";
    }
    void demasiadoGrande() {
        QFETCH(qint64, tamano);
        QFETCH(qint64, limite);
        QFETCH(QString, limiteTexto);
        QTemporaryDir dir;
        const QString ruta = dir.filePath(QStringLiteral("a.ini"));
        {
            QFile f(ruta);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.resize(tamano));
        }
        // Vista::AlDia is spelled out whenever a limit is passed, because the limit is the
        // constructor's third argument.
        const TIniFile ini =
            limite ? TIniFile(ruta, TIniFile::Vista::AlDia, limite) : TIniFile(ruta);
        const QString mensaje =
            limiteTexto.isEmpty()
                ? QString()
                : QStringLiteral("El fichero %1 ocupa más de %2, el máximo que se admite; no se "
                                 "ha leído.")
                      .arg(QDir::toNativeSeparators(ruta), limiteTexto);
        QCOMPARE(Mensaje([&] { ini.ReadString(QStringLiteral("S"), QStringLiteral("K"), {}); }),
                 mensaje);
        // SectionExists enforces the same size check and throws the same message.
        QCOMPARE(Mensaje([&] { ini.SectionExists(QStringLiteral("S")); }), mensaje);
        if (mensaje.isEmpty())
            return;
        // The const TIniFile is copied so that WriteString can be called, and the copy keeps the
        // same limit.
        TIniFile escritura = ini;
        QCOMPARE(
            Mensaje([&] { escritura.WriteString(QStringLiteral("S"), QStringLiteral("K"), "v"); }),
            mensaje);
        // The unchanged size shows that the rejected write did not truncate or rewrite the file.
        QCOMPARE(QFileInfo(ruta).size(), tamano);
    }

    // Lo que no es un fichero normal se lee como si no estuviera, sin
    // esperar a nadie (una tubería sin escritor bloquearía), y no se escribe.
    void noEsUnFichero_data() {
        QTest::addColumn<QString>("forma");
        QTest::newRow("tubería") << "tuberia";
        QTest::newRow("carpeta") << "carpeta";
        QTest::newRow("enlace a /dev/zero") << "cero";
    }
    void noEsUnFichero() {
        QFETCH(QString, forma);
        QTemporaryDir dir;
        const QString ruta = dir.filePath(QStringLiteral("a.ini"));
        // mkfifo creates a named pipe with mode 0600. Reading it would wait for a writer, so the
        // reader must reject it before opening.
        if (forma == u"tuberia")
            QCOMPARE(::mkfifo(QFile::encodeName(ruta).constData(), 0600), 0);
        else if (forma == u"carpeta")
            QVERIFY(QDir().mkdir(ruta));
        else
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), ruta));
        // In all three forms, reads give the default, SectionExists gives false, and a write
        // throws the usual message.
        TIniFile ini(ruta);
        QCOMPARE(ini.ReadString(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("-")),
                 QStringLiteral("-"));
        QVERIFY(!ini.SectionExists(QStringLiteral("S")));
        QCOMPARE(Mensaje([&] { ini.WriteString(QStringLiteral("S"), QStringLiteral("K"), "v"); }),
                 QStringLiteral("Unable to write to ") + QDir::toNativeSeparators(ruta));
    }

    // Un INI que es un enlace simbólico no se escribe a través de él (lo que
    // se guardaría en Registro.Ini iría a parar a otro fichero): el enlace
    // y el fichero al que lleva quedan como estaban, y no queda temporal.
    void escrituraPorEnlace() {
        QTemporaryDir dir;
        const QString otro = dir.filePath(QStringLiteral("otro.txt"));
        const QByteArray antes("[S]\r\nK=1\r\n");
        {
            QFile f(otro);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QCOMPARE(f.write(antes), antes.size());
        }
        const QString ruta = dir.filePath(QStringLiteral("a.ini"));
        // a.ini is a symbolic link to otro.txt, which holds a valid INI, so a write that followed
        // the link would change otro.txt.
        QVERIFY(QFile::link(otro, ruta));
        TIniFile ini(ruta);
        QCOMPARE(Mensaje([&] { ini.WriteString(QStringLiteral("S"), QStringLiteral("K"), "2"); }),
                 QStringLiteral("Unable to write to ") + QDir::toNativeSeparators(ruta));
        QCOMPARE(Bytes(otro), antes);
        QVERIFY(QFileInfo(ruta).isSymLink());
        // QDir::System is included so that the symlink itself is counted. Two entries, the link
        // and otro.txt, mean no temporary file was left.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::System | QDir::Hidden).size(), 2);
    }

    // Lo que el lector dice del contenido, y cómo lee lo que hay: una marca
    // que miente se lee según lo que de verdad son los bytes, sin caracteres
    // de sustitución.
    void contenido_data() {
        QTest::addColumn<QByteArray>("bytes"); // nulo: sin fichero
        QTest::addColumn<TIniFile::Contenido>("contenido");
        QTest::addColumn<QString>("valor"); // de S/K, "-" si falta
        using C = TIniFile::Contenido;
        const QString pena = QStringLiteral("Peña");
        QTest::newRow("UTF-8") << QByteArray("[S]\nK=Pe\xC3\xB1"
                                             "a\n")
                               << C::Texto << pena;
        QTest::newRow("Windows-1252") << QByteArray("[S]\nK=Pe\xF1"
                                                    "a\n")
                                      << C::Texto << pena;
        // The explicit length of 22 is needed because the UTF-16 bytes contain embedded NULs,
        // which would otherwise end the literal.
        QTest::newRow("UTF-16LE") << QByteArray("\xFF\xFE[\0S\0]\0\n\0K\0=\0P\0e\0\xF1\0a\0", 22)
                                  << C::Texto << pena;
        // A false mark is reported through ContenidoLeido, but the value is still read correctly
        // from the real bytes.
        QTest::newRow("marca UTF-8 sobre Windows-1252") << QByteArray("\xEF\xBB\xBF[S]\nK=Pe\xF1"
                                                                      "a\n")
                                                        << C::MarcaUtf8Falsa << pena;
        QTest::newRow("marca UTF-16 sobre UTF-8") << QByteArray("\xFF\xFE[S]\nK=Pe\xC3\xB1"
                                                                "a\n")
                                                  << C::MarcaUtf16Falsa << pena;
        QTest::newRow("marca UTF-16BE sobre Windows-1252") << QByteArray("\xFE\xFF[S]\nK=Pe\xF1"
                                                                         "a\n")
                                                           << C::MarcaUtf16Falsa << pena;
        // A NUL byte marks the content as Binario, yet it is still parsed, and the NUL stays
        // inside the value.
        QTest::newRow("un byte nulo") << QByteArray("[S]\nK=Pe\0a\n", 10) << C::Binario
                                      << QStringLiteral("Pe") + QChar(0) + u'a';
        // Sixty-four control bytes after valid lines also mark the content as Binario, while K
        // still reads "v".
        QTest::newRow("bytes de control") << QByteArray("[S]\nK=v\n") + QByteArray(64, '\x01')
                                          << C::Binario << QStringLiteral("v");
        // An empty file and a missing one both count as Texto and return the default. A null
        // QByteArray means no file is written.
        QTest::newRow("vacío") << QByteArray("") << C::Texto << QStringLiteral("-");
        QTest::newRow("sin fichero") << QByteArray() << C::Texto << QStringLiteral("-");
    }
    void contenido() {
        QFETCH(QByteArray, bytes);
        QFETCH(TIniFile::Contenido, contenido);
        QFETCH(QString, valor);
        QTemporaryDir dir;
        const QString ruta = dir.filePath(QStringLiteral("a.ini"));
        if (!bytes.isNull())
            QVERIFY(Escribir(ruta, bytes));
        const TIniFile ini(ruta);
        QCOMPARE(ini.ContenidoLeido(), contenido);
        QCOMPARE(ini.ReadString(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("-")),
                 valor);
    }

    // Escribir en un fichero cuya marca mentía lo deja en una codificación de
    // verdad, con sus textos como se leían.
    void escribirSobreMarcaFalsa_data() {
        QTest::addColumn<QByteArray>("antes");
        QTest::addColumn<QByteArray>("despues");
        // After the write, the UTF-8 mark is kept and the Windows-1252 text under it is converted
        // to real UTF-8, keeping CRLF endings.
        QTest::newRow("marca UTF-8 sobre Windows-1252")
            << QByteArray("\xEF\xBB\xBF[S]\r\nK=Pe\xF1"
                          "a\r\n")
            << QByteArray("\xEF\xBB\xBF[S]\r\nK=Pe\xC3\xB1"
                          "a\r\nJ=x\r\n");
        // The false UTF-16 mark is dropped, and the UTF-8 text stays with LF endings. Either way
        // the file then reads as plain Texto.
        QTest::newRow("marca UTF-16 sobre UTF-8") << QByteArray("\xFF\xFE[S]\nK=Pe\xC3\xB1"
                                                                "a\n")
                                                  << QByteArray("[S]\nK=Pe\xC3\xB1"
                                                                "a\nJ=x\n");
    }
    void escribirSobreMarcaFalsa() {
        QFETCH(QByteArray, antes);
        QFETCH(QByteArray, despues);
        QTemporaryDir dir;
        const QString ruta = dir.filePath(QStringLiteral("a.ini"));
        QVERIFY(Escribir(ruta, antes));
        TIniFile(ruta).WriteString(QStringLiteral("S"), QStringLiteral("J"), QStringLiteral("x"));
        QCOMPARE(Bytes(ruta), despues);
        const TIniFile ini(ruta);
        QCOMPARE(ini.ContenidoLeido(), TIniFile::Contenido::Texto);
        QCOMPARE(ini.ReadString(QStringLiteral("S"), QStringLiteral("K"), {}),
                 QStringLiteral("Peña"));
    }

    // Hallazgos del fuzzing (en tests/data/regresiones): la primera clave que
    // se lista se lee, y escrita con un lote se lee lo escrito. Una marca de
    // orden de bytes en medio del fichero es un carácter del nombre; una
    // sección cuya única clave tiene el nombre vacío; un UTF-16 con
    // sustitutos sueltos, que se leen y se escriben como U+FFFD.
    void hallazgosDelFuzzing_data() {
        QTest::addColumn<QString>("fichero");
        QTest::addColumn<QString>("seccion");
        QTest::addColumn<QString>("clave");
        QTest::addColumn<QString>("valor"); // nulo: el que tenga
        // The expected key name starts with U+FEFF, which shows that a mark in the middle of the
        // file is kept as part of the name.
        QTest::newRow("marca en medio") << "marca-en-medio.ini"
                                        << "N" << QChar(0xFEFF) + QStringLiteral("IMAL") << "12";
        // A null QString compares equal to the empty key name that ReadSection returns for this
        // file.
        QTest::newRow("solo un nombre vacío") << "solo-nombre-vacio.ini"
                                              << "OTRA" << QString() << "valor";
        // The key name contains twelve replacement characters where the file holds lone
        // surrogates. A null value means only that some value must be found.
        QTest::newRow("UTF-16 con sustitutos sueltos")
            << "utf16-sustituto-suelto.ini"
            << "MISDATOS"
            << QStringLiteral("ñ\u41ED") + QString(12, QChar::ReplacementCharacter) +
                   QStringLiteral("ROVINCIA")
            << QString();
    }
    void hallazgosDelFuzzing() {
        QFETCH(QString, fichero);
        QFETCH(QString, seccion);
        QFETCH(QString, clave);
        QFETCH(QString, valor);
        QTemporaryDir dir;
        const QString ruta = dir.filePath(fichero);
        QVERIFY(QFile::copy(
            QStringLiteral(VELANDRA_DATOS_PRUEBA "/regresiones/fuzz_ini/") + fichero, ruta));
        const TIniFile ini(ruta);
        // value(0, "-") takes the first key that ReadSection lists, or "-" when the section is
        // empty, so a missing section fails the comparison.
        QCOMPARE(ini.ReadSection(seccion).value(0, QStringLiteral("-")), clave);
        const QString leido = ini.ReadString(seccion, clave, QStringLiteral("-"));
        // The "-" default shows whether the listed key can actually be looked up again.
        QVERIFY(leido != u"-");
        if (!valor.isNull())
            QCOMPARE(leido, valor);
        // The batch writes to the same odd key, reads it back from memory, and after Guardar a
        // fresh TIniFile must read the same value from disk.
        LoteIni lote(ruta);
        lote.WriteString(seccion, clave, QStringLiteral("escrito"));
        QCOMPARE(lote.ReadString(seccion, clave, {}), QStringLiteral("escrito"));
        lote.Guardar();
        QCOMPARE(TIniFile(ruta).ReadString(seccion, clave, {}), QStringLiteral("escrito"));
    }

    // Las claves numeradas leídas de una pasada dan lo mismo que buscarlas una
    // a una: la primera de cada nombre, sin mayúsculas ni blancos, sin
    // comillas; "PRECIO01" no es "PRECIO1". Un nombre que no es ASCII, o
    // muchas más claves pedidas de las que caben en la sección, y no se leen
    // de una pasada.
    void clavesNumeradas_data() {
        // Each row is the body of [LINEAS]. Sections before and after it also define PRECIO1, so a
        // lookup that leaked out of [LINEAS] would return their value.
        QTest::addColumn<QByteArray>("lineas"); // el cuerpo de [LINEAS]
        QTest::addColumn<int>("cuantas");
        QTest::addColumn<bool>("dePasada");
        QTest::addColumn<QString>("precio1"); // nulo: falta
        QTest::newRow("en orden") << QByteArray("NOMBRE1=uno\nPRECIO1=1,5\nNOMBRE2=dos\nPRECIO2=2")
                                  << 2 << true << "1,5";
        QTest::newRow("desordenadas, minúsculas, blancos y comillas")
            << QByteArray("precio2=2\n  Precio1 \t= \"  7 \" \nnombre1='x'") << 2 << true << "  7 ";
        QTest::newRow("vale la primera repetida")
            << QByteArray("PRECIO1=1\nNOMBRE1=a\nprecio1=9") << 1 << true << "1";
        // PRECIO01 and PRECIO0 are not PRECIO1. Only the exact digits count, so the value is 6.
        QTest::newRow("con ceros delante es otra clave")
            << QByteArray("PRECIO01=5\nPRECIO1=6\nPRECIO0=7") << 1 << true << "6";
        QTest::newRow("solo con ceros delante")
            << QByteArray("PRECIO01=5\nNOMBRE1=a") << 1 << true << QString();
        // PRECIO3 lies beyond the two keys requested, and the 20-digit number does not fit, yet
        // neither stops the single pass.
        QTest::newRow("números de más")
            << QByteArray("PRECIO3=3\nPRECIO99999999999999999999=9\nPRECIO1=1") << 2 << true << "1";
        // "PRECIO", "PRECIO1X", "PRECIO 1" with its inner blank, a line with no '=', and a key
        // with an empty name are all skipped. Only PRECIO1=6 matches.
        QTest::newRow("otras claves y líneas sin igual")
            << QByteArray("X=1\nsin igual\n=vacío\nPRECIO=3\nPRECIO1X=4\nPRECIO 1=5\nPRECIO1=6")
            << 1 << true << "6";
        // A lone CR also ends a line, so "PRECIO1=1" is found after "PRECIO2=2\r".
        QTest::newRow("saltos de Windows y retornos sueltos")
            << QByteArray("NOMBRE1=a\r\nPRECIO2=2\rPRECIO1=1\r\n") << 2 << true << "1";
        QTest::newRow("valores que no son ASCII")
            << QByteArray("NOMBRE1=Compañía €\nPRECIO1=12 €") << 1 << true << "12 €";
        QTest::newRow("en Windows-1252")
            << QByteArray("NOMBRE1=Compa\xF1\xEDa\nPRECIO1=1") << 1 << true << "1";
        QTest::newRow("un nombre que no es ASCII")
            << QByteArray("AÑO=1\nPRECIO1=2") << 1 << false << "2";
        // Asking for 100000 keys from a one-key section makes ClavesNumeradas decline, while the
        // ordinary lookup still works.
        QTest::newRow("muchas más pedidas que escritas")
            << QByteArray("PRECIO1=2") << 100000 << false << "2";
        QTest::newRow("sección vacía") << QByteArray() << 3 << true << QString();
    }
    void clavesNumeradas() {
        QFETCH(QByteArray, lineas);
        QFETCH(int, cuantas);
        QFETCH(bool, dePasada);
        QFETCH(QString, precio1);
        VistaIni v;
        // Analizar takes the raw text, and the lowercase section name passed to ClavesNumeradas
        // tests case-insensitive matching.
        v.Analizar("[OTRA]\nPRECIO1=otra\n[LINEAS]\n" + lineas + "\n[FIN]\nPRECIO1=fin\n");
        const QLatin1String prefijos[] = {QLatin1String("NOMBRE"), QLatin1String("PRECIO")};
        const auto numeradas = v.ClavesNumeradas(QStringLiteral("lineas"), prefijos, cuantas);
        QCOMPARE(numeradas.has_value(), dePasada);
        const QString seccion = QStringLiteral("LINEAS");
        QString leido;
        QCOMPARE(v.Valor(seccion, QStringLiteral("PRECIO1"), leido), !precio1.isNull());
        if (!precio1.isNull())
            QCOMPARE(leido, precio1);
        if (!numeradas)
            return;
        // Every requested number and both prefixes are checked: index 0 is NOMBRE and 1 is PRECIO.
        // The numbered lookup must agree with Valor by name on presence and text.
        for (int n = 1; n <= cuantas; ++n) {
            for (int p = 0; p < 2; ++p) {
                const QString clave = prefijos[p] + QString::number(n);
                QString una, otra;
                const bool hay = v.Valor(*numeradas, n, p, una);
                QVERIFY2(hay == v.Valor(seccion, clave, otra), qPrintable(clave));
                QCOMPARE(una, otra);
                // ValorCorto gets a 64-character buffer for each lookup, and the two optional
                // results must match in presence and content.
                char16_t b1[64], b2[64];
                QString l1, l2;
                const auto c1 = v.ValorCorto(*numeradas, n, p, b1, l1);
                const auto c2 = v.ValorCorto(seccion, clave, b2, l2);
                QCOMPARE(c1.has_value(), c2.has_value());
                if (c1)
                    QCOMPARE(c1->toString(), c2->toString());
            }
        }
    }

    // Una sección grande se lee por mitades, a la vez: lo que da es lo mismo.
    // Una clave repetida en la segunda mitad no cuenta; una que solo está en
    // ella, sí; un nombre que no es ASCII en ella, y no se lee de una pasada.
    void clavesNumeradasPorMitades_data() {
        QTest::addColumn<QByteArray>("final"); // tras las claves, en la segunda mitad
        QTest::addColumn<bool>("dePasada");
        QTest::newRow("repetida y nueva") << QByteArray("PRECIO1=tarde\nNOMBRE7=siete") << true;
        QTest::newRow("nombre que no es ASCII") << QByteArray("AÑO=2020") << false;
    }
    void clavesNumeradasPorMitades() {
        QFETCH(QByteArray, final);
        QFETCH(bool, dePasada);
        constexpr int kCuantas = 100000;
        QByteArray texto = "[LINEAS]\n";
        // 100000 lines of the form "PRECIOn=n,5" are built, and the QVERIFY below confirms they
        // pass 1 MiB before the tail is added.
        for (int n = 1; n <= kCuantas; ++n)
            texto += "PRECIO" + QByteArray::number(n) + '=' + QByteArray::number(n) + ",5\n";
        QVERIFY(texto.size() > 1 << 20);
        texto += final + '\n';
        VistaIni v;
        v.Analizar(texto);
        const QLatin1String prefijos[] = {QLatin1String("NOMBRE"), QLatin1String("PRECIO")};
        const auto numeradas = v.ClavesNumeradas(QStringLiteral("LINEAS"), prefijos, kCuantas);
        QCOMPARE(numeradas.has_value(), dePasada);
        if (!numeradas)
            return;
        QString valor;
        // PRECIO1 keeps its first value, "1,5", not "tarde". NOMBRE7 exists only in the second
        // half and is still found, while NOMBRE8 is not.
        QVERIFY(v.Valor(*numeradas, 1, 1, valor));
        QCOMPARE(valor, QStringLiteral("1,5"));
        QVERIFY(v.Valor(*numeradas, 7, 0, valor));
        QCOMPARE(valor, QStringLiteral("siete"));
        QVERIFY(!v.Valor(*numeradas, 8, 0, valor));
        // Numbers around the middle, 49999 to 50002, and the last one check that no key is lost or
        // duplicated where the halves meet.
        for (int n :
             {kCuantas / 2 - 1, kCuantas / 2, kCuantas / 2 + 1, kCuantas / 2 + 2, kCuantas}) {
            QVERIFY(v.Valor(*numeradas, n, 1, valor));
            QCOMPARE(valor, QString::number(n) + QStringLiteral(",5"));
        }
    }

    // La suma con que se buscan los nombres lleva la semilla de cada proceso:
    // nadie puede preparar un fichero cuyos nombres caigan todos en el mismo
    // sitio. Dentro de un proceso, la misma para las formas de un nombre.
    void sumaConSemillaDelProceso() {
        // Case and surrounding blanks do not change Suma, while different names give different
        // sums within one process.
        QCOMPARE(VistaIni::Suma(QStringLiteral(" nombre1 ")),
                 VistaIni::Suma(QStringLiteral("NOMBRE1")));
        QVERIFY(VistaIni::Suma(QStringLiteral("NOMBRE1")) !=
                VistaIni::Suma(QStringLiteral("NOMBRE2")));
        QStringList sumas;
        for (int vez = 0; vez < 2; ++vez) {
            QProcess p;
            // The helper program prints Suma for "NOMBRE1". Two separate runs must print different
            // non-empty results, which shows that each process has its own seed.
            p.start(QStringLiteral(VELANDRA_AYUDANTE_INI),
                    {QStringLiteral("suma"), QStringLiteral("NOMBRE1")});
            QVERIFY(p.waitForFinished());
            sumas << QString::fromLatin1(p.readAllStandardOutput().trimmed());
        }
        QVERIFY(!sumas[0].isEmpty());
        QVERIFY2(sumas[0] != sumas[1], qPrintable(sumas.join(u' ')));
    }

    // Un lote escribe sus claves en memoria y el fichero una sola vez, al
    // guardar, con el fichero bloqueado mientras tanto; sin guardar, nada.
    void lote() {
        QTemporaryDir dir;
        const QString ruta = dir.filePath(QStringLiteral("a.ini"));
        const QByteArray antes = "[A]\r\nx=1\r\n";
        QVERIFY(Escribir(ruta, antes));
        {
            LoteIni lote(ruta);
            lote.WriteString(QStringLiteral("A"), QStringLiteral("y"), QStringLiteral("2"));
            lote.WriteInteger(QStringLiteral("B"), QStringLiteral("z"), 3);
            // Reads inside the batch see its own unsaved writes, with section and key names
            // matched ignoring case.
            QCOMPARE(lote.ReadString(QStringLiteral("a"), QStringLiteral("Y"), {}),
                     QStringLiteral("2"));
            QCOMPARE(lote.ReadInteger(QStringLiteral("B"), QStringLiteral("z"), 0), 3);
            // ReadSection lists the file's x before the batch's new y.
            QCOMPARE(lote.ReadSection(QStringLiteral("A")), (QStringList{"x", "y"}));
            QCOMPARE(Bytes(ruta), antes);
            // While the batch is alive the file is unchanged and a lock file named after it with
            // ".lock" added exists.
            QVERIFY(QFileInfo::exists(ruta + QStringLiteral(".lock")));
            lote.Guardar();
            // Guardar writes everything at once: y at the end of [A] and a new [B], both with the
            // file's CRLF endings.
            QCOMPARE(Bytes(ruta), QByteArray("[A]\r\nx=1\r\ny=2\r\n[B]\r\nz=3\r\n"));
        }
        // Destroying the batch removes the lock file.
        QVERIFY(!QFileInfo::exists(ruta + QStringLiteral(".lock")));
        {
            LoteIni lote(ruta);
            lote.WriteString(QStringLiteral("A"), QStringLiteral("x"), QStringLiteral("9"));
        }
        // A batch destroyed without Guardar leaves the file exactly as before, so x stays 1.
        QCOMPARE(Bytes(ruta), QByteArray("[A]\r\nx=1\r\ny=2\r\n[B]\r\nz=3\r\n"));
    }
};

// Like the other test, this main runs without a GUI, and the .moc include compiles the Q_OBJECT
// class that this .cpp file declares.
QTEST_GUILESS_MAIN(TestIni)
#include "TestIni.moc"

/*
 * Checks the helpers declared in the included headers: rounding amounts to cents, plain and
 * user-facing formatting, parsing decimal and integer text, and small string and path utilities.
 * Most slots are data-driven, with each _data slot adding rows that the matching slot fetches and
 * compares. Two slots cross-check fast code against an exact reference over many generated values:
 * one against an exact rounding, the other against std::from_chars. Another slot repeats key
 * checks under a C locale whose decimal point is a comma. ImporteATexto and FechaISO produce
 * dot-decimal text, while the Usuario and Ventana functions use comma decimals and dot thousands.
 */
#include "FormatoUsuario.h"
#include "Redondeo.h"
#include "Textos.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <bit>
#include <charconv>
#include <clocale>

#include <cmath>
#include <limits>

class TestTextos : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Rounding is half away from zero, applied to the double's exact value. 0.125 is exact and
    // gives 0.13, and -0.125 gives -0.13, but 2.675 is stored just below its decimal form, so it
    // gives 2.67. A negative amount that rounds to zero prints 0.00 with no sign.
    void importeATexto_data() {
        QTest::addColumn<double>("importe");
        QTest::addColumn<QString>("texto");
        QTest::newRow("cero") << 0.0 << "0.00";
        QTest::newRow("entero") << 21.0 << "21.00";
        QTest::newRow("un decimal") << 1234.5 << "1234.50";
        QTest::newRow("tres decimales") << 1234567.891 << "1234567.89";
        QTest::newRow("media centésima") << 0.005 << "0.01";
        QTest::newRow("0.125 exacto sube") << 0.125 << "0.13";
        QTest::newRow("-0.125 baja") << -0.125 << "-0.13";
        QTest::newRow("2.675 queda por debajo") << 2.675 << "2.67";
        QTest::newRow("negativo") << -5.25 << "-5.25";
        QTest::newRow("negativo menor que uno") << -0.57 << "-0.57";
        QTest::newRow("negativo que redondea a cero") << -0.004 << "0.00";
        // The carry from the third decimal must reach the units and the tens, as in 99.995 giving
        // 100.00.
        QTest::newRow("redondeo de una vez") << 1234.999 << "1235.00";
        QTest::newRow("acarreo hasta las decenas") << 99.995 << "100.00";
        QTest::newRow("grande") << 123456789012.34 << "123456789012.34";
        QTest::newRow("muy pequeño") << 1e-300 << "0.00";
        // Both products are computed in double, so each row tests whatever value the arithmetic
        // lands on. The first is expected to fall below the half (0.05); the second rounds up
        // (0.03).
        QTest::newRow("0.0525 no llega a la mitad") << 0.25 * 21 / 100 << "0.05";
        QTest::newRow("0.02625 sube") << 0.125 * 21 / 100 << "0.03";
    }
    void importeATexto() {
        QFETCH(double, importe);
        QFETCH(QString, texto);
        QCOMPARE(ImporteATexto(importe), texto);
        // La casilla guarda el valor redondeado: volver a pasarlo no cambia nada.
        QCOMPARE(ImporteATexto(Redondear2(importe)), texto);
    }

    // Compares Redondear2Texto with Redondear2TextoExacto over 200000 random values and the
    // doubles nearest each half-cent. On failure it prints the value to 17 significant digits so
    // that the case can be reproduced.
    void caminoRapidoIgualQueElExacto() {
        // Valores al azar de todas las magnitudes y, sobre todo, los que caen
        // justo en la mitad de una centésima o a un ulp de ella.
        QRandomGenerator azar(20261212);
        auto comprobar = [](double v) {
            const QString rapido = Redondear2Texto(v);
            const QString exacto = Redondear2TextoExacto(v);
            if (rapido != exacto)
                QFAIL(qPrintable(
                    QStringLiteral("%1: %2 frente a %3").arg(v, 0, 'g', 17).arg(rapido, exacto)));
        };
        for (int i = 0; i < 200000; ++i) {
            // bounded(-6, 14) yields exponents from -6 to 13, so magnitudes span 1e-6 to 1e13.
            // Subtracting 0.3 from a value in [0, 1) makes about 30 % of the samples negative.
            const double magnitud = std::pow(10.0, azar.bounded(-6, 14));
            const double v = (azar.generateDouble() - 0.3) * magnitud;
            comprobar(v);
            // mitad is the half-cent above floor(v*100); for example, v = 1.234 gives (123 +
            // 0.5)/100, about 1.235. The two nextafter calls test the neighbouring doubles just
            // below and just above it, where the rounding direction flips.
            const double mitad = (std::floor(v * 100) + 0.5) / 100;
            comprobar(mitad);
            comprobar(std::nextafter(mitad, 0.0));
            comprobar(std::nextafter(mitad, 1e300));
        }
        // Fixed cases: the classic near-half values, a half-cent near the top of the sampled
        // range, a large value with a .5 fraction, and a subnormal.
        for (double v : {0.125, 2.675, 1.005, 0.005, 1e13 - 0.005, 4503599627370495.5, 1e-320})
            comprobar(v);
    }

    void redondeoSinCeroNegativo() {
        // signbit is checked separately because -0.0 == 0.0 is true in C++, so the comparison
        // alone cannot show that the sign is positive.
        const double r = Redondear2(-0.004);
        QCOMPARE(r, 0.0);
        QVERIFY(!std::signbit(r));
    }

    // RedondearAlPar rounds halves to the even neighbour: 3.5 → 4, 4.5 → 4, 9.5 → 10, 10.5 → 10.
    // The expected value for -0.5 is written as -0.0.
    void redondeoAlPar_data() {
        QTest::addColumn<double>("valor");
        QTest::addColumn<double>("esperado");
        QTest::newRow("3.5") << 3.5 << 4.0;
        QTest::newRow("4.5") << 4.5 << 4.0;
        QTest::newRow("9.5") << 9.5 << 10.0;
        QTest::newRow("10.5") << 10.5 << 10.0;
        QTest::newRow("20.5") << 20.5 << 20.0;
        QTest::newRow("21.5") << 21.5 << 22.0;
        QTest::newRow("-0.5") << -0.5 << -0.0;
    }
    void redondeoAlPar() {
        QFETCH(double, valor);
        QFETCH(double, esperado);
        QCOMPARE(RedondearAlPar(valor), esperado);
    }

    // ACentesimas rounds half away from zero on the product by 100, so it can differ from
    // ImporteATexto. 1.005 × 100 lands just below 100.5 and gives 100, while 2.675 × 100 lands on
    // 267.5 and gives 268, although ImporteATexto prints 2.67. Out-of-range values saturate: 9e16
    // becomes 9e18 cents, which fits in qint64, whereas 1e17 would need 1e19 and gives the maximum
    // or minimum. NaN and the infinities give no value.
    void aCentesimas_data() {
        constexpr qint64 Mayor = std::numeric_limits<qint64>::max();
        constexpr qint64 Menor = std::numeric_limits<qint64>::min();
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        QTest::addColumn<double>("valor");
        QTest::addColumn<bool>("numero");
        QTest::addColumn<qint64>("esperado");
        QTest::newRow("21") << 21.0 << true << qint64(2100);
        QTest::newRow("5.5") << 5.5 << true << qint64(550);
        QTest::newRow("1234.56") << 1234.56 << true << qint64(123456);
        QTest::newRow("0.125 lejos del cero") << 0.125 << true << qint64(13);
        QTest::newRow("-0.125 lejos del cero") << -0.125 << true << qint64(-13);
        QTest::newRow("1.005: el producto queda por debajo") << 1.005 << true << qint64(100);
        QTest::newRow("2.675: el producto queda en la mitad") << 2.675 << true << qint64(268);
        QTest::newRow("-0.004") << -0.004 << true << qint64(0);
        QTest::newRow("9e16 cabe") << 9e16 << true << qint64(9000000000000000000);
        QTest::newRow("1e17 no cabe") << 1e17 << true << Mayor;
        QTest::newRow("-1e17 no cabe") << -1e17 << true << Menor;
        QTest::newRow("1e308") << 1e308 << true << Mayor;
        QTest::newRow("NaN") << nan << false << qint64(0);
        QTest::newRow("infinito") << inf << false << qint64(0);
        QTest::newRow("-infinito") << -inf << false << qint64(0);
    }
    void aCentesimas() {
        QFETCH(double, valor);
        QFETCH(bool, numero);
        QFETCH(qint64, esperado);
        const std::optional<qint64> centesimas = ACentesimas(valor);
        QCOMPARE(centesimas.has_value(), numero);
        if (numero)
            QCOMPARE(*centesimas, esperado);
    }

    // Years are not padded to four digits, as 987-01-02 shows; FechaCero is 1899-12-30.
    void fechaISO() {
        QCOMPARE(FechaISO(QDate(2021, 3, 5)), QStringLiteral("2021-03-05"));
        QCOMPARE(FechaISO(QDate(2021, 12, 31)), QStringLiteral("2021-12-31"));
        QCOMPARE(FechaISO(FechaCero()), QStringLiteral("1899-12-30"));
        QCOMPARE(FechaISO(QDate(987, 1, 2)), QStringLiteral("987-01-02"));
    }

    // Pads to the given minimum width and never truncates longer numbers.
    void rellenarCeros() {
        QCOMPARE(RellenarCeros(7, 2), QStringLiteral("07"));
        QCOMPARE(RellenarCeros(123, 2), QStringLiteral("123"));
        QCOMPARE(RellenarCeros(0, 2), QStringLiteral("00"));
        QCOMPARE(RellenarCeros(5, 4), QStringLiteral("0005"));
    }

    // Replacement runs left to right over non-overlapping matches and never rescans inserted text:
    // a → aa on "aa" gives "aaaa", and aa → b on "aaa" gives "ba". An empty pattern leaves the
    // text unchanged.
    void reemplazarTodo_data() {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("viejo");
        QTest::addColumn<QString>("nuevo");
        QTest::addColumn<QString>("esperado");
        QTest::newRow("coma") << "1234,50"
                              << ","
                              << "."
                              << "1234.50";
        QTest::newRow("seguidas") << "a,,b"
                                  << ","
                                  << "."
                                  << "a..b";
        QTest::newRow("no está") << "abc"
                                 << ","
                                 << "."
                                 << "abc";
        QTest::newRow("viejo vacío") << "abc"
                                     << ""
                                     << "x"
                                     << "abc";
        QTest::newRow("no se vuelve a buscar") << "aa"
                                               << "a"
                                               << "aa"
                                               << "aaaa";
        QTest::newRow("sin solapar") << "aaa"
                                     << "aa"
                                     << "b"
                                     << "ba";
    }
    void reemplazarTodo() {
        QFETCH(QString, texto);
        QFETCH(QString, viejo);
        QFETCH(QString, nuevo);
        QFETCH(QString, esperado);
        QCOMPARE(ReemplazarTodo(texto, viejo, nuevo), esperado);
    }

    void quitarExtension_data() {
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<QString>("esperado");
        QTest::newRow("ini") << "Factura.Ini"
                             << "Factura";
        QTest::newRow("varios puntos") << "a.b.c"
                                       << "a.b";
        QTest::newRow("sin extensión") << "datos"
                                       << "datos";
        QTest::newRow("solo extensión") << ".ini"
                                        << "";
        QTest::newRow("punto en la carpeta") << "/home/x.y/datos"
                                             << "/home/x.y/datos";
        QTest::newRow("carpeta windows") << "C:\\a.b\\datos"
                                         << "C:\\a.b\\datos";
        QTest::newRow("unidad") << "C:datos"
                                << "C:datos";
        QTest::newRow("ruta con extensión") << "/tmp/fac12.ini"
                                            << "/tmp/fac12";
    }
    void quitarExtension() {
        QFETCH(QString, nombre);
        QFETCH(QString, esperado);
        QCOMPARE(QuitarExtension(nombre), esperado);
    }

    // Uses comma decimals and dot thousands. Rounding matches ImporteATexto, so 2.675 shows as
    // 2,67.
    void formatoVentana_data() {
        QTest::addColumn<double>("valor");
        QTest::addColumn<QString>("texto");
        QTest::newRow("cero") << 0.0 << "0,00";
        QTest::newRow("sin millar") << 999.5 << "999,50";
        QTest::newRow("millar") << 1234.5 << "1.234,50";
        QTest::newRow("millones") << 1234567.891 << "1.234.567,89";
        QTest::newRow("negativo") << -1234.5 << "-1.234,50";
        QTest::newRow("redondea") << 2.675 << "2,67";
    }
    void formatoVentana() {
        QFETCH(double, valor);
        QFETCH(QString, texto);
        QCOMPARE(FormatoVentana(valor), texto);
    }

    // Los céntimos del libro se leen como los importes de las ventanas, sin
    // pasar por double: hasta los extremos de 64 bits, sin perder un céntimo.
    void centimosUsuario_data() {
        QTest::addColumn<qint64>("centimos");
        QTest::addColumn<QString>("texto");
        QTest::newRow("cero") << qint64(0) << "0,00";
        QTest::newRow("céntimos") << qint64(5) << "0,05";
        QTest::newRow("menos de un euro") << qint64(-50) << "-0,50";
        QTest::newRow("sin millar") << qint64(99999) << "999,99";
        QTest::newRow("millar") << qint64(100000) << "1.000,00";
        QTest::newRow("millones") << qint64(-123456789) << "-1.234.567,89";
        QTest::newRow("más que un double exacto")
            << qint64(9007199254740993) << "90.071.992.547.409,93";
        // The qint64 extremes cannot be held exactly as a double, and the minimum has no positive
        // counterpart, so these rows test the integer-only path at its edges.
        QTest::newRow("máximo") << std::numeric_limits<qint64>::max()
                                << "92.233.720.368.547.758,07";
        QTest::newRow("mínimo") << std::numeric_limits<qint64>::min()
                                << "-92.233.720.368.547.758,08";
    }
    void centimosUsuario() {
        QFETCH(qint64, centimos);
        QFETCH(QString, texto);
        QCOMPARE(CentimosUsuario(centimos), texto);
        // El mismo importe en euros se lee igual en una casilla.
        if (centimos > -(qint64(1) << 50) && centimos < (qint64(1) << 50))
            QCOMPARE(FormatoVentana(double(centimos) / 100), texto);
    }

    // Un número sin unidad (los segundos de una espera): como el tipo, sin
    // ceros de más y con punto de millares.
    void numeroUsuario_data() {
        QTest::addColumn<double>("valor");
        QTest::addColumn<QString>("texto");
        // Whole values show no decimals at all (120, 3.600), and other values show only the digits
        // they need.
        QTest::newRow("entero") << 120.0 << "120";
        QTest::newRow("medio") << 1.5 << "1,5";
        QTest::newRow("dos decimales") << 0.25 << "0,25";
        QTest::newRow("millar") << 3600.0 << "3.600";
        QTest::newRow("negativo") << -2.5 << "-2,5";
    }
    void numeroUsuario() {
        QFETCH(double, valor);
        QFETCH(QString, texto);
        QCOMPARE(NumeroUsuario(valor), texto);
    }

    // El mismo tipo se lee igual en la comprobación y en el PDF: sin ceros
    // de más, y sin quitar la cifra de las decenas.
    void porcentajeUsuario_data() {
        QTest::addColumn<double>("tasa");
        QTest::addColumn<QString>("texto");
        QTest::newRow("entero") << 21.0 << "21 %";
        QTest::newRow("decenas") << 10.0 << "10 %";
        QTest::newRow("un decimal") << 7.5 << "7,5 %";
        QTest::newRow("decimal con cero") << 10.1 << "10,1 %";
        QTest::newRow("dos decimales") << 5.25 << "5,25 %";
        QTest::newRow("cero") << 0.0 << "0 %";
        QTest::newRow("millar") << 1000.0 << "1.000 %";
    }
    void porcentajeUsuario() {
        QFETCH(double, tasa);
        QFETCH(QString, texto);
        QCOMPARE(PorcentajeUsuario(tasa), texto);
    }

    // Invalid dates, date-times and times give empty text, and HoraUsuario drops milliseconds.
    void fechasUsuario() {
        QCOMPARE(FechaUsuario(QDate(2024, 3, 5)), QStringLiteral("05/03/2024"));
        QCOMPARE(FechaUsuario(QDate()), QString());
        QCOMPARE(MomentoUsuario(QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9))),
                 QStringLiteral("05/03/2024 07:08:09"));
        QCOMPARE(MomentoUsuario(QDateTime()), QString());
        QCOMPARE(HoraUsuario(QTime(7, 8, 9, 500)), QStringLiteral("07:08:09"));
        QCOMPARE(HoraUsuario(QTime()), QString());

        // Un momento de otra zona: tal como viene, o el mismo instante en la
        // hora de aquí (sea cual sea la zona de la máquina).
        const QDateTime lejos(QDate(2024, 3, 5), QTime(12, 0), QTimeZone(14 * 3600));
        // MomentoUsuario prints the wall time in the value's own offset, which is 12:00 at UTC+14.
        QCOMPARE(MomentoUsuario(lejos), QStringLiteral("05/03/2024 12:00:00"));
        const QString aqui = MomentoLocalUsuario(lejos);
        // fromString reads the text as local time, and QDateTime equality compares instants. This
        // passes only if MomentoLocalUsuario converted the value to the machine's zone.
        QCOMPARE(QDateTime::fromString(aqui, QStringLiteral("dd/MM/yyyy HH:mm:ss")), lejos);
        QCOMPARE(MomentoLocalUsuario(QDateTime()), QString());
    }

    // Only a comma is a decimal separator, so a point, thousands separators, letters or an
    // exponent without digits fail. Surrounding blanks, a leading comma, both signs and exponents
    // are accepted. Overflow fails while underflow gives 0, even with long digit strings: 1
    // followed by 400 zeros fails, but the same digits with e-100 give 1e300.
    void textoADecimal_data() {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<bool>("convierte");
        QTest::addColumn<double>("valor");
        QTest::newRow("coma") << "12,50" << true << 12.5;
        QTest::newRow("punto no vale") << "12.50" << false << 0.0;
        QTest::newRow("entero") << "21" << true << 21.0;
        QTest::newRow("signo") << "-3" << true << -3.0;
        QTest::newRow("blancos") << "  7,5 " << true << 7.5;
        QTest::newRow("exponente") << "1,5E2" << true << 150.0;
        QTest::newRow("coma inicial") << ",5" << true << 0.5;
        QTest::newRow("vacío") << "" << false << 0.0;
        QTest::newRow("millares") << "1.234,5" << false << 0.0;
        QTest::newRow("letras") << "abc" << false << 0.0;
        QTest::newRow("desborda") << "1e400" << false << 0.0;
        QTest::newRow("exponente sin cifras") << "1e" << false << 0.0;
        QTest::newRow("signo más") << "+2,5" << true << 2.5;
        QTest::newRow("exponente con signo más") << "2,5e+1" << true << 25.0;
        // Fuera del alcance del double: grande no convierte, pequeño es cero.
        QTest::newRow("demasiado pequeño") << "1e-400" << true << 0.0;
        QTest::newRow("pequeño con ceros") << "0,00001e-320" << true << 0.0;
        QTest::newRow("muchas cifras, exponente negativo")
            << QStringLiteral("1%1e-400").arg(QString(200, u'0')) << true << 0.0;
        QTest::newRow("muchas cifras")
            << QStringLiteral("1%1").arg(QString(400, u'0')) << false << 0.0;
        QTest::newRow("muchas cifras que caben")
            << QStringLiteral("1%1e-100").arg(QString(400, u'0')) << true << 1e300;
        QTest::newRow("exponente enorme") << "1e99999999999999999999" << false << 0.0;
    }
    void textoADecimal() {
        QFETCH(QString, texto);
        QFETCH(bool, convierte);
        QFETCH(double, valor);
        const auto v = TextoADecimal(texto);
        QCOMPARE(v.has_value(), convierte);
        if (convierte)
            QCOMPARE(*v, valor);
    }

    // El camino corto de los números corrientes da, bit a bit, lo mismo que
    // from_chars: de 1 a 17 cifras (más allá de 15 ya no es el corto), con
    // la coma en cada sitio y con los dos signos.
    void textoADecimalComoFromChars() {
        // A fixed-seed xorshift generator keeps the 20000 cases repeatable.
        quint64 semilla = 0x9E3779B97F4A7C15ull;
        const auto siguiente = [&semilla] {
            semilla ^= semilla << 13;
            semilla ^= semilla >> 7;
            semilla ^= semilla << 17;
            return semilla;
        };
        for (int vuelta = 0; vuelta < 20000; ++vuelta) {
            // Each case has 1 to 17 digits, and every third case (vuelta % 3 == 1) gets a minus
            // sign.
            const int cifras = 1 + int(siguiente() % 17);
            QString texto;
            std::string conPunto;
            if (vuelta % 3 == 1) {
                texto += u'-';
                conPunto += '-';
            }
            // coma is a position from 0 to cifras. Both 0 and cifras mean no comma, because a
            // comma is only written before a digit at i > 0. For example, cifras 4 with coma 2
            // gives 12,34, paired with 12.34 for from_chars.
            const int coma = int(siguiente() % (cifras + 1)); // cifras: sin coma
            for (int i = 0; i < cifras; ++i) {
                if (i == coma && i > 0) {
                    texto += u',';
                    conPunto += '.';
                }
                const char c = char('0' + siguiente() % 10);
                texto += QLatin1Char(c);
                conPunto += c;
            }
            double esperado = 0;
            // std::from_chars ignores the locale and returns the nearest double, so the
            // point-decimal copy supplies the reference value.
            std::from_chars(conPunto.data(), conPunto.data() + conPunto.size(), esperado);
            const auto v = TextoADecimal(texto);
            QVERIFY2(v.has_value(), qPrintable(texto));
            // Bits are compared so that -0 against 0, and differences in the last place, are
            // caught.
            QVERIFY2(std::bit_cast<quint64>(*v) == std::bit_cast<quint64>(esperado),
                     qPrintable(texto));
        }
        // Los bordes: 15 y 16 cifras, el mayor redondeo y el cero con signo.
        QCOMPARE(std::bit_cast<quint64>(*TextoADecimal(QStringLiteral("-0"))),
                 std::bit_cast<quint64>(-0.0));
        QCOMPARE(*TextoADecimal(QStringLiteral("999999999999999")), 999999999999999.0);
        QCOMPARE(*TextoADecimal(QStringLiteral("0,100000000000000")), 0.1);
        // 2^53 + 1 lies exactly halfway between two doubles; the tie goes to the even one, 2^53.
        QCOMPARE(*TextoADecimal(QStringLiteral("9007199254740993")), 9007199254740992.0);
        // Una coma sin decimales no es del camino corto: sigue como lea from_chars.
        double cinco = 0;
        const char* cincoComa = "5.";
        // entero is true when from_chars consumed both characters of "5.", so the expectation
        // follows the library's reading instead of fixing one.
        const bool entero = std::from_chars(cincoComa, cincoComa + 2, cinco).ptr == cincoComa + 2;
        QCOMPARE(TextoADecimal(QStringLiteral("5,")).has_value(), entero);
    }

    // Con el idioma de la biblioteca de C en español (coma decimal en
    // LC_NUMERIC, como en un escritorio en español), los números y los
    // redondeos son los mismos. El idioma se genera con localedef en una
    // carpeta temporal.
    void sinDependerDelIdiomaDeC() {
        // The temporary folder holds the generated locale. It is removed when dir leaves scope,
        // which is after the guard below has restored the locale.
        QTemporaryDir dir;
        const QString localedef = QStandardPaths::findExecutable(QStringLiteral("localedef"));
        if (localedef.isEmpty())
            QSKIP("Sin localedef no se puede generar un idioma con coma decimal.");
        QProcess p;
        p.start(localedef, {QStringLiteral("-i"), QStringLiteral("es_ES"), QStringLiteral("-f"),
                            QStringLiteral("UTF-8"), dir.filePath(QStringLiteral("es_ES.UTF-8"))});
        // Waits up to 60 seconds; a timeout or a missing output skips the test rather than failing
        // it.
        if (!p.waitForFinished(60000) || !QFileInfo::exists(dir.filePath("es_ES.UTF-8")))
            QSKIP("localedef no pudo generar es_ES.UTF-8.");
        // The current locale name is copied before any change, because the string setlocale
        // returns may be overwritten by later calls.
        const QByteArray antes = std::setlocale(LC_ALL, nullptr);
        // LOCPATH makes the GNU C library look for locales in the temporary folder.
        qputenv("LOCPATH", QFile::encodeName(dir.path()));
        const bool puesto = std::setlocale(LC_ALL, "es_ES.UTF-8") != nullptr;
        // The guard restores the locale and removes LOCPATH when the slot returns, including early
        // returns from a failing QVERIFY, so later tests run in the original locale.
        const auto restaurar = qScopeGuard([&] {
            std::setlocale(LC_ALL, antes.constData());
            qunsetenv("LOCPATH");
        });
        QVERIFY(puesto);
        // Confirms that the C library really uses a comma before the checks that follow.
        QCOMPARE(*std::localeconv()->decimal_point, ',');

        QCOMPARE(TextoADecimal(QStringLiteral("12,50")), std::optional<double>(12.5));
        QCOMPARE(TextoADecimal(QStringLiteral("-1,25e2")), std::optional<double>(-125.0));
        // El camino exacto del redondeo, cerca de la mitad y fuera del rápido.
        QCOMPARE(ImporteATexto(0.125), QStringLiteral("0.13"));
        QCOMPARE(ImporteATexto(2.675), QStringLiteral("2.67"));
        QCOMPARE(ImporteATexto(1e15 + 0.5), QStringLiteral("1000000000000000.50"));
        // 1.005 is stored below the half-cent, so it rounds down to 1.0. 1e15 + 0.25 already has
        // only two decimals and comes back unchanged.
        QCOMPARE(Redondear2(1.005), 1.0);
        QCOMPARE(Redondear2(1e15 + 0.25), 1e15 + 0.25);
        QCOMPARE(Redondear2TextoExacto(-0.125), QStringLiteral("-0.13"));
    }

    // TextoAEntero accepts a 0x hexadecimal prefix and a minus sign. It fails on empty text,
    // decimals, or values beyond int: 2147483647 fits, 99999999999 does not.
    void textoAEntero_data() {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<bool>("convierte");
        QTest::addColumn<int>("valor");
        QTest::newRow("decimal") << "12" << true << 12;
        QTest::newRow("hexadecimal") << "0x1F" << true << 31;
        QTest::newRow("negativo") << "-4" << true << -4;
        QTest::newRow("vacío") << "" << false << 0;
        QTest::newRow("no entero") << "1,5" << false << 0;
        QTest::newRow("demasiado grande") << "99999999999" << false << 0;
        QTest::newRow("máximo") << "2147483647" << true << 2147483647;
    }
    void textoAEntero() {
        QFETCH(QString, texto);
        QFETCH(bool, convierte);
        QFETCH(int, valor);
        const auto v = TextoAEntero(texto);
        QCOMPARE(v.has_value(), convierte);
        if (convierte)
            QCOMPARE(*v, valor);
    }
};

QTEST_APPLESS_MAIN(TestTextos)
#include "TestTextos.moc"

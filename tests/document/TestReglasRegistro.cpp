// Las reglas de la Agencia sobre el registro que la comprobación de la
// factura mira antes de que el registro exista: cada una en una tabla sobre
// la cabecera leída, y su enganche en la comprobación, que solo las aplica
// con un modo de registros elegido.
#include "Comprobacion.h"
#include "Documento.h"
#include "FacturasPrueba.h"
#include "ReglasRegistro.h"

#include <QTest>

namespace {

// A fixed "today" keeps the date rule deterministic. Rows derive their dates from it, so
// kHoy.addDays(1) gives 14/12/2026, which is the date the expected message quotes.
const QDate kHoy(2026, 12, 13);

// Builds a header that the "correcta, hoy" row shows raises no finding. Its single tax line
// carries the same base and quota as the header totals, with 21 % of 1000 giving 210.
CabeceraLeida Cabecera() {
    CabeceraLeida c;
    c.serie = QStringLiteral("A-2026/");
    c.numero = QStringLiteral("0001");
    c.fechaExpedicion = kHoy;
    c.baseImponible = 1000.0;
    c.cuotaIva = 210.0;
    c.impuestos.push_back({QStringLiteral("01"), 21.0, 1000.0, 210.0});
    return c;
}

} // namespace

class TestReglasRegistro : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row gives the header values and the expected outcome. An empty campo means no finding
    // at all; otherwise exactly one error on that field whose message contains dice.
    void reglas_data() {
        QTest::addColumn<QString>("serie");
        QTest::addColumn<QString>("numero");
        QTest::addColumn<QDate>("fecha");
        QTest::addColumn<double>("base");
        QTest::addColumn<double>("cuota");
        QTest::addColumn<QString>("campo"); // vacío: ningún error
        QTest::addColumn<QString>("dice");
        const QString s = QStringLiteral("A-2026/"), n = QStringLiteral("0001");
        QTest::newRow("correcta, hoy") << s << n << kHoy << 1000.0 << 210.0 << ""
                                       << "";
        QTest::newRow("ayer") << s << n << kHoy.addDays(-1) << 1000.0 << 210.0 << ""
                              << "";
        QTest::newRow("mañana") << s << n << kHoy.addDays(1) << 1000.0 << 210.0 << "FechaFactura"
                                << "La fecha de la factura (14/12/2026) es posterior a hoy";
        // Every character of this row is accepted. Set against the rows for «=», «'», «<», «ñ» and
        // a tab, it marks which characters the series and number may carry.
        QTest::newRow("todo el ASCII admitido")
            << QStringLiteral(" !#$%&()*+,-./:;?@[\\]^_`{|}~") << n << kHoy << 1000.0 << 210.0 << ""
            << "";
        QTest::newRow("serie con =")
            << QStringLiteral("A=1") << n << kHoy << 1000.0 << 210.0 << "Serie"
            << "La serie de la factura («A=1») lleva «=»";
        QTest::newRow("serie con comilla simple")
            << QStringLiteral("O'B") << n << kHoy << 1000.0 << 210.0 << "Serie"
            << "lleva «'»";
        QTest::newRow("número con <")
            << s << QStringLiteral("1<2") << kHoy << 1000.0 << 210.0 << "Numero"
            << "El número de la factura («1<2») lleva «<»";
        QTest::newRow("número con eñe")
            << s << QStringLiteral("Año1") << kHoy << 1000.0 << 210.0 << "Numero"
            << "lleva «ñ»";
        QTest::newRow("número con tabulador")
            << s << QStringLiteral("1\t2") << kHoy << 1000.0 << 210.0 << "Numero"
            << "lleva un carácter de control";
        // The limit covers series and number together: 30 + 30 = 60 passes, while 30 + 31 = 61
        // fails. The failure is reported on Numero, not Serie.
        QTest::newRow("60 caracteres")
            << QString(30, u'S') << QString(30, u'9') << kHoy << 1000.0 << 210.0 << ""
            << "";
        QTest::newRow("61 caracteres")
            << QString(30, u'S') << QString(31, u'9') << kHoy << 1000.0 << 210.0 << "Numero"
            << "juntos tienen 61 caracteres, y el registro de la Agencia Tributaria admite 60";
        QTest::newRow("total cerca del límite")
            << s << n << kHoy << 800000000000.0 << 168000000000.0 << ""
            << "";
        QTest::newRow("base más IVA por encima")
            << s << n << kHoy << 900000000000.0 << 189000000000.0 << "Total:TOTAL"
            << "Los importes de la factura pasan de 999.999.999.999,99 €";
        QTest::newRow("negativa por encima")
            << s << n << kHoy << -900000000000.0 << -189000000000.0 << "Total:TOTAL"
            << "Los importes de la factura pasan de";
    }
    void reglas() {
        QFETCH(QString, serie);
        QFETCH(QString, numero);
        QFETCH(QDate, fecha);
        QFETCH(double, base);
        QFETCH(double, cuota);
        QFETCH(QString, campo);
        QFETCH(QString, dice);
        CabeceraLeida c = Cabecera();
        c.serie = serie;
        c.numero = numero;
        c.fechaExpedicion = fecha;
        c.baseImponible = base;
        c.cuotaIva = cuota;
        // The tax line is rebuilt from the row's base and quota so it stays consistent with the
        // totals. Only the rule under test can then fire.
        c.impuestos = {{QStringLiteral("01"), 21.0, base, cuota}};
        const std::vector<Hallazgo> r = ReglasRegistro(c, kHoy);
        if (campo.isEmpty()) {
            // On failure the first finding's message is printed.
            QVERIFY2(r.empty(), qPrintable(r.empty() ? QString() : r.front().mensaje));
            return;
        }
        // Exactly one finding: a row must not trip a second rule by accident.
        QCOMPARE(r.size(), size_t(1));
        QVERIFY(r[0].EsError());
        QCOMPARE(r[0].campo, campo);
        QVERIFY2(r[0].mensaje.contains(dice), qPrintable(r[0].mensaje));
    }

    // Sin día con que comparar no se juzga la fecha.
    void sinHoy() {
        CabeceraLeida c = Cabecera();
        // A date in 2099 would be "after today" for any real today. With an invalid QDate as
        // today, the date rule is skipped and nothing else fails.
        c.fechaExpedicion = QDate(2099, 1, 1);
        QVERIFY(ReglasRegistro(c, QDate()).empty());
    }

    // En la comprobación de la factura: solo con reglasRegistro, y entonces
    // como errores con la casilla de la ventana.
    void enLaComprobacion() {
        Factura f;
        // The invoice is dated three days after kHoy and its series carries «=». That breaks
        // exactly two rules: the future date and the forbidden character.
        FacturaCorrecta(f, kHoy.addDays(3));
        f.Serie = QStringLiteral("A=");
        for (std::size_t i = 0; i < f.Centros.size(); ++i)
            f.CentrosOcultos[i] = f.Centros[i];
        const QByteArray texto = ConstruirDocumento(f);
        OpcionesComprobacion o;
        o.hoy = kHoy;
        ResultadoComprobacion r = ComprobarTexto(texto, o);
        // Without reglasRegistro the same text passes, so the rules are off by default.
        QVERIFY2(!r.HayErrores(), qPrintable(r.Errores().join(u'\n')));
        o.reglasRegistro = true;
        r = ComprobarTexto(texto, o);
        const QString errores = r.Errores().join(u'\n');
        QVERIFY2(errores.contains(QLatin1String("es posterior a hoy")), qPrintable(errores));
        QVERIFY2(errores.contains(QStringLiteral("lleva «=»")), qPrintable(errores));
        // Exactly two errors: the two broken rules, and nothing else from the check.
        QCOMPARE(r.Errores().size(), 2);
    }
};

QTEST_GUILESS_MAIN(TestReglasRegistro)
#include "TestReglasRegistro.moc"

/*
 * Checks how an invoice computes its totals (gross, discount, taxable base, VAT, withholding and
 * grand total) from its lines. Each test opens `f.Lineas` with `Abrir` before adding any line.
 * Lines are added through `Anadir`, `FijarNumero` and `Publicar`. The tests check that each
 * publish recalculates the totals, that an explicit `CalcularTotales` pass reaches the same
 * result, and that observer notifications are held back inside `Factura::Lote` scopes until the
 * outermost one closes.
 */
#include "Factura.h"
#include "Totales.h"

#include <QTest>

namespace {

// Appends one line, fills its four numeric fields and publishes it. Several tests rely on that
// publish to refresh the totals without calling `CalcularTotales`. The invoice's lines must
// already be open with `Abrir`.
void AnadirLinea(Factura& f, double cantidad, double precio, double dto, double iva) {
    f.Lineas.Anadir();
    f.Lineas.FijarNumero(CampoLinea::Cantidad, cantidad);
    f.Lineas.FijarNumero(CampoLinea::Precio, precio);
    f.Lineas.FijarNumero(CampoLinea::Dto, dto);
    f.Lineas.FijarNumero(CampoLinea::iva, iva);
    f.Lineas.Publicar();
}

using Totales = std::array<double, 6>;

// The order of the six values matches the `totales` column of `casos_data`, so `casos` can compare
// them index by index.
Totales Leer(const Factura& f) {
    return {f.TotalBruto, f.TotalDescuento, f.BaseImponible,
            f.CuotaIva,   f.CuotaIRPF,      f.TotalFactura};
}

} // namespace

class TestTotales : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void casos_data() {
        // Líneas como (cantidad, precio, dto, iva); totales: bruto, dto, base, iva, irpf, total.
        QTest::addColumn<QList<QList<double>>>("lineas");
        QTest::addColumn<QString>("irpf");
        QTest::addColumn<QList<double>>("totales");
        QTest::newRow("sin líneas")
            << QList<QList<double>>{} << "0" << QList<double>{0, 0, 0, 0, 0, 0};
        // 3 × 10 = 30 gross, 10 % discount is 3, base 27, VAT 21 % gives 5.67, IRPF 15 % gives
        // 4.05, and the total is 27 + 5.67 − 4.05 = 28.62.
        QTest::newRow("descuento e IRPF 15") << QList<QList<double>>{{3, 10, 10, 21}} << "15"
                                             << QList<double>{30, 3, 27, 5.67, 4.05, 28.62};
        // A base of 0.125 is shown as 0.13. Its VAT is 0.02625, shown as 0.03, so the total is
        // 0.16.
        QTest::newRow("0.125 al 21") << QList<QList<double>>{{1, 0.125, 0, 21}} << "0"
                                     << QList<double>{0.13, 0, 0.13, 0.03, 0, 0.16};
        QTest::newRow("IVA 5 fuera de los cuatro")
            << QList<QList<double>>{{1, 100, 0, 5}} << "0" << QList<double>{100, 0, 100, 0, 0, 100};
        // 3.5 and 4.5 both land in the 4 % bucket, giving 4 + 4 = 8 of VAT. The 20.5 line adds
        // base but no VAT.
        QTest::newRow("3.5 y 4.5 cuentan al 4; 20.5 en ninguno")
            << QList<QList<double>>{{1, 100, 0, 3.5}, {1, 100, 0, 4.5}, {1, 100, 0, 20.5}} << "0"
            << QList<double>{300, 0, 300, 8, 0, 308};
        // VAT is taken on the summed base: 0.25 × 0.21 = 0.0525 gives 0.05. Rounding each line's
        // 0.02625 up to 0.03 and adding would give 0.06.
        QTest::newRow("IVA sobre la suma")
            << QList<QList<double>>{{1, 0.125, 0, 21}, {1, 0.125, 0, 21}} << "0"
            << QList<double>{0.25, 0, 0.25, 0.05, 0, 0.3};
        // The withholding is 18 % of the unrounded 10.005, which is 1.8009, shown as 1.80. The
        // total is the rounded base 10.01 minus 1.80, which is 8.21.
        QTest::newRow("IRPF 18 sobre la base sin redondear")
            << QList<QList<double>>{{1, 10.005, 0, 0}} << "18"
            << QList<double>{10.01, 0, 10.01, 0, 1.8, 8.21};
        // An empty IRPF item gives no withholding. The total is base plus 10 % VAT, 110.
        QTest::newRow("ningún elemento elegido cuenta como 0")
            << QList<QList<double>>{{1, 100, 0, 10}} << ""
            << QList<double>{100, 0, 100, 10, 0, 110};
    }
    void casos() {
        QFETCH(QList<QList<double>>, lineas);
        QFETCH(QString, irpf);
        QFETCH(QList<double>, totales);
        Factura f;
        // IRPF is set before any line is added, so every recalculation sees it.
        f.ItemIRPF = irpf;
        f.Lineas.Abrir();
        for (const auto& l : lineas)
            AnadirLinea(f, l[0], l[1], l[2], l[3]);
        CalcularTotales(f);
        const Totales t = Leer(f);
        for (int i = 0; i < 6; ++i)
            QCOMPARE(t[i], totales[i]);
    }

    // No explicit `CalcularTotales` here: every value read comes from the recalculation done on
    // publish or delete.
    void cadaPublicacionRecalcula() {
        Factura f;
        f.Lineas.Abrir();
        AnadirLinea(f, 3, 10, 10, 21);
        QCOMPARE(f.BaseImponible, 27.0);
        f.ItemIRPF = QStringLiteral("15");
        AnadirLinea(f, 1, 3, 0, 21);
        // After IRPF becomes 15 and a 1 × 3 line is added, the base is 27 + 3 = 30 and the
        // withholding is 15 % of 30, which is 4.5.
        QCOMPARE(f.BaseImponible, 30.0);
        QCOMPARE(f.CuotaIRPF, 4.5);
        // Borrar la última que queda deja todo a cero.
        f.Lineas.Borrar();
        f.Lineas.Borrar();
        QCOMPARE(Leer(f), (Totales{0, 0, 0, 0, 0, 0}));
    }

    // Emptying the lines, or closing and reopening them, leaves the last computed totals in place:
    // the base stays at 50.
    void vaciarNoRecalcula() {
        Factura f;
        f.Lineas.Abrir();
        AnadirLinea(f, 1, 50, 0, 21);
        f.Lineas.Vaciar();
        QCOMPARE(f.BaseImponible, 50.0);
        f.Lineas.Cerrar();
        f.Lineas.Abrir();
        QCOMPARE(f.BaseImponible, 50.0);
    }

    void recorridoAsientaLaPendienteYTerminaEnLaUltima() {
        Factura f;
        f.Lineas.Abrir();
        AnadirLinea(f, 1, 10, 0, 21);
        AnadirLinea(f, 1, 20, 0, 21);
        f.Lineas.IrA(0);
        f.Lineas.Editar();
        f.Lineas.FijarNumero(CampoLinea::Precio, 15);
        CalcularTotales(f);
        QCOMPARE(f.BaseImponible, 35.0);
        QCOMPARE(f.Lineas.Actual(), 1);
        QCOMPARE(f.Lineas.estado(), Memoria::Estado::Navegando);
    }

    // Prices of ±1e15 next to cents make the floating-point sums depend on the order of addition.
    // Adding the 400 lines one by one must match a full pass over all lines, including the partial
    // sums in `f.Sumas`.
    void incrementalIgualQueCompleto() {
        // Sumas que dependen del orden: el cálculo al añadir al final debe dar
        // los mismos bits que recorrer todas las líneas.
        Factura f;
        f.ItemIRPF = QStringLiteral("19");
        f.Lineas.Abrir();
        const double precios[] = {0.1, 0.7, 1e15, 3.3333, -1e15, 0.2, 7.77, 0.01};
        const double ivas[] = {21, 10, 4, 0, 21, 5, 10, 21};
        for (int i = 0; i < 400; ++i)
            AnadirLinea(f, 1 + i % 7, precios[i % 8] * (1 + i * 0.001), i % 3, ivas[(i * 5) % 8]);
        const Totales incremental = Leer(f);
        const SumasTotales sumas = f.Sumas;
        CalcularTotales(f);
        QCOMPARE(Leer(f), incremental);
        QCOMPARE(f.Sumas.S, sumas.S);
        QCOMPARE(f.Sumas.B21, sumas.B21);
        QCOMPARE(f.Sumas.D, sumas.D);
        // The full pass ends with the cursor on the last line, index `Cuantas() - 1`.
        QCOMPARE(f.Lineas.Actual(), f.Lineas.Cuantas() - 1);
    }

    // Los observadores: al momento fuera de un lote; dentro, los totales se
    // siguen calculando pero el aviso es uno, al cerrarse el lote exterior.
    void avisosPorLotes() {
        Factura f;
        f.Lineas.Abrir();
        QList<double> avisos; // la base que ve cada aviso
        // Each notification records the base it sees. The returned id is what `DejarDeObservar`
        // needs later.
        const int id = f.Observar([&] { avisos << f.BaseImponible; });

        AnadirLinea(f, 1, 10, 0, 21);
        QCOMPARE(avisos, QList<double>{10});
        {
            // Inside the nested lots the 20 and 30 lines are added and the current line (30) is
            // deleted. Totals keep updating (base 10 + 20 = 30), but no notification fires until
            // the outer lot closes, which gives exactly one more with 30.
            Factura::Lote exterior(f);
            {
                Factura::Lote interior(f);
                AnadirLinea(f, 1, 20, 0, 21);
                AnadirLinea(f, 1, 30, 0, 21);
            }
            f.Lineas.Borrar();
            CalcularTotales(f);
            QCOMPARE(f.BaseImponible, 30.0);
            QCOMPARE(avisos.size(), 1);
        }
        QCOMPARE(avisos, (QList<double>{10, 30}));

        // Un lote sin cambios no avisa.
        { Factura::Lote nada(f); }
        QCOMPARE(avisos.size(), 2);

        // AvisarYa, antes de un diálogo: lo pendiente se avisa ya y el lote no
        // lo repite al cerrarse.
        {
            // `AvisarYa` sends the pending notification (base 35) at once. The lot then closes
            // with nothing left to send, so the count stays at 3.
            Factura::Lote lote(f);
            AnadirLinea(f, 1, 5, 0, 21);
            f.AvisarYa();
            QCOMPARE(avisos.size(), 3);
        }
        QCOMPARE(avisos, (QList<double>{10, 30, 35}));

        // Once the observer is removed, a later publish does not reach the lambda.
        f.DejarDeObservar(id);
        AnadirLinea(f, 1, 1, 0, 21);
        QCOMPARE(avisos.size(), 3);
    }

    // Editing an earlier line forces a recount of every line: 100 + 20 = 120.
    void cambiarUnaLineaAnteriorRecalculaEntera() {
        Factura f;
        f.Lineas.Abrir();
        AnadirLinea(f, 1, 10, 0, 21);
        AnadirLinea(f, 1, 20, 0, 21);
        f.Lineas.IrA(0);
        f.Lineas.Editar();
        f.Lineas.FijarNumero(CampoLinea::Precio, 100);
        f.Lineas.Publicar();
        QCOMPARE(f.BaseImponible, 120.0);
        // Insertar en medio y luego añadir al final también cuadra.
        f.Lineas.IrA(1);
        f.Lineas.Insertar();
        f.Lineas.FijarNumero(CampoLinea::Cantidad, 1);
        f.Lineas.FijarNumero(CampoLinea::Precio, 5);
        f.Lineas.Publicar();
        AnadirLinea(f, 1, 1, 0, 21);
        // After the middle insert of 5 and the appended 1, the base is 100 + 5 + 20 + 1 = 126. The
        // expected VAT of 26.46 is 21 % of that whole base.
        QCOMPARE(f.BaseImponible, 126.0);
        QCOMPARE(f.CuotaIva, 26.46);
    }
};

// Runs the test object without creating any application object, since nothing here needs one.
QTEST_APPLESS_MAIN(TestTotales)
#include "TestTotales.moc"

#include "Totales.h"

#include "Factura.h"
#include "Redondeo.h"
#include "Textos.h"

namespace {

void SumarLinea(SumasTotales& s, const Linea& l) {
    const double total = l.Total.value_or(0);
    s.S = s.S + total;
    const double k = RedondearAlPar(l.iva.value_or(0));
    if (k == 0)
        s.B0 = s.B0 + total;
    else if (k == 4)
        s.B4 = s.B4 + total;
    else if (k == 10)
        s.B10 = s.B10 + total;
    else if (k == 21)
        s.B21 = s.B21 + total;
    s.D = s.D + l.DESCUENTO.value_or(0);
}

void EscribirTotales(Factura& f, const SumasTotales& s) {
    const double r = TasaIRPF(f);
    const double t21 = s.B21 * 21 / 100;
    const double t10 = s.B10 * 10 / 100;
    const double t4 = s.B4 * 4 / 100;
    const double t0 = 0 * s.B0 / 100;
    const double v = t21 + t10 + t4 + t0;
    f.TotalBruto = Redondear2(s.S + s.D);
    f.TotalDescuento = Redondear2(s.D);
    f.BaseImponible = Redondear2(s.S);
    f.CuotaIva = Redondear2(v);
    f.CuotaIRPF = Redondear2(s.S * r / 100);
    f.TotalFactura = Redondear2(f.BaseImponible + f.CuotaIva - f.CuotaIRPF);
}

} // namespace

double TasaIRPF(const Factura& factura) {
    return TextoADecimal(factura.ItemIRPF).value_or(0);
}

void CalcularTotales(Factura& factura) {
    Memoria& m = factura.Lineas;
    SumasTotales s;
    // Ir a la primera asienta una línea pendiente, cuyo propio cálculo termina
    // antes de seguir con este.
    m.Primero();
    while (!m.Fin()) {
        SumarLinea(s, m.LineaActual());
        m.Siguiente();
    }
    s.validas = true;
    s.version = m.Version();
    s.lineas = m.Cuantas();
    factura.Sumas = s;
    EscribirTotales(factura, s);
}

void MemoriaAfterPost(Factura& factura) {
    Memoria& m = factura.Lineas;
    SumasTotales& s = factura.Sumas;
    if (m.UltimoCambioAnadioAlFinal() && s.validas && s.version == m.VersionAnterior() &&
        s.lineas + 1 == m.Cuantas() && m.Actual() == m.Cuantas() - 1) {
        SumarLinea(s, m.LineaEn(m.Cuantas() - 1));
        s.version = m.Version();
        s.lineas = m.Cuantas();
        EscribirTotales(factura, s);
        return;
    }
    CalcularTotales(factura);
}

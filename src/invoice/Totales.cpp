/*
 * Keeps an invoice's six totals in step with its stored lines. A full pass sums every line, while
 * an append-only change extends the cached sums with just the new line. Both paths record the
 * version and line count the sums cover, then write the totals and notify.
 */
#include "Totales.h"

#include "Calculo.h"
#include "Factura.h"

namespace {

void EscribirTotales(Factura& f, const SumasTotales& s) {
    PonerSeisTotales(f, s, TasaIRPF(f));
    f.Avisar();
}

} // namespace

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
    // The shortcut needs the cached sums to cover exactly the state before this append: valid,
    // taken at the previous version, one line short, and with the cursor on the new last line.
    // Anything else means a full recount.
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

/*
 * Implements the money rules that are not inline: the net unit price of a pending line, reading or
 * requiring the IRPF rate, the six invoice totals, and the document's VAT summary. The totals take
 * sums that SumarLinea has already built line by line, and each box is rounded to two decimals.
 * The summary walks the Memoria of lines itself and groups them only by exact rate.
 */
#include "Calculo.h"

#include "Error.h"
#include "Textos.h"

#include <array>

NetoYTotal CalculoSalidaColumna(const Linea& linea) {
    const double precio = linea.Precio.value_or(0);
    NetoYTotal r;
    // The discount applies to the unit price, and missing values count as 0. For example, price 50
    // and Dto 10 give an importe of 45, and a quantity of 3 gives a total of 135.
    r.importe = precio - linea.Dto.value_or(0) * precio / 100;
    r.total = linea.Cantidad.value_or(0) * r.importe;
    return r;
}

std::optional<double> TasaIRPFElegida(const Factura& factura) {
    return TextoADecimal(factura.ItemIRPF);
}

double TasaIRPFExigida(const Factura& factura) {
    const std::optional<double> tasa = TasaIRPFElegida(factura);
    if (!tasa)
        LanzarDecimalNoValido(factura.ItemIRPF);
    return *tasa;
}

void PonerSeisTotales(Factura& f, const SumasTotales& s, double tasaIRPF) {
    // Cada término del IVA se guarda en doble antes de sumarlos, en este orden.
    const double t21 = s.B21 * 21 / 100;
    const double t10 = s.B10 * 10 / 100;
    const double t4 = s.B4 * 4 / 100;
    // The zero-rate term is still computed and added in its fixed place, so the sum keeps the same
    // operation order.
    const double t0 = 0 * s.B0 / 100;
    const double v = t21 + t10 + t4 + t0;
    // The gross total is the base plus the discount. For example, S 135 and D 15 give 150.
    f.TotalBruto = Redondear2(s.S + s.D);
    f.TotalDescuento = Redondear2(s.D);
    f.BaseImponible = Redondear2(s.S);
    f.CuotaIva = Redondear2(v);
    // Sobre la base sin redondear.
    f.CuotaIRPF = Redondear2(s.S * tasaIRPF / 100);
    // Built from the already rounded boxes, so the printed figures add up exactly. For example,
    // base 100.00 plus VAT 21.00 minus IRPF 15.00 gives 106.00.
    f.TotalFactura = Redondear2(f.BaseImponible + f.CuotaIva - f.CuotaIRPF);
}

std::optional<int> GrupoIvaDocumento(double iva) {
    // The comparison is exact: a rate of 20.999 matches no group.
    for (int tipo : {21, 10, 4, 0}) {
        if (iva == tipo)
            return tipo;
    }
    return std::nullopt;
}

std::vector<GrupoIva> ResumenIvaDocumento(Memoria& lineas, bool rectificativa) {
    // Un solo recorrido: cada grupo suma sus líneas en el orden de la tabla,
    // que es lo que daría un recorrido por tipo.
    std::array<GrupoIva, 4> grupos{{{21, 0, 0}, {10, 0, 0}, {4, 0, 0}, {0, 0, 0}}};
    std::array<bool, 4> conLineas{};
    for (lineas.Primero(); !lineas.Fin(); lineas.Siguiente()) {
        const Linea& l = lineas.LineaActual();
        const auto tipo = GrupoIvaDocumento(l.iva.value_or(0));
        if (!tipo)
            continue;
        const std::size_t i = *tipo == 21 ? 0 : *tipo == 10 ? 1 : *tipo == 4 ? 2 : 3;
        GrupoIva& g = grupos[i];
        // The base is rounded after each addition, so the result can depend on the order of the
        // lines.
        g.base = Redondear2(g.base + l.Total.value_or(0));
        conLineas[i] = true;
    }
    std::vector<GrupoIva> resumen;
    for (std::size_t i = 0; i < grupos.size(); ++i) {
        GrupoIva& g = grupos[i];
        // An ordinary invoice keeps only groups with a positive base. A rectifying invoice keeps
        // every group that had a line, even with a base of zero or below.
        if (rectificativa ? conLineas[i] : g.base > 0) {
            // The cuota is taken from the rounded base, and the zero group is forced to exactly
            // 0.0.
            g.cuota = g.tipo == 0 ? 0.0 : Redondear2(g.base * g.tipo / 100);
            resumen.push_back(g);
        }
    }
    return resumen;
}

// Las reglas de cada línea de la factura: descripción, importes que sean
// números, la línea consigo misma y sus impuestos contra el resumen de la
// factura (cuyas bases suma para el pie).
#include "EstadoComprobacion.h"
#include "FormatoUsuario.h"
#include "Rotulos.h"

using namespace comprobacion;

// The lineas counter goes up even for lines that stop early; SumasDeLineas uses it as the
// tolerance multiplier. The description is checked first, on its own. The first present amount
// that is invalid gives one error, clears sumaBrutoValida and ends the method. The line's taxes
// then never reach the groups.
void ComprobacionFactura::Estado::Linea(const LineaLeida& l) {
    ++lineas;
    const QString campo = QStringLiteral("Linea:%1").arg(l.numero);
    DescripcionLinea(l, campo);
    const std::pair<const ImporteLeido*, QString> importes[] = {
        {&l.cantidad, Rotulos::Cantidad()},     {&l.precio, Rotulos::Precio()},
        {&l.coste, Rotulos::Importe()},         {&l.dtoTasa, Rotulos::DtoTasa()},
        {&l.dtoImporte, Rotulos::DtoImporte()}, {&l.cargos, Rotulos::Importe()},
        {&l.bruto, Rotulos::TotalLinea()},
    };
    for (const auto& [importe, columna] : importes) {
        if (*importe && !Valido(*importe)) {
            Error(campo, Rotulos::ImporteLineaNoValido(l.numero, columna));
            sumaBrutoValida = false;
            return;
        }
    }
    for (const auto* lista : {&l.impuestos, &l.retenciones}) {
        for (const ImpuestoLeido& i : *lista) {
            // The rate must be valid here because ImpuestosLinea dereferences it without checking.
            // Recargo is not read on lines.
            if (!Valido(i.tasa) || (i.base && !Valido(i.base)) || (i.cuota && !Valido(i.cuota))) {
                const bool retencion = lista == &l.retenciones;
                Error(campo, Rotulos::ImporteLineaNoValido(
                                 l.numero, retencion ? Rotulos::Irpf() : Rotulos::TipoIva()));
                sumaBrutoValida = false;
                return;
            }
        }
    }
    // A line without a TOTAL also turns off the comparison of the gross sum and of the group bases
    // against the lines.
    if (l.bruto)
        sumaBruto += *l.bruto;
    else
        sumaBrutoValida = false;

    // La línea consigo misma. Cantidad y precio van redondeados en el
    // fichero: su producto puede apartarse del importe en lo que mueven
    // esos redondeos.
    if (l.cantidad && l.precio && l.coste) {
        const double q = *l.cantidad, p = *l.precio;
        // The tolerance is Centimo × (1 + (|q| + |p|) / 2). For quantity 3 and price 12.5 that
        // allows 8.75 Centimo.
        const double tolerancia = Centimo + (std::fabs(q) + std::fabs(p)) * Centimo / 2;
        if (std::fabs(*l.coste - q * p) > tolerancia + Epsilon)
            Error(campo, QStringLiteral("La línea %1 no cuadra: su IMPORTE (%2) no es CANT. "
                                        "por PRECIO (%3): revísela en Detalle Factura.")
                             .arg(l.numero)
                             .arg(EurosUsuario(*l.coste), EurosUsuario(q * p)));
    }
    if (l.coste && l.bruto) {
        // Missing discount or charges count as 0. For example, an IMPORTE of 100 with a discount
        // of 10 must give a TOTAL of 90.
        const double debido = *l.coste - l.dtoImporte.value_or(0) + l.cargos.value_or(0);
        if (std::fabs(*l.bruto - debido) > Centimo + Epsilon)
            Error(campo, QStringLiteral("La línea %1 no cuadra: su TOTAL (%2) no es el IMPORTE "
                                        "menos el descuento (%3): revísela en Detalle "
                                        "Factura.")
                             .arg(l.numero)
                             .arg(EurosUsuario(*l.bruto), EurosUsuario(debido)));
    }
    // Only a warning, and only when the zero TOTAL comes with a zero quantity or a zero price.
    if (l.bruto && std::fabs(*l.bruto) < Epsilon &&
        ((l.cantidad && std::fabs(*l.cantidad) < Epsilon) ||
         (l.precio && std::fabs(*l.precio) < Epsilon)))
        Aviso(campo, QStringLiteral("La línea %1 tiene importe 0,00: revise CANT. y PRECIO en "
                                    "Detalle Factura.")
                         .arg(l.numero));

    ImpuestosLinea(l, l.impuestos, repercutidos, false, campo);
    ImpuestosLinea(l, l.retenciones, retenidos, true, campo);
}
void ComprobacionFactura::Estado::DescripcionLinea(const LineaLeida& l, const QString& campo) {
    if (!l.descripcion.trimmed().isEmpty())
        return;
    Error(campo, QStringLiteral("La línea %1 no tiene descripción: escríbala en la columna "
                                "«DESCRIPCION» de %2.")
                     .arg(l.numero)
                     .arg(Rotulos::Detalle()));
}
// When base and cuota are both present, the cuota must be base × rate / 100 within one Centimo;
// for example, 200 at 21 % gives 42. The tax is then looked up by code and Centesimas of the rate.
// A match adds the base to baseLineas and counts the line, which GrupoContraLineas uses for its
// tolerance. Without a match, a zero base is ignored; otherwise the message depends on retention,
// negative base, or any other rate.
void ComprobacionFactura::Estado::ImpuestosLinea(const LineaLeida& l,
                                                 const std::vector<ImpuestoLeido>& impuestos,
                                                 std::map<Clave, Grupo>& grupos, bool retencion,
                                                 const QString& campo) {
    for (const ImpuestoLeido& i : impuestos) {
        const double base = i.base.value_or(0);
        if (i.base && i.cuota) {
            const double debida = base * *i.tasa / 100;
            if (std::fabs(*i.cuota - debida) > Centimo + Epsilon)
                Error(campo, QStringLiteral("La línea %1 no cuadra: su %2 (%3) no es el %4 de "
                                            "%5 (%6).")
                                 .arg(l.numero)
                                 .arg(retencion ? Rotulos::Irpf() : Rotulos::Iva(),
                                      EurosUsuario(*i.cuota), PorcentajeUsuario(*i.tasa),
                                      EurosUsuario(base), EurosUsuario(debida)));
        }
        const auto g = grupos.find({i.codigo, Centesimas(*i.tasa)});
        if (g != grupos.end()) {
            g->second.baseLineas += base;
            ++g->second.lineas;
            continue;
        }
        // Una línea sin base no pesa en el resumen.
        if (std::fabs(base) < Epsilon)
            continue;
        if (retencion)
            Error(campo, QStringLiteral("La línea %1 lleva una retención del %2 que no está en "
                                        "las retenciones de la factura: revise el I.R.P.F.")
                             .arg(l.numero)
                             .arg(PorcentajeUsuario(*i.tasa)));
        else if (base < 0)
            Error(campo, QStringLiteral("La línea %1 lleva un I.V.A. del %2 con base negativa "
                                        "y el resumen de impuestos de la factura no tiene ese "
                                        "tipo: una devolución se hace con una factura "
                                        "rectificativa.")
                             .arg(l.numero)
                             .arg(PorcentajeUsuario(*i.tasa)));
        else
            Error(campo, QStringLiteral("La línea %1 lleva un I.V.A. del %2, que no está en el "
                                        "resumen de impuestos de la factura: use uno de los "
                                        "tipos que se suman (21, 10, 4 o 0 %) en I.V.A. % de "
                                        "Detalle Factura.")
                             .arg(l.numero)
                             .arg(PorcentajeUsuario(*i.tasa)));
    }
}

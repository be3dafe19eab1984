// Las reglas de la cabecera de la factura, lo que va antes de las líneas:
// número, serie y cliente, la fecha, los centros DIR3, los N.I.F. y C.P. de
// las partes, los grupos del resumen de impuestos y los totales entre sí;
// también las de una rectificativa y, con un modo de registros elegido, las
// de la Agencia.
#include "CodigosFacturae.h"
#include "ComprobacionRectificativa.h"
#include "EstadoComprobacion.h"
#include "FormatoUsuario.h"
#include "Identificadores.h"
#include "ReglasRegistro.h"
#include "Rotulos.h"

#include <QRegularExpression>

using namespace comprobacion;

namespace {

// A code passes only when it has non-blank text and ProblemaDIR3 has nothing to say about it.
// Centros trims the code again so it can word a blank code differently from a malformed one.
bool Dir3(const QString& codigo) {
    return !codigo.trimmed().isEmpty() && ProblemaDIR3(codigo).isEmpty();
}

} // namespace

// Stores a copy of the header and marks it as read. Pie, SumasDeLineas, Pago and Vencimiento work
// from this stored copy. Grupos fills repercutidos and retenidos here, and Linea only matches line
// taxes against those maps. So this must run before any Linea or Pie call, or every line tax with
// a nonzero base is reported as missing from the summary.
void ComprobacionFactura::Estado::Cabecera(const CabeceraLeida& c) {
    cabecera = c;
    cabeceraLeida = true;

    if (c.numero.trimmed().isEmpty())
        Error(QStringLiteral("Numero"),
              QStringLiteral("Falta el número de la factura: escríbalo en «%1».")
                  .arg(Rotulos::NumeroFactura()));
    // Sin serie, sin nombre o sin NIF del cliente, el libro no podría
    // anotar la factura: no se escribe ninguna que no pueda anotar.
    if (c.serie.trimmed().isEmpty())
        Error(QStringLiteral("Serie"),
              QStringLiteral("Falta la serie de la factura: escríbala junto a «%1».")
                  .arg(Rotulos::NumeroFactura()));
    // The label follows tipoPersona. "F" gives "Nombre"; any other value, empty included, gives
    // "R.Social". The field key then reads, for example, "Cliente:Nombre".
    if (c.comprador.NombreVisible().trimmed().isEmpty()) {
        const bool fisica = c.comprador.tipoPersona == u"F";
        const QString rotulo = fisica ? QStringLiteral("Nombre") : QStringLiteral("R.Social");
        Error(QStringLiteral("Cliente:") + rotulo,
              QStringLiteral("Falta «%1» en %2: escriba el nombre del cliente.")
                  .arg(rotulo, Rotulos::Cliente()));
    }
    if (c.comprador.nif.trimmed().isEmpty())
        Error(QStringLiteral("Cliente:N.I.F./C.I.F."),
              QStringLiteral("Falta «N.I.F./C.I.F.» en %1: escriba el NIF del cliente.")
                  .arg(Rotulos::Cliente()));

    // These three run even when the checks above have already failed. Each one reports under its
    // own field keys.
    FechaFactura(c);
    Centros(c);
    Identificadores(c);

    // Importes que no son números, o no de verdad.
    const std::pair<const ImporteLeido*, QString> totales[] = {
        {&c.totalBruto, Rotulos::Base()},      {&c.descuentosGenerales, Rotulos::Descuento()},
        {&c.cargosGenerales, Rotulos::Base()}, {&c.baseImponible, Rotulos::Base()},
        {&c.cuotaIva, Rotulos::Iva()},         {&c.retenido, Rotulos::Irpf()},
        {&c.total, Rotulos::Total()},          {&c.pendiente, Rotulos::Total()},
        {&c.ejecutable, Rotulos::Total()},     {&c.loteTotal, Rotulos::Total()},
        {&c.lotePendiente, Rotulos::Total()},  {&c.loteEjecutable, Rotulos::Total()},
    };
    // An error is raised only when the amount is present, fails Valido, and camposConHallazgo does
    // not already hold the field key. Keys repeat across the table: six amounts share the Total
    // label and three share the Base label.
    for (const auto& [importe, casilla] : totales) {
        const QString campo = QStringLiteral("Total:") + casilla;
        if (*importe && !Valido(*importe) && !camposConHallazgo.contains(campo))
            Error(campo, QStringLiteral("El importe «%1» de la factura no es válido: revise "
                                        "las líneas en Detalle Factura.")
                             .arg(casilla));
    }

    // Both maps must be full before TotalesEntreSi, which adds up the retenidos cuotas for the
    // I.R.P.F. check.
    Grupos(c.impuestos, repercutidos);
    Grupos(c.retenciones, retenidos);

    TotalesEntreSi(c);

    // The rectificativa rules always run, but the Agencia rules run only with
    // opciones.reglasRegistro. Each Hallazgo goes to Error or Aviso according to its own gravity.
    for (const Hallazgo& h : ReglasRectificativa(c))
        h.EsError() ? Error(h.campo, h.mensaje) : Aviso(h.campo, h.mensaje);
    if (opciones.reglasRegistro)
        for (const Hallazgo& h : ReglasRegistro(c, opciones.hoy))
            h.EsError() ? Error(h.campo, h.mensaje) : Aviso(h.campo, h.mensaje);

    // This is only a warning, and only for classes other than OR and CR. The total must be below
    // -Epsilon, so a negative remainder smaller than Epsilon is not flagged.
    if (Valido(c.total) && *c.total < -Epsilon && c.clase != u"OR" && c.clase != u"CR")
        Aviso(QStringLiteral("Total:") + Rotulos::Total(),
              QStringLiteral("El TOTAL de la factura es negativo (%1) en una factura "
                             "ordinaria: una devolución se hace con una factura rectificativa.")
                  .arg(EurosUsuario(*c.total)));
}

// The three cases exclude each other. An invalid date is an error, and its message tells an empty
// text ("missing") apart from unreadable text. A year outside 1900–2099 is an error. A date more
// than a year away from opciones.hoy, in either direction, is only a warning, and only when hoy is
// valid. For example, a date thirteen months ahead gives the warning.
void ComprobacionFactura::Estado::FechaFactura(const CabeceraLeida& c) {
    const QString campo = QStringLiteral("FechaFactura");
    const QDate& f = c.fechaExpedicion;
    if (!f.isValid()) {
        Error(campo, c.textoFechaExpedicion.isEmpty()
                         ? QStringLiteral("Falta la fecha de la factura: elíjala en «%1».")
                               .arg(Rotulos::Fecha())
                         : QStringLiteral("La fecha de la factura («%1») no es una fecha "
                                          "válida: elíjala en «%2».")
                               .arg(c.textoFechaExpedicion, Rotulos::Fecha()));
    } else if (f.year() < 1900 || f.year() > 2099) {
        Error(campo, QStringLiteral("La fecha de la factura (%1) no está entre 1900 y 2099: "
                                    "elíjala en «%2».")
                         .arg(FechaUsuario(f), Rotulos::Fecha()));
    } else if (opciones.hoy.isValid() &&
               (f < opciones.hoy.addYears(-1) || f > opciones.hoy.addYears(1))) {
        Aviso(campo, QStringLiteral("La fecha de la factura (%1) está a más de un año de hoy: "
                                    "compruébela en «%2».")
                         .arg(FechaUsuario(f), Rotulos::Fecha()));
    }
}

// --- Los códigos de las partes: N.I.F. con su control y C.P. de una provincia ---

void ComprobacionFactura::Estado::Identificadores(const CabeceraLeida& c) {
    // The emisor gets no trailing hint, and the comprador gets one saying where to change it. The
    // field keys come out as "NIFEmisor", "CPComprador" and so on.
    IdentificadoresParte(c.emisor, QStringLiteral("Emisor"),
                         QStringLiteral("de %1").arg(Rotulos::MisDatos()), QString());
    IdentificadoresParte(c.comprador, QStringLiteral("Comprador"),
                         QStringLiteral("del %1").arg(Rotulos::Cliente()),
                         QStringLiteral(" Se cambia en «Elegir concello» (Ctrl+Mayús+E)."));
}

// An empty residencia counts as resident, and any other code but "R" skips both checks.
// ProblemaNIF and ProblemaCP return an explanation, and an empty one means the code is accepted.
// The C.P. is checked only for an empty country or "ESP" and only when it is exactly five digits
// after trimming. A value such as "8001" is therefore left to the schema.
void ComprobacionFactura::Estado::IdentificadoresParte(const ParteLeida& p, const QString& parte,
                                                       const QString& de, const QString& donde) {
    // Solo los residentes en España llevan N.I.F. español.
    if (!p.residencia.isEmpty() && p.residencia != u"R")
        return;
    const QString nif = ProblemaNIF(p.nif);
    if (!nif.isEmpty())
        Error(QStringLiteral("NIF") + parte,
              QStringLiteral("«N.I.F./C.I.F.» %1 no vale. %2%3").arg(de, nif, donde));
    // La forma de cinco cifras la mira el esquema; aquí, que sea de una provincia.
    static const QRegularExpression cinco(QStringLiteral("^[0-9]{5}$"));
    const QString cp = p.cp.trimmed();
    if ((p.pais.isEmpty() || p.pais == u"ESP") && cinco.match(cp).hasMatch()) {
        const QString problema = ProblemaCP(cp);
        if (!problema.isEmpty())
            Error(QStringLiteral("CP") + parte,
                  QStringLiteral("«C.P.» %1 no vale. %2%3").arg(de, problema, donde));
    }
}

// An empty centre list gives a single error and stops, so the three roles are not each reported
// missing as well. Otherwise each role is checked in turn: a missing role is one error, a blank
// code is another, and a non-blank code that ProblemaDIR3 rejects is a third.
void ComprobacionFactura::Estado::Centros(const CabeceraLeida& c) {
    if (c.centros.empty()) {
        Error(QStringLiteral("Centros"),
              QStringLiteral("Faltan los centros administrativos del cliente (Organo Gestor, "
                             "Oficina Contable y Unidad Tramitadora, con sus códigos DIR3): "
                             "revise los centros del cliente."));
        return;
    }
    for (const QLatin1String rol : {facturae::RolOrganoGestor, facturae::RolOficinaContable,
                                    facturae::RolUnidadTramitadora}) {
        const QString r = rol;
        const QString campo = QStringLiteral("Centro:") + r;
        // Only the first centre with the role is taken, and any later duplicate of that role is
        // ignored.
        const CentroLeido* centro = nullptr;
        for (const CentroLeido& cl : c.centros)
            if (cl.rol == r && !centro)
                centro = &cl;
        if (!centro) {
            Error(campo, QStringLiteral("Falta el centro «%1» del cliente con su código DIR3: "
                                        "revise los centros del cliente.")
                             .arg(Rotulos::Centro(r)));
        } else if (!Dir3(centro->codigo)) {
            Error(campo,
                  centro->codigo.trimmed().isEmpty()
                      ? QStringLiteral("Falta el código DIR3 de «%1» del cliente: revise los "
                                       "centros del cliente.")
                            .arg(Rotulos::Centro(r))
                      : QStringLiteral("El código de «%1» del cliente («%2») no tiene forma "
                                       "de código DIR3 (nueve letras y cifras, como "
                                       "L01150019): revise los centros del cliente.")
                            .arg(Rotulos::Centro(r), centro->codigo));
        }
    }
}

// An entry with an invalid rate, or with a base, cuota or recargo that is present but invalid, is
// skipped. It raises at most one "ResumenIva" error. Valid entries are keyed by code and
// Centesimas of the rate, so entries that give the same key merge. For example, two 21 % entries
// with bases 100 and 50 become one group with base 150. After this, base and cuota always hold a
// value (0 when no entry carried one), while recargo stays empty unless some entry had one.
void ComprobacionFactura::Estado::Grupos(const std::vector<ImpuestoLeido>& impuestos,
                                         std::map<Clave, Grupo>& grupos) {
    for (const ImpuestoLeido& i : impuestos) {
        if (!Valido(i.tasa) || (i.base && !Valido(i.base)) || (i.cuota && !Valido(i.cuota)) ||
            (i.recargo && !Valido(i.recargo))) {
            if (!camposConHallazgo.contains(QStringLiteral("ResumenIva")))
                Error(QStringLiteral("ResumenIva"),
                      QStringLiteral("El resumen de impuestos de la factura tiene un importe "
                                     "no válido: revise las líneas en Detalle Factura."));
            continue;
        }
        Grupo& g = grupos[{i.codigo, Centesimas(*i.tasa)}];
        g.codigo = i.codigo;
        g.tasa = *i.tasa;
        // Dos grupos del mismo tipo se suman.
        g.base = g.base.value_or(0) + i.base.value_or(0);
        g.cuota = g.cuota.value_or(0) + i.cuota.value_or(0);
        if (i.recargo)
            g.recargo = g.recargo.value_or(0) + *i.recargo;
    }
}

// Las cuentas entre los totales, exactas en lo que escribe el programa.
void ComprobacionFactura::Estado::TotalesEntreSi(const CabeceraLeida& c) {
    // Each check runs only when its inputs pass Valido, so one bad amount does not trigger a chain
    // of mismatches. For example, bruto 1000, general discounts 50 and charges 10 give 960, which
    // the base imponible must match within one Centimo.
    const double generales = c.descuentosGenerales.value_or(0);
    const double cargos = c.cargosGenerales.value_or(0);
    if (Valido(c.totalBruto) && Valido(c.descuentosGenerales.value_or(0)) &&
        Valido(c.cargosGenerales.value_or(0)))
        Cuadrar(QStringLiteral("Total:") + Rotulos::Base(), c.baseImponible,
                *c.totalBruto - generales + cargos, Centimo, true,
                QStringLiteral("La BASE IMPONIBLE"),
                QStringLiteral("el importe bruto menos los descuentos generales"));

    // The tolerance grows by one Centimo per retention group, with a minimum of one: three groups
    // allow three Centimo.
    double retenciones = 0;
    for (const auto& [clave, g] : retenidos)
        retenciones += g.cuota.value_or(0);
    Cuadrar(QStringLiteral("Total:") + Rotulos::Irpf(), c.retenido, retenciones,
            Centimo * std::max<std::size_t>(1, retenidos.size()), true,
            QStringLiteral("El I.R.P.F. de la factura"),
            QStringLiteral("la suma de sus retenciones"));

    // For example, base 1000, I.V.A. 210 and I.R.P.F. 150 must give a total of 1060.
    if (Valido(c.baseImponible) && Valido(c.cuotaIva) && Valido(c.retenido))
        Cuadrar(QStringLiteral("Total:") + Rotulos::Total(), c.total,
                *c.baseImponible + *c.cuotaIva - *c.retenido, Centimo, true,
                QStringLiteral("El TOTAL de la factura"),
                QStringLiteral("la base más el I.V.A. menos el I.R.P.F."));

    // The outstanding amount is the total less subsidies and advances. The executable amount is
    // then the outstanding amount, less the guarantee retention, plus suplidos and financial
    // expenses; a missing value counts as 0.
    if (Valido(c.total) && Valido(c.subvenciones.value_or(0)) && Valido(c.anticipos.value_or(0)))
        Cuadrar(QStringLiteral("Total:") + Rotulos::Total(), c.pendiente,
                *c.total - c.subvenciones.value_or(0) - c.anticipos.value_or(0), Centimo, true,
                QStringLiteral("El importe a pagar"),
                QStringLiteral("el TOTAL menos subvenciones y anticipos"));
    if (Valido(c.pendiente) && Valido(c.retenidoGarantia.value_or(0)) &&
        Valido(c.suplidos.value_or(0)) && Valido(c.gastosFinancieros.value_or(0)))
        Cuadrar(QStringLiteral("Total:") + Rotulos::Total(), c.ejecutable,
                *c.pendiente - c.retenidoGarantia.value_or(0) + c.suplidos.value_or(0) +
                    c.gastosFinancieros.value_or(0),
                Centimo, true, QStringLiteral("El importe a ejecutar"),
                QStringLiteral("el importe a pagar con sus retenciones y suplidos"));

    // Con una sola factura, los importes del lote son los suyos.
    if (Valido(c.total))
        Cuadrar(QStringLiteral("Total:") + Rotulos::Total(), c.loteTotal, *c.total, Centimo, true,
                QStringLiteral("El total del lote"), QStringLiteral("el TOTAL de la factura"));
    // Each batch amount is compared only when the invoice amount it must equal is valid.
    if (Valido(c.pendiente))
        Cuadrar(QStringLiteral("Total:") + Rotulos::Total(), c.lotePendiente, *c.pendiente, Centimo,
                true, QStringLiteral("El importe a pagar del lote"),
                QStringLiteral("el de la factura"));
    if (Valido(c.ejecutable))
        Cuadrar(QStringLiteral("Total:") + Rotulos::Total(), c.loteEjecutable, *c.ejecutable,
                Centimo, true, QStringLiteral("El importe a ejecutar del lote"),
                QStringLiteral("el de la factura"));
}

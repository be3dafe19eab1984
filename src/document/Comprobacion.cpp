// La comprobación de una factura antes de escribirla o firmarla: cada regla
// que el esquema no ve, con su mensaje (error o aviso) y el nombre del dato
// en la ventana, sobre los sucesos del lector por trozos. Pasa de 500 líneas
// porque es la lista de reglas, una tras otra: tenerlas juntas es lo que deja
// ver qué se comprueba y con qué texto.
#include "Comprobacion.h"

#include "CodigosFacturae.h"
#include "ComprobacionRectificativa.h"
#include "Cuentas.h"
#include "Dialogos.h"
#include "FormatoUsuario.h"
#include "Identificadores.h"
#include "Redondeo.h"
#include "ReglasRegistro.h"
#include "Rotulos.h"
#include "Textos.h"

#include <QDir>
#include <QRegularExpression>
#include <QSet>

#include <cmath>
#include <limits>
#include <map>

namespace {

// Un importe que un double ya no guarda al céntimo, o que ninguna factura
// lleva: más de un billón.
constexpr double ImporteMaximo = 1e12;
// Diferencia que es redondeo y no error: medio céntimo, con holgura.
constexpr double Epsilon = 1e-6;
// Centimo is the basic tolerance of the checks. Half of it is the point at which an exact
// comparison warns.
constexpr double Centimo = 0.01;
// Lo que se cuenta uno a uno en la lista; después solo cuántos más.
constexpr int ErroresMaximos = 100;
constexpr int AvisosMaximos = 50;

// A value counts only if it is present, finite and at most one trillion in magnitude. An absent
// value is not valid, so optional amounts are passed through value_or(0) first.
bool Valido(const ImporteLeido& v) {
    return v && std::isfinite(*v) && std::fabs(*v) <= ImporteMaximo;
}

// El tipo en céntimos de punto, para agrupar: 21.00 y 21 son el mismo; uno
// que no es un número no cae en ningún grupo.
qint64 Centesimas(double tasa) {
    return ACentesimas(tasa).value_or(std::numeric_limits<qint64>::min());
}

// A blank code is never valid. Any other code is valid when ProblemaDIR3 reports no problem for
// it.
bool Dir3(const QString& codigo) {
    return !codigo.trimmed().isEmpty() && ProblemaDIR3(codigo).isEmpty();
}

// Un grupo del resumen de impuestos de la factura con lo que suman las
// líneas que lo llevan.
struct Grupo {
    // The code and rate identify the group. base, cuota and recargo come from the invoice summary,
    // summed when the same code and rate appear twice.
    QString codigo;
    double tasa = 0;
    ImporteLeido base, cuota, recargo;
    // baseLineas and lineas are accumulated by ImpuestosLinea from the lines that carry this code
    // and rate.
    double baseLineas = 0;
    int lineas = 0;
};

using Clave = std::pair<QString, qint64>;

} // namespace

// True as soon as any finding is an error.
bool ResultadoComprobacion::HayErrores() const {
    for (const Hallazgo& h : hallazgos)
        if (h.EsError())
            return true;
    return false;
}

// Collects the error messages in the order of the findings.
QStringList ResultadoComprobacion::Errores() const {
    QStringList r;
    for (const Hallazgo& h : hallazgos)
        if (h.EsError())
            r << h.mensaje;
    return r;
}

// Collects the messages of the non-error findings in their order.
QStringList ResultadoComprobacion::Avisos() const {
    QStringList r;
    for (const Hallazgo& h : hallazgos)
        if (!h.EsError())
            r << h.mensaje;
    return r;
}

// Holds the state shared by the reader callbacks. Cabecera runs first and builds the tax groups,
// Linea runs for each line and adds line bases to them, Pie runs once at the end, and Juntar runs
// last.
struct ComprobacionFactura::Estado {
    OpcionesComprobacion opciones;
    std::vector<Hallazgo> reglas;
    // Fields that already have an error. They keep repeated rule messages and the reader's own
    // failures on the same field from showing twice.
    QSet<QString> camposConHallazgo;

    CabeceraLeida cabecera;
    std::map<Clave, Grupo> repercutidos, retenidos;
    // Set when the header has been processed.
    bool cabeceraLeida = false;
    int lineas = 0;
    bool firmada = false;
    // sumaBruto adds up the line totals. sumaBrutoValida turns false once a line lacks bruto or
    // has an invalid amount, which turns off the comparisons against line sums.
    double sumaBruto = 0;
    bool sumaBrutoValida = true;

    explicit Estado(OpcionesComprobacion o) : opciones(std::move(o)) {}

    // Records an error and marks its field, unless the field name is empty.
    void Error(const QString& campo, const QString& mensaje) {
        reglas.push_back({Hallazgo::Gravedad::Error, campo, mensaje});
        if (!campo.isEmpty())
            camposConHallazgo.insert(campo);
    }
    // Warnings do not mark their field, so a reader failure on the same field is still reported.
    void Aviso(const QString& campo, const QString& mensaje) {
        reglas.push_back({Hallazgo::Gravedad::Aviso, campo, mensaje});
    }

    // Un total comparado con lo que dicen los demás. Si la cuenta es exacta
    // en lo que escribe el programa (una suma de totales ya redondeados), un
    // céntimo de diferencia es que se escribió a mano: aviso. Más que la
    // tolerancia, error: el punto de entrada rechaza totales que no cuadran.
    void Cuadrar(const QString& campo, const ImporteLeido& escrito, double debido,
                 double tolerancia, bool exacta, const QString& que, const QString& deberia) {
        // An absent or invalid written value, or an expected value that is not finite, skips the
        // comparison silently.
        if (!Valido(escrito) || !std::isfinite(debido))
            return;
        // Take escrito 100.01 and debido 100.00 with a 0.01 tolerance. A difference of 0.01 is not
        // above 0.010001, so there is no error, but with exacta it is at least 0.004999, so it
        // warns. A difference of 0.02 is an error.
        const double diferencia = std::fabs(*escrito - debido);
        if (diferencia > tolerancia + Epsilon) {
            Error(campo, QStringLiteral("%1 (%2) no es %3 (%4): no escriba los totales a mano; "
                                        "vuelva a elegir el I.R.P.F. en su lista para que se "
                                        "recalculen, o revise las líneas en Detalle Factura.")
                             .arg(que, EurosUsuario(*escrito), deberia, EurosUsuario(debido)));
        } else if (exacta && diferencia >= Centimo / 2 - Epsilon) {
            // The warning applies only to exact sums, where a one-cent difference cannot come from
            // rounding.
            Aviso(campo, QStringLiteral("%1 (%2) difiere en un céntimo de %3 (%4): ¿se escribió "
                                        "a mano?")
                             .arg(que, EurosUsuario(*escrito), deberia, EurosUsuario(debido)));
        }
    }

    // --- La cabecera: lo que va antes de las líneas ---

    void Cabecera(const CabeceraLeida& c) {
        // A copy of the header is kept for the line-sum checks in Pie and for the extra rule in
        // AlTerminar.
        cabecera = c;
        cabeceraLeida = true;

        // A number that is blank after trimming counts as missing.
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
        // The field name and wording depend on tipoPersona: "F" asks for Nombre, and any other
        // value asks for R.Social.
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

        // The date, center and identifier checks run before the totals. An error they raise marks
        // its field first, which affects the duplicate checks below.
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
        // Several totals share the same field name, so only the first invalid one in the list is
        // reported. If both total and pendiente are invalid, one error is reported for the Total
        // field.
        for (const auto& [importe, casilla] : totales) {
            const QString campo = QStringLiteral("Total:") + casilla;
            if (*importe && !Valido(*importe) && !camposConHallazgo.contains(campo))
                Error(campo, QStringLiteral("El importe «%1» de la factura no es válido: revise "
                                            "las líneas en Detalle Factura.")
                                 .arg(casilla));
        }

        // The groups are built from the header summary before any line arrives, so ImpuestosLinea
        // can find them.
        Grupos(c.impuestos, repercutidos);
        Grupos(c.retenciones, retenidos);

        TotalesEntreSi(c);

        // Findings from the rectificativa rules keep their own gravity; the errors among them mark
        // their fields.
        for (const Hallazgo& h : ReglasRectificativa(c))
            h.EsError() ? Error(h.campo, h.mensaje) : Aviso(h.campo, h.mensaje);
        // The registration rules run only when opciones.reglasRegistro is set, and they are given
        // opciones.hoy.
        if (opciones.reglasRegistro)
            for (const Hallazgo& h : ReglasRegistro(c, opciones.hoy))
                h.EsError() ? Error(h.campo, h.mensaje) : Aviso(h.campo, h.mensaje);

        // A total below zero by more than Epsilon on an invoice whose class is neither OR nor CR
        // gives a warning, not an error.
        if (Valido(c.total) && *c.total < -Epsilon && c.clase != u"OR" && c.clase != u"CR")
            Aviso(QStringLiteral("Total:") + Rotulos::Total(),
                  QStringLiteral("El TOTAL de la factura es negativo (%1) en una factura "
                                 "ordinaria: una devolución se hace con una factura rectificativa.")
                      .arg(EurosUsuario(*c.total)));
    }

    // An empty date text means the date is missing, while text that did not parse is quoted back.
    // A valid date must be between 1900 and 2099. A date more than a year before or after hoy only
    // warns, and only when hoy is valid.
    void FechaFactura(const CabeceraLeida& c) {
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

    void Identificadores(const CabeceraLeida& c) {
        IdentificadoresParte(c.emisor, QStringLiteral("Emisor"),
                             QStringLiteral("de %1").arg(Rotulos::MisDatos()), QString());
        IdentificadoresParte(c.comprador, QStringLiteral("Comprador"),
                             QStringLiteral("del %1").arg(Rotulos::Cliente()),
                             QStringLiteral(" Se cambia en «Elegir concello» (Ctrl+Mayús+E)."));
    }

    // The identifiers are checked only for parties whose residence is empty or "R". The postal
    // code is checked only in Spain (pais empty or ESP) and only when it is five digits; any other
    // shape is left to the schema.
    void IdentificadoresParte(const ParteLeida& p, const QString& parte, const QString& de,
                              const QString& donde) {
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

    // A description that is blank after trimming is an error on the line's field.
    void DescripcionLinea(const LineaLeida& l, const QString& campo) {
        if (!l.descripcion.trimmed().isEmpty())
            return;
        Error(campo, QStringLiteral("La línea %1 no tiene descripción: escríbala en la columna "
                                    "«DESCRIPCION» de %2.")
                         .arg(l.numero)
                         .arg(Rotulos::Detalle()));
    }

    // Without any centers there is one error and nothing else is checked. Otherwise, for each of
    // the three roles, the first center with that role is checked, and later duplicates are
    // ignored.
    void Centros(const CabeceraLeida& c) {
        if (c.centros.empty()) {
            Error(QStringLiteral("Centros"),
                  QStringLiteral("Faltan los centros administrativos del cliente (Organo Gestor, "
                                 "Oficina Contable y Unidad Tramitadora, con sus códigos DIR3): "
                                 "revise los centros del cliente."));
            return;
        }
        for (const QLatin1String rol : {facturae::RolOrganoGestor, facturae::RolOficinaContable,
                                        facturae::RolUnidadTramitadora}) {
            // The role is turned into a QString once, because it is used both in the field name
            // and in the comparison with each center's rol.
            const QString r = rol;
            const QString campo = QStringLiteral("Centro:") + r;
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

    // An entry with an invalid rate or amount raises at most one ResumenIva error and is left out
    // of the groups.
    void Grupos(const std::vector<ImpuestoLeido>& impuestos, std::map<Clave, Grupo>& grupos) {
        for (const ImpuestoLeido& i : impuestos) {
            if (!Valido(i.tasa) || (i.base && !Valido(i.base)) || (i.cuota && !Valido(i.cuota)) ||
                (i.recargo && !Valido(i.recargo))) {
                if (!camposConHallazgo.contains(QStringLiteral("ResumenIva")))
                    Error(QStringLiteral("ResumenIva"),
                          QStringLiteral("El resumen de impuestos de la factura tiene un importe "
                                         "no válido: revise las líneas en Detalle Factura."));
                continue;
            }
            // The key is the code plus the rate in hundredths, so 21 and 21.00 fall into the same
            // group.
            Grupo& g = grupos[{i.codigo, Centesimas(*i.tasa)}];
            g.codigo = i.codigo;
            g.tasa = *i.tasa;
            // Dos grupos del mismo tipo se suman.
            g.base = g.base.value_or(0) + i.base.value_or(0);
            // Absent amounts add as 0, so every stored group has base and cuota set. recargo is
            // set only if some entry carries one.
            g.cuota = g.cuota.value_or(0) + i.cuota.value_or(0);
            if (i.recargo)
                g.recargo = g.recargo.value_or(0) + *i.recargo;
        }
    }

    // Las cuentas entre los totales, exactas en lo que escribe el programa.
    void TotalesEntreSi(const CabeceraLeida& c) {
        // Each cross check runs only when its inputs are valid. For example, bruto 1000, general
        // discounts 50 and charges 0 make an expected base of 950.
        const double generales = c.descuentosGenerales.value_or(0);
        const double cargos = c.cargosGenerales.value_or(0);
        if (Valido(c.totalBruto) && Valido(c.descuentosGenerales.value_or(0)) &&
            Valido(c.cargosGenerales.value_or(0)))
            Cuadrar(QStringLiteral("Total:") + Rotulos::Base(), c.baseImponible,
                    *c.totalBruto - generales + cargos, Centimo, true,
                    QStringLiteral("La BASE IMPONIBLE"),
                    QStringLiteral("el importe bruto menos los descuentos generales"));

        // The IRPF tolerance is one cent per withholding group, with a minimum of one. For
        // example, two groups allow 0.02.
        double retenciones = 0;
        for (const auto& [clave, g] : retenidos)
            retenciones += g.cuota.value_or(0);
        Cuadrar(QStringLiteral("Total:") + Rotulos::Irpf(), c.retenido, retenciones,
                Centimo * std::max<std::size_t>(1, retenidos.size()), true,
                QStringLiteral("El I.R.P.F. de la factura"),
                QStringLiteral("la suma de sus retenciones"));

        // The total must be base plus tax minus withholding. For example, 950 + 199.50 − 142.50
        // gives 1007.00.
        if (Valido(c.baseImponible) && Valido(c.cuotaIva) && Valido(c.retenido))
            Cuadrar(QStringLiteral("Total:") + Rotulos::Total(), c.total,
                    *c.baseImponible + *c.cuotaIva - *c.retenido, Centimo, true,
                    QStringLiteral("El TOTAL de la factura"),
                    QStringLiteral("la base más el I.V.A. menos el I.R.P.F."));

        // The amount to pay is the total less subsidies and advances, with absent ones counted as
        // zero.
        if (Valido(c.total) && Valido(c.subvenciones.value_or(0)) &&
            Valido(c.anticipos.value_or(0)))
            Cuadrar(QStringLiteral("Total:") + Rotulos::Total(), c.pendiente,
                    *c.total - c.subvenciones.value_or(0) - c.anticipos.value_or(0), Centimo, true,
                    QStringLiteral("El importe a pagar"),
                    QStringLiteral("el TOTAL menos subvenciones y anticipos"));
        // The amount to execute is the amount to pay less the guarantee, plus supplies and
        // financial costs.
        if (Valido(c.pendiente) && Valido(c.retenidoGarantia.value_or(0)) &&
            Valido(c.suplidos.value_or(0)) && Valido(c.gastosFinancieros.value_or(0)))
            Cuadrar(QStringLiteral("Total:") + Rotulos::Total(), c.ejecutable,
                    *c.pendiente - c.retenidoGarantia.value_or(0) + c.suplidos.value_or(0) +
                        c.gastosFinancieros.value_or(0),
                    Centimo, true, QStringLiteral("El importe a ejecutar"),
                    QStringLiteral("el importe a pagar con sus retenciones y suplidos"));

        // Con una sola factura, los importes del lote son los suyos.
        if (Valido(c.total))
            Cuadrar(QStringLiteral("Total:") + Rotulos::Total(), c.loteTotal, *c.total, Centimo,
                    true, QStringLiteral("El total del lote"),
                    QStringLiteral("el TOTAL de la factura"));
        // The batch amount to pay is compared with the invoice's own.
        if (Valido(c.pendiente))
            Cuadrar(QStringLiteral("Total:") + Rotulos::Total(), c.lotePendiente, *c.pendiente,
                    Centimo, true, QStringLiteral("El importe a pagar del lote"),
                    QStringLiteral("el de la factura"));
        // The batch amount to execute is compared with the invoice's own.
        if (Valido(c.ejecutable))
            Cuadrar(QStringLiteral("Total:") + Rotulos::Total(), c.loteEjecutable, *c.ejecutable,
                    Centimo, true, QStringLiteral("El importe a ejecutar del lote"),
                    QStringLiteral("el de la factura"));
    }

    // --- Cada línea ---

    void Linea(const LineaLeida& l) {
        // The line count rises even when the line fails below, because it sets the tolerance for
        // the line sums.
        ++lineas;
        const QString campo = QStringLiteral("Linea:%1").arg(l.numero);
        DescripcionLinea(l, campo);
        const std::pair<const ImporteLeido*, QString> importes[] = {
            {&l.cantidad, Rotulos::Cantidad()},     {&l.precio, Rotulos::Precio()},
            {&l.coste, Rotulos::Importe()},         {&l.dtoTasa, Rotulos::DtoTasa()},
            {&l.dtoImporte, Rotulos::DtoImporte()}, {&l.cargos, Rotulos::Importe()},
            {&l.bruto, Rotulos::TotalLinea()},
        };
        // The first invalid amount ends the checks of this line. It also clears sumaBrutoValida,
        // which turns off every comparison against line sums.
        for (const auto& [importe, columna] : importes) {
            if (*importe && !Valido(*importe)) {
                Error(campo, Rotulos::ImporteLineaNoValido(l.numero, columna));
                sumaBrutoValida = false;
                return;
            }
        }
        // Invalid rates or amounts in the line's taxes or withholdings stop the line the same way,
        // with the column named after their kind.
        for (const auto* lista : {&l.impuestos, &l.retenciones}) {
            for (const ImpuestoLeido& i : *lista) {
                if (!Valido(i.tasa) || (i.base && !Valido(i.base)) ||
                    (i.cuota && !Valido(i.cuota))) {
                    const bool retencion = lista == &l.retenciones;
                    Error(campo, Rotulos::ImporteLineaNoValido(
                                     l.numero, retencion ? Rotulos::Irpf() : Rotulos::TipoIva()));
                    sumaBrutoValida = false;
                    return;
                }
            }
        }
        // A line without bruto makes the sum of line totals unusable.
        if (l.bruto)
            sumaBruto += *l.bruto;
        else
            sumaBrutoValida = false;

        // La línea consigo misma. Cantidad y precio van redondeados en el
        // fichero: su producto puede apartarse del importe en lo que mueven
        // esos redondeos.
        if (l.cantidad && l.precio && l.coste) {
            const double q = *l.cantidad, p = *l.precio;
            // Take quantity 3 and price 12.50. The tolerance is 0.01 + 15.5 × 0.005 = 0.0875, so a
            // coste of 37.50 passes.
            const double tolerancia = Centimo + (std::fabs(q) + std::fabs(p)) * Centimo / 2;
            if (std::fabs(*l.coste - q * p) > tolerancia + Epsilon)
                Error(campo, QStringLiteral("La línea %1 no cuadra: su IMPORTE (%2) no es CANT. "
                                            "por PRECIO (%3): revísela en Detalle Factura.")
                                 .arg(l.numero)
                                 .arg(EurosUsuario(*l.coste), EurosUsuario(q * p)));
        }
        if (l.coste && l.bruto) {
            // The expected line total is the coste less the discount amount plus the charges;
            // dtoTasa does not enter this sum.
            const double debido = *l.coste - l.dtoImporte.value_or(0) + l.cargos.value_or(0);
            if (std::fabs(*l.bruto - debido) > Centimo + Epsilon)
                Error(campo, QStringLiteral("La línea %1 no cuadra: su TOTAL (%2) no es el IMPORTE "
                                            "menos el descuento (%3): revísela en Detalle "
                                            "Factura.")
                                 .arg(l.numero)
                                 .arg(EurosUsuario(*l.bruto), EurosUsuario(debido)));
        }
        // The zero-amount warning needs a zero total together with a zero quantity or a zero
        // price.
        if (l.bruto && std::fabs(*l.bruto) < Epsilon &&
            ((l.cantidad && std::fabs(*l.cantidad) < Epsilon) ||
             (l.precio && std::fabs(*l.precio) < Epsilon)))
            Aviso(campo, QStringLiteral("La línea %1 tiene importe 0,00: revise CANT. y PRECIO en "
                                        "Detalle Factura.")
                             .arg(l.numero));

        // Taxes go to the repercutidos groups and withholdings to the retenidos groups.
        ImpuestosLinea(l, l.impuestos, repercutidos, false, campo);
        ImpuestosLinea(l, l.retenciones, retenidos, true, campo);
    }

    // For each line tax, the cuota must match base × rate / 100 within a cent. The base is then
    // added to the matching group. A tax with no matching group and a non-zero base is an error,
    // worded for a withholding, a negative IVA base, or any other rate.
    void ImpuestosLinea(const LineaLeida& l, const std::vector<ImpuestoLeido>& impuestos,
                        std::map<Clave, Grupo>& grupos, bool retencion, const QString& campo) {
        for (const ImpuestoLeido& i : impuestos) {
            const double base = i.base.value_or(0);
            if (i.base && i.cuota) {
                // A base of 100 at 21 % expects a cuota of 21.00.
                const double debida = base * *i.tasa / 100;
                if (std::fabs(*i.cuota - debida) > Centimo + Epsilon)
                    Error(campo, QStringLiteral("La línea %1 no cuadra: su %2 (%3) no es el %4 de "
                                                "%5 (%6).")
                                     .arg(l.numero)
                                     .arg(retencion ? Rotulos::Irpf() : Rotulos::Iva(),
                                          EurosUsuario(*i.cuota), PorcentajeUsuario(*i.tasa),
                                          EurosUsuario(base), EurosUsuario(debida)));
            }
            // The same Centesimas key as Grupos is used, so a line's 21 finds a summary's 21.00.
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

    // --- El pie: pago, y las sumas de las líneas contra los totales ---

    void Pie(const PieLeido& p) {
        // A document with zero lines gets a single error instead of the line-sum checks. The
        // payment checks run in both cases.
        firmada = p.conFirma;
        if (p.lineas == 0)
            Error(QStringLiteral("Lineas"), Rotulos::SinLineas());
        else
            SumasDeLineas();
        Pago(p);
    }

    void SumasDeLineas() {
        const CabeceraLeida& c = cabecera;
        // The tolerance is one cent per line, with a minimum of one; for example, 12 lines allow
        // 0.12. These comparisons are not exact, so a smaller difference gives no warning.
        const double porLinea = Centimo * std::max(1, lineas);
        if (sumaBrutoValida)
            Cuadrar(QStringLiteral("Total:") + Rotulos::Base(), c.totalBruto, sumaBruto, porLinea,
                    false, QStringLiteral("La BASE IMPONIBLE de la factura"),
                    QStringLiteral("la suma de los TOTAL de las líneas"));

        double cuotas = 0;
        for (const auto& [clave, g] : repercutidos) {
            // The tax total is compared with the quotas plus surcharges of every repercutido
            // group, whatever its tax code.
            cuotas += g.cuota.value_or(0) + g.recargo.value_or(0);
            GrupoContraLineas(g, false);
        }
        for (const auto& [clave, g] : retenidos)
            GrupoContraLineas(g, true);
        Cuadrar(QStringLiteral("Total:") + Rotulos::Iva(), c.cuotaIva, cuotas, porLinea, false,
                QStringLiteral("El I.V.A. de la factura"),
                QStringLiteral("la suma del resumen de impuestos"));
    }

    void GrupoContraLineas(const Grupo& g, bool retencion) {
        const QString campo = QStringLiteral("ResumenIva");
        // Each group's tolerance is one cent per line carrying it. A group with no lines is
        // allowed 0.01.
        const double porLinea = Centimo * std::max(1, g.lineas);
        const QString nombre = retencion ? QStringLiteral("La retención del %1 de la factura")
                                         : QStringLiteral("El I.V.A. del %1 del resumen");
        // The summary base is compared with the line bases only while sumaBrutoValida holds.
        if (g.base && sumaBrutoValida && std::fabs(*g.base - g.baseLineas) > porLinea + Epsilon)
            Error(campo, QStringLiteral("%1 tiene una base de %2, y las líneas con ese tipo suman "
                                        "%3: revise las líneas en Detalle Factura.")
                             .arg(nombre.arg(PorcentajeUsuario(g.tasa)), EurosUsuario(*g.base),
                                  EurosUsuario(g.baseLineas)));
        if (g.base && g.cuota) {
            // The group quota must match its base × rate / 100 within the same tolerance.
            const double debida = *g.base * g.tasa / 100;
            if (std::fabs(*g.cuota - debida) > porLinea + Epsilon)
                Error(campo, QStringLiteral("%1 tiene una cuota de %2, y el %3 de %4 es %5.")
                                 .arg(nombre.arg(PorcentajeUsuario(g.tasa)), EurosUsuario(*g.cuota),
                                      PorcentajeUsuario(g.tasa), EurosUsuario(*g.base),
                                      EurosUsuario(debida)));
        }
    }

    void Pago(const PieLeido& p) {
        const CabeceraLeida& c = cabecera;
        // With no payment terms there is only a warning, and the amount, due-date and IBAN checks
        // are skipped.
        if (p.plazos == 0) {
            Aviso(QStringLiteral("IBAN"), QStringLiteral("La factura no dice cómo se cobra: no "
                                                         "lleva forma de pago ni IBAN."));
            return;
        }
        // The payment amount must match the amount to execute, allowing one cent per payment term.
        if (Valido(c.ejecutable))
            Cuadrar(QStringLiteral("Total:") + Rotulos::Total(), p.importePago, *c.ejecutable,
                    Centimo * p.plazos, true, QStringLiteral("El importe del vencimiento"),
                    QStringLiteral("el TOTAL a pagar de la factura"));
        // An invalid payment amount gets its own error here, because Cuadrar skips invalid values
        // silently.
        if (p.importePago && !Valido(p.importePago))
            Error(QStringLiteral("Total:") + Rotulos::Total(),
                  QStringLiteral("El importe del vencimiento no es válido: revise las líneas en "
                                 "Detalle Factura."));

        Vencimiento(p);
        Iban(p);
    }

    void Vencimiento(const PieLeido& p) {
        const QString campo = QStringLiteral("FechaVencimiento");
        const QDate& v = p.vencimiento;
        // Empty due-date text means there is no due date, so nothing is checked.
        if (p.textoVencimiento.isEmpty())
            return; // sin fecha de vencimiento, que es optativa
        // Unreadable text is an error. A year outside 1900–2099, or a due date earlier than a
        // valid issue date, only warns.
        if (!v.isValid()) {
            Error(campo, QStringLiteral("La fecha de vencimiento («%1») no es una fecha válida: "
                                        "elíjala en «%2».")
                             .arg(p.textoVencimiento, Rotulos::FechaVencimiento()));
        } else if (v.year() < 1900 || v.year() > 2099) {
            // 30/12/1899 es lo que deja un vencimiento vacío.
            Aviso(campo, QStringLiteral("La fecha de vencimiento (%1) no está entre 1900 y 2099, "
                                        "como cuando se deja vacía: elíjala en «%2».")
                             .arg(FechaUsuario(v), Rotulos::FechaVencimiento()));
        } else if (cabecera.fechaExpedicion.isValid() && v < cabecera.fechaExpedicion) {
            Aviso(campo, QStringLiteral("La fecha de vencimiento (%1) es anterior a la fecha de la "
                                        "factura (%2): revise «%3».")
                             .arg(FechaUsuario(v), FechaUsuario(cabecera.fechaExpedicion),
                                  Rotulos::FechaVencimiento()));
        }
    }

    void Iban(const PieLeido& p) {
        const QString campo = QStringLiteral("IBAN");
        // Without an IBAN: an account in another form warns, a transfer with no account is an
        // error, and any other case passes.
        if (!p.hayIban) {
            if (!p.cuenta.isEmpty())
                Aviso(campo, QStringLiteral("La cuenta de cobro no va como IBAN: revise %1.")
                                 .arg(Rotulos::CuentaBancaria()));
            else if (p.medioPago == facturae::PagoTransferencia)
                Error(campo, Rotulos::FaltaIban());
            return;
        }
        QString iban = p.iban;
        // Spaces are removed before checking. An IBAN that becomes empty counts as missing.
        iban.remove(u' ');
        if (iban.isEmpty()) {
            Error(campo, Rotulos::FaltaIban());
            return;
        }
        // CalcularIBAN rehace los dígitos de control: un IBAN bueno sale igual.
        const bool forma = iban.size() >= 15 && iban.size() <= 34 && EsLetra(iban[0]) &&
                           EsLetra(iban[1]) && EsDigito(iban[2]) && EsDigito(iban[3]);
        if (!forma || CalcularIBAN(QString(), iban) != iban.toUpper()) {
            Error(campo, QStringLiteral("El IBAN «%1» no es válido: sus dígitos de control no "
                                        "cuadran. Revise %2.")
                             .arg(p.iban, Rotulos::CuentaBancaria()));
            return;
        }
        if (iban.startsWith(u"ES")) {
            // A Spanish IBAN must be 24 characters with digits after the first four.
            bool cifras = iban.size() == 24;
            for (qsizetype i = 4; cifras && i < iban.size(); ++i)
                cifras = EsDigito(iban[i]);
            if (!cifras) {
                Error(campo, QStringLiteral("El IBAN «%1» no es de una cuenta española válida "
                                            "(ES y 22 cifras): revise %2.")
                                 .arg(p.iban, Rotulos::CuentaBancaria()));
                return;
            }
            // The two digits at 12..13 are checked against CalcularDC of the eight digits at 4..11
            // and the ten at 14..23.
            const int dc = CalcularDC(iban.mid(4, 8), iban.mid(14, 10));
            const int escrito = iban.mid(12, 2).toInt();
            if (dc != escrito)
                Error(campo,
                      QStringLiteral("La cuenta bancaria tiene mal los dígitos de control "
                                     "(DC): son %1 y deberían ser %2. Corríjalos en %3.")
                          .arg(iban.mid(12, 2), RellenarCeros(dc, 2), Rotulos::CuentaBancaria()));
        }
    }

    // --- Todo junto ---

    ResultadoComprobacion Juntar(const LectorFacturae::Resultado& lectura) {
        // Reader failures come first. Those on a field that a rule already flagged are dropped,
        // and so are ResumenIva failures when there are no lines. Rule findings are added only if
        // the document was read.
        ResultadoComprobacion r;
        r.leida = lectura.leido;
        // firmada is the value Pie took from conFirma; it stays false if Pie never ran.
        r.firmada = firmada;
        std::vector<Hallazgo> todos;
        const bool sinLineas = camposConHallazgo.contains(QStringLiteral("Lineas"));
        for (const LectorFacturae::Fallo& f : lectura.fallos) {
            // Lo que una regla ya dice con más detalle no se repite; sin
            // líneas, el resumen de impuestos vacío es su consecuencia.
            if (!f.campo.isEmpty() && camposConHallazgo.contains(f.campo))
                continue;
            if (sinLineas && f.campo == u"ResumenIva")
                continue;
            todos.push_back({Hallazgo::Gravedad::Error, f.campo, f.mensaje});
        }
        if (lectura.leido)
            todos.insert(todos.end(), reglas.begin(), reglas.end());

        // Errors are listed first, up to 100 with a count line for the rest, then warnings up to
        // 50 with their own count. Errors therefore always precede warnings, and each keeps its
        // original order.
        int errores = 0, avisos = 0;
        for (const Hallazgo& h : todos) {
            if (h.EsError() && ++errores <= ErroresMaximos)
                r.hallazgos.push_back(h);
        }
        if (errores > ErroresMaximos)
            r.hallazgos.push_back(
                {Hallazgo::Gravedad::Error,
                 {},
                 QStringLiteral("… y %1 errores más.").arg(errores - ErroresMaximos)});
        for (const Hallazgo& h : todos) {
            if (!h.EsError() && ++avisos <= AvisosMaximos)
                r.hallazgos.push_back(h);
        }
        if (avisos > AvisosMaximos)
            r.hallazgos.push_back(
                {Hallazgo::Gravedad::Aviso,
                 {},
                 QStringLiteral("… y %1 avisos más.").arg(avisos - AvisosMaximos)});
        return r;
    }
};

// Estado is held through a pointer, so the raw pointer captured by the callbacks keeps pointing at
// the same object.
ComprobacionFactura::ComprobacionFactura(OpcionesComprobacion opciones)
    : estado_(std::make_unique<Estado>(std::move(opciones))) {}

ComprobacionFactura::~ComprobacionFactura() = default;

// The callbacks capture a raw pointer to Estado, so this ComprobacionFactura must outlive the
// reader that uses them.
LectorFacturae::Oyente ComprobacionFactura::Oyente() {
    Estado* s = estado_.get();
    LectorFacturae::Oyente o;
    o.AlLeerCabecera = [s](const CabeceraLeida& c) { s->Cabecera(c); };
    o.AlLeerLinea = [s](const LineaLeida& l) { s->Linea(l); };
    // Pie runs first, then the optional extra rule with the kept header and the pie. The extra
    // findings are appended as they come and do not mark any field.
    o.AlTerminar = [s](const PieLeido& p) {
        s->Pie(p);
        if (s->opciones.extra)
            for (Hallazgo& h : s->opciones.extra(s->cabecera, p))
                s->reglas.push_back(std::move(h));
    };
    return o;
}

ResultadoComprobacion ComprobacionFactura::Terminar(const LectorFacturae::Resultado& lectura) {
    return estado_->Juntar(lectura);
}

// lector_ takes its callbacks from comprobacion_, so comprobacion_ has to be built first; in C++
// that depends on the order in which the members are declared.
ComprobadorDocumento::ComprobadorDocumento(OpcionesComprobacion opciones)
    : comprobacion_(std::move(opciones)), lector_(comprobacion_.Oyente()) {}

// Reads the file with this check's callbacks and joins the reader's result with the rule findings.
ResultadoComprobacion ComprobarFichero(const QString& ruta, const OpcionesComprobacion& opciones) {
    ComprobacionFactura comprobacion(opciones);
    return comprobacion.Terminar(LectorFacturae::LeerFichero(ruta, comprobacion.Oyente()));
}

// Feeds the whole text in one Dar call, then asks for the joined result.
ResultadoComprobacion ComprobarTexto(QByteArrayView texto, const OpcionesComprobacion& opciones) {
    ComprobadorDocumento comprobador(opciones);
    comprobador.Dar(texto);
    return comprobador.Terminar();
}

// With errors, lists them and returns false without asking. With no warnings, returns true.
// Otherwise, lists the warnings as "• a\n• b" and returns the user's answer to the question.
bool AceptarComprobacion(const ResultadoComprobacion& resultado, Dialogos& dialogos,
                         const QString& encabezado, const QString& pregunta) {
    const auto lista = [](const QStringList& mensajes) {
        return QStringLiteral("• ") + mensajes.join(QStringLiteral("\n• "));
    };
    if (resultado.HayErrores()) {
        dialogos.Mensaje(QStringLiteral("Velandra"),
                         encabezado + QStringLiteral("\n\n") + lista(resultado.Errores()),
                         Dialogos::Icono::Error);
        return false;
    }
    const QStringList avisos = resultado.Avisos();
    if (avisos.isEmpty())
        return true;
    return dialogos.Preguntar(QStringLiteral("Velandra"),
                              QStringLiteral("La factura tiene avisos:\n\n") + lista(avisos) +
                                  QStringLiteral("\n\n") + pregunta);
}

// Checks the file at ruta and shows its native path in the error heading; the caller signs only if
// this returns true.
bool AceptarFacturaParaFirmar(const QString& ruta, Dialogos& dialogos,
                              const OpcionesComprobacion& opciones) {
    return AceptarComprobacion(ComprobarFichero(ruta, opciones), dialogos,
                               QStringLiteral("La factura %1 tiene errores y no se firma:")
                                   .arg(QDir::toNativeSeparators(ruta)),
                               QStringLiteral("¿Firmar la factura de todos modos?"));
}

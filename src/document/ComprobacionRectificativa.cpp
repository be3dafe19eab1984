/*
 * Collects the findings for a rectificativa under the single field key "Rectificativa"; the caller
 * decides how to report each one by its gravity. It checks that the OR/CR class and the corrective
 * block come together. It compares each motive and method code with its official description, and
 * requires a rectified number distinct from the invoice's own. It also keeps the tax period in
 * order and places the rectified date, read from the aclaracion text, before the issue date and
 * inside the period.
 */
#include "ComprobacionRectificativa.h"

#include "FormatoUsuario.h"
#include "Rectificativa.h"

#include <cmath>

namespace {

// La descripción oficial de cada método del esquema; vacía si no es uno.
QString DescripcionOficialMetodo(const QString& codigo) {
    // Codes that MetodoDeCodigo knows take DescripcionMetodo, and codes 03 and 04 get their text
    // here. Any other code gives an empty result, which turns off the description comparison.
    if (const auto metodo = MetodoDeCodigo(codigo))
        return DescripcionMetodo(*metodo);
    if (codigo == u"03")
        return QStringLiteral(
            "Rectificación por descuento por volumen de operaciones durante un periodo");
    if (codigo == u"04")
        return QStringLiteral("Autorizadas por la Agencia Tributaria");
    return {};
}

} // namespace

std::vector<Hallazgo> ReglasRectificativa(const CabeceraLeida& c) {
    std::vector<Hallazgo> h;
    const QString campo = QStringLiteral("Rectificativa");
    const auto error = [&](const QString& mensaje) {
        h.push_back({Hallazgo::Gravedad::Error, campo, mensaje});
    };
    const auto aviso = [&](const QString& mensaje) {
        h.push_back({Hallazgo::Gravedad::Aviso, campo, mensaje});
    };
    // With no corrective block, a class of OR or CR is an error and nothing else is checked. Any
    // other class gives an empty list.
    const bool clase = c.clase == u"OR" || c.clase == u"CR";
    if (!c.rectificativa) {
        if (clase)
            error(QStringLiteral("La factura es rectificativa pero no dice qué factura rectifica "
                                 "ni por qué (número, motivo, periodo y método)."));
        return h;
    }
    const RectificativaLeida& r = *c.rectificativa;
    // A class mismatch is reported, but the remaining checks still run.
    if (!clase)
        error(QStringLiteral("La factura lleva los datos de una rectificativa pero su clase "
                             "(«%1») no es la de una factura rectificativa.")
                  .arg(c.clase));

    const QString oficial = DescripcionMotivo(r.motivo);
    // Exact string comparison, made only when the code has an official description.
    if (!oficial.isEmpty() && r.descripcionMotivo != oficial)
        error(QStringLiteral("La descripción del motivo de la rectificación («%1») no es la del "
                             "código %2 («%3»).")
                  .arg(r.descripcionMotivo, r.motivo, oficial));
    const QString metodo = DescripcionOficialMetodo(r.metodo);
    if (!metodo.isEmpty() && r.descripcionMetodo != metodo)
        error(QStringLiteral("La descripción del método de la rectificación («%1») no es la del "
                             "código %2 («%3»).")
                  .arg(r.descripcionMetodo, r.metodo, metodo));

    // The number is required only for method codes that MetodoDeCodigo recognises. The
    // self-rectification check runs only when that requirement did not fire, and it needs both
    // number and series to match.
    if (MetodoDeCodigo(r.metodo) && r.numero.trimmed().isEmpty())
        error(QStringLiteral("Falta el número de la factura rectificada."));
    else if (r.numero == c.numero && r.serie == c.serie)
        error(QStringLiteral("La factura %1 no puede rectificarse a sí misma: la factura "
                             "rectificada ha de ser otra.")
                  .arg(NombreFacturaRectificada(c.serie, c.numero)));

    if (r.inicioPeriodo.isValid() && r.finPeriodo.isValid() && r.inicioPeriodo > r.finPeriodo)
        error(QStringLiteral("El periodo de la rectificación empieza (%1) después de acabar (%2).")
                  .arg(FechaUsuario(r.inicioPeriodo), FechaUsuario(r.finPeriodo)));

    // An aclaracion without a readable date skips both checks. A date after the issue date is an
    // error. A date outside a valid period is only a warning, and it is not checked when the first
    // error fires.
    const QDate rectificada = FechaDeAclaracion(r.aclaracion);
    if (rectificada.isValid()) {
        if (c.fechaExpedicion.isValid() && rectificada > c.fechaExpedicion)
            error(QStringLiteral("La factura rectificada es del %1, posterior a esta "
                                 "rectificativa (%2): una factura solo rectifica a otra ya "
                                 "emitida.")
                      .arg(FechaUsuario(rectificada), FechaUsuario(c.fechaExpedicion)));
        else if (r.inicioPeriodo.isValid() && r.finPeriodo.isValid() &&
                 (rectificada < r.inicioPeriodo || rectificada > r.finPeriodo))
            aviso(QStringLiteral("La factura rectificada es del %1, fuera del periodo de la "
                                 "rectificación (%2 a %3): el periodo es aquel en que tributó.")
                      .arg(FechaUsuario(rectificada), FechaUsuario(r.inicioPeriodo),
                           FechaUsuario(r.finPeriodo)));
    }

    // En la íntegra las líneas son las de la factura ya corregida.
    if (r.metodo == u"01" && c.total && std::isfinite(*c.total) && *c.total < 0)
        aviso(QStringLiteral("El TOTAL de una rectificación íntegra es negativo: en ella las "
                             "líneas son las de la factura corregida; para restar, rectifique "
                             "por diferencias."));
    return h;
}

/*
 * Holds the reason codes for correcting invoices, each with its description and register invoice
 * type (R1, R2 or R4). It also converts the correction method to and from its codes 01/02 and S/I.
 * AclaracionRectificativa writes the sentence that names the corrected invoice, and
 * FechaDeAclaracion reads the date back from that same sentence, so the two formats must stay in
 * step. TrimestreDe gives the first and last day of a date's calendar quarter.
 */
#include "Rectificativa.h"

#include <QRegularExpression>

#include <iterator>

namespace {

// Las descripciones, letra por letra como las enumera el esquema (que no
// siempre coinciden con las de sus comentarios: "Razón Social-Emisor").
constexpr MotivoRectificacion kMotivos[] = {
    {u"01", u"Número de la factura", "R4"},
    {u"02", u"Serie de la factura", "R4"},
    {u"03", u"Fecha expedición", "R4"},
    {u"04", u"Nombre y apellidos/Razón Social-Emisor", "R4"},
    {u"05", u"Nombre y apellidos/Razón Social-Receptor", "R4"},
    {u"06", u"Identificación fiscal Emisor/obligado", "R4"},
    {u"07", u"Identificación fiscal Receptor", "R4"},
    {u"08", u"Domicilio Emisor/Obligado", "R4"},
    {u"09", u"Domicilio Receptor", "R4"},
    {u"10", u"Detalle Operación", "R4"},
    // Tipo, cuota o base mal determinados: error fundado en derecho.
    {u"11", u"Porcentaje impositivo a aplicar", "R1"},
    {u"12", u"Cuota tributaria a aplicar", "R1"},
    {u"13", u"Fecha/Periodo a aplicar", "R4"},
    {u"14", u"Clase de factura", "R4"},
    {u"15", u"Literales legales", "R4"},
    {u"16", u"Base imponible", "R1"},
    {u"80", u"Cálculo de cuotas repercutidas", "R1"},
    // La retención no es del IVA: ni el artículo 80 ni el error en la cuota.
    {u"81", u"Cálculo de cuotas retenidas", "R4"},
    // Artículo 80.Uno (envases, descuentos) y 80.Dos (resolución firme).
    {u"82", u"Base imponible modificada por devolución de envases / embalajes", "R1"},
    {u"83", u"Base imponible modificada por descuentos y bonificaciones", "R1"},
    {u"84", u"Base imponible modificada por resolución firme, judicial o administrativa", "R1"},
    // Artículo 80.Tres: el concurso del destinatario.
    {u"85",
     u"Base imponible modificada cuotas repercutidas no satisfechas. Auto de declaración de "
     u"concurso",
     "R2"},
};

} // namespace

std::span<const MotivoRectificacion> MotivosRectificacion() {
    // This is a view over the static table, valid for the life of the program.
    return kMotivos;
}

const MotivoRectificacion* BuscarMotivo(const QString& codigo) {
    // The code must match exactly, with no trimming and no case folding. The pointer returned
    // refers into the static table and is never freed.
    for (const MotivoRectificacion& m : kMotivos)
        if (codigo == QStringView(m.codigo))
            return &m;
    return nullptr;
}

QString DescripcionMotivo(const QString& codigo) {
    const MotivoRectificacion* m = BuscarMotivo(codigo);
    // An unknown code gives an empty description instead of an error.
    return m ? QString::fromUtf16(m->descripcion) : QString();
}

QString TipoFacturaRegistro(const QString& motivo) {
    const MotivoRectificacion* m = BuscarMotivo(motivo);
    // An unknown reason gives an empty type, so callers must check for it before writing it to the
    // register.
    return m ? QString::fromLatin1(m->tipoRegistro) : QString();
}

QString CodigoMetodo(MetodoRectificacion metodo) {
    // Any method other than Integra maps to "02".
    return metodo == MetodoRectificacion::Integra ? QStringLiteral("01") : QStringLiteral("02");
}

QString DescripcionMetodo(MetodoRectificacion metodo) {
    return metodo == MetodoRectificacion::Integra ? QStringLiteral("Rectificación íntegra")
                                                  : QStringLiteral("Rectificación por diferencias");
}

std::optional<MetodoRectificacion> MetodoDeCodigo(const QString& codigo) {
    // Only "01" and "02" are recognised; anything else, including " 01", gives nullopt.
    if (codigo == u"01")
        return MetodoRectificacion::Integra;
    if (codigo == u"02")
        return MetodoRectificacion::Diferencias;
    return std::nullopt;
}

QString TipoRectificativaRegistro(MetodoRectificacion metodo) {
    return metodo == MetodoRectificacion::Integra ? QStringLiteral("S") : QStringLiteral("I");
}

QString NombreFacturaRectificada(const QString& serie, const QString& numero) {
    // With no series the number stands alone; series "A" and number "7" give "A 7".
    return serie.isEmpty() ? numero : serie + QLatin1Char(' ') + numero;
}

QString AclaracionRectificativa(const DatosRectificativa& d) {
    // An invalid date renders as an empty string, and FechaDeAclaracion then cannot read it back.
    return QStringLiteral("Rectifica la factura %1 de fecha %2.")
        .arg(NombreFacturaRectificada(d.SerieRectificada, d.NumeroRectificada),
             d.FechaRectificada.toString(QStringLiteral("dd/MM/yyyy")));
}

QDate FechaDeAclaracion(const QString& aclaracion) {
    // The greedy ".*" still works because the date is anchored at the end of the text. The text is
    // trimmed first, so surrounding spaces do not matter.
    static const QRegularExpression forma(
        QStringLiteral("^Rectifica la factura .* de fecha (\\d{2}/\\d{2}/\\d{4})\\.$"));
    const QRegularExpressionMatch m = forma.match(aclaracion.trimmed());
    if (!m.hasMatch())
        return {};
    // Impossible dates such as 31/02/… fail in QDate and come back invalid.
    return QDate::fromString(m.captured(1), QStringLiteral("dd/MM/yyyy"));
}

std::pair<QDate, QDate> TrimestreDe(const QDate& fecha) {
    if (!fecha.isValid())
        return {};
    // Months are grouped in threes: May (5) gives (4)/3·3+1 = 4, so the quarter runs from 1 April
    // to 30 June. December gives 10, and adding three months and taking away one day ends on 31
    // December.
    const int primerMes = (fecha.month() - 1) / 3 * 3 + 1;
    const QDate inicio(fecha.year(), primerMes, 1);
    return {inicio, inicio.addMonths(3).addDays(-1)};
}

/*
 * Turns values read from a Facturae invoice into the Spanish text the PDF layout prints. That text
 * covers dates, amounts with their full decimals, percentages, address lines, tax and
 * payment-method names, grouped IBANs, the document title and the names and display order of
 * administrative centre roles. A value that was not read gives empty text in Cifra and Porcentaje
 * and "—" in several of the others.
 */
#include "FormatosPdf.h"

#include "CodigosFacturae.h"

#include "FormatoUsuario.h"
#include "Textos.h"

#include <cmath>
#include <iterator>

namespace facturapdf {

// A valid date is shown in the user's format; otherwise the raw text as read, or "—" if there is
// none.
QString Fecha(const QDate& fecha, const QString& texto) {
    if (fecha.isValid())
        return FechaUsuario(fecha);
    return texto.isEmpty() ? QStringLiteral("—") : texto;
}

QString Numero(double valor) {
    // Eight decimals are kept, and the 1e10 limit keeps the value times 1e8 below 1e18, within the
    // range of long long.
    constexpr long long Escala = 100000000;
    if (!std::isfinite(valor) || std::fabs(valor) >= 1e10)
        return FormatoVentana(valor);
    const long long partes = std::llround(std::fabs(valor) * double(Escala));
    const long long decimales = partes % Escala;
    // Values with at most two decimals at this precision are formatted as usual; only longer ones
    // take the branch below.
    if (decimales % (Escala / 100) == 0)
        return FormatoVentana(valor);
    // For 1.2345, partes is 123450000 and decimales is 23450000. The integer 1 is formatted and
    // its last two characters cut off, then "2345" is appended once the trailing zeros are
    // stripped.
    QString texto = FormatoVentana(double(partes / Escala));
    texto.chop(2);
    QString cifras = QString::number(decimales).rightJustified(8, QLatin1Char('0'));
    while (cifras.endsWith(QLatin1Char('0')))
        cifras.chop(1);
    // The sign is added by hand because partes was computed from the absolute value.
    return (valor < 0 ? QStringLiteral("-") : QString()) + texto + cifras;
}

QString Cifra(const ImporteLeido& valor) {
    if (!valor)
        return {};
    // A value that was read but is not finite is shown as "no válido" instead of a number.
    return std::isfinite(*valor) ? Numero(*valor) : QStringLiteral("no válido");
}

QString Porcentaje(const ImporteLeido& valor) {
    if (!valor)
        return {};
    if (!std::isfinite(*valor))
        return QStringLiteral("no válido");
    return PorcentajeUsuario(*valor);
}

QStringList Domicilio(const ParteLeida& p) {
    QStringList renglones;
    if (!p.direccion.trimmed().isEmpty())
        renglones << p.direccion.trimmed();
    // The postal code and town go on one line, with the province in brackets unless it equals the
    // town ignoring case. A province on its own stands alone, and "ESP" or an empty country adds
    // no line.
    QString lugar = (p.cp.trimmed() + QLatin1Char(' ') + p.poblacion.trimmed()).trimmed();
    const QString provincia = p.provincia.trimmed();
    if (!provincia.isEmpty() && provincia.compare(p.poblacion.trimmed(), Qt::CaseInsensitive) != 0)
        lugar += lugar.isEmpty() ? provincia : QStringLiteral(" (") + provincia + QLatin1Char(')');
    if (!lugar.isEmpty())
        renglones << lugar;
    if (!p.pais.isEmpty() && p.pais != QLatin1String("ESP"))
        renglones << p.pais;
    return renglones;
}

QString NombreImpuesto(const QString& codigo) {
    static const char* const nombres[] = {"IVA", "IPSI", "IGIC", "IRPF", "Otro"};
    bool ok = false;
    // Codes 1 to 5 name the tax by their position in the table; any other code, including text
    // that is not a number, is printed after "Impuesto".
    const int n = codigo.toInt(&ok);
    if (ok && n >= 1 && n <= 5)
        return QString::fromLatin1(nombres[n - 1]);
    return QStringLiteral("Impuesto ") + codigo;
}

QString MedioPago(const QString& codigo) {
    static const char16_t* const medios[] = {u"Al contado",
                                             u"Recibo domiciliado",
                                             u"Recibo",
                                             u"Transferencia bancaria",
                                             u"Letra aceptada",
                                             u"Crédito documentario",
                                             u"Contrato adjudicación",
                                             u"Letra de cambio",
                                             u"Pagaré a la orden",
                                             u"Pagaré no a la orden",
                                             u"Cheque",
                                             u"Reposición",
                                             u"Especiales",
                                             u"Compensación",
                                             u"Giro postal",
                                             u"Cheque conformado",
                                             u"Cheque bancario",
                                             u"Pago contra reembolso",
                                             u"Pago mediante tarjeta"};
    bool ok = false;
    const int n = codigo.toInt(&ok);
    // Codes 1 to 19 take their name by position; an empty code shows "—" and any other code is
    // shown after "Código".
    if (ok && n >= 1 && n <= int(std::size(medios)))
        return QString::fromUtf16(medios[n - 1]);
    return codigo.isEmpty() ? QStringLiteral("—") : QStringLiteral("Código ") + codigo;
}

QString IbanLegible(const QString& iban) {
    QString limpio = iban;
    limpio.remove(QLatin1Char(' '));
    QString r;
    // Only plain spaces are removed before grouping, so a 24-character IBAN comes out as six
    // groups of four; a length not divisible by four leaves a shorter last group.
    for (qsizetype i = 0; i < limpio.size(); i += 4) {
        if (i > 0)
            r += QLatin1Char(' ');
        r += limpio.mid(i, 4);
    }
    return r;
}

QString CodigoYTexto(const QString& codigo, const QString& texto) {
    const QString c = codigo.trimmed(), t = texto.trimmed();
    // With only one of the two present, that one is shown alone; with neither, "—".
    if (c.isEmpty() || t.isEmpty())
        return c.isEmpty() ? (t.isEmpty() ? QStringLiteral("—") : t) : c;
    return c + QStringLiteral(" · ") + t;
}

QString TituloDocumento(const CabeceraLeida& c) {
    // The invoice class is checked before the document type, so a simplified invoice that corrects
    // another is titled as a corrective one.
    if (c.clase == QLatin1String("OR") || c.clase == QLatin1String("CR"))
        return QStringLiteral("FACTURA RECTIFICATIVA");
    if (c.clase == QLatin1String("OC") || c.clase == QLatin1String("CC"))
        return QStringLiteral("FACTURA RECAPITULATIVA");
    if (c.tipoDocumento == QLatin1String("FA"))
        return QStringLiteral("FACTURA SIMPLIFICADA");
    if (c.tipoDocumento == QLatin1String("AF"))
        return QStringLiteral("AUTOFACTURA");
    return QStringLiteral("FACTURA");
}

int OrdenRol(const QString& rol) {
    // Gives the order in which centres are listed; RolOrganoProponente and any unknown role share
    // the last place, 3.
    if (rol == facturae::RolOrganoGestor)
        return 0;
    if (rol == facturae::RolUnidadTramitadora)
        return 1;
    if (rol == facturae::RolOficinaContable)
        return 2;
    return 3;
}

QString NombreRol(const QString& rol) {
    if (rol == facturae::RolOficinaContable)
        return QStringLiteral("Oficina contable");
    if (rol == facturae::RolOrganoGestor)
        return QStringLiteral("Órgano gestor");
    if (rol == facturae::RolUnidadTramitadora)
        return QStringLiteral("Unidad tramitadora");
    if (rol == facturae::RolOrganoProponente)
        return QStringLiteral("Órgano proponente");
    // An unknown role still shows its code.
    return QStringLiteral("Centro (rol %1)").arg(rol);
}

} // namespace facturapdf

#include "ReglasRegistro.h"

#include "FormatoUsuario.h"
#include "Rotulos.h"
#include "Textos.h"

#include <cmath>

namespace {

// NumSerieFactura: de 1 a 60 caracteres.
constexpr qsizetype LargoNumSerie = 60;
// ImporteSgn12.2Type: hasta 12 cifras enteras y 2 decimales.
constexpr double ImporteMaximoRegistro = 999999999999.99;

// Lo que la Agencia no admite en NumSerieFactura: fuera del ASCII imprimible
// (32 a 126) y cinco signos que sí lo son.
bool CaracterAdmitido(QChar c) {
    const char16_t u = c.unicode();
    return u >= 32 && u <= 126 && u != u'"' && u != u'\'' && u != u'<' && u != u'>' && u != u'=';
}

// El primer carácter no admitido, o nulo.
QChar PrimeroNoAdmitido(const QString& texto) {
    for (const QChar c : texto)
        if (!CaracterAdmitido(c))
            return c;
    return {};
}

QString Nombrar(QChar c) {
    if (c.unicode() < 32 || c.unicode() == 127)
        return QStringLiteral("un carácter de control");
    if (c.isSpace())
        return QStringLiteral("un espacio especial");
    return QStringLiteral("«%1»").arg(c);
}

} // namespace

QString NumSerieRegistro(const QString& serie, const QString& numero) {
    return (serie.trimmed() + numero.trimmed()).trimmed();
}

std::vector<Hallazgo> ReglasRegistro(const CabeceraLeida& c, const QDate& hoy) {
    std::vector<Hallazgo> r;
    const auto error = [&r](const QString& campo, const QString& mensaje) {
        r.push_back({Hallazgo::Gravedad::Error, campo, mensaje});
    };

    const QDate& fecha = c.fechaExpedicion;
    if (fecha.isValid() && hoy.isValid() && fecha > hoy)
        error(QStringLiteral("FechaFactura"),
              QStringLiteral("La fecha de la factura (%1) es posterior a hoy: la Agencia "
                             "Tributaria no admite el registro de una factura con fecha futura. "
                             "Elija en «%2» el día en que la expide.")
                  .arg(FechaUsuario(fecha), Rotulos::Fecha()));

    // La casilla del primer carácter que no vale: la serie o el número.
    for (const auto& [texto, campo] : {std::pair{c.serie.trimmed(), QStringLiteral("Serie")},
                                       std::pair{c.numero.trimmed(), QStringLiteral("Numero")}}) {
        const QChar malo = PrimeroNoAdmitido(texto);
        if (malo.isNull())
            continue;
        error(campo, QStringLiteral("%1 de la factura («%2») lleva %3, que la Agencia Tributaria "
                                    "no admite en el registro de la factura: use solo letras sin "
                                    "acentos ni eñes, cifras, espacios y signos como - / . _ en "
                                    "«%4».")
                         .arg(campo == QLatin1String("Serie") ? QStringLiteral("La serie")
                                                              : QStringLiteral("El número"),
                              texto, Nombrar(malo), Rotulos::NumeroFactura()));
        break;
    }
    const QString numSerie = NumSerieRegistro(c.serie, c.numero);
    if (numSerie.size() > LargoNumSerie)
        error(QStringLiteral("Numero"),
              QStringLiteral("La serie y el número de la factura juntos tienen %1 caracteres, y "
                             "el registro de la Agencia Tributaria admite %2: acórtelos en «%3».")
                  .arg(numSerie.size())
                  .arg(LargoNumSerie)
                  .arg(Rotulos::NumeroFactura()));

    // Los importes del registro: el total (base más I.V.A., sin restar la
    // retención), la cuota y cada base y cuota del desglose. Uno que no es un
    // número ya lo dice la comprobación de la factura.
    const auto fuera = [](const ImporteLeido& v) {
        return v && std::isfinite(*v) && std::fabs(*v) > ImporteMaximoRegistro;
    };
    ImporteLeido importeTotal;
    if (c.baseImponible && c.cuotaIva)
        importeTotal = *c.baseImponible + *c.cuotaIva;
    bool grande = fuera(importeTotal) || fuera(c.baseImponible) || fuera(c.cuotaIva);
    for (const ImpuestoLeido& i : c.impuestos)
        grande = grande || fuera(i.base) || fuera(i.cuota);
    if (grande)
        error(QStringLiteral("Total:") + Rotulos::Total(),
              QStringLiteral("Los importes de la factura pasan de %1, lo más que admite el "
                             "registro de la Agencia Tributaria: divídala en varias facturas.")
                  .arg(EurosUsuario(ImporteMaximoRegistro)));
    return r;
}

/*
 * Builds the address a tax QR code points to for checking an invoice. It is the production or test
 * host, followed by one of two service paths: one for records sent under VERI*FACTU, one for the
 * rest. Then come the nif, numserie, fecha and importe query parameters. Only the NIF and the
 * series are trimmed and percent-encoded. The date and amount come from the record formatters
 * FechaRegistro and ImporteRegistro.
 */
#include "CodigoQr.h"

#include "Huella.h"

#include <QUrl>

namespace {

QString UrlQr(const QString& servicio, const QString& nif, const QString& numSerie,
              const QDate& fecha, qint64 importeTotalCentimos, EntornoQr entorno) {
    const QString base = (entorno == EntornoQr::Produccion
                              ? QStringLiteral("https://www2.agenciatributaria.gob.es/wlpl/"
                                               "TIKE-CONT/")
                              : QStringLiteral("https://prewww2.aeat.es/wlpl/TIKE-CONT/")) +
                         servicio;
    // QUrl::toPercentEncoding works on UTF-8 and leaves only letters, digits and -._~ as they are,
    // so a "/" in a series becomes %2F and "ñ" becomes %C3%B1.
    const auto codificado = [](const QString& valor) {
        return QString::fromLatin1(QUrl::toPercentEncoding(valor.trimmed()));
    };
    return base + QStringLiteral("?nif=") + codificado(nif) + QStringLiteral("&numserie=") +
           codificado(numSerie) + QStringLiteral("&fecha=") + FechaRegistro(fecha) +
           QStringLiteral("&importe=") + ImporteRegistro(importeTotalCentimos);
}

} // namespace

QString UrlQrNoVerifactu(const QString& nif, const QString& numSerie, const QDate& fecha,
                         qint64 importeTotalCentimos, EntornoQr entorno) {
    return UrlQr(QStringLiteral("ValidarQRNoVerifactu"), nif, numSerie, fecha, importeTotalCentimos,
                 entorno);
}

QString UrlQrVerifactu(const QString& nif, const QString& numSerie, const QDate& fecha,
                       qint64 importeTotalCentimos, EntornoQr entorno) {
    return UrlQr(QStringLiteral("ValidarQR"), nif, numSerie, fecha, importeTotalCentimos, entorno);
}

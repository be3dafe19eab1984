#include "CodigoQr.h"

#include "Huella.h"

#include <QUrl>
#include <qrencode.h>

namespace {

QString UrlQr(const QString& servicio, const QString& nif, const QString& numSerie,
              const QDate& fecha, qint64 importeTotalCentimos, EntornoQr entorno) {
    const QString base = (entorno == EntornoQr::Produccion
                              ? QStringLiteral("https://www2.agenciatributaria.gob.es/wlpl/"
                                               "TIKE-CONT/")
                              : QStringLiteral("https://prewww2.aeat.es/wlpl/TIKE-CONT/")) +
                         servicio;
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

MatrizQr CodificarQr(const QString& texto, int margen) {
    const QByteArray datos = texto.toUtf8();
    QRcode* qr = QRcode_encodeData(int(datos.size()),
                                   reinterpret_cast<const unsigned char*>(datos.constData()), 0,
                                   QR_ECLEVEL_M);
    MatrizQr m;
    if (qr == nullptr)
        return m;
    m.margen = margen;
    m.lado = qr->width + 2 * margen;
    m.modulos.assign(size_t(m.lado) * size_t(m.lado), false);
    for (int y = 0; y < qr->width; ++y)
        for (int x = 0; x < qr->width; ++x)
            // El bit más bajo de cada byte dice si el módulo es negro.
            m.modulos[size_t(y + margen) * size_t(m.lado) + size_t(x + margen)] =
                (qr->data[y * qr->width + x] & 1) != 0;
    QRcode_free(qr);
    return m;
}

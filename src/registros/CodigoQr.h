#pragma once

// El código QR tributario de una factura expedida en la modalidad no
// VERI*FACTU: la dirección de cotejo de la Agencia Tributaria con el NIF del
// emisor, la serie y número, la fecha de expedición y el importe total (su
// matriz la hace CodificarQr, de MatrizQr.h).

#include <QDate>
#include <QString>

// Producción o pruebas de la Agencia.
enum class EntornoQr { Produccion, Pruebas };

// La dirección: nif, numserie (codificado para URL, en UTF-8), fecha
// DD-MM-AAAA e importe con punto decimal (como el ImporteTotal del registro).
QString UrlQrNoVerifactu(const QString& nif, const QString& numSerie, const QDate& fecha,
                         qint64 importeTotalCentimos, EntornoQr entorno = EntornoQr::Produccion);
// La misma, de cotejo de un registro enviado (modalidad VERI*FACTU).
QString UrlQrVerifactu(const QString& nif, const QString& numSerie, const QDate& fecha,
                       qint64 importeTotalCentimos, EntornoQr entorno = EntornoQr::Produccion);

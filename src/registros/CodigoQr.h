#pragma once

// El código QR tributario de una factura expedida en la modalidad no
// VERI*FACTU: la dirección de cotejo de la Agencia Tributaria con el NIF del
// emisor, la serie y número, la fecha de expedición y el importe total, y su
// matriz (ISO/IEC 18004, corrección de errores M) hecha por libqrencode.

#include <QDate>
#include <QString>
#include <vector>

// Producción o pruebas de la Agencia.
enum class EntornoQr { Produccion, Pruebas };

// La dirección: nif, numserie (codificado para URL, en UTF-8), fecha
// DD-MM-AAAA e importe con punto decimal (como el ImporteTotal del registro).
QString UrlQrNoVerifactu(const QString& nif, const QString& numSerie, const QDate& fecha,
                         qint64 importeTotalCentimos, EntornoQr entorno = EntornoQr::Produccion);
// La misma, de cotejo de un registro enviado (modalidad VERI*FACTU).
QString UrlQrVerifactu(const QString& nif, const QString& numSerie, const QDate& fecha,
                       qint64 importeTotalCentimos, EntornoQr entorno = EntornoQr::Produccion);

// Los módulos de un QR con su zona blanca alrededor: `lado` × `lado`, true
// es negro. Vacío si el texto no cabe en un QR.
struct MatrizQr {
    int lado = 0;
    int margen = 0; // módulos blancos de cada lado, incluidos en `lado`
    std::vector<bool> modulos;

    bool Negro(int x, int y) const { return modulos[size_t(y) * size_t(lado) + size_t(x)]; }
    bool Vacia() const { return lado == 0; }
};

// Con corrección M y 4 módulos de zona blanca (lo que pide la norma); el
// texto en 8 bits (UTF-8).
MatrizQr CodificarQr(const QString& texto, int margen = 4);

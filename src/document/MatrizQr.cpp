/*
 * Encodes text as a QR code with libqrencode, using UTF-8 bytes in 8-bit mode, correction level M
 * and an automatically chosen version. The result is copied into a square matrix with a white
 * margin on every side.
 */
#include "MatrizQr.h"

#include <qrencode.h>

MatrizQr CodificarQr(const QString& texto, int margen) {
    const QByteArray datos = texto.toUtf8();
    QRcode* qr = QRcode_encodeData(int(datos.size()),
                                   reinterpret_cast<const unsigned char*>(datos.constData()), 0,
                                   QR_ECLEVEL_M);
    MatrizQr m;
    // If libqrencode cannot encode the data (for example, text too long), an empty matrix with
    // lado 0 is returned.
    if (qr == nullptr)
        return m;
    m.margen = margen;
    m.lado = qr->width + 2 * margen;
    // Every module starts white, so the margin needs no separate fill. For example, a version 1
    // symbol (21 modules) with margin 4 gives lado 29.
    m.modulos.assign(size_t(m.lado) * size_t(m.lado), false);
    for (int y = 0; y < qr->width; ++y)
        for (int x = 0; x < qr->width; ++x)
            // El bit más bajo de cada byte dice si el módulo es negro.
            m.modulos[size_t(y + margen) * size_t(m.lado) + size_t(x + margen)] =
                (qr->data[y * qr->width + x] & 1) != 0;
    QRcode_free(qr);
    return m;
}

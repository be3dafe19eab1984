#pragma once

// La matriz de un código QR (ISO/IEC 18004, corrección de errores M) hecha
// por libqrencode: la pinta el PDF de la factura.

#include <QString>
#include <vector>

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

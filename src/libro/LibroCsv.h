#pragma once

// Las facturas del libro en CSV para una hoja de cálculo en español: punto y
// coma entre campos, coma decimal, fechas día/mes/año, UTF-8 con marca de
// orden de bytes (así la hoja no confunde las tildes) y fin de línea CRLF.

#include "LibroFacturas.h"

#include <QByteArray>
#include <QString>
#include <vector>

// Una fila de títulos y una por factura; una pareja de columnas (base y
// cuota) por cada tipo de IVA que aparece en alguna de ellas.
QByteArray TextoCsv(const std::vector<AsientoFactura>& asientos);

// Escribe el CSV reemplazando el fichero de una vez. Lanza ErrorVelandra.
void GuardarCsv(const QString& ruta, const std::vector<AsientoFactura>& asientos);

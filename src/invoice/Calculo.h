#pragma once

// Toda la aritmética del dinero de la factura, en un solo sitio: las reglas de
// una línea, la tasa del IRPF, las sumas y los seis totales, y el resumen del
// IVA del documento. La tabla de líneas, los totales, la ventana y el
// documento la llaman; ninguno hace cuentas por su cuenta.
//
// Todo en doble precisión, en el orden en que está escrito: cambiar el orden
// de una suma cambia los bits del resultado, y los ficheros ya escritos
// dependen de ellos.

#include "Factura.h"
#include "Memoria.h"
#include "Redondeo.h"

#include <QString>
#include <optional>
#include <vector>

// Las reglas que se aplican a cada línea van en línea (inline): una
// importación las ejecuta cien mil veces seguidas.

// --- Una línea -------------------------------------------------------------

// Cantidad × Precio: el importe bruto de la línea (y su coste en el documento).
inline double ImporteBruto(const Linea& linea) {
    return linea.Cantidad.value_or(0) * linea.Precio.value_or(0);
}

// Regla de publicación: Importe bruto, DESCUENTO sobre ese importe, Total
// neto y, con el IVA a 0 exacto (vacío cuenta como 0), Exento; nunca lo quita.
inline void ReglaPublicacion(Linea& linea) {
    linea.Importe = ImporteBruto(linea);
    linea.DESCUENTO = linea.Dto.value_or(0) * *linea.Importe / 100;
    linea.Total = *linea.Importe - *linea.DESCUENTO;
    if (linea.iva.value_or(0) == 0)
        linea.Exento = true;
}

// Regla de salida de columna de una línea pendiente: el precio unitario neto
// del descuento (lo que enseña la columna IMPORTE) y Cantidad por ese neto.
struct NetoYTotal {
    double importe = 0;
    double total = 0;
};
NetoYTotal CalculoSalidaColumna(const Linea& linea);

// IVA de la línea: iva × Total / 100, sin redondear.
inline double IvaDeLinea(const Linea& linea) {
    return linea.iva.value_or(0) * linea.Total.value_or(0) / 100;
}

// Retención de la línea: Total × tasa / 100, sin redondear.
inline double RetencionLinea(double total, double tasaIRPF) {
    return total * tasaIRPF / 100;
}

// --- La tasa del IRPF --------------------------------------------------------

// Lo único que cuenta es el elemento elegido en la lista ("0", "15", "18",
// "19"), leído con la coma de las ventanas; nullopt sin elemento.
std::optional<double> TasaIRPFElegida(const Factura& factura);
// Para los totales: sin tasa, 0.
inline double TasaIRPF(const Factura& factura) {
    return TasaIRPFElegida(factura).value_or(0);
}
// Para el documento: sin tasa no se escribe; lanza "'' is not a valid
// floating point value".
double TasaIRPFExigida(const Factura& factura);

// --- Los totales -------------------------------------------------------------

// Cubeta del IVA de los totales: el tipo redondeado al entero, mitades al par,
// solo si es 0, 4, 10 o 21; cualquier otro cuenta en la base y en ningún IVA.
inline std::optional<int> CubetaIvaTotales(double iva) {
    const double k = RedondearAlPar(iva);
    if (k == 0)
        return 0;
    if (k == 4)
        return 4;
    if (k == 10)
        return 10;
    if (k == 21)
        return 21;
    return std::nullopt;
}

// Suma una línea guardada a las sumas de los totales.
inline void SumarLinea(SumasTotales& s, const Linea& linea) {
    const double total = linea.Total.value_or(0);
    s.S = s.S + total;
    const std::optional<int> cubeta = CubetaIvaTotales(linea.iva.value_or(0));
    if (cubeta == 0)
        s.B0 = s.B0 + total;
    else if (cubeta == 4)
        s.B4 = s.B4 + total;
    else if (cubeta == 10)
        s.B10 = s.B10 + total;
    else if (cubeta == 21)
        s.B21 = s.B21 + total;
    s.D = s.D + linea.DESCUENTO.value_or(0);
}

// Los seis totales de la factura a partir de unas sumas, en este orden y cada
// uno redondeado a dos decimales como lo guarda su casilla; TotalFactura sale
// de los otros ya redondeados.
void PonerSeisTotales(Factura& factura, const SumasTotales& sumas, double tasaIRPF);

// --- El resumen del IVA del documento ---------------------------------------

// Grupo del IVA del documento: el tipo exacto 21, 10, 4 o 0; ningún otro.
// No es la cubeta de los totales: 3.5 cuenta allí al 4 y aquí en ningún grupo.
std::optional<int> GrupoIvaDocumento(double iva);

struct GrupoIva {
    int tipo = 0;
    double base = 0;  // redondeada tras cada suma
    double cuota = 0; // de la base ya redondeada
};
// Los grupos con base positiva, en el orden 21, 10, 4, 0. Recorre las líneas
// desde la primera (lo que asienta una pendiente y, con la tabla cerrada,
// lanza su error); al terminar, la actual es la última. En una rectificativa,
// cada grupo que tenga alguna línea, también con base negativa o cero: una
// rectificación por diferencias resta.
std::vector<GrupoIva> ResumenIvaDocumento(Memoria& lineas, bool rectificativa = false);

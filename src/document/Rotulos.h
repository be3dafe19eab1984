#pragma once

// Cómo llama la ventana a cada dato de la factura: los mensajes de la lectura
// y de la comprobación nombran el campo como lo ve el usuario y dicen dónde
// corregirlo, nunca el nombre de un elemento del fichero.

#include <QString>

namespace Rotulos {

// Grupos de la ventana principal.
inline QString MisDatos() {
    return QStringLiteral("Mis Datos");
}
inline QString Cliente() {
    return QStringLiteral("Cliente");
}
inline QString Detalle() {
    return QStringLiteral("Detalle Factura");
}

// Columnas de la rejilla de líneas.
inline QString Cantidad() {
    return QStringLiteral("CANT.");
}
inline QString Precio() {
    return QStringLiteral("PRECIO");
}
inline QString Importe() {
    return QStringLiteral("IMPORTE");
}
inline QString DtoTasa() {
    return QStringLiteral("DTO %");
}
inline QString DtoImporte() {
    return QStringLiteral("DTO €");
}
inline QString TotalLinea() {
    return QStringLiteral("TOTAL");
}
inline QString TipoIva() {
    return QStringLiteral("I.V.A. %");
}

// Casillas de "Totales Factura".
inline QString Descuento() {
    return QStringLiteral("DESCUENTO");
}
inline QString Base() {
    return QStringLiteral("BASE IMPONIBLE");
}
inline QString Iva() {
    return QStringLiteral("I.V.A.");
}
inline QString Irpf() {
    return QStringLiteral("I.R.P.F.");
}
inline QString Total() {
    return QStringLiteral("TOTAL");
}

// Casillas de "Forma de Pago".
inline QString NumeroFactura() {
    return QStringLiteral("Número Factura");
}
inline QString Fecha() {
    return QStringLiteral("Fecha");
}
inline QString FechaVencimiento() {
    return QStringLiteral("Fecha Vencimiento");
}

// Los tres centros del cliente por su rol.
inline QString Centro(const QString& rol) {
    if (rol == u"01")
        return QStringLiteral("Oficina Contable");
    if (rol == u"02")
        return QStringLiteral("Organo Gestor");
    if (rol == u"03")
        return QStringLiteral("Unidad Tramitadora");
    return QStringLiteral("centro administrativo");
}

// "La línea 3 tiene un importe no válido (PRECIO): corríjalo en Detalle Factura."
inline QString ImporteLineaNoValido(int linea, const QString& columna) {
    return QStringLiteral("La línea %1 tiene un importe no válido (%2): corríjalo en %3.")
        .arg(linea)
        .arg(columna, Detalle());
}

// Donde se teclea la cuenta: en la ventana principal, no en "Mis Datos".
inline QString CuentaBancaria() {
    return QStringLiteral("la «Cuenta Bancaria» de «Forma de Pago»");
}

inline QString FaltaIban() {
    return QStringLiteral("Falta el IBAN: complete %1.").arg(CuentaBancaria());
}

inline QString SinLineas() {
    return QStringLiteral("La factura no tiene líneas: añada al menos una en Detalle Factura.");
}

} // namespace Rotulos

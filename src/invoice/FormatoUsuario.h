#pragma once

// Importes, porcentajes y fechas tal como los lee el usuario, en un solo
// sitio: las casillas de las ventanas, la lista de facturas emitidas, el PDF,
// los mensajes de la comprobación y de velandra-cli y el CSV del libro. Coma
// decimal y punto de millares, día/mes/año, sea cual sea el idioma del
// sistema. (Lo que va dentro del documento tiene su forma en Textos.h.)

#include <QDate>
#include <QDateTime>
#include <QString>

// "##,##0.00": coma decimal y punto de millares desde 1.000 (1.234,56).
QString FormatoVentana(double valor);

// Un importe con su moneda: "1.234,56 €".
QString EurosUsuario(double valor);

// Un tipo sin ceros de más: "21 %", "7,5 %", "5,25 %".
QString PorcentajeUsuario(double tasa);

// "dd/MM/yyyy"; vacío si la fecha no vale.
QString FechaUsuario(const QDate& fecha);

// "dd/MM/yyyy HH:mm:ss" del momento tal como viene (quien quiere la hora de
// aquí la pasa antes a hora local); vacío si no vale.
QString MomentoUsuario(const QDateTime& momento);

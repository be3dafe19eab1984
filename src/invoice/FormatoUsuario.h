#pragma once

// Importes, porcentajes y fechas tal como los lee el usuario, en un solo
// sitio: las casillas de las ventanas, la lista de facturas emitidas, el PDF,
// los mensajes de la comprobación y de velandra-cli y las fechas del CSV del libro.
// Coma decimal y punto de millares, día/mes/año, sea cual sea el idioma del sistema.
// (El documento, en Textos.h; los importes del CSV, sin millares, en LibroFacturas.h.)

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

// "##,##0.00": coma decimal y punto de millares desde 1.000 (1.234,56).
QString FormatoVentana(double valor);

// Lo mismo de un importe en céntimos (el libro), exacto a cualquier tamaño:
// "-1.234,50".
QString CentimosUsuario(qint64 centimos);

// Un importe con su moneda: "1.234,56 €".
QString EurosUsuario(double valor);

// Un número sin ceros de más, con dos decimales a lo sumo: "21", "7,5",
// "5,25", "1.000".
QString NumeroUsuario(double valor);

// Un tipo sin ceros de más: "21 %", "7,5 %", "5,25 %".
QString PorcentajeUsuario(double tasa);

// "dd/MM/yyyy"; vacío si la fecha no vale.
QString FechaUsuario(const QDate& fecha);

// "HH:mm:ss"; vacío si la hora no vale.
QString HoraUsuario(const QTime& hora);

// "dd/MM/yyyy HH:mm:ss" del momento tal como viene (la hora con que se
// firmó, por ejemplo); vacío si no vale.
QString MomentoUsuario(const QDateTime& momento);

// El mismo momento en la hora de aquí.
QString MomentoLocalUsuario(const QDateTime& momento);

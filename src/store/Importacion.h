#pragma once

#include "Dialogos.h"
#include "Factura.h"

#include <QDate>
#include <QLocale>
#include <QString>

// Importación de una factura entera desde un fichero INI: Importa/Factura.Ini
// en la carpeta del programa si existe; si no, el que el usuario elija.

// Un fichero que pide más líneas que estas se rechaza antes de leer ninguna.
inline constexpr int MaximoLineasImportacion = 100000;

// Fecha en la forma corta del idioma, como la lee Windows: el orden de día,
// mes y año y el separador salen del formato corto; día y mes de una o dos
// cifras; año de cuatro cifras, o de dos con la ventana de siglo (50 años
// hacia atrás desde el año actual). Si no convierte lanza ErrorVelandra
// "'<texto>' is not a valid date".
QDate TextoAFecha(const QString& texto, const QLocale& idioma = QLocale::system());
// Lo mismo con el formato corto dado ("d/M/yy", "M/d/yy", "yyyy-MM-dd"...) y
// el año desde el que se cuenta la ventana de siglo.
QDate TextoAFechaConFormato(const QString& texto, const QString& formatoCorto, int anioActual);

// La acción "Capturar Datos": descarta las líneas, lee el fichero y rellena
// la factura (serie, número, fechas, emisor con su cuenta, comprador, copias
// ocultas de los centros y líneas), compone CuentaCompleta y calcula el IBAN.
// Devuelve false si se cancela el diálogo (la tabla queda abierta y vacía).
// Una fecha que no convierte o un fichero con demasiadas líneas lanzan
// ErrorVelandra: lo hecho hasta ahí queda hecho, la tabla queda abierta,
// Importando vuelve a false y, sin líneas, los totales quedan a cero.
// Con un comprador persona física, su nombre y apellidos van a
// Centros[OficinaContable].Nombre, Centros[OficinaContable].Codigo y
// Centros[UnidadTramitadora].Nombre (Edit21, Edit22, Edit23).
bool ImportarFactura(const QString& carpetaPrograma, Factura& factura, EstadoPrincipal& estado,
                     Dialogos& dialogos, const QLocale& idioma = QLocale::system());

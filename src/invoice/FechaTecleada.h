#pragma once

#include <QDate>
#include <QString>
#include <optional>

// Una fecha tecleada en una casilla de la ventana, día/mes/año: con
// separadores ("15/01/2024", "15-1-24", "15.01.2024") o sin ellos
// ("15012024", "150124"). Lo que falta se toma de la fecha de referencia (la
// que mostraba la casilla): "15" es el día 15 de su mes y "15/01" o "1501",
// el 15 de enero de su año. Un año de dos cifras es del 2000 en adelante.
// nullopt si no es una fecha (31/02/2024, 15/13, letras...).
std::optional<QDate> LeerFechaTecleada(const QString& texto, const QDate& referencia);

// El texto con que se dice que no es una fecha.
QString MensajeFechaTecleada(const QString& texto);

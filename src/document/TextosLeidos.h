#pragma once

// De los textos del fichero a los valores del modelo leído: importes
// (xs:double), fechas (xs:date) y el trozo de un valor que cabe en un
// mensaje. Solo para las piezas del lector.

#include <QByteArrayView>
#include <QDate>
#include <QString>

namespace lectorfacturae {

// Sin los blancos de XML al principio y al final.
QByteArrayView Recortar(QByteArrayView t);

// Un importe de xs:double: no finito si el texto no es un número finito.
double Numero(QByteArrayView texto);

// Una fecha xs:date (se admite la zona horaria tras el día).
QDate Fecha(QByteArrayView texto);

// Como mucho 40 caracteres, para citar un valor en un mensaje.
QString Corto(const QString& texto);

} // namespace lectorfacturae

/*
 * Each Lanzar function throws an ErrorConversion carrying an English technical message and a
 * Spanish text for the user, both quoting the rejected input.
 */
#include "Error.h"

#include "ErrorConversion.h"

ErrorVelandra::ErrorVelandra(QString mensaje)
    : mensaje_(std::move(mensaje)), utf8_(mensaje_.toUtf8()) {}

void LanzarEnteroNoValido(const QString& texto) {
    throw ErrorConversion(
        QStringLiteral("'%1' is not a valid integer value").arg(texto),
        texto.isEmpty() ? QStringLiteral("Falta un número: la casilla está vacía o incompleta.")
                        : QStringLiteral("«%1» no es un número entero.").arg(texto));
}

void LanzarDecimalNoValido(const QString& texto) {
    throw ErrorConversion(
        QStringLiteral("'%1' is not a valid floating point value").arg(texto),
        QStringLiteral("«%1» no es un número: escriba solo cifras, con coma decimal (1,5).")
            .arg(texto));
}

void LanzarFechaNoValida(const QString& texto) {
    throw ErrorConversion(QStringLiteral("'%1' is not a valid date").arg(texto),
                          QStringLiteral("«%1» no es una fecha válida.").arg(texto));
}

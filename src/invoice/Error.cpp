#include "Error.h"

ErrorVelandra::ErrorVelandra(QString mensaje)
    : mensaje_(std::move(mensaje)), utf8_(mensaje_.toUtf8()) {}

void LanzarEnteroNoValido(const QString& texto) {
    throw ErrorVelandra(QStringLiteral("'%1' is not a valid integer value").arg(texto));
}

void LanzarDecimalNoValido(const QString& texto) {
    throw ErrorVelandra(QStringLiteral("'%1' is not a valid floating point value").arg(texto));
}

void LanzarFechaNoValida(const QString& texto) {
    throw ErrorVelandra(QStringLiteral("'%1' is not a valid date").arg(texto));
}

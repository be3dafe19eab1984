#pragma once

#include "Error.h"

// Un error de conversión (un número o una fecha que no lo son): mensaje() es
// el texto de siempre, en inglés, y en español lo que ve el usuario.
class ErrorConversion : public ErrorVelandra {
public:
    ErrorConversion(QString mensaje, QString enEspanol)
        : ErrorVelandra(std::move(mensaje)), espanol_(std::move(enEspanol)) {}
    const QString& EnEspanol() const noexcept { return espanol_; }

private:
    QString espanol_;
};

// Lo que la ventana enseña de un error: el de conversión, en español.
inline QString ParaUsuario(const ErrorVelandra& error) {
    if (const auto* conversion = dynamic_cast<const ErrorConversion*>(&error))
        return conversion->EnEspanol();
    return error.mensaje();
}

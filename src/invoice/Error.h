#pragma once

#include <QString>
#include <exception>

// Error que termina la acción en curso y que la ventana muestra tal cual.
// Los textos en inglés son los del entorno de ejecución que los usuarios ya
// conocen ("'%s' is not a valid integer value", ...).
class ErrorVelandra : public std::exception {
public:
    explicit ErrorVelandra(QString mensaje);
    const QString& mensaje() const noexcept { return mensaje_; }
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    QString mensaje_;
    QByteArray utf8_;
};

[[noreturn]] void LanzarEnteroNoValido(const QString& texto);
[[noreturn]] void LanzarDecimalNoValido(const QString& texto);
[[noreturn]] void LanzarFechaNoValida(const QString& texto);

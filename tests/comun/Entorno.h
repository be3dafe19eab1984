#pragma once

#include <QByteArray>
#include <QtGlobal>

// Una variable de entorno puesta solo mientras vive el objeto (las del
// firmador de prueba, por ejemplo).
class Entorno {
public:
    Entorno(const char* nombre, const QByteArray& valor) : nombre_(nombre) {
        qputenv(nombre_, valor);
    }
    ~Entorno() { qunsetenv(nombre_); }
    Entorno(const Entorno&) = delete;
    Entorno& operator=(const Entorno&) = delete;

private:
    const char* nombre_;
};

#pragma once

#include "Error.h"

#include <QFile>
#include <QString>
#include <functional>

// Contenido de un fichero; vacío si no se puede leer.
inline QByteArray Bytes(const QString& ruta) {
    QFile f(ruta);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Escribe el fichero entero; false si no se pudo.
inline bool Escribir(const QString& ruta, const QByteArray& bytes) {
    QFile f(ruta);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Cambia la primera aparición de `antes` por `despues` en el fichero; false
// si no está o no se pudo escribir.
inline bool Cambiar(const QString& ruta, const QByteArray& antes, const QByteArray& despues) {
    QByteArray texto = Bytes(ruta);
    const qsizetype i = texto.indexOf(antes);
    if (i < 0)
        return false;
    texto.replace(i, antes.size(), despues);
    return Escribir(ruta, texto);
}

// El mensaje del ErrorVelandra que lanza la acción, o vacío si no lanza.
inline QString Mensaje(const std::function<void()>& accion) {
    try {
        accion();
    } catch (const ErrorVelandra& e) {
        return e.mensaje();
    }
    return QString();
}

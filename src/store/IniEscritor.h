#pragma once

#include "IniCodificacion.h"
#include "IniVista.h"

#include <QLockFile>
#include <QString>
#include <memory>
#include <vector>

// El fichero INI como líneas, para cambiarlo y escribirlo entero: cada línea
// conserva su fin ("\r\n", "\n" o "\r") y el fichero su codificación, de modo
// que solo cambia lo escrito.
//
// Mientras vive tiene el fichero bloqueado para los demás procesos de
// Velandra (un QLockFile a su lado, "<fichero>.lock"): lo que lee y lo que
// escribe no se cruza con lo de otro.
class EscritorIni {
public:
    // Bloquea el fichero y lee lo que tiene ahora (vacío si no existe). Una
    // ruta que no es un fichero, que no se puede leer o junto a la que no se
    // puede crear el bloqueo lanza ErrorVelandra("Unable to write to
    // <ruta>"); uno de más de limite bytes, o bloqueado por otro proceso más
    // de unos segundos, lanza ErrorVelandra con su explicación.
    EscritorIni(QString ruta, qint64 limite);
    ~EscritorIni();

    // Lo que tiene ahora, con lo ya puesto, para leerlo.
    const VistaIni& Vista() const;

    // La clave presente cambia en su sitio, con su nombre como estaba; una
    // nueva va al final de su sección, y una sección nueva al final del
    // fichero. Un salto de línea en el nombre o en el valor se escribe como un
    // blanco: lo escrito no puede crear otra clave ni otra sección.
    void Poner(const QString& seccion, const QString& clave, const QString& valor);

    // Quita la sección entera (todas las que tengan ese nombre), o una clave
    // de ella; lo que no está no cambia nada.
    void QuitarSeccion(const QString& seccion);
    void QuitarClave(const QString& seccion, const QString& clave);

    // Reemplaza el fichero de forma atómica: si algo falla, el anterior queda
    // entero y se lanza ErrorVelandra("Unable to write to <ruta>").
    void Guardar() const;

private:
    struct Linea {
        QString texto;
        QString fin; // "\r\n", "\n", "\r" o vacío en la última sin salto
    };

    [[noreturn]] void Fallo() const;
    void Insertar(std::size_t donde, QString texto);

    QString ruta_;
    QLockFile bloqueo_;
    mutable std::unique_ptr<VistaIni> vista_;
    Codificacion codificacion_ = Codificacion::Utf8;
    std::vector<Linea> lineas_;
    QString fin_; // el fin de línea más usado, para las líneas nuevas
};

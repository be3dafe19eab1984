#pragma once

#include "IniCodificacion.h"

#include <QString>
#include <vector>

// El fichero INI como líneas, para cambiarlo y escribirlo entero: cada línea
// conserva su fin ("\r\n", "\n" o "\r") y el fichero su codificación, de modo
// que solo cambia lo escrito.
class EscritorIni {
public:
    // Lo que el fichero tiene ahora (vacío si no existe). Una ruta que no es
    // un fichero o que no se puede leer lanza ErrorVelandra("Unable to write
    // to <ruta>").
    explicit EscritorIni(QString ruta);

    // La clave presente cambia en su sitio, con su nombre como estaba; una
    // nueva va al final de su sección, y una sección nueva al final del
    // fichero. Un salto de línea en el nombre o en el valor se escribe como un
    // blanco: lo escrito no puede crear otra clave ni otra sección.
    void Poner(const QString& seccion, const QString& clave, const QString& valor);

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
    Codificacion codificacion_ = Codificacion::Utf8;
    std::vector<Linea> lineas_;
    QString fin_; // el fin de línea más usado, para las líneas nuevas
};

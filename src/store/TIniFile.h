#pragma once

#include <QString>

// Fichero INI con las reglas de los perfiles privados de Windows: nombres de
// sección y clave sin distinguir mayúsculas, comillas quitadas al leer,
// valores cortados a 2047 caracteres, el valor por defecto si falta el
// fichero, la sección o la clave. Cada lectura y escritura va al fichero;
// cada escritura lo reemplaza de forma atómica.
// Una escritura que falla lanza ErrorVelandra("Unable to write to <ruta>").
class TIniFile {
public:
    explicit TIniFile(QString ruta);

    const QString& Ruta() const { return ruta_; }

    QString ReadString(const QString& seccion, const QString& clave, const QString& defecto) const;
    void WriteString(const QString& seccion, const QString& clave, const QString& valor);
    int ReadInteger(const QString& seccion, const QString& clave, int defecto) const;
    void WriteInteger(const QString& seccion, const QString& clave, int valor);
    double ReadFloat(const QString& seccion, const QString& clave, double defecto) const;

private:
    QString ruta_;
};

#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <memory>
#include <optional>

class VistaIni;

// Fichero INI con las reglas de los perfiles privados de Windows: nombres de
// sección y clave sin distinguir mayúsculas, comillas quitadas al leer,
// valores cortados a 2047 caracteres, el valor por defecto si falta el
// fichero, la sección o la clave. Cada lectura mira el fichero (lo ya leído
// se reutiliza mientras no cambie en el disco), salvo en la vista
// Instantanea; cada escritura parte de lo que el fichero tiene en ese momento
// y lo reemplaza de forma atómica.
// Una escritura que falla lanza ErrorVelandra("Unable to write to <ruta>").
//
// Codificación: Windows-1252 como lo escribía el programa de Windows, UTF-16
// con marca de orden de bytes, UTF-8 con o sin marca. Se escribe en la del
// propio fichero; uno nuevo va en UTF-8, y uno en Windows-1252 que recibe un
// carácter que esa tabla no tiene pasa a UTF-8.
//
// Detrás, por piezas: IniCodificacion (codificaciones), IniNombres (nombres
// sin mayúsculas y su suma), IniVista (el fichero analizado), IniSello (el
// fichero abierto y su sello) e IniEscritor (la escritura).
class TIniFile {
public:
    enum class Vista {
        // Cada lectura ve el fichero como está en el disco en ese momento.
        AlDia,
        // El fichero se lee una sola vez, en la primera lectura, y las demás
        // responden de esa lectura: para una acción que lee miles de claves
        // seguidas (la importación) y no escribe en él. Una escritura del
        // propio objeto hace que la lectura siguiente vuelva al disco.
        Instantanea,
    };

    explicit TIniFile(QString ruta, Vista vista = Vista::AlDia);

    const QString& Ruta() const { return ruta_; }

    QString ReadString(const QString& seccion, const QString& clave, const QString& defecto) const;
    void WriteString(const QString& seccion, const QString& clave, const QString& valor);
    int ReadInteger(const QString& seccion, const QString& clave, int defecto) const;
    void WriteInteger(const QString& seccion, const QString& clave, int valor);
    double ReadFloat(const QString& seccion, const QString& clave, double defecto) const;

    // Sin fichero o sin la sección, false.
    bool SectionExists(const QString& seccion) const;
    // Nombres de las claves de una sección, en el orden del fichero (cada
    // nombre una vez, como lo lee ReadString); vacía si falta.
    QStringList ReadSection(const QString& seccion) const;

private:
    struct Lectura;
    const VistaIni* Cargar() const;
    // El valor leído, sin copiarlo: vale hasta la siguiente operación.
    std::optional<QStringView> Valor(const QString& seccion, const QString& clave) const;

    QString ruta_;
    Vista vista_;
    // Lo leído la última vez; vale mientras el fichero no cambie en el disco
    // (en la vista Instantanea, hasta que el objeto escriba).
    mutable std::shared_ptr<const Lectura> lectura_;
    mutable bool leido_ = false;
};

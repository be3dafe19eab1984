#pragma once

// La lectura de todo fichero que viene de fuera (los INI, el fichero de
// importación, el certificado, las facturas que se leen de nuevo), por un
// solo camino: solo un fichero normal, abierto sin bloquear (una tubería o un
// dispositivo con ese nombre no dejan al programa esperando) y nunca más allá
// del límite que cada uso dice. Aquí también el sello de lo leído, con el que
// TIniFile sabe si lo leído antes sigue valiendo.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtGlobal>

// Lo que identifica el contenido de un fichero en el disco: si no cambia, lo
// leído antes sigue valiendo.
struct Sello {
    bool valido = false; // un fichero normal, del que se pudo saber
    qint64 tamano = 0;
    qint64 modificado = 0; // nanosegundos
    qint64 cambiado = 0;
    quint64 nodo = 0;
    quint64 dispositivo = 0;
    quint64 enlaces = 0;
    bool operator==(const Sello&) const = default;
};

// La hora de ahora, en nanosegundos, en la escala de los sellos.
qint64 Ahora();

// Un fichero cambiado hace menos que el grano de sus horas podría volver a
// cambiar sin que cambie su sello: lo leído entonces no se reutiliza.
bool Reciente(const Sello& s, qint64 ahora);

// Un fichero abierto para leerlo. Se abre sin bloquear: una tubería con ese
// nombre no es un fichero y no se espera a nadie. Mientras sigue abierto, su
// sello se mira sobre lo abierto (en Linux, un fstat, sin recorrer la ruta):
// si se reemplaza o se borra, su número de enlaces o su hora de cambio lo
// dicen.
class FicheroLectura {
public:
    bool Abrir(const QString& ruta);
    // Por qué no se abrió o no se pudo leer, como lo dice el sistema.
    QString MotivoError() const { return error_.isEmpty() ? fichero_.errorString() : error_; }
    bool Abierto() const { return fichero_.isOpen(); }
    void Cerrar() { fichero_.close(); }
    // Sello de lo abierto; no válido si no es un fichero normal.
    Sello SelloActual() const;
    enum class Leido { Bien, Grande, Error };
    // Todo el contenido, de una vez: se espera el tamaño dado y se sigue si
    // crece mientras se lee, pero nunca más allá de limite bytes (Grande).
    Leido LeerTodo(QByteArray& bytes, qint64 previsto, qint64 limite);
    // Lo siguiente, hasta `maximo` bytes, para quien lee por trozos: 0 al
    // final, -1 si falla.
    qint64 Leer(char* datos, qint64 maximo) { return fichero_.read(datos, maximo); }

private:
    QString ruta_;
    QString error_;
    mutable QFile fichero_;
};

// Un fichero entero, como se lee todo lo que viene de fuera: solo un fichero
// normal (no una tubería, un dispositivo ni una carpeta, tampoco a través de
// un enlace), abierto sin bloquear, de no más de limite bytes, mirado antes
// de leerlo y mientras se lee.
enum class LecturaFichero { Bien, NoSeAbre, NoEsFichero, Grande, Error };
LecturaFichero LeerFichero(const QString& ruta, qint64 limite, QByteArray& bytes);

// "El fichero <ruta> ocupa más de <limite>, el máximo que se admite; no se ha
// leído."
QString MensajeDemasiadoGrande(const QString& ruta, qint64 limite);

#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

// Codificaciones de los ficheros INI: Windows-1252 como lo escribía el
// programa de Windows, UTF-16 con marca de orden de bytes, UTF-8 con o sin
// marca.
enum class Codificacion { Utf8, Utf8ConMarca, Utf16LE, Utf16BE, Windows1252 };

struct TextoFichero {
    QString texto;
    Codificacion codificacion = Codificacion::Utf8;
};

// Bytes del fichero a texto: por la marca si la tiene; sin ella, UTF-8 si lo
// es y si no Windows-1252.
TextoFichero Decodificar(const QByteArray& bytes);

// Texto a bytes en la codificación dada, con su marca. Un Windows-1252 que no
// puede guardar algún carácter pasa a UTF-8.
QByteArray Codificar(const QString& texto, Codificacion c);

// Como Codificar, pero de forma que Decodificar devuelva el mismo texto.
QByteArray CodificarSinDudas(const QString& texto, Codificacion c);

QString Desde1252(QByteArrayView bytes);
// nullopt si algún carácter no cabe en Windows-1252.
std::optional<QByteArray> A1252(const QString& texto);

#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

// Codificaciones de los ficheros INI: Windows-1252 como lo escribía el
// programa de Windows, UTF-16 con marca de orden de bytes, UTF-8 con o sin
// marca.
enum class Codificacion { Utf8, Utf8ConMarca, Utf16LE, Utf16BE, Windows1252 };

// Lo que dicen los bytes de un fichero de su codificación.
struct Deteccion {
    Codificacion codificacion = Codificacion::Utf8; // la que se escribe después
    qsizetype marca = 0;                            // bytes de la marca al principio
    // Cómo se lee lo que sigue a la marca: UTF-16 (la de la marca), UTF-8 o
    // Windows-1252.
    enum class Lectura { Utf16, Utf8, Windows1252 } lectura = Lectura::Utf8;
    // La marca dice una codificación y los bytes no lo son: una marca UTF-8
    // sobre bytes de Windows-1252, o una UTF-16 sobre texto de 8 bits. Lo que
    // sigue se lee como lo que de verdad parece, nunca con caracteres de
    // sustitución.
    bool marcaFalsa = false;
};

// Por la marca si la tiene (y si no miente); sin ella, UTF-8 si lo es y si no
// Windows-1252.
Deteccion DetectarCodificacion(QByteArrayView bytes);

struct TextoFichero {
    QString texto;
    Codificacion codificacion = Codificacion::Utf8;
};

// Bytes del fichero a texto, según DetectarCodificacion.
TextoFichero Decodificar(const QByteArray& bytes);

// Texto a bytes en la codificación dada, con su marca. Un Windows-1252 que no
// puede guardar algún carácter pasa a UTF-8.
QByteArray Codificar(const QString& texto, Codificacion c);

// Como Codificar, pero de forma que Decodificar devuelva el mismo texto.
QByteArray CodificarSinDudas(const QString& texto, Codificacion c);

// Bytes 0x80 a 0x9F de Windows-1252. Los cinco huecos de la tabla dan su
// control C1, como hace Windows, para que el fichero vuelva igual.
inline constexpr char16_t kAlto1252[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

inline char16_t Desde1252(uchar b) {
    return b >= 0x80 && b < 0xA0 ? kAlto1252[b - 0x80] : char16_t(b);
}

// El texto de un fichero con marca UTF-16 (little o big endian), sin la marca.
QString Utf16(QByteArrayView bytes, bool le);
QString Desde1252(QByteArrayView bytes);
// UTF-8 a texto sin quitar una marca de orden de bytes del principio (que en
// medio de un fichero es un carácter más).
QString DesdeUtf8(QByteArrayView bytes);
// nullopt si algún carácter no cabe en Windows-1252.
std::optional<QByteArray> A1252(const QString& texto);

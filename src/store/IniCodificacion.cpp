#include "IniCodificacion.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace {

// Bytes 0x80 a 0x9F de Windows-1252. Los cinco huecos de la tabla dan su
// control C1, como hace Windows, para que el fichero vuelva igual.
constexpr char16_t kAlto1252[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

QString Decodificar(QStringConverter::Encoding e, QByteArrayView bytes) {
    QStringDecoder d(e, QStringConverter::Flag::Stateless);
    return d.decode(bytes);
}

} // namespace

QString Desde1252(QByteArrayView bytes) {
    QString s(bytes.size(), Qt::Uninitialized);
    QChar* d = s.data();
    for (char c : bytes) {
        const auto b = static_cast<uchar>(c);
        *d++ = QChar(b >= 0x80 && b < 0xA0 ? kAlto1252[b - 0x80] : char16_t(b));
    }
    return s;
}

std::optional<QByteArray> A1252(const QString& texto) {
    QByteArray r;
    r.reserve(texto.size());
    for (QChar c : texto) {
        const char16_t u = c.unicode();
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            r.append(static_cast<char>(u));
            continue;
        }
        int i = 0;
        while (i < 32 && kAlto1252[i] != u)
            ++i;
        if (i == 32)
            return std::nullopt;
        r.append(static_cast<char>(0x80 + i));
    }
    return r;
}

TextoFichero Decodificar(const QByteArray& bytes) {
    const QByteArrayView v(bytes);
    if (v.startsWith("\xFF\xFE"))
        return {Decodificar(QStringConverter::Utf16LE, v.sliced(2)), Codificacion::Utf16LE};
    if (v.startsWith("\xFE\xFF"))
        return {Decodificar(QStringConverter::Utf16BE, v.sliced(2)), Codificacion::Utf16BE};
    if (v.startsWith("\xEF\xBB\xBF"))
        return {Decodificar(QStringConverter::Utf8, v.sliced(3)), Codificacion::Utf8ConMarca};
    // Sin marca: si es UTF-8 válido se lee así; si no, es del programa de Windows.
    QStringDecoder d(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString s = d.decode(v);
    if (!d.hasError())
        return {s, Codificacion::Utf8};
    return {Desde1252(v), Codificacion::Windows1252};
}

QByteArray Codificar(const QString& texto, Codificacion c) {
    auto con = [&](QStringConverter::Encoding e, const char* marca) {
        QStringEncoder enc(e, QStringConverter::Flag::Stateless);
        return QByteArray(marca) + QByteArray(enc.encode(texto));
    };
    switch (c) {
    case Codificacion::Utf16LE:
        return con(QStringConverter::Utf16LE, "\xFF\xFE");
    case Codificacion::Utf16BE:
        return con(QStringConverter::Utf16BE, "\xFE\xFF");
    case Codificacion::Utf8ConMarca:
        return con(QStringConverter::Utf8, "\xEF\xBB\xBF");
    case Codificacion::Windows1252:
        // Un valor que la tabla no puede guardar no se pierde: el fichero pasa a UTF-8.
        if (auto b = A1252(texto))
            return *b;
        return con(QStringConverter::Utf8, "");
    case Codificacion::Utf8:
        break;
    }
    return con(QStringConverter::Utf8, "");
}

// Sin marca, quien lea deduce la codificación de los bytes. Si de ellos
// dedujera otro texto (un fichero en Windows-1252 que al cambiar un valor queda
// en UTF-8 válido, o que empieza como una marca), los demás valores cambiarían:
// se escribe en UTF-8, y con marca si ni así se lee igual.
QByteArray CodificarSinDudas(const QString& texto, Codificacion c) {
    QByteArray datos = Codificar(texto, c);
    if (c != Codificacion::Utf8 && c != Codificacion::Windows1252)
        return datos;
    if (Decodificar(datos).texto == texto)
        return datos;
    datos = Codificar(texto, Codificacion::Utf8);
    if (Decodificar(datos).texto == texto)
        return datos;
    return Codificar(texto, Codificacion::Utf8ConMarca);
}

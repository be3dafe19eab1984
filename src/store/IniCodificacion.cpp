#include "IniCodificacion.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace {

QString Decodificar(QStringConverter::Encoding e, QByteArrayView bytes) {
    // Una marca de orden de bytes dentro del texto es un carácter más: la del
    // principio del fichero ya la ha quitado quien llama.
    QStringDecoder d(e,
                     QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    return d.decode(bytes);
}

} // namespace

QString DesdeUtf8(QByteArrayView bytes) {
    return Decodificar(QStringConverter::Utf8, bytes);
}

QString Desde1252(QByteArrayView bytes) {
    QString s(bytes.size(), Qt::Uninitialized);
    QChar* d = s.data();
    for (char c : bytes) {
        *d++ = QChar(Desde1252(static_cast<uchar>(c)));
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

namespace {

// Texto de un INI en UTF-16 tiene saltos de línea, '=' o '['; si no tiene
// ninguno y los bytes, leídos de 8 en 8 bits, sí, la marca miente (texto de 8
// bits tras una marca UTF-16).
bool ParecenOchoBits(QByteArrayView resto, bool le) {
    for (qsizetype i = 0; i + 1 < resto.size(); i += 2) {
        const auto a = static_cast<uchar>(resto[i]), b = static_cast<uchar>(resto[i + 1]);
        const char16_t u = le ? char16_t(a | b << 8) : char16_t(a << 8 | b);
        if (u == u'\n' || u == u'\r' || u == u'=' || u == u'[')
            return false;
    }
    return resto.contains('\n') || resto.contains('\r') || resto.contains('=') ||
           resto.contains('[');
}

} // namespace

QString Utf16(QByteArrayView bytes, bool le) {
    // Sin la marca y sin un último byte suelto, que daría un carácter de
    // sustitución.
    const QByteArrayView resto = bytes.sliced(2, (bytes.size() - 2) & ~qsizetype(1));
    QString texto = Decodificar(le ? QStringConverter::Utf16LE : QStringConverter::Utf16BE, resto);
    // Un sustituto suelto no es un carácter: queda como U+FFFD, igual al leer
    // que al escribir (el lector guarda el texto en UTF-8, que no lo admite).
    for (qsizetype i = 0; i < texto.size(); ++i) {
        const QChar c = texto[i];
        if (c.isHighSurrogate() && i + 1 < texto.size() && texto[i + 1].isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            texto[i] = QChar(QChar::ReplacementCharacter);
    }
    return texto;
}

Deteccion DetectarCodificacion(QByteArrayView v) {
    Deteccion d;
    const auto ochoBits = [&](qsizetype desde) {
        const bool utf8 = v.sliced(desde).isValidUtf8();
        d.lectura = utf8 ? Deteccion::Lectura::Utf8 : Deteccion::Lectura::Windows1252;
        return utf8;
    };
    const bool le = v.startsWith("\xFF\xFE");
    if (le || v.startsWith("\xFE\xFF")) {
        d.marca = 2;
        if (!ParecenOchoBits(v.sliced(2), le)) {
            d.codificacion = le ? Codificacion::Utf16LE : Codificacion::Utf16BE;
            d.lectura = Deteccion::Lectura::Utf16;
            return d;
        }
        // Se escribirá en la de los bytes, sin la marca que mentía.
        d.marcaFalsa = true;
        d.codificacion = ochoBits(2) ? Codificacion::Utf8 : Codificacion::Windows1252;
        return d;
    }
    if (v.startsWith("\xEF\xBB\xBF")) {
        d.marca = 3;
        d.codificacion = Codificacion::Utf8ConMarca;
        // Una marca UTF-8 sobre bytes de Windows-1252: se leen como lo que son
        // y se escribirán en UTF-8 con su marca, ya de verdad.
        d.marcaFalsa = !ochoBits(3);
        return d;
    }
    d.codificacion = ochoBits(0) ? Codificacion::Utf8 : Codificacion::Windows1252;
    return d;
}

TextoFichero Decodificar(const QByteArray& bytes) {
    const Deteccion d = DetectarCodificacion(bytes);
    const QByteArrayView resto = QByteArrayView(bytes).sliced(d.marca);
    switch (d.lectura) {
    case Deteccion::Lectura::Utf16:
        return {Utf16(bytes, d.codificacion == Codificacion::Utf16LE), d.codificacion};
    case Deteccion::Lectura::Utf8:
        return {Decodificar(QStringConverter::Utf8, resto), d.codificacion};
    case Deteccion::Lectura::Windows1252:
        break;
    }
    return {Desde1252(resto), d.codificacion};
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

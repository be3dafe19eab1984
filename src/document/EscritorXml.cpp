/*
 * Writes XML straight into a QByteArray used as a growing buffer. The text fills its first usado_
 * bytes, and each write first asks Sitio for room, which calls Crecer when space runs short. A
 * start tag is left without its '>' until the next call shows whether children follow (then '>')
 * or the element closes at once (then '/>'). abiertos_ stacks the open names for indentation and
 * closing tags. With a destination, NuevaLinea hands over the gathered text between elements and
 * reuses the buffer, and Terminar hands over the rest.
 */
#include "EscritorXml.h"

#include <algorithm>
#include <cstring>

namespace {

// The characters XML 1.0 allows: below 0x20 only tab, LF and CR; no surrogate code point, which is
// what an unpaired surrogate still is here; neither U+FFFE nor U+FFFF; nothing past U+10FFFF.
bool CaracterAdmitido(char32_t c) {
    if (c < 0x20)
        return c == 0x9 || c == 0xA || c == 0xD;
    if (c >= 0xD800 && c <= 0xDFFF)
        return false;
    return c != 0xFFFE && c != 0xFFFF && c <= 0x10FFFF;
}

// Lo más que ocupa en UTF-8 cada unidad UTF-16 del texto: "&amp;".
constexpr qsizetype BytesPorUnidad = 5;

// Escribe el texto en d, que tiene sitio para BytesPorUnidad por unidad, y
// devuelve dónde acaba.
char* EscribirTexto(char* d, QStringView texto) {
    const qsizetype n = texto.size();
    const char16_t* s = texto.utf16();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = s[i];
        // Lo corriente: ASCII imprimible sin nada que escapar.
        if (c >= 0x20 && c < 0x80 && c != '&' && c != '<' && c != '>') {
            *d++ = static_cast<char>(c);
            continue;
        }
        // A high surrogate followed by a low one is joined into one code point above 0xFFFF, and
        // both units are consumed. Its four UTF-8 bytes therefore fit in the ten reserved for two
        // units.
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(s[i + 1])) {
            c = QChar::surrogateToUcs4(static_cast<char16_t>(c), s[i + 1]);
            ++i;
        }
        switch (c) {
        case '&':
            std::memcpy(d, "&amp;", 5);
            d += 5;
            break;
        case '<':
            std::memcpy(d, "&lt;", 4);
            d += 4;
            break;
        case '>':
            std::memcpy(d, "&gt;", 4);
            d += 4;
            break;
        default:
            // Disallowed characters are dropped, so the output can be shorter than the input; a
            // text made only of U+0001 writes nothing.
            if (!CaracterAdmitido(c))
                break;
            // UTF-8 by code point range. For example, U+00F1 is below 0x800 and becomes 0xC3 0xB1.
            if (c < 0x80) {
                *d++ = static_cast<char>(c);
            } else if (c < 0x800) {
                *d++ = static_cast<char>(0xC0 | (c >> 6));
                *d++ = static_cast<char>(0x80 | (c & 0x3F));
            } else if (c < 0x10000) {
                *d++ = static_cast<char>(0xE0 | (c >> 12));
                *d++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                *d++ = static_cast<char>(0x80 | (c & 0x3F));
            } else {
                *d++ = static_cast<char>(0xF0 | (c >> 18));
                *d++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
                *d++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                *d++ = static_cast<char>(0x80 | (c & 0x3F));
            }
        }
    }
    return d;
}

} // namespace

// With no reservation, datos_ stays null and texto_ empty, so the first Sitio call goes to Crecer,
// which allocates at least 4096 bytes.
EscritorXml::EscritorXml(qsizetype reserva) {
    if (reserva > 0) {
        texto_.resize(reserva);
        datos_ = texto_.data();
    }
}

// The flush test only runs before a new tag, once trozo_ is reached. For example, a trozo of 65536
// gives a 73728-byte buffer.
EscritorXml::EscritorXml(Destino destino, qsizetype trozo)
    : destino_(std::move(destino)), trozo_(trozo) {
    // Un elemento más de lo que cabe en el trozo no obliga a crecer.
    texto_.resize(trozo_ + trozo_ / 8);
    datos_ = texto_.data();
}

char* EscritorXml::Crecer(qsizetype bytes) {
    // Grows to at least double the size, and never below the request or 4096. For example, a
    // 4096-byte buffer with 4000 bytes used, asked for 200 more, grows to 8192. Resizing may move
    // the data, which is why datos_ is refreshed.
    texto_.resize(std::max({2 * texto_.size(), usado_ + bytes, qsizetype(4096)}));
    datos_ = texto_.data();
    return datos_ + usado_;
}

void EscritorXml::Poner(std::string_view texto) {
    const auto n = static_cast<qsizetype>(texto.size());
    std::memcpy(Sitio(n), texto.data(), texto.size());
    usado_ += n;
}

void EscritorXml::Poner(char c) {
    *Sitio(1) = c;
    ++usado_;
}

void EscritorXml::Empezar(const char* raiz, std::initializer_list<Atributo> atributos) {
    Poner(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)");
    Poner('\n');
    Poner('<');
    Poner(raiz);
    for (const Atributo& a : atributos) {
        Poner(' ');
        Poner(a.nombre);
        Poner("=\"");
        Poner(a.valor);
        Poner('"');
    }
    abiertos_.push_back(raiz);
    aperturaPendiente_ = true;
}

void EscritorXml::NuevaLinea(std::size_t nivel) {
    // Entre elementos: el texto entregado nunca corta una etiqueta.
    if (destino_ && usado_ >= trozo_) {
        // The view points into a buffer that is overwritten right after, so the destination must
        // copy whatever it keeps. A chunk may be longer than trozo_.
        destino_(QByteArrayView(datos_, usado_));
        usado_ = 0;
    }
    const auto blancos = static_cast<qsizetype>(2 * nivel);
    char* d = Sitio(1 + blancos);
    *d = '\n';
    std::memset(d + 1, ' ', static_cast<std::size_t>(blancos));
    usado_ += 1 + blancos;
}

void EscritorXml::CompletarApertura() {
    if (aperturaPendiente_) {
        Poner('>');
        aperturaPendiente_ = false;
    }
}

void EscritorXml::Abrir(std::string_view nombre) {
    CompletarApertura();
    NuevaLinea(abiertos_.size());
    Poner('<');
    Poner(nombre);
    abiertos_.push_back(nombre);
    aperturaPendiente_ = true;
}

// The room covers '<', '>', '</', '>' and the name twice, plus the worst case for the text. For
// example, "TaxRate" with five units reserves 14 + 5 + 25 = 44 bytes.
void EscritorXml::Elemento(std::string_view nombre, QStringView texto) {
    CompletarApertura();
    NuevaLinea(abiertos_.size());
    const auto largo = static_cast<qsizetype>(nombre.size());
    // "<nombre>" + texto + "</nombre>", como mucho.
    char* const inicio = Sitio(2 * largo + 5 + BytesPorUnidad * texto.size());
    char* d = inicio;
    *d++ = '<';
    std::memcpy(d, nombre.data(), nombre.size());
    d += largo;
    *d++ = '>';
    char* const contenido = d;
    d = EscribirTexto(d, texto);
    // The '>' already written becomes '/', so "<TaxRate>" turns into "<TaxRate/>".
    if (d == contenido) {
        // Sin texto (o solo con caracteres no admitidos): elemento vacío.
        d[-1] = '/';
        *d++ = '>';
    } else {
        *d++ = '<';
        *d++ = '/';
        std::memcpy(d, nombre.data(), nombre.size());
        d += largo;
        *d++ = '>';
    }
    usado_ += d - inicio;
}

void EscritorXml::ElementoAscii(std::string_view nombre, std::string_view texto) {
    // Empty text goes through Elemento, so it too comes out as <X/>.
    if (texto.empty()) {
        Elemento(nombre, QStringView());
        return;
    }
    CompletarApertura();
    NuevaLinea(abiertos_.size());
    const auto largo = static_cast<qsizetype>(nombre.size());
    char* const inicio = Sitio(2 * largo + 5 + static_cast<qsizetype>(texto.size()));
    char* d = inicio;
    *d++ = '<';
    std::memcpy(d, nombre.data(), nombre.size());
    d += largo;
    *d++ = '>';
    std::memcpy(d, texto.data(), texto.size());
    d += texto.size();
    *d++ = '<';
    *d++ = '/';
    std::memcpy(d, nombre.data(), nombre.size());
    d += largo;
    *d++ = '>';
    usado_ += d - inicio;
}

void EscritorXml::Cerrar() {
    if (abiertos_.empty())
        return;
    // The name is taken before popping, and the closing tag is then indented at the parent's
    // depth.
    const std::string_view nombre = abiertos_.back();
    abiertos_.pop_back();
    if (aperturaPendiente_) {
        // Un contenedor sin hijos se escribe como elemento vacío.
        Poner("/>");
        aperturaPendiente_ = false;
        return;
    }
    NuevaLinea(abiertos_.size());
    Poner("</");
    Poner(nombre);
    Poner('>');
}

QByteArray EscritorXml::Terminar() {
    while (!abiertos_.empty())
        Cerrar();
    Poner('\n');
    // The last chunk goes out whatever its size. The buffer is kept, and the returned array is
    // empty.
    if (destino_) {
        destino_(QByteArrayView(datos_, usado_));
        usado_ = 0;
        return {};
    }
    // Drops the unused reserve. After the move the writer holds no buffer.
    texto_.truncate(usado_);
    datos_ = nullptr;
    usado_ = 0;
    return std::move(texto_);
}

#include "document/EscritorXml.h"

namespace {

bool CaracterAdmitido(char32_t c) {
    if (c < 0x20)
        return c == 0x9 || c == 0xA || c == 0xD;
    if (c >= 0xD800 && c <= 0xDFFF)
        return false;
    return c != 0xFFFE && c != 0xFFFF && c <= 0x10FFFF;
}

void AnadirUtf8(QByteArray& d, char32_t c) {
    if (c < 0x80) {
        d.append(static_cast<char>(c));
    } else if (c < 0x800) {
        d.append(static_cast<char>(0xC0 | (c >> 6)));
        d.append(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        d.append(static_cast<char>(0xE0 | (c >> 12)));
        d.append(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        d.append(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        d.append(static_cast<char>(0xF0 | (c >> 18)));
        d.append(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        d.append(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        d.append(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

} // namespace

EscritorXml::EscritorXml(qsizetype reserva) {
    if (reserva > 0)
        texto_.reserve(reserva);
}

EscritorXml::EscritorXml(Destino destino, qsizetype trozo)
    : destino_(std::move(destino)), trozo_(trozo) {
    // Un elemento más de lo que cabe en el trozo no obliga a crecer.
    texto_.reserve(trozo_ + trozo_ / 8);
}

void EscritorXml::Empezar(const char* raiz, std::initializer_list<Atributo> atributos) {
    texto_.append(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)");
    texto_.append('\n');
    texto_.append('<');
    texto_.append(raiz);
    for (const Atributo& a : atributos) {
        texto_.append(' ');
        texto_.append(a.nombre);
        texto_.append("=\"");
        texto_.append(a.valor);
        texto_.append('"');
    }
    abiertos_.push_back(raiz);
    aperturaPendiente_ = true;
}

void EscritorXml::NuevaLinea(std::size_t nivel) {
    // Entre elementos: el texto entregado nunca corta una etiqueta.
    if (destino_ && texto_.size() >= trozo_) {
        destino_(texto_);
        texto_.truncate(0);
    }
    texto_.append('\n');
    texto_.append(static_cast<qsizetype>(2 * nivel), ' ');
}

void EscritorXml::CompletarApertura() {
    if (aperturaPendiente_) {
        texto_.append('>');
        aperturaPendiente_ = false;
    }
}

void EscritorXml::Abrir(const char* nombre) {
    CompletarApertura();
    NuevaLinea(abiertos_.size());
    texto_.append('<');
    texto_.append(nombre);
    abiertos_.push_back(nombre);
    aperturaPendiente_ = true;
}

void EscritorXml::Elemento(const char* nombre, QStringView texto) {
    CompletarApertura();
    NuevaLinea(abiertos_.size());
    texto_.append('<');
    texto_.append(nombre);
    const qsizetype antes = texto_.size();
    texto_.append('>');
    AnadirTexto(texto_, texto);
    if (texto_.size() == antes + 1) {
        // Sin texto (o solo con caracteres no admitidos): elemento vacío.
        texto_.chop(1);
        texto_.append("/>");
        return;
    }
    texto_.append("</");
    texto_.append(nombre);
    texto_.append('>');
}

void EscritorXml::Cerrar() {
    if (abiertos_.empty())
        return;
    const char* nombre = abiertos_.back();
    abiertos_.pop_back();
    if (aperturaPendiente_) {
        // Un contenedor sin hijos se escribe como elemento vacío.
        texto_.append("/>");
        aperturaPendiente_ = false;
        return;
    }
    NuevaLinea(abiertos_.size());
    texto_.append("</");
    texto_.append(nombre);
    texto_.append('>');
}

QByteArray EscritorXml::Terminar() {
    while (!abiertos_.empty())
        Cerrar();
    texto_.append('\n');
    if (destino_) {
        destino_(texto_);
        texto_.truncate(0);
        return {};
    }
    return std::move(texto_);
}

void EscritorXml::AnadirTexto(QByteArray& d, QStringView texto) {
    const qsizetype n = texto.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = texto[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < n && texto[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(static_cast<char16_t>(c), texto[i + 1].unicode());
            ++i;
        }
        switch (c) {
        case '&':
            d.append("&amp;");
            break;
        case '<':
            d.append("&lt;");
            break;
        case '>':
            d.append("&gt;");
            break;
        default:
            if (CaracterAdmitido(c))
                AnadirUtf8(d, c);
        }
    }
}

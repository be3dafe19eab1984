#pragma once

// Las piezas con que VistaIni recorre su texto de 8 bits (UTF-8 ya comprobado
// o Windows-1252): los blancos, el fin de cada línea, las unidades UTF-16, la
// suma con semilla de un nombre y el recorrido de las claves de una sección.
// En línea porque cada búsqueda de clave pasa por ellas; solo para
// IniVista.cpp, IniIndice.cpp e IniValores.cpp.

#include "IniCodificacion.h"
#include "IniNombres.h"

#include <QByteArrayView>
#include <QChar>
#include <QHashFunctions>
#include <QString>
#include <QStringView>

#include <algorithm>
#include <cstring>

namespace vistaini {

// Los blancos de EsBlanco, todos ASCII: valen igual en UTF-8 y en 1252.
inline bool Blanco(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f' || c == 0x1A;
}

inline bool BlancoDeLinea(char c) {
    return c != '\r' && c != '\n' && Blanco(c);
}

// Las unidades UTF-16 de un trozo de texto de 8 bits: UTF-8 ya comprobado,
// o Windows-1252.
class Unidades {
public:
    Unidades(const char* p, const char* fin, bool windows1252)
        : p_(p), fin_(fin), windows1252_(windows1252) {}

    bool Siguiente(char16_t& u) {
        if (pendiente_) {
            u = pendiente_;
            pendiente_ = 0;
            return true;
        }
        if (p_ >= fin_)
            return false;
        const auto b = static_cast<uchar>(*p_);
        if (b < 0x80 || windows1252_) {
            u = windows1252_ ? Desde1252(b) : char16_t(b);
            ++p_;
            return true;
        }
        const qsizetype largo = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
        if (fin_ - p_ < largo) {
            // No pasa con UTF-8 comprobado; por si acaso, sin salirse.
            u = 0xFFFD;
            p_ = fin_;
            return true;
        }
        char32_t c = b & (largo == 2 ? 0x1F : largo == 3 ? 0x0F : 0x07);
        for (qsizetype k = 1; k < largo; ++k)
            c = (c << 6) | (static_cast<uchar>(p_[k]) & 0x3F);
        p_ += largo;
        if (c >= 0x10000) {
            u = QChar::highSurrogate(c);
            pendiente_ = QChar::lowSurrogate(c);
        } else {
            u = char16_t(c);
        }
        return true;
    }

    const char* Posicion() const { return p_; }

private:
    const char* p_;
    const char* fin_;
    bool windows1252_;
    char16_t pendiente_ = 0;
};

// La suma con semilla de la forma común de un nombre, por trozos de 64
// unidades: igual para un nombre del texto que para el pedido.
class Sumador {
public:
    explicit Sumador(size_t semilla) : suma_(semilla) {}
    void Anadir(char16_t u) {
        if (n_ == 64)
            Vaciar();
        trozo_[n_++] = u;
    }
    quint64 Valor() {
        if (n_ > 0)
            Vaciar();
        return suma_;
    }

private:
    void Vaciar() {
        suma_ = qHashBits(trozo_, n_ * sizeof(char16_t), suma_);
        n_ = 0;
    }
    size_t suma_;
    char16_t trozo_[64];
    qsizetype n_ = 0;
};

// La suma de un nombre pedido, plegándolo sobre la marcha.
inline quint64 SumaClave(QStringView clave, size_t semilla) {
    Sumador suma(semilla);
    for (QChar c : clave)
        suma.Anadir(Canonico(c.unicode()));
    return suma.Valor();
}

// Fin de la línea desde i: su primer '\r' o '\n'. Por trozos, para no
// recorrer más allá de la línea buscando el que no aparece.
inline qsizetype FinDeLinea(const char* t, qsizetype i, qsizetype n) {
    while (i < n) {
        const qsizetype tope = std::min(n, i + 4096);
        const void* salto = std::memchr(t + i, '\n', static_cast<std::size_t>(tope - i));
        const qsizetype hasta = salto ? static_cast<const char*>(salto) - t : tope;
        if (const void* r = std::memchr(t + i, '\r', static_cast<std::size_t>(hasta - i)))
            return static_cast<const char*>(r) - t;
        if (salto)
            return hasta;
        i = tope;
    }
    return n;
}

// Lo mismo, mirando primero a mano los bytes cercanos: los valores suelen
// ser cortos.
inline qsizetype FinCercano(const char* t, qsizetype i, qsizetype n) {
    for (const qsizetype tope = std::min(n, i + 64); i < tope; ++i) {
        if (t[i] == '\n' || t[i] == '\r')
            return i;
    }
    return i < n ? FinDeLinea(t, i, n) : n;
}

// UTF-8 a texto. QString::fromUtf8, más rápido, quitaría una marca de orden
// de bytes del principio, que aquí (en medio del fichero) es un carácter más.
inline QString Utf8(QByteArrayView bytes) {
    return bytes.startsWith("\xEF\xBB\xBF") ? DesdeUtf8(bytes) : QString::fromUtf8(bytes);
}

inline char16_t MayusculaAscii(char16_t c) {
    return c >= u'a' && c <= u'z' ? c - (u'a' - u'A') : c;
}

// [a, b) sin blancos en los extremos.
inline void Recortar(const char* t, qsizetype& a, qsizetype& b) {
    while (a < b && Blanco(t[a]))
        ++a;
    while (b > a && Blanco(t[b - 1]))
        --b;
}

// Las líneas con '=' de [desde, hasta), en orden: a cada, el nombre [a, b)
// sin blancos y la posición del '='. Si cada devuelve false, se para ahí y
// devuelve false.
template <typename Cada>
bool RecorrerClaves(const char* t, qsizetype desde, qsizetype hasta, Cada&& cada) {
    for (qsizetype inicio = desde, fin; inicio < hasta; inicio = fin + 1) {
        // El nombre, corto, a mano hasta su '='; el valor, hasta el fin de la
        // línea.
        qsizetype igual = inicio;
        while (igual < hasta && t[igual] != '=' && t[igual] != '\n' && t[igual] != '\r')
            ++igual;
        if (igual == hasta || t[igual] != '=') {
            fin = igual;
            continue;
        }
        fin = FinCercano(t, igual + 1, hasta);
        qsizetype a = inicio, b = igual;
        Recortar(t, a, b);
        if (!cada(a, b, igual))
            return false;
    }
    return true;
}

} // namespace vistaini

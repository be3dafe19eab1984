#pragma once

#include <QChar>
#include <QString>
#include <QStringView>

// Nombres de sección y de clave como los compara Windows: sin sus blancos de
// los extremos y sin distinguir mayúsculas. Lo que se usa carácter a
// carácter va aquí en línea.

// Blancos que Windows quita alrededor de nombres y valores.
inline bool EsBlanco(QChar c) {
    const char16_t u = c.unicode();
    return u == u' ' || u == u'\t' || u == u'\r' || u == u'\n' || u == u'\v' || u == u'\f' ||
           u == 0x1A;
}

inline QStringView Recortar(QStringView v) {
    qsizetype i = 0, f = v.size();
    while (i < f && EsBlanco(v[i]))
        ++i;
    while (f > i && EsBlanco(v[f - 1]))
        --f;
    return v.sliced(i, f - i);
}

// Forma común de un carácter de un nombre: las letras ASCII en mayúscula y
// las demás plegadas.
inline char16_t Canonico(char16_t c) {
    if (c >= u'a' && c <= u'z')
        return c - (u'a' - u'A');
    if (c < 0x80)
        return c;
    char16_t f = QChar::toCaseFolded(c);
    if (f >= u'a' && f <= u'z')
        f -= (u'a' - u'A');
    return f;
}

// El nombre recortado en su forma común.
QString Plegar(QStringView nombre);
// Lo mismo, sin copia cuando el nombre ya está en su forma común (lo normal:
// "NOMBRE1").
QString Plegar(const QString& nombre);
bool MismoNombre(QStringView a, QStringView b);

// Cabecera de sección: tras los blancos empieza por '['; el nombre, recortado,
// llega hasta el último ']' de la línea.
bool Cabecera(QStringView linea, QStringView* nombre);
// Línea clave=valor (que no sea cabecera): el nombre recortado y el valor
// crudo, tras el primer '='.
bool ClaveValor(QStringView linea, QStringView* nombre, QStringView* valor);

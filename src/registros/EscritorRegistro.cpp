/*
 * Builds the XML text of a record one element per line in a byte buffer, with nivel_ counting open
 * elements so each line gets that many tabs. Raiz opens the root without indentation, and Abrir
 * and Cerrar must be called in matching pairs so the depth returns to zero. Dato writes a leaf
 * whose text goes through Limpio and is then escaped, and Crudo splices in a fragment that is
 * already written. Element names and the prefix are written as given, with no checks or escaping.
 */
#include "EscritorRegistro.h"

// One tab per open element: at depth 2 the line starts with two tabs.
void EscritorRegistro::Sangria() {
    texto_.append(nivel_, '\t');
}

void EscritorRegistro::Raiz(const char* nombre, const QByteArray& atributos) {
    texto_ += '<' + prefijo_ + ':' + nombre + atributos + ">\n";
    ++nivel_;
}

void EscritorRegistro::Abrir(const char* nombre) {
    Sangria();
    texto_ += '<' + prefijo_ + ':' + nombre + ">\n";
    ++nivel_;
}

void EscritorRegistro::Cerrar(const char* nombre) {
    // The depth drops before indenting so the closing tag lines up with its opening tag.
    --nivel_;
    Sangria();
    texto_ += "</" + prefijo_ + ':' + nombre + ">\n";
}

void EscritorRegistro::Dato(const char* nombre, const QString& valor) {
    Sangria();
    texto_ += '<' + prefijo_ + ':' + nombre + '>' + Escapar(valor) + "</" + prefijo_ + ':' +
              nombre + ">\n";
}

// The fragment is appended without re-indenting it; a newline is added only if it is missing, so
// the next tag always starts on its own line.
void EscritorRegistro::Crudo(const QByteArray& xml) {
    texto_ += xml;
    if (!texto_.endsWith('\n'))
        texto_ += '\n';
}

// Keeps tab, line feed, carriage return and the ranges 0x20–0xD7FF and 0xE000–0xFFFD, and keeps a
// surrogate only as part of a high+low pair. Lone surrogates, other control characters and
// 0xFFFE/0xFFFF are dropped. Example: "a", U+0001, "b" gives "ab".
QString EscritorRegistro::Limpio(const QString& valor) {
    QString limpio;
    limpio.reserve(valor.size());
    for (qsizetype i = 0; i < valor.size(); ++i) {
        const QChar c = valor.at(i);
        if (c.isHighSurrogate() && i + 1 < valor.size() && valor.at(i + 1).isLowSurrogate()) {
            limpio += c;
            limpio += valor.at(++i);
            continue;
        }
        const char16_t u = c.unicode();
        const bool valido = u == 0x9 || u == 0xA || u == 0xD || (u >= 0x20 && u <= 0xD7FF) ||
                            (u >= 0xE000 && u <= 0xFFFD);
        if (valido)
            limpio += c;
    }
    return limpio;
}

// Works on the UTF-8 bytes left by Limpio. Every byte of a multibyte character is 0x80 or above,
// so it never matches the cases below and passes through unchanged. Example: "A&B<1" becomes
// "A&amp;B&lt;1".
QByteArray EscritorRegistro::Escapar(const QString& valor) {
    const QByteArray utf8 = Limpio(valor).toUtf8();
    QByteArray salida;
    salida.reserve(utf8.size());
    for (const char c : utf8) {
        switch (c) {
        case '&':
            salida += "&amp;";
            break;
        case '<':
            salida += "&lt;";
            break;
        case '>':
            salida += "&gt;";
            break;
        case '\r':
            // Un retorno de carro literal se leería como salto de línea.
            salida += "&#13;";
            break;
        default:
            salida += c;
        }
    }
    return salida;
}

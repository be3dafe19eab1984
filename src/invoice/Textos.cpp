/*
 * Builds the document's text forms and reads numbers the user types. Amounts with a point and two
 * decimals come from the shared two-decimal rounding, and ISO dates fall back to the zero date
 * when the date is invalid. Number parsing takes the decimal comma, and text is cut by visible
 * characters. TextoADecimal tries an exact shortcut before a general parse that goes through
 * from_chars. ImporteATexto relies on ImporteAAscii, and FechaISO on FechaCero and RellenarCeros.
 * None of the functions keeps state.
 */
#include "Textos.h"

#include "Redondeo.h"

#include <QTextBoundaryFinder>
#include <QVarLengthArray>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

QDate FechaCero() {
    return QDate(1899, 12, 30);
}

// Both an invalid date and the zero date mean no date, so callers need only this one test.
bool EsFechaCero(const QDate& fecha) {
    return !fecha.isValid() || fecha == FechaCero();
}

QString ImporteATexto(double importe) {
    char texto[ImporteAsciiMaximo];
    return QString::fromLatin1(texto, ImporteAAscii(importe, texto));
}

// The static_assert makes a buffer sized for ImporteAsciiMaximo big enough for anything
// Redondear2Ascii writes. The "-0.00" that small negatives round to becomes "0.00": -0.004 writes
// the 4 bytes "0.00".
int ImporteAAscii(double importe, char* destino) {
    static_assert(ImporteAsciiMaximo >= Redondear2AsciiMaximo);
    const int n = Redondear2Ascii(importe, destino);
    if (n == 5 && std::memcmp(destino, "-0.00", 5) == 0) {
        std::memcpy(destino, "0.00", 4);
        return 4;
    }
    return n;
}

QString FechaISO(const QDate& fecha) {
    // An invalid date is written as the zero date, so the result is never empty; the year is not
    // padded.
    const QDate f = fecha.isValid() ? fecha : FechaCero();
    return QString::number(f.year()) + QLatin1Char('-') + RellenarCeros(f.month(), 2) +
           QLatin1Char('-') + RellenarCeros(f.day(), 2);
}

// Pads on the left with zeros up to ancho characters and never cuts: (7, 2) gives "07", and (2024,
// 2) stays "2024". Running the loop ancho times is enough, because the number has at least one
// character.
QString RellenarCeros(long long numero, int ancho) {
    QString texto = QString::number(numero);
    for (int i = 0; i < ancho; ++i) {
        if (texto.size() < ancho)
            texto.prepend(QLatin1Char('0'));
    }
    return texto;
}

QString ReemplazarTodo(const QString& texto, const QString& viejo, const QString& nuevo) {
    // An empty pattern returns the text unchanged: indexOf would find it at desde every time,
    // desde would never advance, and the loop would not end.
    if (viejo.isEmpty())
        return texto;
    QString resultado;
    qsizetype desde = 0;
    for (;;) {
        const qsizetype en = texto.indexOf(viejo, desde);
        if (en < 0)
            break;
        resultado += QStringView(texto).mid(desde, en - desde);
        resultado += nuevo;
        // Searching resumes after the replaced match, so matches never overlap and inserted text
        // is never rescanned: "aaa" with "aa" replaced by "b" gives "ba".
        desde = en + viejo.size();
    }
    resultado += QStringView(texto).mid(desde);
    return resultado;
}

QString QuitarExtension(const QString& nombre) {
    // Walks back from the end. The first point found ends the name, but a slash, backslash or
    // drive colon found first means the last component has no extension: "factura.xml" gives
    // "factura", and "datos.v2/factura" stays whole.
    for (qsizetype i = nombre.size() - 1; i >= 0; --i) {
        const QChar c = nombre.at(i);
        if (c == QLatin1Char('.'))
            return nombre.left(i);
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':'))
            break;
    }
    return nombre;
}

std::optional<double> TextoADecimal(const QString& texto) {
    return TextoADecimal(QStringView(texto));
}

std::optional<double> TextoADecimal(QStringView texto) {
    const QStringView t = texto.trimmed();
    // Lo corriente, un importe de hasta 15 cifras sin exponente: las cifras
    // y la potencia de diez caben exactas en un double, y su cociente, que
    // IEEE redondea al más cercano, es lo mismo que daría from_chars.
    {
        // Powers of ten indexed by the count of decimals; the 15-digit limit keeps that index in
        // range.
        static constexpr double Potencias[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                               1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
        qsizetype j = 0;
        bool negativo = false;
        if (j < t.size() && (t[j] == u'+' || t[j] == u'-'))
            negativo = t[j++] == u'-';
        quint64 cifras = 0;
        int todas = 0, decimales = 0;
        bool coma = false, corriente = true;
        // The loop stops on anything other than a digit or the first comma, or on the sixteenth
        // digit. Each of these leaves corriente false and sends the text to the general path.
        // Example: "12,50" gives cifras 1250 and decimales 2, so the result is 1250 / 100 = 12.5.
        for (; j < t.size() && corriente; ++j) {
            const char16_t u = t[j].unicode();
            if (u >= u'0' && u <= u'9') {
                cifras = cifras * 10 + (u - u'0');
                decimales += coma;
                corriente = ++todas <= 15;
            } else if (u == u',' && !coma) {
                coma = true;
            } else {
                corriente = false;
            }
        }
        // A lone sign, a bare comma, or a comma with no decimals after it ("5,") is not taken
        // here. "-0" gives -0.0.
        if (corriente && todas > 0 && (!coma || decimales > 0)) {
            const double v = double(cifras) / Potencias[decimales];
            return negativo ? -v : v;
        }
    }
    // Sin memoria dinámica para los números de siempre, cortos.
    QVarLengthArray<char, 64> c;
    // c is an ASCII copy for from_chars, with the comma turned into a point.
    c.reserve(t.size());
    qsizetype i = 0;
    bool negativo = false;
    // Dónde cae la primera cifra significativa respecto de la coma, para
    // saber si un número fuera del alcance del double es grande o pequeño.
    long long enteras = 0, cerosDecimales = 0;
    bool significativa = false;
    // Copies a run of digits into c and returns how many it copied. enteras counts integer digits
    // from the first nonzero one; cerosDecimales counts the zeros after the comma that come before
    // it.
    auto cifras = [&](bool decimales) {
        int n = 0;
        while (i < t.size() && t[i] >= QLatin1Char('0') && t[i] <= QLatin1Char('9')) {
            if (t[i] != QLatin1Char('0'))
                significativa = true;
            if (!decimales && significativa)
                ++enteras;
            else if (decimales && !significativa)
                ++cerosDecimales;
            c.append(static_cast<char>(t[i++].unicode()));
            ++n;
        }
        return n;
    };
    if (i < t.size() && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-')))
        negativo = t[i++] == QLatin1Char('-');
    if (negativo)
        c.append('-');
    int n = cifras(false);
    if (i < t.size() && t[i] == QLatin1Char(',')) {
        c.append('.');
        ++i;
        n += cifras(true);
    }
    // No digit on either side of the comma ("-", ",", "e5") means no number.
    if (n == 0)
        return std::nullopt;
    long long exponente = 0;
    if (i < t.size() && (t[i] == QLatin1Char('e') || t[i] == QLatin1Char('E'))) {
        c.append('e');
        ++i;
        bool exponenteNegativo = false;
        if (i < t.size() && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-'))) {
            exponenteNegativo = t[i] == QLatin1Char('-');
            c.append(static_cast<char>(t[i++].unicode()));
        }
        const qsizetype desde = i;
        while (i < t.size() && t[i] >= QLatin1Char('0') && t[i] <= QLatin1Char('9')) {
            // Clamping at 10^9 keeps the accumulated exponent from overflowing on a very long
            // exponent; any exponent that large is already far outside the double range.
            exponente = std::min(exponente * 10 + (t[i].unicode() - u'0'), 1000000000LL);
            c.append(static_cast<char>(t[i++].unicode()));
        }
        if (i == desde)
            return std::nullopt;
        if (exponenteNegativo)
            exponente = -exponente;
    }
    // Anything left over rejects the whole text, so "1.5" with a point or "1,5 €" gives nullopt.
    if (i != t.size())
        return std::nullopt;
    // std::from_chars no depende del idioma de la biblioteca de C (strtod,
    // con LC_NUMERIC en español, pararía en el punto) y redondea igual que
    // ella: al double más cercano.
    double v = 0;
    const auto r = std::from_chars(c.data(), c.data() + c.size(), v);
    if (r.ec == std::errc::result_out_of_range) {
        // Demasiado grande no convierte; demasiado pequeño es cero, con su signo.
        const long long magnitud =
            enteras > 0 ? enteras - 1 + exponente : exponente - cerosDecimales - 1;
        // magnitud is the power of ten of the first significant digit. "123e400" gives 3 − 1 + 400
        // = 402, which is too large. "0,001e-400" gives −400 − 2 − 1 = −403, which returns a zero
        // with its sign.
        if (magnitud > 0)
            return std::nullopt;
        return negativo ? -0.0 : 0.0;
    }
    // from_chars must consume the whole copy; any other error also means no number.
    if (r.ec != std::errc() || r.ptr != c.data() + c.size())
        return std::nullopt;
    return v;
}

std::optional<int> TextoAEntero(const QString& texto) {
    QString t = texto.trimmed();
    bool negativo = false;
    // The sign comes off before the prefix, so "-0x10" is read as a negative hex number.
    if (t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+'))) {
        negativo = t.startsWith(QLatin1Char('-'));
        t.remove(0, 1);
    }
    int base = 10;
    if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        t.remove(0, 2);
    } else if (t.startsWith(QLatin1Char('$'))) {
        base = 16;
        t.remove(0, 1);
    }
    if (t.isEmpty())
        return std::nullopt;
    // Every remaining character must be a digit of the base. This rejects inner signs, spaces and
    // a second prefix before toLongLong sees the text.
    for (QChar ch : t) {
        const bool valida = base == 10 ? (ch >= QLatin1Char('0') && ch <= QLatin1Char('9'))
                                       : QStringLiteral("0123456789abcdefABCDEF").contains(ch);
        if (!valida)
            return std::nullopt;
    }
    bool ok = false;
    const qlonglong v = t.toLongLong(&ok, base);
    if (!ok)
        return std::nullopt;
    const qlonglong s = negativo ? -v : v;
    // Decimal input must fit in signed 32 bits. Hex input is checked by magnitude against 32
    // unsigned bits and then reinterpreted through quint32, so both "0xFFFFFFFF" and "-0x1" give
    // -1.
    if (base == 10 && (s < INT32_MIN || s > INT32_MAX))
        return std::nullopt;
    if (base == 16 && v > 0xFFFFFFFFLL)
        return std::nullopt;
    return static_cast<int>(static_cast<quint32>(s));
}

QString CortarCaracteres(const QString& texto, int maximo) {
    // Cada carácter ocupa al menos una unidad UTF-16: lo corto ya cabe.
    if (texto.size() <= maximo)
        return texto;
    QTextBoundaryFinder caracteres(QTextBoundaryFinder::Grapheme, texto);
    qsizetype corte = 0;
    // Each toNextBoundary moves one grapheme forward from the start, and running out before maximo
    // means the whole text fits. Example: "e" plus a combining accent is two UTF-16 units but one
    // character, so with maximo 1 both units are kept.
    for (int n = 0; n < maximo; ++n) {
        const qsizetype siguiente = caracteres.toNextBoundary();
        if (siguiente < 0)
            return texto;
        corte = siguiente;
    }
    return texto.left(corte);
}

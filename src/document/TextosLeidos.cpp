/*
 * Turns the raw text of XML values into model values. Recortar strips XML blanks, and Numero and
 * Fecha trim first, so surrounding whitespace never makes a value invalid. Failures are not
 * reported as errors: Numero gives NaN for text that is not a number and infinity on overflow,
 * Fecha gives an invalid QDate, and Corto shortens a value so it can be quoted in a message.
 */
#include "TextosLeidos.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace lectorfacturae {

QByteArrayView Recortar(QByteArrayView t) {
    auto blanco = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!t.isEmpty() && blanco(t.front()))
        t = t.sliced(1);
    while (!t.isEmpty() && blanco(t.back()))
        t.chop(1);
    return t;
}

double Numero(QByteArrayView texto) {
    const QByteArrayView t = Recortar(texto);
    if (t.isEmpty())
        return std::nan("");
    const char* inicio = t.data();
    // std::from_chars does not accept a leading '+', so it is skipped here: "+12.5" reads as 12.5.
    if (*inicio == '+')
        ++inicio;
    double v = 0;
    const auto [fin, error] = std::from_chars(inicio, t.data() + t.size(), v);
    // Too large for a double, such as "1e400": it gives infinity, which still counts as not
    // finite.
    if (error == std::errc::result_out_of_range)
        return std::numeric_limits<double>::infinity();
    // Text left over after the number, such as "12,50", stops the parse at the comma and gives
    // NaN.
    if (error != std::errc() || fin != t.data() + t.size())
        return std::nan("");
    return v;
}

QDate Fecha(QByteArrayView texto) {
    const QByteArrayView t = Recortar(texto);
    // Needs AAAA-MM-DD with the dashes in place; "2024-3-05" is rejected here.
    if (t.size() < 10 || t[4] != '-' || t[7] != '-')
        return {};
    for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (t[i] < '0' || t[i] > '9')
            return {};
    const auto cifras = [&](int desde, int cuantas) {
        int v = 0;
        for (int i = desde; i < desde + cuantas; ++i)
            v = v * 10 + (t[i] - '0');
        return v;
    };
    // After the day, only the start of a time zone may follow ('Z', '+' or '-'), as in
    // "2024-03-05+01:00"; the rest of the zone is not checked.
    if (t.size() > 10 && t[10] != 'Z' && t[10] != '+' && t[10] != '-')
        return {};
    // A day that does not exist, such as 2024-02-30, gives an invalid QDate.
    return QDate(cifras(0, 4), cifras(5, 2), cifras(8, 2));
}

QString Corto(const QString& texto) {
    // Keeps 40 characters and adds "…": a 50-character text becomes 41 characters.
    return texto.size() <= 40 ? texto : texto.left(40) + QStringLiteral("…");
}

} // namespace lectorfacturae

#include "Redondeo.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace {

// Cifras decimales de |valor| redondeado a 18 cifras significativas y luego a
// dos decimales, mitades hacia arriba (lejos del cero, pues el signo va aparte).
// Devuelve la parte entera y los dos decimales como una sola cadena de cifras
// (centésimas), sin ceros a la izquierda salvo para llegar a tres cifras.
std::string Centesimas(double absoluto) {
    // Como "%.17e" de printf, pero sin depender del idioma de la biblioteca de
    // C (con LC_NUMERIC en español printf escribiría una coma).
    char buf[64];
    const auto fin =
        std::to_chars(buf, buf + sizeof buf - 1, absoluto, std::chars_format::scientific, 17)
            .ptr; // d.ddddddddddddddddde±XX
    *fin = '\0';
    std::string mantisa;
    const char* p = buf;
    for (; *p && *p != 'e'; ++p) {
        if (*p != '.')
            mantisa.push_back(*p);
    }
    const int exponente = std::atoi(p + 1);
    // El valor es 0.mantisa × 10^(exponente+1); las cifras enteras son las
    // primeras exponente+1.
    const int enteras = exponente + 1;
    // Cifras hasta las centésimas, y la siguiente para decidir.
    const int hasta = enteras + 2;
    std::string cifras;
    int decisiva = 0;
    if (hasta <= 0) {
        cifras = "0";
        decisiva = (hasta == 0) ? mantisa[0] - '0' : 0;
    } else {
        for (int i = 0; i < hasta; ++i)
            cifras.push_back(i < static_cast<int>(mantisa.size()) ? mantisa[i] : '0');
        decisiva = hasta < static_cast<int>(mantisa.size()) ? mantisa[hasta] - '0' : 0;
    }
    if (decisiva >= 5) {
        int i = static_cast<int>(cifras.size()) - 1;
        while (i >= 0 && cifras[i] == '9') {
            cifras[i] = '0';
            --i;
        }
        if (i < 0)
            cifras.insert(cifras.begin(), '1');
        else
            ++cifras[i];
    }
    while (cifras.size() < 3)
        cifras.insert(cifras.begin(), '0');
    std::size_t inicio = 0;
    while (inicio + 3 < cifras.size() && cifras[inicio] == '0')
        ++inicio;
    return cifras.substr(inicio);
}

// Camino rápido: centésimas redondeadas sin pasar por texto. x × 100 es exacto
// en long double (64 bits de mantisa); el redondeo previo a 18 cifras mueve el
// valor como mucho media unidad de la cifra 18, así que solo cuando la parte
// fraccionaria queda cerca de la mitad hace falta el camino lento.
bool CentesimasRapidas(double absoluto, unsigned long long& centesimas) {
    if constexpr (std::numeric_limits<long double>::digits < 64) {
        return false;
    } else {
        if (!(absoluto < 1e13))
            return false;
        const long double t = static_cast<long double>(absoluto) * 100;
        // t es positivo y menor que 2^63: truncar es lo mismo que floor.
        const auto entera = static_cast<unsigned long long>(t);
        const long double fraccion = t - static_cast<long double>(entera);
        const long double margen = static_cast<long double>(absoluto) * 1e-14L + 1e-300L;
        if (std::fabs(fraccion - 0.5L) <= margen)
            return false;
        centesimas = entera + (fraccion > 0.5L ? 1 : 0);
        return true;
    }
}

// Escribe el texto al final de buf (32 bytes) y devuelve dónde empieza.
char* TextoDeCentesimas(bool negativo, unsigned long long c, char (&buf)[32]) {
    char* p = buf + sizeof buf;
    *--p = static_cast<char>('0' + c % 10);
    c /= 10;
    *--p = static_cast<char>('0' + c % 10);
    c /= 10;
    *--p = '.';
    do {
        *--p = static_cast<char>('0' + c % 10);
        c /= 10;
    } while (c > 0);
    if (negativo)
        *--p = '-';
    return p;
}

} // namespace

int Redondear2Ascii(double valor, char* destino) {
    unsigned long long centesimas = 0;
    if (std::isfinite(valor) && CentesimasRapidas(std::fabs(valor), centesimas)) {
        char buf[32];
        const char* p = TextoDeCentesimas(std::signbit(valor), centesimas, buf);
        const auto n = static_cast<int>(buf + sizeof buf - p);
        std::memcpy(destino, p, static_cast<std::size_t>(n));
        return n;
    }
    const QString exacto = Redondear2TextoExacto(valor);
    for (qsizetype i = 0; i < exacto.size(); ++i)
        destino[i] = static_cast<char>(exacto[i].unicode());
    return static_cast<int>(exacto.size());
}

QString Redondear2Texto(double valor) {
    char buf[Redondear2AsciiMaximo];
    return QString::fromLatin1(buf, Redondear2Ascii(valor, buf));
}

QString Redondear2TextoExacto(double valor) {
    if (std::isnan(valor))
        return QStringLiteral("NaN");
    if (std::isinf(valor))
        return valor < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    std::string c = Centesimas(std::fabs(valor));
    std::string texto = std::signbit(valor) ? "-" : "";
    texto += c.substr(0, c.size() - 2);
    texto += '.';
    texto += c.substr(c.size() - 2);
    return QString::fromLatin1(texto.data(), static_cast<qsizetype>(texto.size()));
}

double Redondear2(double valor) {
    if (!std::isfinite(valor))
        return valor;
    unsigned long long centesimas = 0;
    if (CentesimasRapidas(std::fabs(valor), centesimas)) {
        // n / 100 en double es el double más cercano a la fracción decimal
        // exacta, lo mismo que leer su texto.
        const double r = static_cast<double>(centesimas) / 100;
        return r == 0 ? 0.0 : (std::signbit(valor) ? -r : r);
    }
    char buf[Redondear2AsciiMaximo];
    const int n = Redondear2Ascii(valor, buf);
    double r = 0;
    std::from_chars(buf, buf + n, r); // como strtod, sin depender del idioma
    return r == 0 ? 0.0 : r;          // sin cero negativo
}

double RedondearAlPar(double valor) {
    return std::nearbyint(valor);
}

std::optional<qint64> ACentesimas(double valor) {
    if (!std::isfinite(valor))
        return std::nullopt;
    // 2^63: el primer double que ya no cabe en qint64.
    constexpr double Fuera = 9223372036854775808.0;
    const double centesimas = valor * 100;
    if (centesimas >= Fuera)
        return std::numeric_limits<qint64>::max();
    if (centesimas < -Fuera)
        return std::numeric_limits<qint64>::min();
    return qint64(std::llround(centesimas));
}

// Los valores de VistaIni como los lee Windows (sin blancos alrededor ni
// comillas, en un búfer de 2048 caracteres), por su nombre o de las claves
// numeradas leídas de una pasada, que es lo que pide una importación de
// miles de líneas; una sección grande, por mitades en dos hilos.
#include "IniVista.h"

#include "IniCodificacion.h"
#include "IniRecorrido.h"

#include <algorithm>
#include <future>
#include <system_error>

using namespace vistaini;

namespace {

// Como el búfer de 2048 caracteres de GetPrivateProfileStringW.
constexpr qsizetype LargoMaximo = 2047;
// Lo más que ocupa en UTF-8 un valor de LargoMaximo caracteres, y un
// carácter más que se corta.
constexpr qsizetype BytesMaximos = 3 * LargoMaximo + 3;

} // namespace

void VistaIni::ValorTras(qsizetype igual, qsizetype hasta, qsizetype* a, qsizetype* b,
                         qsizetype* fin) const {
    const char* t = texto_.constData();
    *fin = FinCercano(t, igual, hasta);
    // Sin blancos alrededor y sin las comillas que lo encierran.
    *a = igual + 1;
    *b = *fin;
    Recortar(t, *a, *b);
    if (*b - *a >= 2 && (t[*a] == '"' || t[*a] == '\'') && t[*b - 1] == t[*a]) {
        ++*a;
        --*b;
    }
}

void VistaIni::Texto(qsizetype a, qsizetype b, QString& destino) const {
    // De lo que queda solo hace falta lo que puede dar LargoMaximo caracteres.
    const char* t = texto_.constData();
    const qsizetype n = std::min(b - a, windows1252_ ? LargoMaximo : BytesMaximos);
    if (windows1252_) {
        destino = Desde1252(QByteArrayView(t + a, n));
        return;
    }
    destino = Utf8(QByteArrayView(t + a, n));
    if (destino.size() > LargoMaximo) {
        qsizetype corte = LargoMaximo;
        if (destino[corte - 1].isHighSurrogate())
            --corte;
        destino.truncate(corte);
    }
}

QStringView VistaIni::Corto(qsizetype a, qsizetype b, char16_t (&bufer)[64], QString& largo) const {
    // Un número: pocos caracteres ASCII, sin pedir memoria.
    const char* t = texto_.constData();
    if (b - a <= 64) {
        qsizetype i = 0;
        for (; i < b - a && static_cast<uchar>(t[a + i]) < 0x80; ++i)
            bufer[i] = char16_t(t[a + i]);
        if (i == b - a)
            return QStringView(bufer, i);
    }
    Texto(a, b, largo);
    return QStringView(largo);
}

bool VistaIni::Valor(const QString& seccion, const QString& clave, QString& destino) const {
    qsizetype a, b;
    if (!EnBruto(seccion, clave, &a, &b))
        return false;
    Texto(a, b, destino);
    return true;
}

std::optional<QStringView> VistaIni::ValorCorto(const QString& seccion, const QString& clave,
                                                char16_t (&bufer)[64], QString& largo) const {
    qsizetype a, b;
    if (!EnBruto(seccion, clave, &a, &b))
        return std::nullopt;
    return Corto(a, b, bufer, largo);
}

qsizetype VistaIni::Numeradas::Igual(int n, int prefijo) const {
    const auto i = static_cast<std::size_t>((qsizetype(n) - 1) * prefijos_ + prefijo);
    return n >= 1 && prefijo >= 0 && prefijo < prefijos_ && i < iguales_.size()
               ? qsizetype(iguales_[i]) - 1
               : -1;
}

namespace {

// Las claves numeradas de las líneas de [desde, hasta) en la tabla: la
// primera de cada nombre. false si hay un nombre que no es ASCII.
bool BuscarNumeradas(const char* t, qsizetype desde, qsizetype hasta,
                     std::span<const QLatin1String> prefijos, int cuantas, quint32* iguales) {
    const auto cuantos = static_cast<qsizetype>(prefijos.size());
    return RecorrerClaves(t, desde, hasta, [&](qsizetype a, qsizetype b, qsizetype igual) {
        for (qsizetype p = 0; p < cuantos; ++p) {
            const QLatin1String prefijo = prefijos[static_cast<std::size_t>(p)];
            // El prefijo y un número sin ceros delante (el nombre que se
            // pide es "PRECIO7", no "PRECIO07").
            qsizetype i = 0;
            if (b - a <= prefijo.size())
                continue;
            while (i < prefijo.size() &&
                   MayusculaAscii(char16_t(t[a + i])) == char16_t(prefijo[i].unicode()))
                ++i;
            if (i < prefijo.size() || t[a + i] < '1' || t[a + i] > '9')
                continue;
            qint64 n = 0;
            for (i += a; i < b && t[i] >= '0' && t[i] <= '9' && n <= cuantas; ++i)
                n = n * 10 + (t[i] - '0');
            if (i < b || n > cuantas)
                continue;
            quint32& casilla = iguales[(n - 1) * cuantos + p];
            if (casilla == 0)
                casilla = static_cast<quint32>(igual + 1);
            return true;
        }
        // Otro nombre: si no es ASCII, podría plegarse en uno de los pedidos.
        for (qsizetype i = a; i < b; ++i) {
            if (static_cast<uchar>(t[i]) >= 0x80)
                return false;
        }
        return true;
    });
}

} // namespace

std::optional<VistaIni::Numeradas>
VistaIni::ClavesNumeradas(const QString& seccion, std::span<const QLatin1String> prefijos,
                          int cuantas) const {
    Numeradas r;
    r.prefijos_ = static_cast<qsizetype>(prefijos.size());
    const qsizetype k = IndiceSeccion(seccion);
    if (k < 0 || cuantas <= 0 || prefijos.empty())
        return r;
    const Seccion& s = secciones_[static_cast<std::size_t>(k)];
    r.hasta_ = s.hasta;
    // La tabla no ocupa más que la sección (y un poco): cada clave de verdad
    // ocupa en el fichero más que su casilla.
    const qint64 casillas = qint64(cuantas) * r.prefijos_;
    if (casillas * qint64(sizeof(quint32)) > s.hasta - s.desde + 4096)
        return std::nullopt;
    r.iguales_.assign(static_cast<std::size_t>(casillas), 0);

    const char* t = texto_.constData();
    // Una sección grande, por mitades en dos hilos; la segunda en su propia
    // tabla, que solo llena lo que la primera no encontró.
    constexpr qsizetype kParaDosHilos = qsizetype(1) << 20;
    qsizetype mitad = s.hasta;
    std::vector<quint32> segunda;
    std::future<bool> enOtroHilo;
    if (s.hasta - s.desde >= kParaDosHilos) {
        mitad = std::min(FinDeLinea(t, s.desde + (s.hasta - s.desde) / 2, s.hasta) + 1, s.hasta);
        try {
            segunda.assign(r.iguales_.size(), 0);
            enOtroHilo = std::async(std::launch::async, [&] {
                return BuscarNumeradas(t, mitad, s.hasta, prefijos, cuantas, segunda.data());
            });
        } catch (const std::system_error&) {
            mitad = s.hasta; // sin otro hilo, toda aquí
        }
    }
    bool ascii = BuscarNumeradas(t, s.desde, mitad, prefijos, cuantas, r.iguales_.data());
    if (enOtroHilo.valid()) {
        ascii = enOtroHilo.get() && ascii;
        for (std::size_t i = 0; i < segunda.size(); ++i) {
            if (r.iguales_[i] == 0)
                r.iguales_[i] = segunda[i];
        }
    }
    if (!ascii)
        return std::nullopt;
    return r;
}

bool VistaIni::Valor(const Numeradas& claves, int n, int prefijo, QString& destino) const {
    const qsizetype igual = claves.Igual(n, prefijo);
    if (igual < 0)
        return false;
    qsizetype a, b, fin;
    ValorTras(igual, claves.hasta_, &a, &b, &fin);
    Texto(a, b, destino);
    return true;
}

std::optional<QStringView> VistaIni::ValorCorto(const Numeradas& claves, int n, int prefijo,
                                                char16_t (&bufer)[64], QString& largo) const {
    const qsizetype igual = claves.Igual(n, prefijo);
    if (igual < 0)
        return std::nullopt;
    qsizetype a, b, fin;
    ValorTras(igual, claves.hasta_, &a, &b, &fin);
    return Corto(a, b, bufer, largo);
}

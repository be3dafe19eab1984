// El índice de las claves de cada sección de VistaIni: una tabla abierta con
// la suma con semilla de cada nombre, hecha la primera vez que se pide la
// sección; la búsqueda de una clave en ella (o en la línea que sigue a la
// última encontrada) y la lista de sus nombres. Las claves repetidas quedan
// en blanco al indexar: solo cuenta la primera, como en Windows.
#include "IniVista.h"

#include "IniNombres.h"
#include "IniRecorrido.h"

#include <array>
#include <cstring>

using namespace vistaini;

namespace {

// Casilla de la tabla (de los 32 bits bajos de la suma) y marca (de los 8
// altos: descarta casi todas las demás sin ir al texto, con la mitad de
// memoria que 16).
inline std::size_t Casilla(quint64 suma, std::size_t tamano) {
    return static_cast<std::size_t>((quint64(quint32(suma)) * tamano) >> 32);
}
inline quint8 Marca(quint64 suma) {
    return static_cast<quint8>(suma >> 56);
}

// Los caracteres ASCII que pueden estar en un nombre de clave: ni su '='
// (el primero de la línea lo acaba) ni saltos de línea.
constexpr auto kDeNombre = [] {
    std::array<bool, 128> t{};
    for (int c = 0; c < 128; ++c)
        t[c] = c != '=' && c != '\r' && c != '\n';
    return t;
}();

// Compara el nombre pedido con el texto desde a (hasta fin), plegando los
// dos; un '=' o un salto de línea del texto no coinciden con nada. La
// posición tras lo comparado, o -1 si no coincide.
qsizetype Comparar(const char* t, qsizetype a, qsizetype fin, QStringView clave, bool windows1252) {
    qsizetype i = 0;
    // Lo normal, ASCII, sin descodificar.
    for (; i < clave.size() && a < fin; ++a, ++i) {
        const char16_t b = static_cast<uchar>(t[a]);
        const char16_t q = clave[i].unicode();
        if (b == q && b < 0x80 && kDeNombre[b])
            continue;
        if (b >= 0x80 || q >= 0x80)
            break;
        if (!kDeNombre[b] || MayusculaAscii(b) != MayusculaAscii(q))
            return -1;
    }
    if (i == clave.size())
        return a;
    Unidades u(t + a, t + fin, windows1252);
    char16_t c;
    while (i < clave.size()) {
        if (!u.Siguiente(c) || c == u'=' || c == u'\r' || c == u'\n' ||
            Canonico(c) != Canonico(clave[i++].unicode()))
            return -1;
    }
    return u.Posicion() - t;
}

// El primer '=' desde i; en una línea de clave está en su propia línea.
qsizetype Igual(const char* t, qsizetype i, qsizetype n) {
    const void* p = std::memchr(t + i, '=', static_cast<std::size_t>(n - i));
    return p ? static_cast<const char*>(p) - t : n;
}

} // namespace

quint64 VistaIni::SumaNombre(qsizetype a, qsizetype b) const {
    const char* t = texto_.constData();
    // Lo normal, letras y cifras ASCII, sin descodificar ni pasar por Sumador.
    char16_t trozo[64];
    qsizetype n = 0;
    size_t suma = semilla_;
    for (; a < b && static_cast<uchar>(t[a]) < 0x80; ++a) {
        if (n == 64) {
            suma = qHashBits(trozo, sizeof trozo, suma);
            n = 0;
        }
        trozo[n++] = MayusculaAscii(char16_t(t[a]));
    }
    if (a == b)
        return n > 0 ? qHashBits(trozo, n * sizeof(char16_t), suma) : suma;
    Sumador resto(suma);
    for (qsizetype i = 0; i < n; ++i)
        resto.Anadir(trozo[i]);
    Unidades u(t + a, t + b, windows1252_);
    char16_t c;
    while (u.Siguiente(c))
        resto.Anadir(Canonico(c));
    return resto.Valor();
}

bool VistaIni::NombreIgual(qsizetype linea, QStringView clave, qsizetype* igual) const {
    const char* t = texto_.constData();
    qsizetype a = linea, b = Igual(t, linea, texto_.size());
    *igual = b;
    Recortar(t, a, b);
    return Comparar(t, a, b, clave, windows1252_) == b;
}

bool VistaIni::MismoNombre(qsizetype x, qsizetype y) const {
    const char* t = texto_.constData();
    const qsizetype n = texto_.size();
    qsizetype a1 = x, b1 = Igual(t, x, n), a2 = y, b2 = Igual(t, y, n);
    Recortar(t, a1, b1);
    Recortar(t, a2, b2);
    Unidades u1(t + a1, t + b1, windows1252_), u2(t + a2, t + b2, windows1252_);
    for (;;) {
        char16_t c1 = 0, c2 = 0;
        const bool h1 = u1.Siguiente(c1), h2 = u2.Siguiente(c2);
        if (h1 != h2)
            return false;
        if (!h1)
            return true;
        if (c1 != c2 && Canonico(c1) != Canonico(c2))
            return false;
    }
}

void VistaIni::Indexar(Seccion& s) const {
    s.indexada = true;
    char* t = texto_.data();
    // Sitio para tantas claves como '=' o como nombres distintos caben en la
    // sección (256 de un byte, 65 536 de dos y, de tres o más, uno por cada
    // cinco bytes): una sección de "a=" repetidos no pide más.
    // Los '=' al principio de una línea son de nombres vacíos: esos no entran.
    const qsizetype largo = s.hasta - s.desde;
    // Contadores de 32 bits (un fichero no pasa de 1 GB), para que el
    // compilador cuente de muchos bytes en muchos.
    const auto* u = reinterpret_cast<const uchar*>(t);
    quint32 iguales = largo > 0 && u[s.desde] == '=', vacios = iguales;
    for (qsizetype i = s.desde + 1; i < s.hasta; ++i) {
        const quint32 igual = u[i] == '=';
        iguales += igual;
        vacios += igual & (quint32(u[i - 1] == '\n') | quint32(u[i - 1] == '\r'));
    }
    const qsizetype claves = std::min(qsizetype(iguales - vacios), 256 + 65536 + largo / 5);
    // Sin '=' tras un nombre no hace falta tabla; la clave de nombre vacío se
    // busca igual.
    const std::size_t tamano = claves > 0 ? static_cast<std::size_t>(claves + claves / 3 + 1) : 0;
    s.lineas.assign(tamano, 0);
    s.marcas.assign(tamano, 0);

    qsizetype salto = -1; // el próximo '\n'
    for (qsizetype inicio = s.desde, fin; inicio < s.hasta; inicio = fin + 1) {
        // El nombre, corto, a mano hasta su '='; el valor, con memchr, hasta
        // el fin de la línea. Una línea larga sin '=' cerca, toda con memchr.
        qsizetype igual = inicio;
        for (const qsizetype tope = std::min(s.hasta, inicio + 32); igual < tope; ++igual) {
            if (t[igual] == '=' || t[igual] == '\n' || t[igual] == '\r')
                break;
        }
        if (igual < s.hasta && t[igual] == '=') {
            // Un valor corto (un número) acaba enseguida; uno largo, con memchr.
            fin = igual + 1;
            const qsizetype tope = std::min(s.hasta, fin + 8);
            while (fin < tope && t[fin] != '\n' && t[fin] != '\r')
                ++fin;
            if (fin == tope && fin < s.hasta) {
                if (salto < fin) {
                    const void* p =
                        std::memchr(t + fin, '\n', static_cast<std::size_t>(s.hasta - fin));
                    salto = p ? static_cast<const char*>(p) - t : s.hasta;
                }
                const void* r = std::memchr(t + fin, '\r', static_cast<std::size_t>(salto - fin));
                fin = r ? static_cast<const char*>(r) - t : salto;
            }
        } else if (igual < s.hasta && (t[igual] == '\n' || t[igual] == '\r')) {
            fin = igual;
            continue;
        } else {
            fin = FinDeLinea(t, igual, s.hasta);
            const void* p = std::memchr(t + igual, '=', static_cast<std::size_t>(fin - igual));
            if (!p)
                continue;
            igual = static_cast<const char*>(p) - t;
        }
        qsizetype a = inicio, b = igual;
        Recortar(t, a, b);
        bool repetida;
        if (a == b) {
            repetida = s.vacia >= 0;
            if (!repetida)
                s.vacia = inicio;
        } else if (tamano == 0) {
            // No pasa: cada nombre no vacío tiene su '=' contado.
            repetida = false;
        } else {
            const quint64 suma = SumaNombre(a, b);
            const quint8 marca = Marca(suma);
            std::size_t i = Casilla(suma, tamano);
            for (;;) {
                if (s.lineas[i] == 0) {
                    s.lineas[i] = static_cast<quint32>(inicio + 1);
                    s.marcas[i] = marca;
                    repetida = false;
                    break;
                }
                if (s.marcas[i] == marca && MismoNombre(s.lineas[i] - 1, inicio)) {
                    repetida = true;
                    break;
                }
                if (++i == tamano)
                    i = 0;
            }
        }
        // Una clave repetida en su sección no cuenta (vale la primera): su
        // línea queda en blanco y ni se encuentra ni se lista.
        if (repetida)
            std::memset(t + inicio, ' ', static_cast<std::size_t>(fin - inicio));
    }
}

qsizetype VistaIni::Buscar(Seccion& s, QStringView clave, qsizetype* igual) const {
    if (!s.indexada)
        Indexar(s);
    const char* t = texto_.constData();
    if (clave.isEmpty()) {
        if (s.vacia >= 0)
            *igual = Igual(t, s.vacia, s.hasta);
        return s.vacia;
    }

    // La línea siguiente a la última encontrada, sin buscar: se mira una vez
    // y con pocos blancos, para que nada se recorra dos veces.
    if (s.siguiente >= 0) {
        const qsizetype linea = s.siguiente;
        s.siguiente = -1;
        qsizetype a = linea;
        while (a < s.hasta && a - linea < 16 && BlancoDeLinea(t[a]))
            ++a;
        qsizetype b = Comparar(t, a, s.hasta, clave, windows1252_);
        if (b >= 0) {
            const qsizetype tras = b;
            while (b < s.hasta && b - tras < 16 && BlancoDeLinea(t[b]))
                ++b;
            if (b < s.hasta && t[b] == '=') {
                *igual = b;
                return linea;
            }
        }
    }

    if (s.lineas.empty())
        return -1;
    const quint64 suma = SumaClave(clave, semilla_);
    const quint8 marca = Marca(suma);
    const std::size_t tamano = s.lineas.size();
    for (std::size_t i = Casilla(suma, tamano);;) {
        const quint32 linea = s.lineas[i];
        if (linea == 0)
            return -1;
        if (s.marcas[i] == marca && NombreIgual(linea - 1, clave, igual))
            return linea - 1;
        if (++i == tamano)
            i = 0;
    }
}

bool VistaIni::EnBruto(const QString& seccion, const QString& clave, qsizetype* a,
                       qsizetype* b) const {
    const qsizetype k = IndiceSeccion(seccion);
    if (k < 0)
        return false;
    Seccion& s = secciones_[static_cast<std::size_t>(k)];
    qsizetype igual = -1;
    const qsizetype linea = Buscar(s, Recortar(QStringView(clave)), &igual);
    if (linea < 0)
        return false;

    qsizetype fin;
    ValorTras(igual, s.hasta, a, b, &fin);
    // La siguiente línea, para la próxima búsqueda.
    const char* t = texto_.constData();
    qsizetype siguiente = fin + 1;
    if (siguiente < s.hasta && t[fin] == '\r' && t[siguiente] == '\n')
        ++siguiente;
    s.siguiente = siguiente < s.hasta ? siguiente : -1;
    return true;
}

QStringList VistaIni::Claves(const QString& seccion) const {
    const qsizetype k = IndiceSeccion(seccion);
    if (k < 0)
        return {};
    Seccion& s = secciones_[static_cast<std::size_t>(k)];
    if (!s.indexada)
        Indexar(s);
    // Las repetidas ya están en blanco: cada línea con '=' es la primera de su
    // nombre.
    const char* t = texto_.constData();
    QStringList nombres;
    RecorrerClaves(t, s.desde, s.hasta, [&](qsizetype a, qsizetype b, qsizetype) {
        nombres.append(windows1252_ ? Desde1252(QByteArrayView(t + a, b - a))
                                    : Utf8(QByteArrayView(t + a, b - a)));
        return true;
    });
    return nombres;
}

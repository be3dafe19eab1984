// La vista analizada de un INI: el índice de secciones y claves con la suma
// con semilla, y las reglas de lectura de los perfiles de Windows (blancos,
// búfer de 2048 caracteres, solo la primera de las repetidas). Pasa de 500
// líneas porque el análisis, la búsqueda y la lectura de una pasada de las
// claves numeradas comparten la misma disposición en memoria, que conviene
// ver entera en un sitio.
#include "IniVista.h"

#include "IniCodificacion.h"
#include "IniNombres.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <future>
#include <system_error>

namespace {

// Como el búfer de 2048 caracteres de GetPrivateProfileStringW.
constexpr qsizetype LargoMaximo = 2047;
// Lo más que ocupa en UTF-8 un valor de LargoMaximo caracteres, y un
// carácter más que se corta.
constexpr qsizetype BytesMaximos = 3 * LargoMaximo + 3;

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
quint64 SumaClave(QStringView clave, size_t semilla) {
    Sumador suma(semilla);
    for (QChar c : clave)
        suma.Anadir(Canonico(c.unicode()));
    return suma.Valor();
}

// Casilla de la tabla (de los 32 bits bajos de la suma) y marca (de los 8
// altos: descarta casi todas las demás sin ir al texto, con la mitad de
// memoria que 16).
inline std::size_t Casilla(quint64 suma, std::size_t tamano) {
    return static_cast<std::size_t>((quint64(quint32(suma)) * tamano) >> 32);
}
inline quint8 Marca(quint64 suma) {
    return static_cast<quint8>(suma >> 56);
}

// Recorre las líneas de [desde, hasta): cada una acaba en el primer '\r' o
// '\n'. El próximo '\n' se recuerda, para que un fichero con '\r' sueltos no
// se recorra entero en cada línea.
class Lineas {
public:
    Lineas(const char* texto, qsizetype desde, qsizetype hasta)
        : t_(texto), i_(desde), hasta_(hasta) {}
    bool Siguiente(qsizetype& inicio, qsizetype& fin) {
        if (i_ >= hasta_)
            return false;
        if (salto_ < i_) {
            const void* p = std::memchr(t_ + i_, '\n', static_cast<std::size_t>(hasta_ - i_));
            salto_ = p ? static_cast<const char*>(p) - t_ : hasta_;
        }
        const void* r = std::memchr(t_ + i_, '\r', static_cast<std::size_t>(salto_ - i_));
        fin = r ? static_cast<const char*>(r) - t_ : salto_;
        inicio = i_;
        i_ = fin + 1;
        return true;
    }

private:
    const char* t_;
    qsizetype i_;
    qsizetype hasta_;
    qsizetype salto_ = -1;
};

// Fin de la línea desde i: su primer '\r' o '\n'. Por trozos, para no
// recorrer más allá de la línea buscando el que no aparece.
qsizetype FinDeLinea(const char* t, qsizetype i, qsizetype n) {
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
QString Utf8(QByteArrayView bytes) {
    return bytes.startsWith("\xEF\xBB\xBF") ? DesdeUtf8(bytes) : QString::fromUtf8(bytes);
}

inline char16_t MayusculaAscii(char16_t c) {
    return c >= u'a' && c <= u'z' ? c - (u'a' - u'A') : c;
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

// [a, b) sin blancos en los extremos.
void Recortar(const char* t, qsizetype& a, qsizetype& b) {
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

} // namespace

quint64 VistaIni::Suma(const QString& nombre) {
    return SumaClave(Recortar(QStringView(nombre)), QHashSeed::globalSeed());
}

void VistaIni::Analizar(QByteArray bytes) {
    const Deteccion d = DetectarCodificacion(bytes);
    if (d.lectura == Deteccion::Lectura::Utf16) {
        const QString texto = Utf16(bytes, d.codificacion == Codificacion::Utf16LE);
        bytes = QByteArray();
        texto_ = texto.toUtf8();
        inicio_ = 0;
        windows1252_ = false;
    } else {
        texto_ = std::move(bytes);
        inicio_ = d.marca;
        windows1252_ = d.lectura == Deteccion::Lectura::Windows1252;
    }
    contenido_ = d.marcaFalsa ? Contenido::MarcaFalsa : Contenido::Texto;
    marcaUtf16_ = d.marcaFalsa && d.marca == 2;

    // Un byte nulo, o muchos de control, y no es texto.
    const char* t = texto_.constData();
    const qsizetype n = texto_.size();
    if (std::memchr(t + inicio_, 0, static_cast<std::size_t>(n - inicio_))) {
        contenido_ = Contenido::Binario;
    } else {
        const qsizetype muestra = std::min<qsizetype>(n - inicio_, 65536);
        const auto control = std::count_if(t + inicio_, t + inicio_ + muestra, [](char c) {
            const auto b = static_cast<uchar>(c);
            return (b < 0x20 && !Blanco(c) && b != 0x1B) || b == 0x7F;
        });
        if (control * 32 > muestra)
            contenido_ = Contenido::Binario;
    }
    Preparar();
}

void VistaIni::Analizar(const QString& texto) {
    // Un texto en memoria: UTF-8, sin marca y sin dudas.
    texto_ = texto.toUtf8();
    inicio_ = 0;
    windows1252_ = false;
    contenido_ = Contenido::Texto;
    marcaUtf16_ = false;
    Preparar();
}

void VistaIni::Preparar() {
    semilla_ = QHashSeed::globalSeed();
    cabeceras_.clear();
    secciones_.clear();
    pedidas_.clear();
    ultimoIndice_ = -2;

    // Las cabeceras: líneas que, tras los blancos, empiezan por '[' y tienen
    // un ']'. Se buscan los '[' (memchr) y se cuentan antes de guardarlas, para
    // pedir la memoria justa.
    const char* t = texto_.constData();
    const qsizetype n = texto_.size();
    const auto recorrer = [&](auto&& cabecera) {
        qsizetype i = inicio_;
        qsizetype salto = -1;
        while (i < n) {
            const void* p = std::memchr(t + i, '[', static_cast<std::size_t>(n - i));
            if (!p)
                break;
            const qsizetype corchete = static_cast<const char*>(p) - t;
            qsizetype linea = corchete;
            while (linea > inicio_ && BlancoDeLinea(t[linea - 1]))
                --linea;
            if (linea > inicio_ && t[linea - 1] != '\r' && t[linea - 1] != '\n') {
                i = corchete + 1;
                continue;
            }
            if (salto < corchete) {
                const void* s =
                    std::memchr(t + corchete, '\n', static_cast<std::size_t>(n - corchete));
                salto = s ? static_cast<const char*>(s) - t : n;
            }
            const void* r =
                std::memchr(t + corchete, '\r', static_cast<std::size_t>(salto - corchete));
            const qsizetype fin = r ? static_cast<const char*>(r) - t : salto;
            qsizetype cierre = fin - 1;
            while (cierre > corchete && t[cierre] != ']')
                --cierre;
            if (cierre > corchete)
                cabecera(linea);
            i = fin + 1;
        }
    };
    qsizetype cuantas = 0;
    recorrer([&](qsizetype) { ++cuantas; });
    cabeceras_.reserve(static_cast<std::size_t>(cuantas));
    recorrer([&](qsizetype linea) { cabeceras_.push_back(static_cast<quint32>(linea)); });
}

bool VistaIni::CabeceraEn(qsizetype linea, qsizetype* desde, qsizetype* hasta) const {
    const char* t = texto_.constData();
    const qsizetype n = texto_.size();
    qsizetype corchete = linea;
    while (corchete < n && t[corchete] != '[')
        ++corchete;
    const qsizetype fin = FinDeLinea(t, corchete, n);
    qsizetype cierre = fin - 1;
    while (cierre > corchete && t[cierre] != ']')
        --cierre;
    if (cierre <= corchete)
        return false;
    *desde = corchete + 1;
    *hasta = cierre;
    Recortar(t, *desde, *hasta);
    return true;
}

qsizetype VistaIni::IndiceSeccion(const QString& seccion) const {
    // Lo normal es pedir la misma sección con el mismo texto compartido.
    if (ultimoIndice_ != -2 && ((seccion.constData() == ultimaSeccion_.constData() &&
                                 seccion.size() == ultimaSeccion_.size()) ||
                                seccion == ultimaSeccion_))
        return ultimoIndice_;
    ultimaSeccion_ = seccion;
    const QString plegado = Plegar(seccion);
    if (const auto p = pedidas_.constFind(plegado); p != pedidas_.cend()) {
        ultimoIndice_ = *p;
        return ultimoIndice_;
    }
    // Como Windows, solo cuenta la primera sección de cada nombre; sus líneas
    // llegan hasta la cabecera siguiente, sea cual sea.
    ultimoIndice_ = -1;
    const char* t = texto_.constData();
    const qsizetype n = texto_.size();
    for (std::size_t k = 0; k < cabeceras_.size(); ++k) {
        qsizetype a, b;
        if (!CabeceraEn(cabeceras_[k], &a, &b))
            continue;
        Unidades u(t + a, t + b, windows1252_);
        qsizetype i = 0;
        char16_t c;
        bool igual = true;
        while (igual && u.Siguiente(c))
            igual = i < plegado.size() && Canonico(c) == plegado[i++].unicode();
        if (!igual || i != plegado.size())
            continue;
        Seccion s;
        s.desde = std::min(FinDeLinea(t, cabeceras_[k], n) + 1, n);
        s.hasta = k + 1 < cabeceras_.size() ? qsizetype(cabeceras_[k + 1]) : n;
        ultimoIndice_ = static_cast<qsizetype>(secciones_.size());
        secciones_.push_back(std::move(s));
        break;
    }
    pedidas_.insert(plegado, ultimoIndice_);
    return ultimoIndice_;
}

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

bool VistaIni::TieneSeccion(const QString& seccion) const {
    return IndiceSeccion(seccion) >= 0;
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

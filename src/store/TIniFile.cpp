#include "TIniFile.h"

#include "Error.h"
#include "Textos.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

#ifdef Q_OS_LINUX
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#include <QDateTime>
#endif

namespace {

// Como el búfer de 2048 caracteres de GetPrivateProfileStringW.
constexpr qsizetype LargoMaximo = 2047;

enum class Codificacion { Utf8, Utf8ConMarca, Utf16LE, Utf16BE, Windows1252 };

// Bytes 0x80 a 0x9F de Windows-1252. Los cinco huecos de la tabla dan su
// control C1, como hace Windows, para que el fichero vuelva igual.
constexpr char16_t kAlto1252[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

QString Desde1252(QByteArrayView bytes) {
    QString s(bytes.size(), Qt::Uninitialized);
    QChar* d = s.data();
    for (char c : bytes) {
        const auto b = static_cast<uchar>(c);
        *d++ = QChar(b >= 0x80 && b < 0xA0 ? kAlto1252[b - 0x80] : char16_t(b));
    }
    return s;
}

// nullopt si algún carácter no cabe en Windows-1252.
std::optional<QByteArray> A1252(const QString& texto) {
    QByteArray r;
    r.reserve(texto.size());
    for (QChar c : texto) {
        const char16_t u = c.unicode();
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            r.append(static_cast<char>(u));
            continue;
        }
        int i = 0;
        while (i < 32 && kAlto1252[i] != u)
            ++i;
        if (i == 32)
            return std::nullopt;
        r.append(static_cast<char>(0x80 + i));
    }
    return r;
}

struct TextoFichero {
    QString texto;
    Codificacion codificacion = Codificacion::Utf8;
};

QString Decodificar(QStringConverter::Encoding e, QByteArrayView bytes) {
    QStringDecoder d(e, QStringConverter::Flag::Stateless);
    return d.decode(bytes);
}

TextoFichero Decodificar(const QByteArray& bytes) {
    const QByteArrayView v(bytes);
    if (v.startsWith("\xFF\xFE"))
        return {Decodificar(QStringConverter::Utf16LE, v.sliced(2)), Codificacion::Utf16LE};
    if (v.startsWith("\xFE\xFF"))
        return {Decodificar(QStringConverter::Utf16BE, v.sliced(2)), Codificacion::Utf16BE};
    if (v.startsWith("\xEF\xBB\xBF"))
        return {Decodificar(QStringConverter::Utf8, v.sliced(3)), Codificacion::Utf8ConMarca};
    // Sin marca: si es UTF-8 válido se lee así; si no, es del programa de Windows.
    QStringDecoder d(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString s = d.decode(v);
    if (!d.hasError())
        return {s, Codificacion::Utf8};
    return {Desde1252(v), Codificacion::Windows1252};
}

QByteArray Codificar(const QString& texto, Codificacion c) {
    auto con = [&](QStringConverter::Encoding e, const char* marca) {
        QStringEncoder enc(e, QStringConverter::Flag::Stateless);
        return QByteArray(marca) + QByteArray(enc.encode(texto));
    };
    switch (c) {
    case Codificacion::Utf16LE:
        return con(QStringConverter::Utf16LE, "\xFF\xFE");
    case Codificacion::Utf16BE:
        return con(QStringConverter::Utf16BE, "\xFE\xFF");
    case Codificacion::Utf8ConMarca:
        return con(QStringConverter::Utf8, "\xEF\xBB\xBF");
    case Codificacion::Windows1252:
        // Un valor que la tabla no puede guardar no se pierde: el fichero pasa a UTF-8.
        if (auto b = A1252(texto))
            return *b;
        return con(QStringConverter::Utf8, "");
    case Codificacion::Utf8:
        break;
    }
    return con(QStringConverter::Utf8, "");
}

// Sin marca, quien lea deduce la codificación de los bytes. Si de ellos
// dedujera otro texto (un fichero en Windows-1252 que al cambiar un valor queda
// en UTF-8 válido, o que empieza como una marca), los demás valores cambiarían:
// se escribe en UTF-8, y con marca si ni así se lee igual.
QByteArray CodificarSinDudas(const QString& texto, Codificacion c) {
    QByteArray datos = Codificar(texto, c);
    if (c != Codificacion::Utf8 && c != Codificacion::Windows1252)
        return datos;
    if (Decodificar(datos).texto == texto)
        return datos;
    datos = Codificar(texto, Codificacion::Utf8);
    if (Decodificar(datos).texto == texto)
        return datos;
    return Codificar(texto, Codificacion::Utf8ConMarca);
}

bool EsBlanco(QChar c) {
    const char16_t u = c.unicode();
    return u == u' ' || u == u'\t' || u == u'\r' || u == u'\n' || u == u'\v' || u == u'\f' ||
           u == 0x1A;
}

QStringView Recortar(QStringView v) {
    qsizetype i = 0, f = v.size();
    while (i < f && EsBlanco(v[i]))
        ++i;
    while (f > i && EsBlanco(v[f - 1]))
        --f;
    return v.sliced(i, f - i);
}

// Cabecera de sección: tras los blancos empieza por '['; el nombre llega
// hasta el último ']' de la línea.
bool Cabecera(QStringView linea, QStringView* nombre) {
    const QStringView t = Recortar(linea);
    if (t.isEmpty() || t.front() != u'[')
        return false;
    const qsizetype cierre = t.lastIndexOf(u']');
    if (cierre < 1)
        return false;
    *nombre = Recortar(t.sliced(1, cierre - 1));
    return true;
}

// Línea clave=valor (que no sea cabecera).
bool ClaveValor(QStringView linea, QStringView* nombre, QStringView* valor) {
    const qsizetype igual = linea.indexOf(u'=');
    if (igual < 0)
        return false;
    QStringView n;
    if (Cabecera(linea, &n))
        return false;
    *nombre = Recortar(linea.first(igual));
    *valor = linea.sliced(igual + 1);
    return true;
}

// El valor tal como se lee: sin blancos alrededor, sin las comillas que lo
// encierran y cortado a LargoMaximo.
QStringView VistaValor(QStringView v) {
    v = Recortar(v);
    if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
        v = v.sliced(1, v.size() - 2);
    if (v.size() > LargoMaximo) {
        qsizetype n = LargoMaximo;
        if (v[n - 1].isHighSurrogate())
            --n;
        v = v.first(n);
    }
    return v;
}

// Forma común de un nombre para compararlo sin distinguir mayúsculas: las
// letras ASCII en mayúscula y las demás plegadas.
char16_t Canonico(char16_t c) {
    if (c >= u'a' && c <= u'z')
        return c - (u'a' - u'A');
    if (c < 0x80)
        return c;
    char16_t f = QChar::toCaseFolded(c);
    if (f >= u'a' && f <= u'z')
        f -= (u'a' - u'A');
    return f;
}

QString Plegar(QStringView nombre) {
    const QStringView t = Recortar(nombre);
    QString r(t.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < t.size(); ++i)
        r[i] = QChar(Canonico(t[i].unicode()));
    return r;
}

// Sin copia cuando el nombre ya está en su forma común (lo normal: "NOMBRE1").
QString Plegar(const QString& nombre) {
    if (!nombre.isEmpty() && (EsBlanco(nombre.front()) || EsBlanco(nombre.back())))
        return Plegar(QStringView(nombre));
    for (QChar c : nombre) {
        if (Canonico(c.unicode()) != c.unicode())
            return Plegar(QStringView(nombre));
    }
    return nombre;
}

bool MismoNombre(QStringView a, QStringView b) {
    return Plegar(a) == Plegar(b);
}

// Dos nombres ya recortados con la misma forma común, sin copiarlos.
bool MismaForma(QStringView a, QStringView b) {
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i] != b[i] && Canonico(a[i].unicode()) != Canonico(b[i].unicode()))
            return false;
    }
    return true;
}

// Suma (FNV-1a) de la sección y de la forma común de un nombre ya recortado.
quint32 Suma(quint32 seccion, QStringView nombre) {
    quint32 h = 2166136261u ^ (seccion * 0x9E3779B1u);
    for (QChar c : nombre) {
        h ^= Canonico(c.unicode());
        h *= 16777619u;
    }
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return h;
}

// Un salto de línea dentro de un valor o un nombre se escribe como un blanco:
// lo escrito no puede crear otra clave ni otra sección.
QString SinSaltos(const QString& texto) {
    QString r;
    r.reserve(texto.size());
    for (qsizetype i = 0; i < texto.size(); ++i) {
        const QChar c = texto[i];
        if (c == u'\r') {
            if (i + 1 < texto.size() && texto[i + 1] == u'\n')
                ++i;
            r += u' ';
        } else if (c == u'\n') {
            r += u' ';
        } else {
            r += c;
        }
    }
    return r;
}

struct LineaFichero {
    QString texto;
    QString fin; // "\r\n", "\n", "\r" o vacío en la última sin salto
};

std::vector<LineaFichero> Partir(const QString& s) {
    std::vector<LineaFichero> lineas;
    qsizetype i = 0;
    while (i < s.size()) {
        qsizetype j = i;
        while (j < s.size() && s[j] != u'\r' && s[j] != u'\n')
            ++j;
        LineaFichero l{s.mid(i, j - i), {}};
        if (j < s.size()) {
            const qsizetype largo =
                (s[j] == u'\r' && j + 1 < s.size() && s[j + 1] == u'\n') ? 2 : 1;
            l.fin = s.mid(j, largo);
            j += largo;
        }
        lineas.push_back(std::move(l));
        i = j;
    }
    return lineas;
}

QString FinHabitual(const std::vector<LineaFichero>& lineas) {
    int crlf = 0, lf = 0, cr = 0;
    for (const auto& l : lineas) {
        if (l.fin == QLatin1String("\r\n"))
            ++crlf;
        else if (l.fin == QLatin1String("\n"))
            ++lf;
        else if (l.fin == QLatin1String("\r"))
            ++cr;
    }
    if (crlf == 0 && lf == 0 && cr == 0) {
#ifdef Q_OS_WIN
        return QStringLiteral("\r\n");
#else
        return QStringLiteral("\n");
#endif
    }
    if (crlf >= lf && crlf >= cr)
        return QStringLiteral("\r\n");
    return lf >= cr ? QStringLiteral("\n") : QStringLiteral("\r");
}

// Lo que identifica el contenido del fichero en el disco.
struct Sello {
    bool valido = false;
    qint64 tamano = 0;
    qint64 modificado = 0;
    qint64 cambiado = 0;
    quint64 nodo = 0;
    quint64 dispositivo = 0;
    quint64 enlaces = 0;
    bool operator==(const Sello&) const = default;
};

// Un fichero cambiado hace menos que el grano de sus horas podría volver a
// cambiar sin que cambie su sello (mismo tamaño, misma hora): esa lectura no
// se reutiliza. El grano se deduce de la hora: sin fracción de segundo y par,
// como en FAT, dos segundos.
bool Reciente(const Sello& s, qint64 ahora) {
    constexpr qint64 segundo = 1000000000;
    const qint64 grano = s.modificado % segundo != 0         ? segundo / 10
                         : (s.modificado / segundo) % 2 == 0 ? 2 * segundo
                                                             : segundo;
    // Una hora en el futuro lejano no se repetirá durante la acción.
    const auto cerca = [&](qint64 t) { return t >= ahora - grano && t <= ahora + grano; };
    return cerca(s.modificado) || cerca(s.cambiado);
}

#ifdef Q_OS_LINUX
qint64 Ahora() {
    struct timespec t {};
    ::clock_gettime(CLOCK_REALTIME, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

Sello SelloDe(const struct stat& st) {
    Sello s;
    s.valido = S_ISREG(st.st_mode);
    s.tamano = st.st_size;
    s.modificado = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.cambiado = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    s.nodo = st.st_ino;
    s.dispositivo = st.st_dev;
    s.enlaces = st.st_nlink;
    return s;
}

Sello SelloDe(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? SelloDe(st) : Sello{};
}
#else
qint64 Ahora() {
    return QDateTime::currentMSecsSinceEpoch() * 1000000;
}

Sello SelloDe(const QString& ruta) {
    const QFileInfo fi(ruta);
    Sello s;
    if (!fi.isFile())
        return s;
    s.valido = true;
    s.tamano = fi.size();
    s.modificado = fi.lastModified().toMSecsSinceEpoch() * 1000000;
    s.cambiado = fi.metadataChangeTime().toMSecsSinceEpoch() * 1000000;
    return s;
}
#endif

} // namespace

struct TIniFile::Lectura {
    Sello sello; // no válido: no se reutiliza
#ifdef Q_OS_LINUX
    // El fichero leído queda abierto mientras viva la lectura: comprobar si ha
    // cambiado es entonces un fstat, sin recorrer la ruta. Si se reemplaza o
    // se borra, su número de enlaces o su hora de cambio lo dicen.
    int fd = -1;
    ~Lectura() {
        if (fd >= 0)
            ::close(fd);
    }
#endif
    // Todo el texto del fichero; las claves son posiciones en él. Así una
    // lectura de cientos de miles de claves son unos pocos bloques de memoria,
    // no uno por nombre y valor.
    QString texto;
    struct Clave {
        qsizetype linea; // inicio de la línea; el nombre llega hasta el '='
        qsizetype valor; // tras el '='
        qsizetype fin;   // fin de la línea
        quint32 seccion : 31;
        quint32 primera : 1; // la primera de su nombre en la sección: la que vale
        quint32 suma;
    };
    std::vector<Clave> claves; // en el orden del fichero
    // Tabla abierta: la suma de la clave en los 32 bits altos y su índice + 1
    // en los bajos (0, libre), para descartar sin ir a la clave; solo la
    // primera clave de cada nombre en su sección.
    std::vector<quint64> tabla;
    QHash<QString, qsizetype> secciones;                 // nombre plegado -> índice
    std::vector<std::pair<qsizetype, qsizetype>> rangos; // por sección, sus claves
    // La última sección pedida, tal como se pidió: una importación pide miles
    // de claves seguidas de la misma.
    mutable QString ultimaSeccion;
    mutable qsizetype ultimoIndice = -2;
    // La clave que sigue a la última encontrada: quien lee las claves en el
    // orden del fichero la encuentra sin buscarla.
    mutable std::size_t siguiente = 0;

    qsizetype Seccion(const QString& seccion) const {
        if (ultimoIndice == -2 || seccion != ultimaSeccion) {
            ultimaSeccion = seccion;
            ultimoIndice = secciones.value(Plegar(seccion), -1);
        }
        return ultimoIndice;
    }

    QStringView Nombre(const Clave& c) const {
        return Recortar(QStringView(texto).sliced(c.linea, c.valor - 1 - c.linea));
    }
    QStringView ValorCrudo(const Clave& c) const {
        return QStringView(texto).sliced(c.valor, c.fin - c.valor);
    }

    // Índice de la clave (la primera de ese nombre en la sección), o -1.
    qsizetype Buscar(qsizetype seccion, QStringView nombre) const {
        if (tabla.empty())
            return -1;
        const auto s = static_cast<quint32>(seccion);
        if (siguiente < claves.size()) {
            const Clave& c = claves[siguiente];
            if (c.primera && c.seccion == s && MismaForma(Nombre(c), nombre))
                return static_cast<qsizetype>(siguiente++);
        }
        const quint32 suma = Suma(s, nombre);
        const std::size_t mascara = tabla.size() - 1;
        for (std::size_t i = suma & mascara;; i = (i + 1) & mascara) {
            const quint64 t = tabla[i];
            if (t == 0)
                return -1;
            if (t >> 32 != suma)
                continue;
            const auto k = static_cast<std::size_t>(t & 0xFFFFFFFFu) - 1;
            const Clave& c = claves[k];
            if (c.seccion == s && MismaForma(Nombre(c), nombre)) {
                siguiente = k + 1;
                return static_cast<qsizetype>(k);
            }
        }
    }

    void Analizar(QString s);
};

void TIniFile::Lectura::Analizar(QString s) {
    texto = std::move(s);
    const QStringView todo(texto);
    const qsizetype n = texto.size();
    // Como mucho una clave por línea y por '=': sitio de una vez, sin copiar
    // al crecer.
    const auto lineas = std::count(texto.cbegin(), texto.cend(), u'\n') + 1;
    const auto iguales = std::count(texto.cbegin(), texto.cend(), u'=');
    claves.reserve(static_cast<std::size_t>(std::min(lineas, iguales)));
    qsizetype actual = -1; // antes de la primera sección, o sección repetida
    qsizetype i = 0;
    qsizetype salto = -1; // el próximo '\n' desde i (o n)
    while (i < n) {
        // La línea acaba en el primer '\r' o '\n'; se buscan con las
        // búsquedas vectorizadas de Qt, no carácter a carácter.
        if (salto < i) {
            salto = todo.indexOf(u'\n', i);
            if (salto < 0)
                salto = n;
        }
        const qsizetype retorno = todo.sliced(i, salto - i).indexOf(u'\r');
        const qsizetype j = retorno < 0 ? salto : i + retorno;
        const QStringView linea = todo.sliced(i, j - i);
        const qsizetype inicio = i;
        i = j + 1;
        if (linea.isEmpty())
            continue;
        // Solo una línea que empieza por '[' (tras los blancos) puede ser cabecera.
        QStringView nombre;
        if ((linea.front() == u'[' || EsBlanco(linea.front())) && Cabecera(linea, &nombre)) {
            // Como Windows, solo cuenta la primera sección de cada nombre.
            const QString plegado = Plegar(nombre);
            if (secciones.contains(plegado)) {
                actual = -1;
            } else {
                actual = static_cast<qsizetype>(rangos.size());
                secciones.insert(plegado, actual);
                const auto desde = static_cast<qsizetype>(claves.size());
                rangos.emplace_back(desde, desde);
            }
        } else if (actual >= 0) {
            // Línea clave=valor.
            const qsizetype igual = linea.indexOf(u'=');
            if (igual < 0)
                continue;
            nombre = Recortar(linea.first(igual));
            claves.push_back({inicio, inicio + igual + 1, j, static_cast<quint32>(actual), 0,
                              Suma(static_cast<quint32>(actual), nombre)});
            rangos.back().second = static_cast<qsizetype>(claves.size());
        }
    }

    // La tabla, a no más de media carga; una clave repetida en su sección no
    // entra: vale la primera.
    if (claves.empty())
        return;
    std::size_t tamano = 16;
    while (tamano < 2 * claves.size())
        tamano *= 2;
    tabla.assign(tamano, 0);
    const std::size_t mascara = tamano - 1;
    for (std::size_t k = 0; k < claves.size(); ++k) {
        const Clave c = claves[k];
        const QStringView nombre = Nombre(c);
        for (std::size_t t = c.suma & mascara;; t = (t + 1) & mascara) {
            if (tabla[t] == 0) {
                tabla[t] = (quint64(c.suma) << 32) | quint64(k + 1);
                claves[k].primera = 1;
                break;
            }
            if (tabla[t] >> 32 != c.suma)
                continue;
            const Clave& otra = claves[static_cast<std::size_t>(tabla[t] & 0xFFFFFFFFu) - 1];
            if (otra.seccion == c.seccion && MismaForma(Nombre(otra), nombre))
                break;
        }
    }
}

TIniFile::TIniFile(QString ruta, Vista vista)
    : ruta_(std::move(ruta)), rutaLocal_(QFile::encodeName(ruta_)), vista_(vista) {}

const TIniFile::Lectura* TIniFile::Cargar() const {
    if (vista_ == Vista::Instantanea && leido_)
        return lectura_.get();
    leido_ = true;
#ifdef Q_OS_LINUX
    if (lectura_ && lectura_->sello.valido && SelloDe(lectura_->fd) == lectura_->sello)
        return lectura_.get();
    lectura_.reset();

    const qint64 ahora = Ahora();
    auto l = std::make_shared<Lectura>();
    // Sin bloquear: una tubería con ese nombre no es un fichero y no se espera.
    l->fd = ::open(rutaLocal_.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (l->fd < 0)
        return nullptr;
    struct stat st {};
    if (::fstat(l->fd, &st) != 0)
        return nullptr;
    const Sello sello = SelloDe(st);
    if (!sello.valido)
        return nullptr;
    QByteArray bytes;
    // De una vez, del tamaño que tiene; si crece mientras se lee, se sigue.
    if (st.st_size > 0 && st.st_size < std::numeric_limits<qsizetype>::max() / 2)
        bytes.reserve(static_cast<qsizetype>(st.st_size) + 1);
    char bloque[65536];
    for (;;) {
        ssize_t n;
        if (bytes.capacity() - bytes.size() > 0) {
            const qsizetype antes = bytes.size();
            bytes.resize(bytes.capacity());
            n = ::read(l->fd, bytes.data() + antes, static_cast<std::size_t>(bytes.size() - antes));
            bytes.resize(antes + (n > 0 ? n : 0));
        } else {
            n = ::read(l->fd, bloque, sizeof bloque);
            if (n > 0)
                bytes.append(bloque, n);
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return nullptr;
        if (n == 0)
            break;
    }
    {
        // Los bytes se sueltan antes de analizar el texto.
        QString texto = Decodificar(bytes).texto;
        bytes = QByteArray();
        l->Analizar(std::move(texto));
    }
    // Si el fichero cambió mientras se leía, o acaba de cambiar, esta lectura
    // no se reutiliza.
    l->sello = SelloDe(l->fd) == sello && !Reciente(sello, ahora) ? sello : Sello{};
    if (vista_ == Vista::Instantanea) {
        ::close(l->fd);
        l->fd = -1;
    }
#else
    const qint64 ahora = Ahora();
    const Sello sello = SelloDe(ruta_);
    if (!sello.valido) {
        lectura_.reset();
        return nullptr;
    }
    if (lectura_ && lectura_->sello.valido && lectura_->sello == sello)
        return lectura_.get();
    lectura_.reset();

    QFile f(ruta_);
    if (!f.open(QIODevice::ReadOnly))
        return nullptr;
    auto l = std::make_shared<Lectura>();
    {
        QByteArray bytes = f.readAll();
        f.close();
        QString texto = Decodificar(bytes).texto;
        bytes = QByteArray();
        l->Analizar(std::move(texto));
    }
    l->sello = SelloDe(ruta_) == sello && !Reciente(sello, ahora) ? sello : Sello{};
#endif
    lectura_ = std::move(l);
    return lectura_.get();
}

std::optional<QStringView> TIniFile::Valor(const QString& seccion, const QString& clave) const {
    const Lectura* l = Cargar();
    if (!l)
        return std::nullopt;
    const qsizetype s = l->Seccion(seccion);
    if (s < 0)
        return std::nullopt;
    const qsizetype c = l->Buscar(s, Recortar(clave));
    if (c < 0)
        return std::nullopt;
    return VistaValor(l->ValorCrudo(l->claves[static_cast<std::size_t>(c)]));
}

QString TIniFile::ReadString(const QString& seccion, const QString& clave,
                             const QString& defecto) const {
    const auto v = Valor(seccion, clave);
    return v ? v->toString() : defecto;
}

bool TIniFile::SectionExists(const QString& seccion) const {
    const Lectura* l = Cargar();
    return l && l->secciones.contains(Plegar(seccion));
}

QStringList TIniFile::ReadSection(const QString& seccion) const {
    const Lectura* l = Cargar();
    if (!l)
        return {};
    const auto s = l->secciones.constFind(Plegar(seccion));
    if (s == l->secciones.cend())
        return {};
    QStringList nombres;
    const auto [desde, hasta] = l->rangos[static_cast<std::size_t>(*s)];
    for (qsizetype k = desde; k < hasta; ++k) {
        // Cada nombre una vez: solo la clave que encuentra ReadString.
        const auto& c = l->claves[static_cast<std::size_t>(k)];
        if (c.primera)
            nombres.append(l->Nombre(c).toString());
    }
    return nombres;
}

int TIniFile::ReadInteger(const QString& seccion, const QString& clave, int defecto) const {
    const auto v = TextoAEntero(ReadString(seccion, clave, QString()));
    return v ? *v : defecto;
}

double TIniFile::ReadFloat(const QString& seccion, const QString& clave, double defecto) const {
    const auto texto = Valor(seccion, clave);
    if (!texto || texto->isEmpty())
        return defecto;
    const auto v = TextoADecimal(*texto);
    return v ? *v : defecto;
}

void TIniFile::WriteInteger(const QString& seccion, const QString& clave, int valor) {
    WriteString(seccion, clave, QString::number(valor));
}

void TIniFile::WriteString(const QString& seccion, const QString& clave, const QString& valor) {
    lectura_.reset();
    leido_ = false;
    const auto fallo = [this] {
        throw ErrorVelandra(QStringLiteral("Unable to write to ") +
                            QDir::toNativeSeparators(QFileInfo(ruta_).absoluteFilePath()));
    };

    // Siempre sobre lo que el fichero tiene ahora.
    TextoFichero contenido;
    const QFileInfo info(ruta_);
    if (info.exists()) {
        if (!info.isFile())
            fallo();
        QFile f(ruta_);
        if (!f.open(QIODevice::ReadOnly))
            fallo();
        const QByteArray bytes = f.readAll();
        if (f.error() != QFileDevice::NoError)
            fallo();
        contenido = Decodificar(bytes);
    }

    std::vector<LineaFichero> lineas = Partir(contenido.texto);
    const QString fin = FinHabitual(lineas);
    const QString nombreSeccion = Recortar(SinSaltos(seccion)).toString();
    const QString nombreClave = Recortar(SinSaltos(clave)).toString();
    const QString valorLimpio = SinSaltos(valor);

    const auto insertar = [&](std::size_t donde, QString texto) {
        if (donde > 0 && lineas[donde - 1].fin.isEmpty())
            lineas[donde - 1].fin = fin;
        lineas.insert(lineas.begin() + static_cast<std::ptrdiff_t>(donde),
                      LineaFichero{std::move(texto), fin});
    };

    std::size_t cabecera = lineas.size();
    for (std::size_t i = 0; i < lineas.size(); ++i) {
        QStringView n;
        if (Cabecera(lineas[i].texto, &n) && MismoNombre(n, nombreSeccion)) {
            cabecera = i;
            break;
        }
    }

    if (cabecera == lineas.size()) {
        // Sección nueva al final del fichero.
        insertar(lineas.size(), QLatin1Char('[') + nombreSeccion + QLatin1Char(']'));
        insertar(lineas.size(), nombreClave + QLatin1Char('=') + valorLimpio);
    } else {
        std::size_t ultimaClave = cabecera;
        bool hecho = false;
        for (std::size_t i = cabecera + 1; i < lineas.size(); ++i) {
            QStringView n, v;
            if (Cabecera(lineas[i].texto, &n))
                break;
            if (!ClaveValor(lineas[i].texto, &n, &v))
                continue;
            if (MismoNombre(n, nombreClave)) {
                // Misma clave: se cambia en su sitio, con el nombre como estaba.
                lineas[i].texto = n.toString() + QLatin1Char('=') + valorLimpio;
                hecho = true;
                break;
            }
            ultimaClave = i;
        }
        if (!hecho)
            insertar(ultimaClave + 1, nombreClave + QLatin1Char('=') + valorLimpio);
    }

    QString texto;
    for (const auto& l : lineas)
        texto += l.texto + l.fin;
    const QByteArray datos = CodificarSinDudas(texto, contenido.codificacion);

    // Reemplazo atómico: si algo falla, el fichero anterior queda entero. Sin
    // búfer: QSaveFile::commit no ve que falle el vaciado de su búfer (disco
    // lleno) y pondría en su lugar un fichero vacío o a medias.
    QSaveFile salida(ruta_);
    if (!salida.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        fallo();
    if (salida.write(datos) != datos.size()) {
        salida.cancelWriting();
        fallo();
    }
    if (!salida.commit())
        fallo();
}

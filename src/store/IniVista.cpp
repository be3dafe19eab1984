#include "IniVista.h"

#include "IniNombres.h"

#include <algorithm>

namespace {

// Como el búfer de 2048 caracteres de GetPrivateProfileStringW.
constexpr qsizetype LargoMaximo = 2047;

// El valor tal como se lee: sin blancos alrededor, sin las comillas que lo
// encierran y cortado a LargoMaximo, sin partir un carácter.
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

} // namespace

qsizetype VistaIni::Buscar(qsizetype seccion, QStringView nombre) const {
    if (tabla_.empty())
        return -1;
    const auto s = static_cast<quint32>(seccion);
    if (siguiente_ < claves_.size()) {
        const Clave& c = claves_[siguiente_];
        if (c.primera && c.seccion == s && MismaForma(Nombre(c), nombre))
            return static_cast<qsizetype>(siguiente_++);
    }
    const quint32 suma = Suma(s, nombre);
    const std::size_t mascara = tabla_.size() - 1;
    for (std::size_t i = suma & mascara;; i = (i + 1) & mascara) {
        const quint64 t = tabla_[i];
        if (t == 0)
            return -1;
        if (t >> 32 != suma)
            continue;
        const auto k = static_cast<std::size_t>(t & 0xFFFFFFFFu) - 1;
        const Clave& c = claves_[k];
        if (c.seccion == s && MismaForma(Nombre(c), nombre)) {
            siguiente_ = k + 1;
            return static_cast<qsizetype>(k);
        }
    }
}

void VistaIni::Analizar(QString s) {
    texto_ = std::move(s);
    const QStringView todo(texto_);
    const qsizetype n = texto_.size();
    // Como mucho una clave por línea y por '=': sitio de una vez, sin copiar
    // al crecer.
    const auto lineas = std::count(texto_.cbegin(), texto_.cend(), u'\n') + 1;
    const auto iguales = std::count(texto_.cbegin(), texto_.cend(), u'=');
    claves_.reserve(static_cast<std::size_t>(std::min(lineas, iguales)));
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
            if (secciones_.contains(plegado)) {
                actual = -1;
            } else {
                actual = static_cast<qsizetype>(rangos_.size());
                secciones_.insert(plegado, actual);
                const auto desde = static_cast<qsizetype>(claves_.size());
                rangos_.emplace_back(desde, desde);
            }
        } else if (actual >= 0) {
            // Línea clave=valor.
            const qsizetype igual = linea.indexOf(u'=');
            if (igual < 0)
                continue;
            nombre = Recortar(linea.first(igual));
            claves_.push_back({inicio, inicio + igual + 1, j, static_cast<quint32>(actual), 0,
                               Suma(static_cast<quint32>(actual), nombre)});
            rangos_.back().second = static_cast<qsizetype>(claves_.size());
        }
    }

    // La tabla, a no más de media carga; una clave repetida en su sección no
    // entra: vale la primera.
    if (claves_.empty())
        return;
    std::size_t tamano = 16;
    while (tamano < 2 * claves_.size())
        tamano *= 2;
    tabla_.assign(tamano, 0);
    const std::size_t mascara = tamano - 1;
    for (std::size_t k = 0; k < claves_.size(); ++k) {
        const Clave c = claves_[k];
        const QStringView nombre = Nombre(c);
        for (std::size_t t = c.suma & mascara;; t = (t + 1) & mascara) {
            if (tabla_[t] == 0) {
                tabla_[t] = (quint64(c.suma) << 32) | quint64(k + 1);
                claves_[k].primera = 1;
                break;
            }
            if (tabla_[t] >> 32 != c.suma)
                continue;
            const Clave& otra = claves_[static_cast<std::size_t>(tabla_[t] & 0xFFFFFFFFu) - 1];
            if (otra.seccion == c.seccion && MismaForma(Nombre(otra), nombre))
                break;
        }
    }
}

bool VistaIni::TieneSeccion(const QString& seccion) const {
    return secciones_.contains(Plegar(seccion));
}

std::optional<QStringView> VistaIni::Valor(const QString& seccion, const QString& clave) const {
    const qsizetype s = Seccion(seccion);
    if (s < 0)
        return std::nullopt;
    const qsizetype c = Buscar(s, Recortar(clave));
    if (c < 0)
        return std::nullopt;
    return VistaValor(ValorCrudo(claves_[static_cast<std::size_t>(c)]));
}

QStringList VistaIni::Claves(const QString& seccion) const {
    const auto s = secciones_.constFind(Plegar(seccion));
    if (s == secciones_.cend())
        return {};
    QStringList nombres;
    const auto [desde, hasta] = rangos_[static_cast<std::size_t>(*s)];
    for (qsizetype k = desde; k < hasta; ++k) {
        // Cada nombre una vez: solo la clave que encuentra Valor.
        const auto& c = claves_[static_cast<std::size_t>(k)];
        if (c.primera)
            nombres.append(Nombre(c).toString());
    }
    return nombres;
}

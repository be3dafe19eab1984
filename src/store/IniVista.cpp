// La vista analizada de un INI: las cabeceras de sección de una pasada y,
// para cada nombre pedido, la primera sección que lo tiene, como Windows. El
// índice de sus claves está en IniIndice.cpp y la lectura de los valores en
// IniValores.cpp.
#include "IniVista.h"

#include "IniCodificacion.h"
#include "IniNombres.h"
#include "IniRecorrido.h"

#include <algorithm>
#include <cstring>

using namespace vistaini;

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

bool VistaIni::TieneSeccion(const QString& seccion) const {
    return IndiceSeccion(seccion) >= 0;
}

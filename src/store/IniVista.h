#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>
#include <span>
#include <vector>

// Un fichero INI analizado, para responder muchas lecturas sin volver al
// disco. Como Windows: solo cuenta la primera sección de cada nombre y, en
// ella, la primera clave de cada nombre; las claves antes de toda sección no
// son de ninguna.
//
// La memoria queda acotada por el fichero, sea cual sea su forma: el texto se
// guarda en sus 8 bits (UTF-8 o Windows-1252; el UTF-16 pasa a UTF-8) y cada
// sección se indexa solo cuando se pide, con una tabla de seis bytes por clave
// a no más de tres cuartos de carga y nunca más grande que las claves
// distintas que caben en la sección. Los nombres se buscan con la suma con
// semilla de Qt (distinta en cada proceso): ningún fichero puede hacer que
// todas sus claves caigan en el mismo sitio.
class VistaIni {
public:
    // Lo que el lector vio en los bytes.
    enum class Contenido {
        Texto,
        Binario,    // bytes nulos, o muchos de control: no es texto
        MarcaFalsa, // la marca de orden de bytes dice una codificación que no es
    };

    // Toma los bytes del fichero tal como están en el disco.
    void Analizar(QByteArray bytes);
    // Un texto ya en memoria.
    void Analizar(const QString& texto);

    // La suma con la que se busca un nombre (de sección o de clave): con la
    // semilla de este proceso.
    static quint64 Suma(const QString& nombre);

    Contenido ContenidoLeido() const { return contenido_; }
    // Solo con Contenido::MarcaFalsa: la marca decía UTF-16 (si no, UTF-8).
    bool MarcaUtf16() const { return marcaUtf16_; }

    bool TieneSeccion(const QString& seccion) const;
    // El valor como se lee (sin blancos alrededor, sin las comillas que lo
    // encierran, cortado a 2047 caracteres sin partir ninguno), en destino.
    // false si falta la sección o la clave.
    bool Valor(const QString& seccion, const QString& clave, QString& destino) const;
    // Lo mismo para un valor corto, un número: en bufer si es ASCII y cabe, sin
    // pedir memoria; si no, en largo.
    std::optional<QStringView> ValorCorto(const QString& seccion, const QString& clave,
                                          char16_t (&bufer)[64], QString& largo) const;
    // Los nombres de las claves de la sección, en el orden del fichero, cada
    // uno una vez.
    QStringList Claves(const QString& seccion) const;

    // Las claves numeradas de una sección (un prefijo y un número, como
    // PRECIO7): dónde está la primera de cada nombre, para cada número de 1 a
    // cuantas y cada prefijo. Se leen de una pasada, sin índice ni búsquedas:
    // lo que pide una importación de miles de líneas.
    class Numeradas {
    private:
        friend class VistaIni;
        // El '=' de cada clave, + 1 (0, falta), en [(n - 1) * prefijos + p].
        std::vector<quint32> iguales_;
        qsizetype prefijos_ = 0;
        qsizetype hasta_ = 0; // el fin de la sección
        qsizetype Igual(int n, int prefijo) const;
    };
    // Los prefijos, en mayúsculas ASCII. Una sección grande se recorre por
    // mitades en dos hilos. Sin valor si la sección tiene un
    // nombre que no es ASCII (podría plegarse en uno de los pedidos) o no da
    // para tantas claves (casi todas faltarían): entonces se buscan una a una.
    std::optional<Numeradas> ClavesNumeradas(const QString& seccion,
                                             std::span<const QLatin1String> prefijos,
                                             int cuantas) const;
    // Como Valor y ValorCorto, para la clave del número n y el prefijo dado.
    // No tocan lo que la vista guarda de sus búsquedas: varios hilos pueden
    // leer a la vez.
    bool Valor(const Numeradas& claves, int n, int prefijo, QString& destino) const;
    std::optional<QStringView> ValorCorto(const Numeradas& claves, int n, int prefijo,
                                          char16_t (&bufer)[64], QString& largo) const;

private:
    struct Seccion {
        qsizetype desde = 0, hasta = 0; // sus líneas
        bool indexada = false;
        qsizetype vacia = -1; // la primera clave de nombre vacío
        // Tabla abierta: inicio de la línea de la clave + 1 (0, libre) y 8
        // bits de su suma, para descartar sin ir al texto.
        std::vector<quint32> lineas;
        std::vector<quint8> marcas;
        // La línea que sigue a la última clave encontrada: quien lee las
        // claves en el orden del fichero la encuentra sin buscarla. -1: no
        // se intenta.
        qsizetype siguiente = -1;
    };

    void Preparar();
    qsizetype IndiceSeccion(const QString& seccion) const;
    // Dónde está el valor de la clave, sin blancos alrededor ni comillas.
    bool EnBruto(const QString& seccion, const QString& clave, qsizetype* a, qsizetype* b) const;
    // El valor de la línea cuyo '=' está en igual; su fin, en *fin.
    void ValorTras(qsizetype igual, qsizetype hasta, qsizetype* a, qsizetype* b,
                   qsizetype* fin) const;
    void Texto(qsizetype a, qsizetype b, QString& destino) const;
    QStringView Corto(qsizetype a, qsizetype b, char16_t (&bufer)[64], QString& largo) const;
    void Indexar(Seccion& s) const;
    // La línea de la clave (la primera de su nombre) y, en igual, su '='; o -1.
    qsizetype Buscar(Seccion& s, QStringView clave, qsizetype* igual) const;
    quint64 SumaNombre(qsizetype a, qsizetype b) const;
    bool NombreIgual(qsizetype linea, QStringView clave, qsizetype* igual) const;
    bool MismoNombre(qsizetype a, qsizetype b) const;
    bool CabeceraEn(qsizetype linea, qsizetype* desde, qsizetype* hasta) const;

    // El texto en 8 bits; se escribe sobre él solo para dejar en blanco las
    // líneas de claves repetidas, que nadie puede leer.
    mutable QByteArray texto_;
    bool windows1252_ = false;
    qsizetype inicio_ = 0; // tras la marca de orden de bytes
    Contenido contenido_ = Contenido::Texto;
    bool marcaUtf16_ = false;
    size_t semilla_ = 0;
    std::vector<quint32> cabeceras_; // inicio de cada línea de cabecera
    mutable std::vector<Seccion> secciones_;
    mutable QHash<QString, qsizetype> pedidas_; // nombre plegado -> sección o -1
    // La última sección pedida, tal como se pidió: una importación pide miles
    // de claves seguidas de la misma.
    mutable QString ultimaSeccion_;
    mutable qsizetype ultimoIndice_ = -2;
};

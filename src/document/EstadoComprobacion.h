#pragma once

// Lo que lleva la comprobación mientras el lector le da la cabecera, cada
// línea y el pie: los hallazgos de las reglas y lo que unas partes guardan
// para otras (la cabecera, los grupos del resumen de impuestos, la suma de
// las líneas). Es una sola estructura, pero cada parte de las reglas está en
// su fichero: ComprobacionCabecera.cpp, ComprobacionLineas.cpp y
// ComprobacionPie.cpp; lo común y el resultado, en Comprobacion.cpp. Solo
// para esos ficheros.

#include "Comprobacion.h"
#include "Redondeo.h"

#include <QSet>
#include <limits>

#include <cmath>
#include <map>
#include <utility>

namespace comprobacion {

// Un importe que un double ya no guarda al céntimo, o que ninguna factura
// lleva: más de un billón.
inline constexpr double ImporteMaximo = 1e12;
// Diferencia que es redondeo y no error: medio céntimo, con holgura.
inline constexpr double Epsilon = 1e-6;
inline constexpr double Centimo = 0.01;

inline bool Valido(const ImporteLeido& v) {
    return v && std::isfinite(*v) && std::fabs(*v) <= ImporteMaximo;
}

// El tipo en céntimos de punto, para agrupar: 21.00 y 21 son el mismo; uno
// que no es un número no cae en ningún grupo.
inline qint64 Centesimas(double tasa) {
    return ACentesimas(tasa).value_or(std::numeric_limits<qint64>::min());
}

// Un grupo del resumen de impuestos de la factura con lo que suman las
// líneas que lo llevan.
struct Grupo {
    QString codigo;
    double tasa = 0;
    ImporteLeido base, cuota, recargo;
    double baseLineas = 0;
    int lineas = 0;
};

using Clave = std::pair<QString, qint64>;

} // namespace comprobacion

struct ComprobacionFactura::Estado {
    using Grupo = comprobacion::Grupo;
    using Clave = comprobacion::Clave;

    OpcionesComprobacion opciones;
    std::vector<Hallazgo> reglas;
    QSet<QString> camposConHallazgo;

    CabeceraLeida cabecera;
    std::map<Clave, Grupo> repercutidos, retenidos;
    bool cabeceraLeida = false;
    int lineas = 0;
    bool firmada = false;
    double sumaBruto = 0;
    bool sumaBrutoValida = true;

    explicit Estado(OpcionesComprobacion o) : opciones(std::move(o)) {}

    void Error(const QString& campo, const QString& mensaje) {
        reglas.push_back({Hallazgo::Gravedad::Error, campo, mensaje});
        if (!campo.isEmpty())
            camposConHallazgo.insert(campo);
    }
    void Aviso(const QString& campo, const QString& mensaje) {
        reglas.push_back({Hallazgo::Gravedad::Aviso, campo, mensaje});
    }

    // Un total comparado con lo que dicen los demás (Comprobacion.cpp).
    void Cuadrar(const QString& campo, const ImporteLeido& escrito, double debido,
                 double tolerancia, bool exacta, const QString& que, const QString& deberia);

    // La cabecera: lo que va antes de las líneas (ComprobacionCabecera.cpp).
    void Cabecera(const CabeceraLeida& c);
    void FechaFactura(const CabeceraLeida& c);
    void Identificadores(const CabeceraLeida& c);
    void IdentificadoresParte(const ParteLeida& p, const QString& parte, const QString& de,
                              const QString& donde);
    void Centros(const CabeceraLeida& c);
    void Grupos(const std::vector<ImpuestoLeido>& impuestos, std::map<Clave, Grupo>& grupos);
    void TotalesEntreSi(const CabeceraLeida& c);

    // Cada línea (ComprobacionLineas.cpp).
    void Linea(const LineaLeida& l);
    void DescripcionLinea(const LineaLeida& l, const QString& campo);
    void ImpuestosLinea(const LineaLeida& l, const std::vector<ImpuestoLeido>& impuestos,
                        std::map<Clave, Grupo>& grupos, bool retencion, const QString& campo);

    // El pie: pago, y las sumas de las líneas contra los totales
    // (ComprobacionPie.cpp).
    void Pie(const PieLeido& p);
    void SumasDeLineas();
    void GrupoContraLineas(const Grupo& g, bool retencion);
    void Pago(const PieLeido& p);
    void Vencimiento(const PieLeido& p);
    void Iban(const PieLeido& p);

    // Todo junto: lo que dijo el lector y lo que dicen las reglas
    // (Comprobacion.cpp).
    ResultadoComprobacion Juntar(const LectorFacturae::Resultado& lectura);
};

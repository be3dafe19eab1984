// La comprobación de una factura antes de escribirla o firmarla, sobre los
// sucesos del lector por trozos: lo común a todas las reglas (cuadrar un
// total con otro), el resultado que junta lo que dijo el lector con lo que
// dicen las reglas, y lo que ve el usuario. Las reglas de cada parte de la
// factura, en ComprobacionCabecera.cpp, ComprobacionLineas.cpp y
// ComprobacionPie.cpp.
#include "Comprobacion.h"

#include "Dialogos.h"
#include "EstadoComprobacion.h"
#include "FormatoUsuario.h"

#include <QDir>

using namespace comprobacion;

namespace {

// Lo que se cuenta uno a uno en la lista; después solo cuántos más.
constexpr int ErroresMaximos = 100;
constexpr int AvisosMaximos = 50;

} // namespace

bool ResultadoComprobacion::HayErrores() const {
    for (const Hallazgo& h : hallazgos)
        if (h.EsError())
            return true;
    return false;
}

QStringList ResultadoComprobacion::Errores() const {
    QStringList r;
    for (const Hallazgo& h : hallazgos)
        if (h.EsError())
            r << h.mensaje;
    return r;
}

QStringList ResultadoComprobacion::Avisos() const {
    QStringList r;
    for (const Hallazgo& h : hallazgos)
        if (!h.EsError())
            r << h.mensaje;
    return r;
}

// Un total comparado con lo que dicen los demás. Si la cuenta es exacta
// en lo que escribe el programa (una suma de totales ya redondeados), un
// céntimo de diferencia es que se escribió a mano: aviso. Más que la
// tolerancia, error: el punto de entrada rechaza totales que no cuadran.
void ComprobacionFactura::Estado::Cuadrar(const QString& campo, const ImporteLeido& escrito,
                                          double debido, double tolerancia, bool exacta,
                                          const QString& que, const QString& deberia) {
    if (!Valido(escrito) || !std::isfinite(debido))
        return;
    const double diferencia = std::fabs(*escrito - debido);
    if (diferencia > tolerancia + Epsilon) {
        Error(campo, QStringLiteral("%1 (%2) no es %3 (%4): no escriba los totales a mano; "
                                    "vuelva a elegir el I.R.P.F. en su lista para que se "
                                    "recalculen, o revise las líneas en Detalle Factura.")
                         .arg(que, EurosUsuario(*escrito), deberia, EurosUsuario(debido)));
    } else if (exacta && diferencia >= Centimo / 2 - Epsilon) {
        Aviso(campo, QStringLiteral("%1 (%2) difiere en un céntimo de %3 (%4): ¿se escribió "
                                    "a mano?")
                         .arg(que, EurosUsuario(*escrito), deberia, EurosUsuario(debido)));
    }
}

ResultadoComprobacion
ComprobacionFactura::Estado::Juntar(const LectorFacturae::Resultado& lectura) {
    ResultadoComprobacion r;
    r.leida = lectura.leido;
    r.firmada = firmada;
    std::vector<Hallazgo> todos;
    const bool sinLineas = camposConHallazgo.contains(QStringLiteral("Lineas"));
    for (const LectorFacturae::Fallo& f : lectura.fallos) {
        // Lo que una regla ya dice con más detalle no se repite; sin
        // líneas, el resumen de impuestos vacío es su consecuencia.
        if (!f.campo.isEmpty() && camposConHallazgo.contains(f.campo))
            continue;
        if (sinLineas && f.campo == u"ResumenIva")
            continue;
        todos.push_back({Hallazgo::Gravedad::Error, f.campo, f.mensaje});
    }
    if (lectura.leido)
        todos.insert(todos.end(), reglas.begin(), reglas.end());

    int errores = 0, avisos = 0;
    for (const Hallazgo& h : todos) {
        if (h.EsError() && ++errores <= ErroresMaximos)
            r.hallazgos.push_back(h);
    }
    if (errores > ErroresMaximos)
        r.hallazgos.push_back(
            {Hallazgo::Gravedad::Error,
             {},
             QStringLiteral("… y %1 errores más.").arg(errores - ErroresMaximos)});
    for (const Hallazgo& h : todos) {
        if (!h.EsError() && ++avisos <= AvisosMaximos)
            r.hallazgos.push_back(h);
    }
    if (avisos > AvisosMaximos)
        r.hallazgos.push_back({Hallazgo::Gravedad::Aviso,
                               {},
                               QStringLiteral("… y %1 avisos más.").arg(avisos - AvisosMaximos)});
    return r;
}

ComprobacionFactura::ComprobacionFactura(OpcionesComprobacion opciones)
    : estado_(std::make_unique<Estado>(std::move(opciones))) {}

ComprobacionFactura::~ComprobacionFactura() = default;

LectorFacturae::Oyente ComprobacionFactura::Oyente() {
    Estado* s = estado_.get();
    LectorFacturae::Oyente o;
    o.AlLeerCabecera = [s](const CabeceraLeida& c) { s->Cabecera(c); };
    o.AlLeerLinea = [s](const LineaLeida& l) { s->Linea(l); };
    o.AlTerminar = [s](const PieLeido& p) {
        s->Pie(p);
        if (s->opciones.extra)
            for (Hallazgo& h : s->opciones.extra(s->cabecera, p))
                s->reglas.push_back(std::move(h));
    };
    return o;
}

ResultadoComprobacion ComprobacionFactura::Terminar(const LectorFacturae::Resultado& lectura) {
    return estado_->Juntar(lectura);
}

ComprobadorDocumento::ComprobadorDocumento(OpcionesComprobacion opciones)
    : comprobacion_(std::move(opciones)), lector_(comprobacion_.Oyente()) {}

ResultadoComprobacion ComprobarFichero(const QString& ruta, const OpcionesComprobacion& opciones) {
    ComprobacionFactura comprobacion(opciones);
    return comprobacion.Terminar(LectorFacturae::LeerFichero(ruta, comprobacion.Oyente()));
}

ResultadoComprobacion ComprobarTexto(QByteArrayView texto, const OpcionesComprobacion& opciones) {
    ComprobadorDocumento comprobador(opciones);
    comprobador.Dar(texto);
    return comprobador.Terminar();
}

bool AceptarComprobacion(const ResultadoComprobacion& resultado, Dialogos& dialogos,
                         const QString& encabezado, const QString& pregunta) {
    const auto lista = [](const QStringList& mensajes) {
        return QStringLiteral("• ") + mensajes.join(QStringLiteral("\n• "));
    };
    if (resultado.HayErrores()) {
        dialogos.Mensaje(QStringLiteral("Velandra"),
                         encabezado + QStringLiteral("\n\n") + lista(resultado.Errores()),
                         Dialogos::Icono::Error);
        return false;
    }
    const QStringList avisos = resultado.Avisos();
    if (avisos.isEmpty())
        return true;
    return dialogos.Preguntar(QStringLiteral("Velandra"),
                              QStringLiteral("La factura tiene avisos:\n\n") + lista(avisos) +
                                  QStringLiteral("\n\n") + pregunta);
}

bool AceptarFacturaParaFirmar(const QString& ruta, Dialogos& dialogos,
                              const OpcionesComprobacion& opciones) {
    return AceptarComprobacion(ComprobarFichero(ruta, opciones), dialogos,
                               QStringLiteral("La factura %1 tiene errores y no se firma:")
                                   .arg(QDir::toNativeSeparators(ruta)),
                               QStringLiteral("¿Firmar la factura de todos modos?"));
}

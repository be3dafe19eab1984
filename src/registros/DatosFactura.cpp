#include "DatosFactura.h"

#include "Calculo.h"
#include "Error.h"
#include "Factura.h"
#include "Huella.h"
#include "RectificativaRegistro.h"
#include "Redondeo.h"
#include "Textos.h"

#include <QDir>
#include <cstdlib>

namespace {

// Lo que no es un número cuenta 0; lo que no cabe, el extremo, que el registro
// rechaza por pasar de doce cifras enteras.
qint64 Centesimas(const ImporteLeido& valor) {
    return ACentesimas(valor.value_or(0)).value_or(0);
}

} // namespace

DatosRegistroAlta DatosAltaDeCabecera(const CabeceraLeida& c, const QString& descripcion) {
    DatosRegistroAlta d;
    d.idEmisor = c.emisor.nif.trimmed().toUpper();
    d.nombreEmisor = c.emisor.NombreVisible();
    d.numSerie = NumSerieRegistro(c.serie, c.numero);
    d.fechaExpedicion = c.fechaExpedicion;
    d.tipoFactura = QStringLiteral("F1");
    d.descripcion = descripcion;
    if (!c.comprador.nif.trimmed().isEmpty() || !c.comprador.NombreVisible().trimmed().isEmpty())
        d.destinatarios.push_back(
            {c.comprador.NombreVisible(), c.comprador.nif.trimmed().toUpper(), {}, {}, {}});
    for (const ImpuestoLeido& i : c.impuestos) {
        if (i.codigo != u"01")
            continue;
        DetalleDesglose detalle;
        detalle.tipo = Centesimas(i.tasa);
        detalle.base = Centesimas(i.base);
        detalle.cuota = Centesimas(i.cuota);
        if (detalle.tipo == 0) {
            detalle.calificacion.clear();
            detalle.operacionExenta = QStringLiteral("E1");
            detalle.cuota = 0;
        }
        d.desglose.push_back(detalle);
    }
    // El registro dice lo mismo que la factura: un desglose que no suma su
    // base imponible y su IVA (un tipo que ningún resumen lleva) no se
    // registra con otros importes. El total de la factura se redondea una
    // vez sobre todos los tipos y cada tipo por su lado, así que pueden
    // separarse hasta medio céntimo por tipo: eso es redondeo, y el registro
    // lleva lo de cada tipo, como el documento.
    qint64 bases = 0;
    for (const DetalleDesglose& x : d.desglose)
        bases += x.base;
    const qint64 redondeo = qint64(d.desglose.size());
    const auto separados = [redondeo](qint64 a, qint64 b) { return std::abs(a - b) > redondeo; };
    if ((c.baseImponible && separados(bases, Centesimas(c.baseImponible))) ||
        (c.cuotaIva && separados(d.CuotaTotal(), Centesimas(c.cuotaIva))))
        throw ErrorVelandra(QStringLiteral("El resumen del IVA de la factura %1 no suma su base "
                                           "imponible (%2) y su IVA (%3): no se puede hacer su "
                                           "registro de facturación.")
                                .arg(d.numSerie, ImporteRegistro(Centesimas(c.baseImponible)),
                                     ImporteRegistro(Centesimas(c.cuotaIva))));
    if (c.rectificativa)
        PonerRectificativa(d, *c.rectificativa);
    return d;
}

LectorFacturae::Oyente RecogerParaRegistro(FacturaParaRegistro& factura) {
    LectorFacturae::Oyente oyente;
    oyente.AlLeerCabecera = [&factura](const CabeceraLeida& c) { factura.cabecera = c; };
    oyente.AlLeerLinea = [&descripcion = factura.descripcion](const LineaLeida& l) {
        // Hasta lo que cabe en el registro; el resto de líneas no cuenta.
        if (descripcion.size() >= 500)
            return;
        const QString texto = l.descripcion.simplified();
        if (texto.isEmpty())
            return;
        if (!descripcion.isEmpty())
            descripcion += QStringLiteral("; ");
        descripcion += texto;
    };
    return oyente;
}

FacturaParaRegistro LeerParaRegistro(const QString& ruta) {
    FacturaParaRegistro leida;
    const LectorFacturae::Resultado r =
        LectorFacturae::LeerFichero(ruta, RecogerParaRegistro(leida));
    if (!r.Correcto())
        throw ErrorVelandra(QStringLiteral("No se puede hacer el registro de facturación de %1: "
                                           "%2")
                                .arg(QDir::toNativeSeparators(ruta), r.errores.value(0)));
    return leida;
}

DatosRegistroAlta DatosAltaDe(const FacturaParaRegistro& f, QSqlDatabase& libro,
                              const QByteArray& sha256) {
    DatosRegistroAlta datos = DatosAltaDeCabecera(f.cabecera, f.descripcion);
    if (f.cabecera.rectificativa)
        CompletarRectificativaConLibro(datos, *f.cabecera.rectificativa, libro, sha256);
    return datos;
}

DatosRegistroAlta DatosAltaDeFichero(const QString& ruta) {
    const FacturaParaRegistro f = LeerParaRegistro(ruta);
    return DatosAltaDeCabecera(f.cabecera, f.descripcion);
}

qint64 ImporteTotalRegistro(Factura& factura) {
    // Del texto que lleva el documento, no del número con que se calculó.
    const auto centesimas = [](double importe) {
        return Centesimas(ImporteLeido(ImporteATexto(importe).toDouble()));
    };
    qint64 total = 0;
    for (const GrupoIva& g : ResumenIvaDocumento(factura.Lineas, factura.Rectificativa.has_value()))
        total += centesimas(g.base) + (g.tipo == 0 ? 0 : centesimas(g.cuota));
    return total;
}

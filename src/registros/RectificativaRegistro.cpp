/*
 * Fills in the corrective-invoice part of a billing registration record and checks the invoice
 * book before one is written. PonerRectificativa maps the motive and method read from the document
 * to the record codes and names the corrected invoice. CompletarRectificativaConLibro must run
 * after it, inside the book's transaction, to fill in a missing date and, for type "S", the
 * replaced amounts. ComprobarEnLibroAntesDeEscribir is a separate, earlier check on the
 * LibroFacturas object. It refuses to reissue a cancelled number and refuses to correct an invoice
 * that is missing or cancelled.
 */
#include "RectificativaRegistro.h"

#include "Error.h"
#include "Factura.h"
#include "LibroAnulaciones.h"
#include "LibroFacturas.h"
#include "Rectificativa.h"
#include "ReglasRegistro.h"

// An empty type or an unknown method both mean a code this conversion does not know. Nothing in
// `datos` is changed before the throw.
void PonerRectificativa(DatosRegistroAlta& datos, const RectificativaLeida& r) {
    const QString tipo = TipoFacturaRegistro(r.motivo);
    const std::optional<MetodoRectificacion> metodo = MetodoDeCodigo(r.metodo);
    if (tipo.isEmpty() || !metodo)
        throw ErrorVelandra(QStringLiteral("La rectificativa %1 lleva un motivo (%2) o un método "
                                           "(%3) que no son de Facturae: no se puede hacer su "
                                           "registro de facturación.")
                                .arg(datos.numSerie, r.motivo, r.metodo));
    datos.tipoFactura = tipo;
    datos.tipoRectificativa = TipoRectificativaRegistro(*metodo);
    // Velandra solo rectifica facturas propias: las del mismo emisor.
    datos.facturasRectificadas = {
        {datos.idEmisor, NumSerieRegistro(r.serie, r.numero), FechaDeAclaracion(r.aclaracion)}};
    // Cleared so that amounts left over from an earlier use of `datos` do not carry over; for
    // substitution, CompletarRectificativaConLibro sets them again.
    datos.importeRectificacion.reset();
}

void CompletarRectificativaConLibro(DatosRegistroAlta& datos, const RectificativaLeida& r,
                                    QSqlDatabase& libro, const QByteArray& sha256) {
    // There is nothing to complete unless PonerRectificativa has already set the corrected
    // invoice.
    if (datos.facturasRectificadas.empty())
        return;
    FacturaRectificadaRegistro& rectificada = datos.facturasRectificadas.front();
    // The date from the document wins. The book is consulted only when the document gave no valid
    // date, and if the invoice is not found there the date stays invalid.
    if (!rectificada.fecha.isValid())
        if (const auto enLibro = FacturaEnVigorEnLibro(libro, r.serie, r.numero))
            rectificada.fecha = enLibro->fecha;
    // Only a correction by substitution needs the replaced base and tax; for "I" the function ends
    // here.
    if (datos.tipoRectificativa != u"S")
        return;
    const std::optional<FacturaDelLibro> sustituida =
        SustituidaEnLibro(libro, sha256, r.serie, r.numero);
    if (!sustituida)
        throw ErrorVelandra(QStringLiteral("La factura %1, que la rectificativa %2 sustituye, no "
                                           "está en el libro (o está anulada): el registro de "
                                           "una rectificativa por sustitución lleva su base y su "
                                           "cuota.")
                                .arg(SerieNumero(r.serie, r.numero), datos.numSerie));
    // Velandra no aplica recargo de equivalencia: CuotaRecargoRectificado no va.
    datos.importeRectificacion = ImporteRectificado{sustituida->base, sustituida->cuota, {}};
}

void ComprobarEnLibroAntesDeEscribir(const LibroFacturas& libro, const Factura& factura) {
    // Applies to every invoice: a number that is in force in the book but cancelled cannot be
    // issued again.
    if (const std::optional<AsientoFactura> misma = libro.EnVigor(factura.Serie, factura.Numero);
        misma && misma->EstaAnulada())
        throw ErrorVelandra(QStringLiteral("La factura %1 está anulada: una factura anulada no se "
                                           "vuelve a emitir. Dele otro número. No se ha escrito "
                                           "nada.")
                                .arg(SerieNumero(factura.Serie, factura.Numero)));
    // The remaining checks concern only corrections by the Integra method, whose record carries
    // the corrected invoice's amounts.
    if (!factura.Rectificativa || factura.Rectificativa->Metodo != MetodoRectificacion::Integra)
        return;
    const DatosRectificativa& r = *factura.Rectificativa;
    const QString nombre = SerieNumero(r.SerieRectificada, r.NumeroRectificada);
    const std::optional<AsientoFactura> enLibro =
        libro.EnVigor(r.SerieRectificada, r.NumeroRectificada);
    if (!enLibro)
        throw ErrorVelandra(QStringLiteral("La factura %1 que esta rectifica por sustitución no "
                                           "está en el libro de facturas emitidas: su registro de "
                                           "facturación lleva la base y la cuota de aquella, y no "
                                           "se saben. No se ha escrito nada. Rectifíquela por "
                                           "diferencias, o compruebe la serie y el número.")
                                .arg(nombre));
    if (enLibro->EstaAnulada())
        throw ErrorVelandra(QStringLiteral("La factura %1 que esta rectifica está anulada: no se "
                                           "rectifica una factura anulada. No se ha escrito "
                                           "nada.")
                                .arg(nombre));
}

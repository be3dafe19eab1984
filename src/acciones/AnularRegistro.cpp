/*
 * Annuls an invoice's registration in three steps. First it checks that a records mode is chosen
 * and, in NO VERIFACTU, that a certificate is open. Then, inside one ledger transaction, it finds
 * the invoice in force, checks its date and that it is not already annulled, and works out the
 * issuer. Finally it writes the chained annulment record, marks the invoice annulled and, in
 * VERIFACTU, queues the record for sending. The question text and the result message are built
 * separately, so the window and the CLI can show them.
 */
#include "AnularRegistro.h"

#include "AccionGenerar.h"
#include "AlmacenRegistros.h"
#include "ColaEnvio.h"
#include "DatosFactura.h"
#include "Declaracion.h"
#include "Error.h"
#include "FormatoUsuario.h"
#include "Huella.h"
#include "LibroAnulaciones.h"
#include "LibroFacturas.h"
#include "RegistrosAlGenerar.h"
#include "ReglasRegistro.h"

#include <QFileInfo>
#include <QSqlQuery>

namespace {

// El emisor de la factura: el de su último registro; si no tiene ninguno,
// el de su fichero.
struct Emisor {
    QString nif, nombre;
    // True only when the NIF and name came from a parsed alta record. Its negation becomes
    // sinRegistroPrevio in the annulment record.
    bool conRegistro = false;
};

Emisor EmisorDe(QSqlDatabase& db, const FacturaDelLibro& f) {
    Emisor e;
    QSqlQuery q(db);
    // Takes the latest alta record (highest orden) for that series-number and issue date. A
    // missing row, or XML that LeerRegistro cannot read, falls through to the file.
    q.prepare(QStringLiteral("SELECT xml FROM registros WHERE num_serie = ? AND "
                             "fecha_expedicion = ? AND tipo = 'alta' ORDER BY orden DESC LIMIT 1"));
    q.addBindValue(NumSerieRegistro(f.serie, f.numero));
    q.addBindValue(FechaRegistro(f.fecha));
    if (!q.exec())
        throw ErrorVelandra(QStringLiteral("No se pudieron leer los registros de facturación del "
                                           "libro."));
    if (q.next())
        if (const std::optional<RegistroLeido> r = LeerRegistro(q.value(0).toByteArray())) {
            e.nif = r->idEmisor;
            e.nombre = r->nombreEmisor;
            e.conRegistro = true;
            return e;
        }
    // The plain file is preferred. If it has been deleted but the signed copy still exists, the
    // issuer is read from the signed copy.
    const QString ruta = QFileInfo(f.ruta).isFile() ? f.ruta : f.rutaFirmada;
    // With neither file on disk the issuer cannot be known. Throwing here stops the annulment
    // before any record is written.
    if (ruta.isEmpty() || !QFileInfo(ruta).isFile())
        throw ErrorVelandra(QStringLiteral("La factura %1 no tiene registro de alta y su fichero "
                                           "ya no está (%2): no se sabe su emisor. No se anula "
                                           "nada.")
                                .arg(SerieNumero(f.serie, f.numero), f.ruta));
    const DatosRegistroAlta datos = DatosAltaDeFichero(ruta);
    e.nif = datos.idEmisor;
    e.nombre = datos.nombreEmisor;
    return e;
}

} // namespace

QString MotivoSinAnulaciones(const QString& carpetaPrograma, const QString& factura) {
    try {
        if (ModoAlGenerar(carpetaPrograma) != ModoRegistros::SinElegir)
            return {};
    } catch (const ErrorVelandra& e) {
        return e.mensaje();
    }
    return QStringLiteral("Aún no se ha elegido el modo de los registros de facturación "
                          "(VERI*FACTU o no) en «Registro Aplicación»: sin registros no hay nada "
                          "que anular. No se ha anulado la factura %1.")
        .arg(factura);
}

QString PreguntaAnulacion(const QString& serieNumero, const QDate& fecha, ModoRegistros modo) {
    QString texto =
        QStringLiteral(
            "¿Anular el registro de la factura %1 del %2?\n\n"
            "Anular es decir a la Agencia Tributaria que esta factura no debió expedirse: se hace "
            "un registro de anulación, encadenado a los demás, que no se puede deshacer. El libro "
            "la mostrará anulada y dejará de sumarla.\n\n"
            "No la retira del concello: si ya la presentó, el concello puede tenerla ya; pídale "
            "que la rechace. Si la factura era buena pero tenía un error, no la anule: haga una "
            "rectificativa (\"Rectificar\").")
            .arg(serieNumero, FechaUsuario(fecha));
    // Only VERIFACTU adds the sentence about sending. NO VERIFACTU gets the base text alone.
    if (modo == ModoRegistros::Verifactu)
        texto += QStringLiteral("\n\nEl registro de anulación se enviará a la Agencia Tributaria.");
    return texto;
}

// For example, factura "A 7", orden 12, with both flags set gives "Factura A 7 anulada (registro
// de anulación 12, sin registro de alta previo). Espera su envío a la Agencia Tributaria."
QString ResultadoAnulacion::Mensaje() const {
    QString texto =
        QStringLiteral("Factura %1 anulada (registro de anulación %2").arg(factura).arg(orden);
    if (sinRegistroPrevio)
        texto += QStringLiteral(", sin registro de alta previo");
    texto += QStringLiteral(").");
    if (enCola)
        texto += QStringLiteral(" Espera su envío a la Agencia Tributaria.");
    return texto;
}

ResultadoAnulacion AnularRegistroFactura(const QString& carpetaPrograma, const QString& serie,
                                         const QString& numero, const QDate& fecha,
                                         const CertificadoFirma* certificado) {
    const QString nombre = SerieNumero(serie, numero);
    if (const QString motivo = MotivoSinAnulaciones(carpetaPrograma, nombre); !motivo.isEmpty())
        throw ErrorVelandra(motivo);
    const ModoRegistros modo = ModoAlGenerar(carpetaPrograma);
    // A certificate is required only in NO VERIFACTU. In VERIFACTU a null certificate is passed on
    // to AnotarRegistroAnulacion.
    if (modo == ModoRegistros::NoVerifactu && !certificado)
        throw ErrorVelandra(QStringLiteral("En modo NO VERIFACTU el registro de anulación se firma "
                                           "con el certificado de «Certificado de firma», y no se "
                                           "ha abierto: no se ha anulado la factura %1.")
                                .arg(nombre));
    // The system data is worked out before the transaction opens, so it is not done while the
    // ledger is held.
    const SistemaInformatico sistema =
        SistemaVelandra(carpetaPrograma, AsegurarNumeroInstalacion(carpetaPrograma));

    ResultadoAnulacion hecho;
    hecho.factura = nombre;
    LibroAbierto(carpetaPrograma)
        ->EnTransaccion(QStringLiteral("anotar la anulación en"), [&](QSqlDatabase& db) {
            // Only the invoice currently in force is looked at. An annulled or replaced one is not
            // found here.
            const std::optional<FacturaDelLibro> f = FacturaEnVigorEnLibro(db, serie, numero);
            if (!f)
                throw ErrorVelandra(QStringLiteral("La factura %1 no está en el libro de facturas "
                                                   "emitidas: no se ha anulado nada.")
                                        .arg(nombre));
            // An invalid `fecha` skips this check, so callers that do not know the date can still
            // annul by series and number.
            if (fecha.isValid() && f->fecha != fecha)
                throw ErrorVelandra(QStringLiteral("La factura %1 del libro es del %2, no del %3: "
                                                   "no se ha anulado nada.")
                                        .arg(nombre, FechaUsuario(f->fecha), FechaUsuario(fecha)));
            // `anulada` is a timestamp. A valid one means the invoice was already annulled, and it
            // is shown as a local date.
            if (f->anulada.isValid())
                throw ErrorVelandra(
                    QStringLiteral("La factura %1 ya está anulada (desde el %2): "
                                   "no se anula dos veces.")
                        .arg(nombre, FechaUsuario(f->anulada.toLocalTime().date())));
            const Emisor emisor = EmisorDe(db, *f);
            DatosRegistroAnulacion datos;
            datos.idEmisor = emisor.nif;
            datos.numSerie = NumSerieRegistro(serie, numero);
            datos.fechaExpedicion = f->fecha;
            datos.sinRegistroPrevio = !emisor.conRegistro;
            // One timestamp is shared by the record, the ledger mark and the queue entry, so all
            // three agree.
            const QDateTime momento = QDateTime::currentDateTime();
            const RegistroAnotado r =
                AnotarRegistroAnulacion(db, datos, sistema, certificado, momento);
            AnotarAnulacionEnLibro(db, f->id, momento);
            if (modo == ModoRegistros::Verifactu) {
                // The queue entry carries the record's orden, the issuer's NIF and name, and the
                // signed XML. It is queued with the same `db`, inside the transaction.
                ColaEnvio::EncolarEnTransaccion(db, {{r.orden, emisor.nif, emisor.nombre, r.xml}},
                                                momento);
                hecho.enCola = true;
            }
            // `hecho` is filled through the by-reference capture only after every step has
            // succeeded. Any throw above leaves it unreturned.
            hecho.orden = r.orden;
            hecho.sinRegistroPrevio = datos.sinRegistroPrevio;
        });
    return hecho;
}

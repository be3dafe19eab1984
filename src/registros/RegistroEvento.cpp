/*
 * Builds and reads back event records. ConstruirEvento validates the issuer and system data,
 * computes the timestamp and the chained fingerprint once, and writes the RegistroEvento XML with
 * those same strings, inserting the type-specific block from DatosEvento. The Evento* builders
 * produce that block with the same "sf" prefix but with no namespace declaration of their own, so
 * the block only resolves once spliced under the root that declares the prefix. LeerEvento goes
 * the other way: it reads the leaf texts back, and EventoLeido::HuellaCalculada recomputes the
 * fingerprint from them so it can be compared with the stored one.
 */
#include "RegistroEvento.h"

#include "Error.h"
#include "EscritorRegistro.h"
#include "Huella.h"
#include "LecturaRegistro.h"

namespace {

QString SiNo(bool b) {
    return b ? QStringLiteral("S") : QStringLiteral("N");
}

// Los contadores del esquema tienen un número máximo de cifras.
QString Contador(qint64 n, int cifras) {
    // maximo becomes 10^cifras and the result is clamped to 0..maximo-1. With 7 digits, 12345678
    // becomes "9999999" and -3 becomes "0". The callers here pass at most 9 digits.
    qint64 maximo = 1;
    for (int i = 0; i < cifras; ++i)
        maximo *= 10;
    return QString::number(qBound<qint64>(0, n, maximo - 1));
}

// Identifies a billing record by issuer, number and date; the fingerprint is added after the date
// only when conHuella is true.
void EscribirIdFactura(EscritorRegistro& x, const char* nombre, const EslabonRegistro& r,
                       bool conHuella) {
    x.Abrir(nombre);
    x.Dato("IDEmisorFactura", r.idEmisor);
    x.Dato("NumSerieFactura", r.numSerie);
    x.Dato("FechaExpedicionFactura", r.fecha);
    if (conHuella)
        x.Dato("Huella", r.huella);
    x.Cerrar(nombre);
}

// Control characters are removed and runs of whitespace are collapsed to one space before
// measuring. A longer text keeps maximo-1 characters plus an ellipsis, so the result is never
// longer than maximo: 130 characters with a limit of 120 give 119 plus "…".
QString Recortado(const QString& texto, int maximo) {
    const QString limpio = EscritorRegistro::Limpio(texto).simplified();
    return limpio.size() <= maximo ? limpio : limpio.left(maximo - 1) + QChar(0x2026);
}

} // namespace

EventoHecho ConstruirEvento(const DatosEvento& datos, const ObligadoEmision& obligado,
                            const std::optional<EslabonEvento>& anterior,
                            const SistemaInformatico& sistema, const QDateTime& momento) {
    // Both checks run before anything is built, so a failure throws without producing any text.
    if (obligado.nif.trimmed().size() != 9)
        throw ErrorVelandra(QStringLiteral("El NIF del emisor (%1) no tiene 9 caracteres: no se "
                                           "puede hacer el registro de evento.")
                                .arg(obligado.nif));
    if (sistema.idSistema.size() != 2 || sistema.nif.size() != 9)
        throw ErrorVelandra(QStringLiteral("Los datos del sistema informático no están completos "
                                           "(NIF del productor e identificador de dos "
                                           "caracteres)."));
    EventoHecho e;
    e.tipo = datos.tipo;
    // The timestamp and the trimmed NIF are computed once and reused in both the hash and the XML,
    // because the hash must match the literal text of the record.
    e.fechaHoraHuso = FechaHoraHuso(momento);
    e.huellaAnterior = anterior ? anterior->huella : QString();
    e.nifObligado = obligado.nif.trimmed();
    e.huella = HuellaEvento(sistema.nif, QString(), sistema.idSistema, sistema.version,
                            sistema.numeroInstalacion, e.nifObligado, e.tipo, e.huellaAnterior,
                            e.fechaHoraHuso);

    // The calls below follow the order of the elements in the document. The root declares the "sf"
    // prefix that every element relies on, including the spliced DatosPropiosEvento fragment.
    EscritorRegistro x("sf");
    x.Raiz("RegistroEvento", QByteArray(" xmlns:sf=\"") + NsEventosSif + '"');
    x.Dato("IDVersion", QStringLiteral("1.0"));
    x.Abrir("Evento");
    // false leaves out the three usage indicators, which go only in billing records.
    EscribirSistema(x, sistema, false);
    x.Abrir("ObligadoEmision");
    // The name is cut to 120 characters and, unlike the NIF, is not part of the fingerprint.
    x.Dato("NombreRazon", Recortado(obligado.nombreRazon, 120));
    x.Dato("NIF", e.nifObligado);
    x.Cerrar("ObligadoEmision");
    x.Dato("FechaHoraHusoGenEvento", e.fechaHoraHuso);
    x.Dato("TipoEvento", e.tipo);
    if (!datos.datosPropios.isEmpty()) {
        x.Abrir("DatosPropiosEvento");
        x.Crudo(datos.datosPropios);
        x.Cerrar("DatosPropiosEvento");
    }
    if (!datos.otrosDatos.isEmpty())
        x.Dato("OtrosDatosEvento", Recortado(datos.otrosDatos, 100));
    x.Abrir("Encadenamiento");
    // With no previous event the chain starts with PrimerEvento "S". Otherwise the previous
    // event's type, timestamp and fingerprint are repeated, and that fingerprint is the one
    // already hashed into e.huella.
    if (!anterior) {
        x.Dato("PrimerEvento", QStringLiteral("S"));
    } else {
        x.Abrir("EventoAnterior");
        x.Dato("TipoEvento", anterior->tipo);
        x.Dato("FechaHoraHusoGenEvento", anterior->fechaHoraHuso);
        x.Dato("HuellaEvento", anterior->huella);
        x.Cerrar("EventoAnterior");
    }
    x.Cerrar("Encadenamiento");
    x.Dato("TipoHuella", QStringLiteral("01"));
    x.Dato("HuellaEvento", e.huella);
    x.Cerrar("Evento");
    x.Cerrar("RegistroEvento");
    // The declaration is added in front after Tomar, which moves the text out of the writer.
    e.xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + x.Tomar();
    return e;
}

DatosEvento EventoInicioNoVerifactu() {
    // Type "01", with no own data block and no other data.
    return {QStringLiteral("01"), {}, {}};
}

// Reports that all four checks ran over `registros` billing records. Each check writes a done flag
// "S" and the count capped at 7 digits, and the result is type "03".
DatosEvento EventoComprobacionRegistros(int registros) {
    EscritorRegistro x("sf");
    x.Abrir("LanzamientoProcesoDeteccionAnomaliasRegFacturacion");
    for (const char* comprobado :
         {"IntegridadHuellas", "IntegridadFirmas", "TrazabilidadCadena", "TrazabilidadFechas"}) {
        const QByteArray a(comprobado);
        x.Dato(("RealizadoProcesoSobre" + a + "RegFacturacion").constData(), SiNo(true));
        x.Dato(("NumeroDeRegistrosFacturacionProcesadosSobre" + a).constData(),
               Contador(registros, 7));
    }
    x.Cerrar("LanzamientoProcesoDeteccionAnomaliasRegFacturacion");
    return {QStringLiteral("03"), x.Tomar(), {}};
}

// Same layout for event records, with counts capped at 5 digits; the result is type "05".
DatosEvento EventoComprobacionEventos(int eventos) {
    EscritorRegistro x("sf");
    x.Abrir("LanzamientoProcesoDeteccionAnomaliasRegEvento");
    for (const char* comprobado :
         {"IntegridadHuellas", "IntegridadFirmas", "TrazabilidadCadena", "TrazabilidadFechas"}) {
        const QByteArray a(comprobado);
        x.Dato(("RealizadoProcesoSobre" + a + "RegEvento").constData(), SiNo(true));
        x.Dato(("NumeroDeRegistrosEventoProcesadosSobre" + a).constData(), Contador(eventos, 5));
    }
    x.Cerrar("LanzamientoProcesoDeteccionAnomaliasRegEvento");
    return {QStringLiteral("05"), x.Tomar(), {}};
}

// Type "04". The detail is optional and cut to 100 characters, and the anomalous record is
// identified without its fingerprint.
DatosEvento EventoAnomaliaRegistro(const QString& tipoAnomalia, const QString& detalle,
                                   const std::optional<EslabonRegistro>& registro) {
    EscritorRegistro x("sf");
    x.Abrir("DeteccionAnomaliasRegFacturacion");
    x.Dato("TipoAnomalia", tipoAnomalia);
    if (!detalle.isEmpty())
        x.Dato("OtrosDatosAnomalia", Recortado(detalle, 100));
    if (registro)
        EscribirIdFactura(x, "RegistroFacturacionAnomalo", *registro, false);
    x.Cerrar("DeteccionAnomaliasRegFacturacion");
    return {QStringLiteral("04"), x.Tomar(), {}};
}

// Type "06"; the anomalous event is identified by its type, timestamp and fingerprint.
DatosEvento EventoAnomaliaEvento(const QString& tipoAnomalia, const QString& detalle,
                                 const std::optional<EslabonEvento>& evento) {
    EscritorRegistro x("sf");
    x.Abrir("DeteccionAnomaliasRegEvento");
    x.Dato("TipoAnomalia", tipoAnomalia);
    if (!detalle.isEmpty())
        x.Dato("OtrosDatosAnomalia", Recortado(detalle, 100));
    if (evento) {
        x.Abrir("RegEventoAnomalo");
        x.Dato("TipoEvento", evento->tipo);
        x.Dato("FechaHoraHusoEvento", evento->fechaHoraHuso);
        x.Dato("HuellaEvento", evento->huella);
        x.Cerrar("RegEventoAnomalo");
    }
    x.Cerrar("DeteccionAnomaliasRegEvento");
    return {QStringLiteral("06"), x.Tomar(), {}};
}

// Returns nullopt when the summary has no first or last record, so an empty period produces no
// export event. Otherwise the result is type "08", with counts up to 9 digits and "N" for whether
// the exported records stop being kept.
std::optional<DatosEvento> EventoExportacion(const ResumenRegistros& r) {
    if (!r.primero || !r.ultimo)
        return std::nullopt;
    EscritorRegistro x("sf");
    x.Abrir("ExportacionRegFacturacionPeriodo");
    x.Dato("FechaHoraHusoInicioPeriodoExport", FechaHoraHuso(r.desde));
    x.Dato("FechaHoraHusoFinPeriodoExport", FechaHoraHuso(r.hasta));
    EscribirIdFactura(x, "RegistroFacturacionInicialPeriodo", *r.primero, true);
    EscribirIdFactura(x, "RegistroFacturacionFinalPeriodo", *r.ultimo, true);
    x.Dato("NumeroDeRegistrosFacturacionAltaExportados", Contador(r.altas, 9));
    x.Dato("SumaCuotaTotalAlta", ImporteRegistro(r.sumaCuota));
    x.Dato("SumaImporteTotalAlta", ImporteRegistro(r.sumaImporte));
    x.Dato("NumeroDeRegistrosFacturacionAnulacionExportados", Contador(r.anulaciones, 9));
    x.Dato("RegistrosFacturacionExportadosDejanDeConservarse", SiNo(false));
    x.Cerrar("ExportacionRegFacturacionPeriodo");
    return DatosEvento{QStringLiteral("08"), x.Tomar(), {}};
}

DatosEvento EventoResumen(const QList<QPair<QString, int>>& eventos, const ResumenRegistros& r) {
    EscritorRegistro x("sf");
    x.Abrir("ResumenEventos");
    // Only the first 20 types are written; any later entries are dropped.
    QList<QPair<QString, int>> tipos = eventos.mid(0, 20);
    // El esquema pide al menos un tipo: sin eventos en el periodo, el propio
    // resumen.
    if (tipos.isEmpty())
        tipos << qMakePair(QStringLiteral("10"), 0);
    // Each count is capped at 9999.
    for (const auto& [tipo, cuantos] : tipos) {
        x.Abrir("TipoEvento");
        x.Dato("TipoEvento", tipo);
        x.Dato("NumeroDeEventos", Contador(cuantos, 4));
        x.Cerrar("TipoEvento");
    }
    // The first and last records appear only when the period had any. The counts and sums are
    // always written, with counts capped at 6 digits.
    if (r.primero)
        EscribirIdFactura(x, "RegistroFacturacionInicialPeriodo", *r.primero, true);
    if (r.ultimo)
        EscribirIdFactura(x, "RegistroFacturacionFinalPeriodo", *r.ultimo, true);
    x.Dato("NumeroDeRegistrosFacturacionAltaGenerados", Contador(r.altas, 6));
    x.Dato("SumaCuotaTotalAlta", ImporteRegistro(r.sumaCuota));
    x.Dato("SumaImporteTotalAlta", ImporteRegistro(r.sumaImporte));
    x.Dato("NumeroDeRegistrosFacturacionAnulacionGenerados", Contador(r.anulaciones, 6));
    x.Cerrar("ResumenEventos");
    return {QStringLiteral("10"), x.Tomar(), {}};
}

// Uses the fields exactly as read back, so it equals huella only if the record's texts are
// unchanged. A first event has no EventoAnterior element, so anterior.huella reads as empty, which
// is what ConstruirEvento hashed.
QString EventoLeido::HuellaCalculada() const {
    return HuellaEvento(nifProductor, idOtroProductor, idSistema, version, numeroInstalacion,
                        nifObligado, tipo, anterior.huella, fechaHoraHuso);
}

namespace {

// Paths are relative to the root, and a missing element reads as an empty string through Texto.
// PrimerEvento is detected by its presence alone. A wrong namespace, malformed XML or a root other
// than RegistroEvento all give nullopt.
std::optional<EventoLeido> EventoDeTextos(const std::optional<TextosRegistro>& t) {
    if (!t || t->raiz != u"RegistroEvento")
        return std::nullopt;
    EventoLeido e;
    e.nifProductor = t->Texto("Evento/SistemaInformatico/NIF");
    e.idOtroProductor = t->Texto("Evento/SistemaInformatico/IDOtro/ID");
    e.idSistema = t->Texto("Evento/SistemaInformatico/IdSistemaInformatico");
    e.version = t->Texto("Evento/SistemaInformatico/Version");
    e.numeroInstalacion = t->Texto("Evento/SistemaInformatico/NumeroInstalacion");
    e.nifObligado = t->Texto("Evento/ObligadoEmision/NIF");
    e.tipo = t->Texto("Evento/TipoEvento");
    e.fechaHoraHuso = t->Texto("Evento/FechaHoraHusoGenEvento");
    e.huella = t->Texto("Evento/HuellaEvento");
    e.primero = t->Tiene("Evento/Encadenamiento/PrimerEvento");
    e.anterior.tipo = t->Texto("Evento/Encadenamiento/EventoAnterior/TipoEvento");
    e.anterior.fechaHoraHuso =
        t->Texto("Evento/Encadenamiento/EventoAnterior/FechaHoraHusoGenEvento");
    e.anterior.huella = t->Texto("Evento/Encadenamiento/EventoAnterior/HuellaEvento");
    return e;
}

} // namespace

// Both overloads share EventoDeTextos: this one parses the bytes itself, while the other reuses a
// libxml2 tree.
std::optional<EventoLeido> LeerEvento(const QByteArray& xml) {
    return EventoDeTextos(LeerTextosRegistro(xml, NsEventosSif));
}

std::optional<EventoLeido> LeerEvento(const _xmlNode* raiz) {
    return EventoDeTextos(LeerTextosRegistro(raiz, NsEventosSif));
}

/*
 * Builds the unsigned XML of invoice registration (alta) and cancellation (anulación) records and
 * reads such records back. Each Construir* function first runs the Comprobar* checks, which throw
 * ErrorVelandra with a message for the user at the first failure. It then fills a RegistroHecho
 * with trimmed and formatted fields, hashes exactly those strings together with the previous
 * record's hash, and writes the XML in schema order through an EscritorRegistro whose Abrir/Cerrar
 * calls must pair up. Reading goes the other way: the literal texts are mapped into a
 * RegistroLeido, whose HuellaCalculada rehashes them with the same functions so the stored hash
 * can be checked.
 */
#include "RegistroFacturacion.h"

#include "Error.h"
#include "EscritorRegistro.h"
#include "Huella.h"
#include "LecturaRegistro.h"

namespace {

// Los importes de un registro: hasta 12 cifras enteras y 2 decimales.
constexpr qint64 ImporteMaximo = Q_INT64_C(99999999999999);

// The bound is symmetric, so negative amounts pass down to -99999999999999 cents. For example,
// 100000000000000 cents (one trillion euros) throws.
void ComprobarImporte(qint64 centimos, const QString& que) {
    if (centimos > ImporteMaximo || centimos < -ImporteMaximo)
        throw ErrorVelandra(QStringLiteral("%1 de la factura no cabe en un registro de "
                                           "facturación (más de doce cifras enteras).")
                                .arg(que));
}

// Only the length after trimming is checked, not the characters, so " B12345678 " passes. The
// message shows the untrimmed text.
void ComprobarNif(const QString& nif, const QString& quien) {
    if (nif.trimmed().size() != 9)
        throw ErrorVelandra(QStringLiteral("El NIF %1 (%2) no tiene 9 caracteres: no se puede "
                                           "hacer el registro de facturación.")
                                .arg(quien, nif));
}

// The text is cleaned with EscritorRegistro::Limpio, trimmed, and trimmed again after any cut, so
// the result can be shorter than maximo. For example, "Ana  Ruiz" with maximo 4 becomes "Ana " and
// then "Ana". Blank input gives an empty string.
QString Cortado(const QString& texto, int maximo) {
    const QString limpio = EscritorRegistro::Limpio(texto).trimmed();
    return limpio.size() <= maximo ? limpio : limpio.left(maximo).trimmed();
}

} // namespace

// The four descriptive texts are cut to 120, 30, 50 and 100 characters, while nif and idSistema
// are written as given. This function is outside the anonymous namespace, so other code can write
// the same block.
void EscribirSistema(EscritorRegistro& x, const SistemaInformatico& s, bool conUsos) {
    x.Abrir("SistemaInformatico");
    x.Dato("NombreRazon", Cortado(s.nombreRazon, 120));
    x.Dato("NIF", s.nif);
    x.Dato("NombreSistemaInformatico", Cortado(s.nombreSistema, 30));
    x.Dato("IdSistemaInformatico", s.idSistema);
    x.Dato("Version", Cortado(s.version, 50));
    x.Dato("NumeroInstalacion", Cortado(s.numeroInstalacion, 100));
    // The three S/N usage flags are written only on request; both record builders here pass true.
    if (conUsos) {
        const auto sn = [](bool b) { return b ? QStringLiteral("S") : QStringLiteral("N"); };
        x.Dato("TipoUsoPosibleSoloVerifactu", sn(s.soloVerifactu));
        x.Dato("TipoUsoPosibleMultiOT", sn(s.multiplesObligados));
        x.Dato("IndicadorMultiplesOT", sn(s.indicadorMultiplesOT));
    }
    x.Cerrar("SistemaInformatico");
}

namespace {

// idSistema is measured untrimmed, so " A" counts as two characters. Only the NIF, the identifier
// and the installation number are checked; the other fields are not.
void ComprobarSistema(const SistemaInformatico& s) {
    ComprobarNif(s.nif, QStringLiteral("del productor del programa"));
    if (s.idSistema.size() != 2)
        throw ErrorVelandra(QStringLiteral("El identificador del sistema informático debe tener "
                                           "exactamente dos caracteres (tiene \"%1\").")
                                .arg(s.idSistema));
    if (s.numeroInstalacion.trimmed().isEmpty())
        throw ErrorVelandra(QStringLiteral("Falta el número de instalación del programa."));
}

// With nullopt this writes PrimerRegistro S. Otherwise it copies the four fields of the previous
// link verbatim, since the date is already a formatted string. Both record kinds use this, so an
// alta can follow an anulación under the same tags.
void EscribirEncadenamiento(EscritorRegistro& x, const std::optional<EslabonRegistro>& anterior) {
    x.Abrir("Encadenamiento");
    if (!anterior) {
        x.Dato("PrimerRegistro", QStringLiteral("S"));
    } else {
        x.Abrir("RegistroAnterior");
        x.Dato("IDEmisorFactura", anterior->idEmisor);
        x.Dato("NumSerieFactura", anterior->numSerie);
        x.Dato("FechaExpedicionFactura", anterior->fecha);
        x.Dato("Huella", anterior->huella);
        x.Cerrar("RegistroAnterior");
    }
    x.Cerrar("Encadenamiento");
}

// Lo que alta y anulación piden igual: quién, qué factura y el sistema.
void ComprobarFactura(const QString& idEmisor, const QString& numSerie, const QDate& fecha,
                      const SistemaInformatico& sistema) {
    // The checks run in a fixed order (issuer NIF, system, series and number, date), so the
    // message reported is the one from the earliest failing check.
    ComprobarNif(idEmisor, QStringLiteral("del emisor"));
    ComprobarSistema(sistema);
    if (const QString motivo = MotivoNumSerieNoValido(numSerie); !motivo.isEmpty())
        throw ErrorVelandra(motivo);
    if (!fecha.isValid())
        throw ErrorVelandra(QStringLiteral("La factura no tiene una fecha de expedición válida."));
}

// Lo que una rectificativa añade tras TipoFactura, en el orden del esquema.
void EscribirRectificacion(EscritorRegistro& x, const DatosRegistroAlta& datos) {
    // Writes nothing when tipoRectificativa is empty. ComprobarRectificacion has already tied that
    // case to a tipoFactura that does not start with R.
    if (datos.tipoRectificativa.isEmpty())
        return;
    x.Dato("TipoRectificativa", datos.tipoRectificativa);
    // An empty list leaves out the whole FacturasRectificadas block; no check requires at least
    // one entry.
    if (!datos.facturasRectificadas.empty()) {
        x.Abrir("FacturasRectificadas");
        for (const FacturaRectificadaRegistro& f : datos.facturasRectificadas) {
            x.Abrir("IDFacturaRectificada");
            x.Dato("IDEmisorFactura", f.idEmisor.trimmed());
            x.Dato("NumSerieFactura", f.numSerie.trimmed());
            x.Dato("FechaExpedicionFactura", FechaRegistro(f.fecha));
            x.Cerrar("IDFacturaRectificada");
        }
        x.Cerrar("FacturasRectificadas");
    }
    if (const auto& importe = datos.importeRectificacion) {
        x.Abrir("ImporteRectificacion");
        x.Dato("BaseRectificada", ImporteRegistro(importe->base));
        x.Dato("CuotaRectificada", ImporteRegistro(importe->cuota));
        if (importe->recargo)
            x.Dato("CuotaRecargoRectificado", ImporteRegistro(*importe->recargo));
        x.Cerrar("ImporteRectificacion");
    }
}

// Lo que la Agencia pide de una rectificativa antes de registrarla.
void ComprobarRectificacion(const DatosRegistroAlta& datos) {
    // A type counts as corrective purely by its leading 'R'. Both "R1" with an empty type and "F1"
    // with "S" throw on the next line.
    const bool esR = datos.tipoFactura.startsWith(u'R');
    if (esR != !datos.tipoRectificativa.isEmpty())
        throw ErrorVelandra(QStringLiteral("Una factura rectificativa lleva su tipo de "
                                           "rectificación (y solo ella): no se puede hacer el "
                                           "registro de facturación de %1.")
                                .arg(datos.numSerie));
    if (!esR)
        return;
    if (datos.tipoRectificativa != u"S" && datos.tipoRectificativa != u"I")
        throw ErrorVelandra(QStringLiteral("El tipo de rectificación «%1» no es S ni I.")
                                .arg(datos.tipoRectificativa));
    // A substitution ("S") must carry importeRectificacion and a differences correction ("I") must
    // not. "I" with amounts throws.
    if ((datos.tipoRectificativa == u"S") != datos.importeRectificacion.has_value())
        throw ErrorVelandra(QStringLiteral("La rectificativa %1 por sustitución lleva los importes "
                                           "de la factura que sustituye (y solo ella): no se "
                                           "puede hacer su registro de facturación.")
                                .arg(datos.numSerie));
    for (const FacturaRectificadaRegistro& f : datos.facturasRectificadas) {
        ComprobarNif(f.idEmisor, QStringLiteral("del emisor de la factura rectificada"));
        if (const QString motivo = MotivoNumSerieNoValido(f.numSerie); !motivo.isEmpty())
            throw ErrorVelandra(motivo);
        if (!f.fecha.isValid())
            throw ErrorVelandra(QStringLiteral("No se sabe la fecha de la factura rectificada %1: "
                                               "no se puede hacer el registro de facturación de "
                                               "la rectificativa %2.")
                                    .arg(f.numSerie, datos.numSerie));
    }
    if (const auto& importe = datos.importeRectificacion) {
        ComprobarImporte(importe->base, QStringLiteral("La base rectificada"));
        ComprobarImporte(importe->cuota, QStringLiteral("La cuota rectificada"));
    }
}

// The attribute text begins with a space so it can follow the root element's name. It declares the
// "sf" prefix that both builders give their EscritorRegistro.
QByteArray AtributosRaiz() {
    return QByteArray(" xmlns:sf=\"") + NsSuministroInformacion + '"';
}

} // namespace

// The quota of every line is summed, exempt lines included, even though their CuotaRepercutida is
// never written. For example, lines (10000, 2100) and (5000, 500) give 2600 here and 17600 from
// ImporteTotal.
qint64 DatosRegistroAlta::CuotaTotal() const {
    qint64 suma = 0;
    for (const DetalleDesglose& d : desglose)
        suma += d.cuota;
    return suma;
}

qint64 DatosRegistroAlta::ImporteTotal() const {
    qint64 suma = 0;
    for (const DetalleDesglose& d : desglose)
        suma += d.base + d.cuota;
    return suma;
}

// An empty return means the text is valid. The blank test trims, but the 60-character limit and
// the character scan apply to the untrimmed text, so surrounding spaces count toward the length.
QString MotivoNumSerieNoValido(const QString& numSerie) {
    if (numSerie.trimmed().isEmpty())
        return QStringLiteral("La factura no tiene serie ni número.");
    if (numSerie.size() > 60)
        return QStringLiteral("La serie y el número de la factura (%1) pasan de 60 caracteres.")
            .arg(numSerie);
    // Only printable ASCII from 32 to 126 is accepted, minus the five listed signs. Tabs, newlines
    // and accented letters such as "ñ" are rejected, and the first offending character is named.
    for (const QChar c : numSerie) {
        const char16_t u = c.unicode();
        if (u < 32 || u > 126 || u == '"' || u == '\'' || u == '<' || u == '>' || u == '=')
            return QStringLiteral("La serie y el número de la factura (%1) llevan el carácter "
                                  "«%2», que la Agencia Tributaria no admite: solo letras sin "
                                  "acentos, cifras, espacios y signos comunes, sin comillas, "
                                  "«<», «>» ni «=».")
                .arg(numSerie, QString(c));
    }
    return {};
}

RegistroHecho ConstruirRegistroAlta(const DatosRegistroAlta& datos,
                                    const std::optional<EslabonRegistro>& anterior,
                                    const SistemaInformatico& sistema, const QDateTime& momento) {
    // Every check runs before anything is built, so a throw leaves no partial record behind.
    ComprobarFactura(datos.idEmisor, datos.numSerie, datos.fechaExpedicion, sistema);
    if (datos.desglose.empty())
        throw ErrorVelandra(QStringLiteral("La factura no tiene desglose de IVA: no se puede hacer "
                                           "el registro de facturación."));
    if (Cortado(datos.nombreEmisor, 120).isEmpty())
        throw ErrorVelandra(QStringLiteral("Falta el nombre del emisor de la factura."));
    for (const DetalleDesglose& d : datos.desglose) {
        ComprobarImporte(d.base, QStringLiteral("Una base imponible"));
        ComprobarImporte(d.cuota, QStringLiteral("Una cuota de IVA"));
    }
    // The totals are checked on top of the lines because several lines inside the bound can add up
    // to a sum beyond it.
    ComprobarImporte(datos.CuotaTotal(), QStringLiteral("La cuota total"));
    ComprobarImporte(datos.ImporteTotal(), QStringLiteral("El importe total"));
    ComprobarRectificacion(datos);

    RegistroHecho r;
    r.tipo = RegistroHecho::Tipo::Alta;
    r.idEmisor = datos.idEmisor.trimmed();
    r.numSerie = datos.numSerie.trimmed();
    r.fecha = FechaRegistro(datos.fechaExpedicion);
    r.fechaHoraHuso = FechaHoraHuso(momento);
    r.tipoFactura = datos.tipoFactura;
    r.cuotaTotal = ImporteRegistro(datos.CuotaTotal());
    r.importeTotal = ImporteRegistro(datos.ImporteTotal());
    // For the first record the previous hash is an empty string, and HuellaCalculada later
    // rebuilds it the same way from a missing RegistroAnterior.
    r.huellaAnterior = anterior ? anterior->huella : QString();
    r.subsanacion = datos.subsanacion;
    // The hash takes the same formatted strings that are written into the XML. Formatting one
    // differently from the other makes HuellaCalculada disagree with the stored Huella.
    r.huella = HuellaAlta(r.idEmisor, r.numSerie, r.fecha, r.tipoFactura, r.cuotaTotal,
                          r.importeTotal, r.huellaAnterior, r.fechaHoraHuso);

    // The calls below follow the element order of the schema, so reordering them changes the
    // document's validity even when the content is identical.
    EscritorRegistro x("sf");
    x.Raiz("RegistroAlta", AtributosRaiz());
    x.Dato("IDVersion", QStringLiteral("1.0"));
    x.Abrir("IDFactura");
    x.Dato("IDEmisorFactura", r.idEmisor);
    x.Dato("NumSerieFactura", r.numSerie);
    x.Dato("FechaExpedicionFactura", r.fecha);
    x.Cerrar("IDFactura");
    x.Dato("NombreRazonEmisor", Cortado(datos.nombreEmisor, 120));
    if (r.subsanacion)
        x.Dato("Subsanacion", QStringLiteral("S"));
    x.Dato("TipoFactura", r.tipoFactura);
    EscribirRectificacion(x, datos);
    QString descripcion = Cortado(datos.descripcion, 500);
    // A description that is blank after cleaning falls back to "Factura" followed by the series
    // and number, e.g. "Factura F-17".
    if (descripcion.isEmpty())
        descripcion = QStringLiteral("Factura %1").arg(r.numSerie);
    x.Dato("DescripcionOperacion", descripcion);
    if (!datos.destinatarios.empty()) {
        x.Abrir("Destinatarios");
        for (const Destinatario& d : datos.destinatarios) {
            x.Abrir("IDDestinatario");
            x.Dato("NombreRazon", Cortado(d.nombreRazon, 120));
            // A recipient with a NIF is validated and written trimmed. Without one, IDOtro is
            // written with an optional country, the idType unchecked and the ID cut to 20
            // characters.
            if (!d.nif.trimmed().isEmpty()) {
                ComprobarNif(d.nif, QStringLiteral("del destinatario"));
                x.Dato("NIF", d.nif.trimmed());
            } else {
                x.Abrir("IDOtro");
                if (!d.codigoPais.isEmpty())
                    x.Dato("CodigoPais", d.codigoPais);
                x.Dato("IDType", d.idType);
                x.Dato("ID", Cortado(d.id, 20));
                x.Cerrar("IDOtro");
            }
            x.Cerrar("IDDestinatario");
        }
        x.Cerrar("Destinatarios");
    }
    x.Abrir("Desglose");
    for (const DetalleDesglose& d : datos.desglose) {
        x.Abrir("DetalleDesglose");
        x.Dato("ClaveRegimen", d.claveRegimen);
        // An exempt line writes OperacionExenta in place of the qualification and rate, and also
        // omits CuotaRepercutida.
        if (!d.operacionExenta.isEmpty()) {
            x.Dato("OperacionExenta", d.operacionExenta);
        } else {
            x.Dato("CalificacionOperacion", d.calificacion);
            x.Dato("TipoImpositivo", TipoRegistro(d.tipo));
        }
        x.Dato("BaseImponibleOimporteNoSujeto", ImporteRegistro(d.base));
        if (d.operacionExenta.isEmpty())
            x.Dato("CuotaRepercutida", ImporteRegistro(d.cuota));
        x.Cerrar("DetalleDesglose");
    }
    x.Cerrar("Desglose");
    x.Dato("CuotaTotal", r.cuotaTotal);
    x.Dato("ImporteTotal", r.importeTotal);
    EscribirEncadenamiento(x, anterior);
    EscribirSistema(x, sistema, true);
    x.Dato("FechaHoraHusoGenRegistro", r.fechaHoraHuso);
    x.Dato("TipoHuella", QStringLiteral("01"));
    x.Dato("Huella", r.huella);
    x.Cerrar("RegistroAlta");
    // The XML declaration is prepended here, so the text returned by Tomar does not include it.
    r.xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + x.Tomar();
    return r;
}

RegistroHecho ConstruirRegistroAnulacion(const DatosRegistroAnulacion& datos,
                                         const std::optional<EslabonRegistro>& anterior,
                                         const SistemaInformatico& sistema,
                                         const QDateTime& momento) {
    // Only the common checks apply; tipoFactura and both totals stay empty, and the hash takes
    // fewer fields than in an alta.
    ComprobarFactura(datos.idEmisor, datos.numSerie, datos.fechaExpedicion, sistema);
    RegistroHecho r;
    r.tipo = RegistroHecho::Tipo::Anulacion;
    r.idEmisor = datos.idEmisor.trimmed();
    r.numSerie = datos.numSerie.trimmed();
    r.fecha = FechaRegistro(datos.fechaExpedicion);
    r.fechaHoraHuso = FechaHoraHuso(momento);
    r.huellaAnterior = anterior ? anterior->huella : QString();
    r.huella = HuellaAnulacion(r.idEmisor, r.numSerie, r.fecha, r.huellaAnterior, r.fechaHoraHuso);

    EscritorRegistro x("sf");
    x.Raiz("RegistroAnulacion", AtributosRaiz());
    x.Dato("IDVersion", QStringLiteral("1.0"));
    x.Abrir("IDFactura");
    x.Dato("IDEmisorFacturaAnulada", r.idEmisor);
    x.Dato("NumSerieFacturaAnulada", r.numSerie);
    x.Dato("FechaExpedicionFacturaAnulada", r.fecha);
    x.Cerrar("IDFactura");
    if (datos.sinRegistroPrevio)
        x.Dato("SinRegistroPrevio", QStringLiteral("S"));
    EscribirEncadenamiento(x, anterior);
    EscribirSistema(x, sistema, true);
    x.Dato("FechaHoraHusoGenRegistro", r.fechaHoraHuso);
    x.Dato("TipoHuella", QStringLiteral("01"));
    x.Dato("Huella", r.huella);
    x.Cerrar("RegistroAnulacion");
    r.xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + x.Tomar();
    return r;
}

QString RegistroLeido::HuellaCalculada() const {
    // anterior.huella is empty when the record was read with PrimerRegistro, which matches the
    // empty previous hash used when it was built.
    if (tipo == RegistroHecho::Tipo::Alta)
        return HuellaAlta(idEmisor, numSerie, fecha, tipoFactura, cuotaTotal, importeTotal,
                          anterior.huella, fechaHoraHuso);
    return HuellaAnulacion(idEmisor, numSerie, fecha, anterior.huella, fechaHoraHuso);
}

namespace {

std::optional<RegistroLeido> RegistroDeTextos(const std::optional<TextosRegistro>& t) {
    if (!t)
        return std::nullopt;
    RegistroLeido r;
    // Any root other than these two names gives nullopt, and the root name also picks which
    // IDFactura child names are read.
    const bool alta = t->raiz == u"RegistroAlta";
    if (!alta && t->raiz != u"RegistroAnulacion")
        return std::nullopt;
    r.tipo = alta ? RegistroHecho::Tipo::Alta : RegistroHecho::Tipo::Anulacion;
    r.idEmisor = t->Texto(alta ? "IDFactura/IDEmisorFactura" : "IDFactura/IDEmisorFacturaAnulada");
    r.numSerie = t->Texto(alta ? "IDFactura/NumSerieFactura" : "IDFactura/NumSerieFacturaAnulada");
    r.fecha = t->Texto(alta ? "IDFactura/FechaExpedicionFactura"
                            : "IDFactura/FechaExpedicionFacturaAnulada");
    // These alta-only fields are looked up for an anulación as well.
    r.tipoFactura = t->Texto("TipoFactura");
    r.cuotaTotal = t->Texto("CuotaTotal");
    r.importeTotal = t->Texto("ImporteTotal");
    r.fechaHoraHuso = t->Texto("FechaHoraHusoGenRegistro");
    r.huella = t->Texto("Huella");
    r.nombreEmisor = t->Texto("NombreRazonEmisor");
    r.subsanacion = t->Texto("Subsanacion") == u"S";
    // primero depends only on whether PrimerRegistro is present, not on its text.
    r.primero = t->Tiene("Encadenamiento/PrimerRegistro");
    r.anterior.idEmisor = t->Texto("Encadenamiento/RegistroAnterior/IDEmisorFactura");
    r.anterior.numSerie = t->Texto("Encadenamiento/RegistroAnterior/NumSerieFactura");
    r.anterior.fecha = t->Texto("Encadenamiento/RegistroAnterior/FechaExpedicionFactura");
    r.anterior.huella = t->Texto("Encadenamiento/RegistroAnterior/Huella");
    return r;
}

} // namespace

// Both overloads share the same mapping and the namespace of the records, so they differ only in
// where the texts come from.
std::optional<RegistroLeido> LeerRegistro(const QByteArray& xml) {
    return RegistroDeTextos(LeerTextosRegistro(xml, NsSuministroInformacion));
}

std::optional<RegistroLeido> LeerRegistro(const _xmlNode* raiz) {
    return RegistroDeTextos(LeerTextosRegistro(raiz, NsSuministroInformacion));
}

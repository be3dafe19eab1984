/*
 * Validates stored registro XML, extracts the identity the Agencia reports back for it, and
 * assembles the SOAP request. ElementoRegistro strips a fixed three-byte prefix and any XML
 * declaration, then runs IdentificarRegistro. That function parses the element inside a wrapper
 * declaring sum1, and throws ErrorVelandra unless there is exactly one RegistroAlta or
 * RegistroAnulacion carrying NIF, series and date. ComponerPeticion pastes the stripped elements
 * verbatim into an envelope that declares the same prefixes.
 */
#include "PeticionEnvio.h"

#include "Error.h"

#include <QXmlStreamReader>

QString IdRegistro::Texto() const {
    // Only an Operacion of exactly "Anulacion" gets the prefix; any other value gives just the
    // invoice.
    const QString factura = QStringLiteral("%1 del %2").arg(NumSerie, Fecha);
    return Operacion == QLatin1String("Anulacion") ? QStringLiteral("anulación de ") + factura
                                                   : factura;
}

// "A<B & C" becomes "A&lt;B &amp; C"; every other character is copied as is.
QString EscaparXml(const QString& texto) {
    QString s;
    s.reserve(texto.size());
    for (const QChar c : texto) {
        switch (c.unicode()) {
        case u'&':
            s += QLatin1String("&amp;");
            break;
        case u'<':
            s += QLatin1String("&lt;");
            break;
        case u'>':
            s += QLatin1String("&gt;");
            break;
        case u'"':
            s += QLatin1String("&quot;");
            break;
        default:
            s += c;
        }
    }
    return s;
}

namespace {

[[noreturn]] void NoEsRegistro(const QString& motivo) {
    throw ErrorVelandra(
        QStringLiteral("El registro de facturación no se puede enviar: %1.").arg(motivo));
}

// El elemento dentro de otro que declara sum1, como irá en el sobre.
QByteArray Envuelto(const QByteArray& elemento) {
    // The wrapper lets a record that uses the sum1 prefix without declaring it still parse with
    // namespaces resolved.
    return QByteArrayLiteral("<w xmlns:sum1=\"") + NsSuministroInformacion + "\">" + elemento +
           QByteArrayLiteral("</w>");
}

} // namespace

QByteArray ElementoRegistro(const QByteArray& xml) {
    // Checked on the raw input, before any copy or trimming.
    if (xml.size() > MaximoBytesRegistro)
        NoEsRegistro(QStringLiteral("ocupa más de %1 bytes").arg(MaximoBytesRegistro));
    QByteArray e = xml;
    if (e.startsWith("\xEF\xBB\xBF"))
        e.remove(0, 3);
    e = e.trimmed();
    if (e.startsWith("<?xml")) {
        const qsizetype fin = e.indexOf("?>");
        if (fin < 0)
            NoEsRegistro(QStringLiteral("su declaración XML no termina"));
        // Everything up to and including the first "?>" is dropped, then surrounding whitespace is
        // trimmed again.
        e = e.mid(fin + 2).trimmed();
    }
    // Called only to validate; its IdRegistro is discarded and the cleaned bytes are returned.
    IdentificarRegistro(e);
    return e;
}

IdRegistro IdentificarRegistro(const QByteArray& elemento) {
    if (elemento.size() > MaximoBytesRegistro)
        NoEsRegistro(QStringLiteral("ocupa más de %1 bytes").arg(MaximoBytesRegistro));
    const QString ns = QString::fromLatin1(NsSuministroInformacion);
    QXmlStreamReader r(Envuelto(elemento));
    IdRegistro id;
    QStringList camino; // nombres locales desde el registro
    int raices = 0;
    while (!r.atEnd()) {
        r.readNext();
        // A DTD or entity reference is refused outright rather than expanded.
        if (r.isDTD() || r.isEntityReference())
            NoEsRegistro(QStringLiteral("lleva una declaración de tipo de documento"));
        if (r.isStartElement()) {
            camino << r.name().toString();
            // camino[0] is the wrapper <w>, so size 2 is a top-level element of the given data.
            if (camino.size() == 2) { // el registro, dentro de <w>
                // Every top-level element is counted, so a second one that passes the name check
                // still fails the raices check after the loop.
                ++raices;
                if (r.namespaceUri() != ns || (r.name() != QLatin1String("RegistroAlta") &&
                                               r.name() != QLatin1String("RegistroAnulacion")))
                    NoEsRegistro(QStringLiteral("no es un RegistroAlta ni un RegistroAnulacion"));
                id.Operacion = r.name() == QLatin1String("RegistroAlta")
                                   ? QStringLiteral("Alta")
                                   : QStringLiteral("Anulacion");
            } else if (camino.size() == 4 && camino[2] == QLatin1String("IDFactura")) {
                // At size 4 with camino[2] equal to IDFactura, these are IDFactura's direct
                // children, and startsWith matches their names by prefix.
                const QString n = r.name().toString();
                const QString valor = r.readElementText().trimmed();
                // readElementText consumed the end tag, so the loop never sees it; the name is
                // popped here to keep camino in step.
                camino.removeLast();
                if (n.startsWith(QLatin1String("IDEmisorFactura")))
                    id.Nif = valor;
                else if (n.startsWith(QLatin1String("NumSerieFactura")))
                    id.NumSerie = valor;
                else if (n.startsWith(QLatin1String("FechaExpedicionFactura")))
                    id.Fecha = valor;
            } else if (camino.size() == 3 && camino[2] == QLatin1String("Subsanacion")) {
                // Only a literal "S" counts as a correction.
                id.Subsanacion = r.readElementText().trimmed() == QLatin1String("S");
                camino.removeLast();
            }
        } else if (r.isEndElement()) {
            camino.removeLast();
        }
    }
    if (r.hasError())
        NoEsRegistro(QStringLiteral("su XML no está bien formado (%1)").arg(r.errorString()));
    // Zero roots (empty or text only) and several roots both fail.
    if (raices != 1)
        NoEsRegistro(QStringLiteral("no es un único elemento"));
    if (id.Nif.isEmpty() || id.NumSerie.isEmpty() || id.Fecha.isEmpty())
        NoEsRegistro(QStringLiteral("no lleva el NIF, la serie y número y la fecha de la "
                                    "factura (IDFactura)"));
    return id;
}

QByteArray ComponerPeticion(const CabeceraEnvio& c, const std::vector<QByteArray>& registros) {
    // An empty list or, say, 1001 records throws before anything is built.
    if (registros.empty() || registros.size() > std::size_t(MaximoRegistrosPeticion))
        throw ErrorVelandra(QStringLiteral("Una petición lleva de 1 a %1 registros, no %2.")
                                .arg(MaximoRegistrosPeticion)
                                .arg(registros.size()));
    QString cab;
    cab += QStringLiteral("<sum:Cabecera><sum1:ObligadoEmision><sum1:NombreRazon>%1</sum1:"
                          "NombreRazon><sum1:NIF>%2</sum1:NIF></sum1:ObligadoEmision>")
               .arg(EscaparXml(c.NombreRazon.trimmed()), EscaparXml(c.Nif.trimmed()));
    // A non-empty RefRequerimiento selects the requirement branch and ignores Incidencia and
    // FechaFinVeriFactu. Without it, RemisionVoluntaria is written only when one of those two is
    // set.
    if (c.RefRequerimiento.isEmpty()) {
        if (c.Incidencia || c.FechaFinVeriFactu.isValid()) {
            cab += QStringLiteral("<sum1:RemisionVoluntaria>");
            if (c.FechaFinVeriFactu.isValid())
                cab += QStringLiteral("<sum1:FechaFinVeriFactu>%1</sum1:FechaFinVeriFactu>")
                           .arg(c.FechaFinVeriFactu.toString(QStringLiteral("dd-MM-yyyy")));
            if (c.Incidencia)
                cab += QStringLiteral("<sum1:Incidencia>S</sum1:Incidencia>");
            cab += QStringLiteral("</sum1:RemisionVoluntaria>");
        }
    } else {
        cab += QStringLiteral("<sum1:RemisionRequerimiento><sum1:RefRequerimiento>%1</sum1:"
                              "RefRequerimiento>")
                   .arg(EscaparXml(c.RefRequerimiento.trimmed()));
        if (c.FinRequerimiento)
            cab += QStringLiteral("<sum1:FinRequerimiento>S</sum1:FinRequerimiento>");
        cab += QStringLiteral("</sum1:RemisionRequerimiento>");
    }
    cab += QStringLiteral("</sum:Cabecera>");

    QByteArray s;
    qsizetype total = 0;
    for (const QByteArray& r : registros)
        total += r.size() + 64;
    // Capacity estimate: each record plus 64 bytes for its tags and newline, plus 2048 for
    // envelope and header; two 1000-byte records reserve 4176.
    s.reserve(total + 2048);
    s += QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<soapenv:Envelope "
                           "xmlns:soapenv=\"") +
         NsSoap + "\" xmlns:sum=\"" + NsSuministroLR + "\" xmlns:sum1=\"" +
         NsSuministroInformacion + "\">\n<soapenv:Header/>\n<soapenv:Body>\n" +
         "<sum:RegFactuSistemaFacturacion>\n" + cab.toUtf8() + '\n';
    for (const QByteArray& r : registros)
        s += QByteArrayLiteral("<sum:RegistroFactura>") + r + "</sum:RegistroFactura>\n";
    s += QByteArrayLiteral("</sum:RegFactuSistemaFacturacion>\n</soapenv:Body>\n"
                           "</soapenv:Envelope>\n");
    return s;
}

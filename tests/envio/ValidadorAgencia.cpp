/*
 * Compiles the official schemas once into a libxml2 schema and checks SOAP request bytes against
 * it. It writes a small wrapper schema into a temporary folder; that wrapper imports each local
 * .xsd through an absolute file URL. The constructor installs, once per process, an external
 * entity loader that refuses http and ftp URLs and passes everything else to the loader that was
 * there before. Juntar gathers libxml2 errors into a QStringList, both while compiling and while
 * validating. Validar first finds the first element inside Body with a streaming reader, then
 * parses the bytes with network access off and validates the whole tree, returning both kinds of
 * error in one list. The object owns the compiled schema and frees it in the destructor; if
 * compiling failed, error_ holds the reason and Validar reports only that.
 */
#include "ValidadorAgencia.h"

#include <QDir>
#include <QFile>
#include <QUrl>
#include <QXmlStreamReader>

#include <libxml/parser.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlschemas.h>

namespace {

// Loader that was active before CargadorLocal was installed. It is process-wide state shared by
// every ValidadorAgencia, and it lets non-network URLs still load normally.
xmlExternalEntityLoader cargadorAnterior = nullptr;

// Solo ficheros locales: lo de http se deja sin cargar (libxml2 lo salta,
// con un aviso, porque su espacio de nombres ya está importado).
xmlParserInputPtr CargadorLocal(const char* url, const char* id, xmlParserCtxtPtr ctxt) {
    // Returning nullptr makes libxml2 treat the resource as unloadable. The "http" prefix test
    // also catches https, and qstrncmp compares only the first 4 or 3 bytes.
    if (url && (qstrncmp(url, "http", 4) == 0 || qstrncmp(url, "ftp", 3) == 0))
        return nullptr;
    // Everything else, such as the file URLs written into the wrapper, goes to the previous loader
    // unchanged.
    return cargadorAnterior(url, id, ctxt);
}

// Structured error callback used for both schema compiling and validation; destino is the
// QStringList registered with it.
void Juntar(void* destino, xmlErrorPtr error) {
    // Warnings are dropped and only error and fatal levels are kept, so the warning from a skipped
    // http import leaves the list empty.
    if (error && error->level >= XML_ERR_ERROR)
        static_cast<QStringList*>(destino)->append(
            QStringLiteral("línea %1: %2")
                .arg(error->line)
                .arg(QString::fromUtf8(error->message).trimmed()));
}

} // namespace

ValidadorAgencia::ValidadorAgencia(const QString& carpetaEsquemas, const QString& carpetaTemporal) {
    if (!cargadorAnterior) {
        cargadorAnterior = xmlGetExternalEntityLoader();
        xmlSetExternalEntityLoader(CargadorLocal);
    }
    const QDir d(carpetaEsquemas);
    // Makes an absolute file URL for a schema in carpetaEsquemas, so the wrapper can sit in any
    // folder and spaces or other characters in the path are encoded.
    auto url = [&](const char* f) {
        return QUrl::fromLocalFile(d.absoluteFilePath(QString::fromLatin1(f))).toString();
    };
    // The imports follow the order of %1..%4, with the signature schema first so its namespace is
    // already loaded from the local copy before the other schemas refer to it.
    const QString envoltorio =
        QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
            "targetNamespace=\"urn:velandra:pruebas:envoltorio\">\n"
            "<xs:import namespace=\"http://www.w3.org/2000/09/xmldsig#\" schemaLocation=\"%1\"/>\n"
            "<xs:import namespace=\"http://schemas.xmlsoap.org/soap/envelope/\" "
            "schemaLocation=\"%2\"/>\n"
            "<xs:import namespace=\"https://www2.agenciatributaria.gob.es/static_files/common/"
            "internet/dep/aplicaciones/es/aeat/tike/cont/ws/SuministroLR.xsd\" "
            "schemaLocation=\"%3\"/>\n"
            "<xs:import namespace=\"https://www2.agenciatributaria.gob.es/static_files/common/"
            "internet/dep/aplicaciones/es/aeat/tike/cont/ws/RespuestaSuministro.xsd\" "
            "schemaLocation=\"%4\"/>\n"
            "</xs:schema>\n")
            .arg(url("xmldsig-core-schema.xsd"), url("soap-envelope.xsd"), url("SuministroLR.xsd"),
                 url("RespuestaSuministro.xsd"));
    // The wrapper has to exist on disk because xmlSchemaNewParserCtxt takes a path, not a buffer.
    const QString ruta = QDir(carpetaTemporal).filePath(QStringLiteral("envoltorio-agencia.xsd"));
    QFile f(ruta);
    // A failed open or write leaves esquema_ null with error_ set, which Validar then returns as
    // its only entry.
    if (!f.open(QIODevice::WriteOnly) || f.write(envoltorio.toUtf8()) < 0) {
        error_ = QStringLiteral("no se pudo escribir %1").arg(ruta);
        return;
    }
    // Closing flushes the bytes before libxml2 opens the same file by path.
    f.close();
    QStringList errores;
    // encodeName gives the path in the local 8-bit file-system encoding that the C API expects.
    xmlSchemaParserCtxtPtr ctxt = xmlSchemaNewParserCtxt(QFile::encodeName(ruta).constData());
    xmlSchemaSetParserStructuredErrors(ctxt, Juntar, &errores);
    xmlSchemaPtr esquema = xmlSchemaParse(ctxt);
    // The parser context is no longer needed once xmlSchemaParse has returned the compiled schema.
    xmlSchemaFreeParserCtxt(ctxt);
    if (!esquema) {
        // If compiling failed without any error-level message, the fallback text keeps error_
        // non-empty.
        error_ = errores.join(u'\n');
        if (error_.isEmpty())
            error_ = QStringLiteral("el esquema no compila");
        return;
    }
    // The header stores the schema as void*, so each use casts it back to xmlSchemaPtr.
    esquema_ = esquema;
}

ValidadorAgencia::~ValidadorAgencia() {
    if (esquema_)
        xmlSchemaFree(static_cast<xmlSchemaPtr>(esquema_));
}

QStringList ValidadorAgencia::Validar(const QByteArray& xml,
                                      const QStringList& elementosCuerpo) const {
    // Without a schema nothing is validated; the reason comes back as a single-entry list.
    if (!esquema_)
        return {QStringLiteral("sin esquema: ") + error_};
    QStringList errores;
    // Lo que va en el Body: el primer elemento dentro de él.
    {
        // camino holds local names from the root down. For Envelope, Header (closed), then Body
        // opening, camino is [Envelope, Body], so the next start element is recorded and the loop
        // stops. Namespace prefixes are ignored.
        QXmlStreamReader r(xml);
        QStringList camino;
        QString primero;
        while (!r.atEnd() && primero.isEmpty()) {
            r.readNext();
            if (r.isStartElement()) {
                if (camino.size() == 2 && camino[1] == QLatin1String("Body"))
                    primero = r.name().toString();
                camino << r.name().toString();
            } else if (r.isEndElement()) {
                camino.removeLast();
            }
        }
        // If Body has no child element, primero stays empty and is reported unless elementosCuerpo
        // contains an empty string. Example: Body holds X and the list is {A, B}, giving "el Body
        // lleva «X», no A ni B".
        if (!elementosCuerpo.contains(primero))
            errores << QStringLiteral("el Body lleva «%1», no %2")
                           .arg(primero, elementosCuerpo.join(QStringLiteral(" ni ")));
    }
    // XML_PARSE_NONET stops the parser from fetching anything from the network; "peticion.xml"
    // only names the document.
    xmlDocPtr doc =
        xmlReadMemory(xml.constData(), int(xml.size()), "peticion.xml", nullptr, XML_PARSE_NONET);
    // Malformed input keeps whatever the Body check already added.
    if (!doc)
        return errores << QStringLiteral("no es XML bien formado");
    xmlSchemaValidCtxtPtr v = xmlSchemaNewValidCtxt(static_cast<xmlSchemaPtr>(esquema_));
    xmlSchemaSetValidStructuredErrors(v, Juntar, &errores);
    const int rc = xmlSchemaValidateDoc(v, doc);
    xmlSchemaFreeValidCtxt(v);
    xmlFreeDoc(doc);
    // xmlSchemaValidateDoc returns 0 when the document is valid. Any other code that produced no
    // error-level message still adds one entry, so an invalid document never yields an empty list.
    if (rc != 0 && errores.isEmpty())
        errores << QStringLiteral("no valida (código %1)").arg(rc);
    return errores;
}

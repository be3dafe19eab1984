#include "EsquemaIncorporado.h"

#include <QByteArray>
#include <QFile>
#include <QHash>

#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <cstring>
#include <mutex>

namespace lectorfacturae {

namespace {

constexpr char RecursoFacturae[] = ":/esquemas/Facturaev3_2_1.xsd";
constexpr char RecursoFirma[] = ":/esquemas/xmldsig-core-schema.xsd";
// Como lo nombra el import del esquema de Facturae.
constexpr char UbicacionFirma[] = "xmldsig-core-schema.xsd";

QByteArray LeerRecurso(const char* nombre) {
    QFile f(QString::fromLatin1(nombre));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// Mientras se compila un esquema, las únicas entidades externas que se
// cargan son los esquemas incorporados que nombra, desde la memoria; todo lo
// demás (el DTD que nombra el esquema de la firma, cualquier dirección) se
// rechaza: nada de red ni de disco.
const QHash<QByteArray, QByteArray>* gIncluidos = nullptr;

xmlParserInputPtr CargadorEsquemas(const char* url, const char*, xmlParserCtxtPtr ctxt) {
    if (url == nullptr || gIncluidos == nullptr)
        return nullptr;
    const auto it = gIncluidos->constFind(QByteArray(url));
    if (it == gIncluidos->constEnd())
        return nullptr;
    xmlParserInputBufferPtr buf =
        xmlParserInputBufferCreateMem(it->constData(), int(it->size()), XML_CHAR_ENCODING_NONE);
    if (!buf)
        return nullptr;
    xmlParserInputPtr entrada = xmlNewIOInputStream(ctxt, buf, XML_CHAR_ENCODING_NONE);
    if (!entrada)
        xmlFreeParserInputBuffer(buf);
    return entrada;
}

} // namespace

void SinMensajes(void*, xmlErrorPtr) {}

xmlSchemaPtr CompilarEsquemaIncorporado(const QByteArray& principal,
                                        const QHash<QByteArray, QByteArray>& incluidos) {
    xmlInitParser();
    // El cargador es global en libxml2: se pone solo mientras se compila.
    static std::mutex cerrojo;
    const std::lock_guard<std::mutex> bloqueo(cerrojo);
    const xmlExternalEntityLoader anterior = xmlGetExternalEntityLoader();
    xmlSetExternalEntityLoader(CargadorEsquemas);
    gIncluidos = &incluidos;
    xmlSchemaPtr esquema = nullptr;
    xmlSchemaParserCtxtPtr pctxt =
        xmlSchemaNewMemParserCtxt(principal.constData(), int(principal.size()));
    if (pctxt) {
        xmlSchemaSetParserStructuredErrors(pctxt, SinMensajes, nullptr);
        esquema = xmlSchemaParse(pctxt);
        xmlSchemaFreeParserCtxt(pctxt);
    }
    gIncluidos = nullptr;
    xmlSetExternalEntityLoader(anterior);
    return esquema;
}

const Esquema& EsquemaFacturae() {
    static const Esquema esquema = [] {
        Esquema e;
        xmlInitParser();
        const QByteArray facturae = LeerRecurso(RecursoFacturae);
        const QByteArray firma = LeerRecurso(RecursoFirma);
        if (facturae.isEmpty() || firma.isEmpty()) {
            e.error = QStringLiteral("Falta el esquema Facturae 3.2.1 incorporado al programa.");
            return e;
        }
        e.esquema = CompilarEsquemaIncorporado(facturae, {{QByteArray(UbicacionFirma), firma}});
        if (!e.esquema)
            e.error = QStringLiteral("No se pudo preparar el esquema Facturae 3.2.1 incorporado.");
        return e;
    }();
    return esquema;
}

} // namespace lectorfacturae

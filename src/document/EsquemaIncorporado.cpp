#include "EsquemaIncorporado.h"

#include <QByteArray>
#include <QFile>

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

// Mientras se compila el esquema, la única entidad externa que se carga es
// el esquema de la firma XML, desde los recursos del programa; todo lo demás
// (el DTD que nombra ese esquema, cualquier dirección) se rechaza: nada de
// red ni de disco.
const QByteArray* gFirmaCompilando = nullptr;

xmlParserInputPtr CargadorEsquemas(const char* url, const char*, xmlParserCtxtPtr ctxt) {
    if (url && gFirmaCompilando && std::strcmp(url, UbicacionFirma) == 0) {
        xmlParserInputBufferPtr buf = xmlParserInputBufferCreateMem(
            gFirmaCompilando->constData(), int(gFirmaCompilando->size()), XML_CHAR_ENCODING_NONE);
        if (!buf)
            return nullptr;
        xmlParserInputPtr entrada = xmlNewIOInputStream(ctxt, buf, XML_CHAR_ENCODING_NONE);
        if (!entrada)
            xmlFreeParserInputBuffer(buf);
        return entrada;
    }
    return nullptr;
}

} // namespace

void SinMensajes(void*, xmlErrorPtr) {}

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
        // El cargador es global en libxml2: se pone solo mientras se compila.
        static std::mutex cerrojo;
        const std::lock_guard<std::mutex> bloqueo(cerrojo);
        const xmlExternalEntityLoader anterior = xmlGetExternalEntityLoader();
        xmlSetExternalEntityLoader(CargadorEsquemas);
        gFirmaCompilando = &firma;
        xmlSchemaParserCtxtPtr pctxt =
            xmlSchemaNewMemParserCtxt(facturae.constData(), int(facturae.size()));
        if (pctxt) {
            xmlSchemaSetParserStructuredErrors(pctxt, SinMensajes, nullptr);
            e.esquema = xmlSchemaParse(pctxt);
            xmlSchemaFreeParserCtxt(pctxt);
        }
        gFirmaCompilando = nullptr;
        xmlSetExternalEntityLoader(anterior);
        if (!e.esquema)
            e.error = QStringLiteral("No se pudo preparar el esquema Facturae 3.2.1 incorporado.");
        return e;
    }();
    return esquema;
}

} // namespace lectorfacturae

/*
 * Validates a whole record document against the official schemas built into the program's Qt
 * resources. Esquema compiles them once per process through a small wrapper that imports the XML
 * signature schema before the record schemas. It feeds the compiler an in-memory map from file
 * name to content and keeps either the compiled schema or a message saying why there is none.
 * ErroresEsquemaRegistros parses the document with libxml2, with network access disabled, and
 * validates it against that shared schema. It returns an empty string when the document is valid;
 * otherwise it returns the first reported error or a generic message.
 */
#include "EsquemasRegistros.h"

#include "EsquemaIncorporado.h"

#include <QFile>
#include <QHash>

#include <libxml/parser.h>
#include <libxml/xmlschemas.h>

#include <memory>

namespace {

// An unreadable resource gives an empty array, which Esquema treats as a missing schema.
QByteArray LeerRecurso(const QString& nombre) {
    QFile f(nombre);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// El envoltorio: la firma XML primero, para que los esquemas de la Agencia,
// que la importan de su dirección en internet, la encuentren ya cargada.
constexpr char Envoltorio[] =
    R"(<?xml version="1.0" encoding="UTF-8"?>
<schema xmlns="http://www.w3.org/2001/XMLSchema">
  <import namespace="http://www.w3.org/2000/09/xmldsig#" schemaLocation="xmldsig-core-schema.xsd"/>
  <import namespace="https://www2.agenciatributaria.gob.es/static_files/common/internet/dep/aplicaciones/es/aeat/tike/cont/ws/SuministroLR.xsd" schemaLocation="SuministroLR.xsd"/>
  <import namespace="https://www2.agenciatributaria.gob.es/static_files/common/internet/dep/aplicaciones/es/aeat/tike/cont/ws/EventosSIF.xsd" schemaLocation="EventosSIF.xsd"/>
</schema>)";

// After Esquema runs, exactly one of the two is set: the compiled schema, or the error that
// explains why it is absent.
struct Compilado {
    xmlSchemaPtr esquema = nullptr;
    QString error;
};

// The lambda runs once, on the first call, and C++ makes that initialisation thread-safe. A
// failure is cached as well, so every later call returns the same error without retrying. The
// compiled schema is held for the whole process.
const Compilado& Esquema() {
    static const Compilado compilado = [] {
        Compilado c;
        // The keys are the file names that the wrapper and the importing schemas use as
        // schemaLocation, so they must match exactly.
        QHash<QByteArray, QByteArray> esquemas;
        // La copia de la firma XML es la misma que usa la factura Facturae.
        esquemas.insert("xmldsig-core-schema.xsd",
                        LeerRecurso(QStringLiteral(":/esquemas/xmldsig-core-schema.xsd")));
        for (const char* nombre :
             {"SuministroLR.xsd", "SuministroInformacion.xsd", "EventosSIF.xsd"})
            esquemas.insert(nombre,
                            LeerRecurso(QStringLiteral(":/registros/") + QLatin1String(nombre)));
        // All four schemas must be present before compiling; a single empty entry stops here with
        // the missing-schemas message.
        for (const QByteArray& contenido : std::as_const(esquemas))
            if (contenido.isEmpty()) {
                c.error = QStringLiteral("Faltan los esquemas de los registros de facturación "
                                         "incorporados al programa.");
                return c;
            }
        c.esquema = lectorfacturae::CompilarEsquemaIncorporado(QByteArray(Envoltorio), esquemas);
        if (!c.esquema)
            c.error = QStringLiteral("No se pudieron preparar los esquemas de los registros de "
                                     "facturación incorporados.");
        return c;
    }();
    return compilado;
}

struct LiberarDoc {
    void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};

// Validation error callback. `contexto` is the caller's QString, and only the first message is
// kept, together with its line, so later errors caused by the first do not replace it.
void AnotarPrimero(void* contexto, xmlErrorPtr error) {
    auto* texto = static_cast<QString*>(contexto);
    if (texto->isEmpty() && error != nullptr && error->message != nullptr)
        *texto = QStringLiteral("línea %1: %2")
                     .arg(error->line)
                     .arg(QString::fromUtf8(error->message).trimmed());
}

} // namespace

QString ErroresEsquemaRegistros(const QByteArray& xml) {
    const Compilado& c = Esquema();
    if (!c.esquema)
        return c.error;
    // The unique_ptr frees the parsed document on every return path below. NONET forbids network
    // access, and NOERROR and NOWARNING keep parser messages from being printed.
    std::unique_ptr<xmlDoc, LiberarDoc> doc(
        xmlReadMemory(xml.constData(), int(xml.size()), nullptr, nullptr,
                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (!doc)
        return QStringLiteral("no es un XML bien formado");
    // A new validation context is made on each call and freed right after validating. `error`
    // stays empty until the callback fills it.
    xmlSchemaValidCtxtPtr v = xmlSchemaNewValidCtxt(c.esquema);
    if (!v)
        return QStringLiteral("no se pudo preparar la validación");
    QString error;
    xmlSchemaSetValidStructuredErrors(v, AnotarPrimero, &error);
    const int resultado = xmlSchemaValidateDoc(v, doc.get());
    xmlSchemaFreeValidCtxt(v);
    // A result of 0 means valid. Any other result is reported with the first message, or with the
    // generic text if libxml2 gave none.
    if (resultado == 0)
        return {};
    return error.isEmpty() ? QStringLiteral("no cumple el esquema") : error;
}

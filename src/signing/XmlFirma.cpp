/*
 * Sets up libxml2, xmlsec and OpenSSL once per process, turns invoice files and small in-memory
 * records into owned libxml2 documents, and supplies the helpers used to check an enveloped
 * signature. A file is read in two steps: LeerBytes uses the bounded reader and maps each outcome
 * to a user message, then AnalizarDocumento rejects malformed XML, any DOCTYPE and a missing root.
 * ResumenCanonico streams the C14N output straight into an OpenSSL digest. CoincideSinFirma
 * detaches the signature, takes that digest, puts the signature back and compares the result with
 * DigestValue. xmlsec errors are collected per thread in a short list that ErroresXmlsec hands
 * over and empties.
 */
#include "XmlFirma.h"

#include "Error.h"
#include "LecturaAcotada.h"

#include <QDir>
#include <QFile>
#include <libxml/c14n.h>
#include <libxml/parser.h>
#include <openssl/evp.h>
#include <openssl/provider.h>
// xmlsec.h primero: define los tipos que usan las demás.
#include <xmlsec/xmlsec.h>

#include <xmlsec/errors.h>
#include <xmlsec/openssl/app.h>
#include <xmlsec/openssl/crypto.h>

#include <cstring>
#include <mutex>

namespace xmlfirma {

namespace {

// Per thread, so verifications running at the same time do not mix their messages.
// AnotarErrorXmlsec fills it and ErroresXmlsec empties it.
thread_local QStringList erroresXmlsec;

// Installed as the xmlsec error callback in Iniciar, which ignores the file and line arguments.
// Each entry reads "func object subject (reason): message", and a null string becomes empty.
void AnotarErrorXmlsec(const char*, int, const char* func, const char* objeto, const char* sujeto,
                       int razon, const char* mensaje) {
    const auto t = [](const char* c) { return QString::fromUtf8(c ? c : ""); };
    // Solo los últimos: bastan para explicar el fallo.
    if (erroresXmlsec.size() > 20)
        erroresXmlsec.removeFirst();
    // The size check runs before the append, so the list tops out at 21 entries: at 21 the oldest
    // is dropped and the new one brings it back to 21.
    erroresXmlsec << QStringLiteral("%1 %2 %3 (%4): %5")
                         .arg(t(func), t(objeto), t(sujeto))
                         .arg(razon)
                         .arg(t(mensaje));
}

} // namespace

// call_once runs the body exactly once, even when threads call at the same time. If the body
// throws, the flag is not set and a later call tries again.
void Iniciar() {
    static std::once_flag hecho;
    // Los proveedores viven lo que el proceso; se guardan para que sigan a
    // mano (y el detector de fugas no los tome por perdidos).
    static OSSL_PROVIDER* proveedores[2] = {};
    std::call_once(hecho, [] {
        xmlInitParser();
        // Los certificados de hace años vienen cifrados con algoritmos que
        // OpenSSL 3 solo trae en su proveedor "legacy": se cargan los dos.
        proveedores[0] = OSSL_PROVIDER_try_load(nullptr, "legacy", 1);
        proveedores[1] = OSSL_PROVIDER_try_load(nullptr, "default", 1);
        // Core init comes first, then the version check, then the OpenSSL app and crypto layers.
        // Any failure throws ErrorVelandra out of call_once.
        if (xmlSecInit() < 0 || xmlSecCheckVersion() != 1 || xmlSecOpenSSLAppInit(nullptr) < 0 ||
            xmlSecOpenSSLInit() < 0)
            throw ErrorVelandra(
                QStringLiteral("No se pudo preparar la biblioteca de firma XML (xmlsec)."));
        // Después de xmlSecInit, que pone la suya.
        xmlSecErrorsSetCallback(AnotarErrorXmlsec);
    });
}

// The swap leaves this thread's list empty, so each call returns only what was recorded since the
// previous one.
QStringList ErroresXmlsec() {
    QStringList lista;
    lista.swap(erroresXmlsec);
    return lista;
}

// Bien returns with the buffer filled and every other outcome throws. Error leaves the switch and
// falls to the generic message at the end.
void LeerBytes(const QString& ruta, QByteArray& bytes) {
    const QString nombre = QDir::toNativeSeparators(ruta);
    // El lector acotado: solo un fichero normal, abierto sin bloquear (una
    // tubería con nombre no detiene nada) y nunca más allá del límite
    // (/dev/zero no agota la memoria).
    switch (LeerFichero(ruta, TamanoMaximoFactura, bytes)) {
    case LecturaFichero::Bien:
        return;
    case LecturaFichero::NoSeAbre:
        throw ErrorVelandra(QStringLiteral("No se pudo leer el fichero %1: no existe o no hay "
                                           "permiso para leerlo.")
                                .arg(nombre));
    case LecturaFichero::NoEsFichero:
        throw ErrorVelandra(
            QStringLiteral("No se lee %1: no es un fichero normal (una carpeta, una tubería o un "
                           "dispositivo).")
                .arg(nombre));
    // With the 512 MB limit the message shows 536870912 / 1048576 = 512.
    case LecturaFichero::Grande:
        throw ErrorVelandra(
            QStringLiteral("El fichero %1 es demasiado grande para ser una factura (más de %2 MB).")
                .arg(nombre)
                .arg(TamanoMaximoFactura / (1024 * 1024)));
    case LecturaFichero::Error:
        break;
    }
    throw ErrorVelandra(QStringLiteral("No se pudo leer el fichero %1.").arg(nombre));
}

// The raw bytes land in the caller's buffer, so the caller keeps the exact text alongside the
// parsed tree.
Documento LeerDocumento(const QString& ruta, QByteArray& bytes) {
    LeerBytes(ruta, bytes);
    return AnalizarDocumento(ruta, bytes);
}

// Bytes that come through LeerBytes are at most TamanoMaximoFactura, which fits the int length
// libxml2 takes. A parser context is created so the last error, with its line, can be read back on
// failure.
Documento AnalizarDocumento(const QString& ruta, const QByteArray& bytes) {
    Iniciar();
    const QString nombre = QDir::toNativeSeparators(ruta);
    xmlParserCtxtPtr contexto = xmlNewParserCtxt();
    if (contexto == nullptr)
        throw std::bad_alloc();
    // Sin red, sin expandir entidades y sin avisos por la salida de error.
    Documento doc(xmlCtxtReadMemory(contexto, bytes.constData(), static_cast<int>(bytes.size()),
                                    nullptr, nullptr,
                                    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    // The error is read while the context still exists, because it belongs to the context that is
    // freed just below.
    QString motivo;
    if (!doc) {
        const xmlError* e = xmlCtxtGetLastError(contexto);
        motivo = e && e->message ? QStringLiteral("línea %1: %2")
                                       .arg(e->line)
                                       .arg(QString::fromUtf8(e->message).trimmed())
                                 : QStringLiteral("no se pudo analizar");
    }
    // Freed before the failure check, so the context is released both when parsing succeeds and
    // when it fails.
    xmlFreeParserCtxt(contexto);
    if (!doc)
        throw ErrorVelandra(
            QStringLiteral("El fichero %1 no es un XML bien formado (%2).").arg(nombre, motivo));
    // Una factura no lleva DOCTYPE: con él vendrían entidades y atributos por
    // defecto que cambian lo que se firma.
    if (doc->intSubset != nullptr || doc->extSubset != nullptr)
        throw ErrorVelandra(QStringLiteral("El fichero %1 lleva una declaración DOCTYPE, que una "
                                           "factura electrónica no puede llevar.")
                                .arg(nombre));
    // A document can parse and still have no root element, and every caller expects one.
    if (xmlDocGetRootElement(doc.get()) == nullptr)
        throw ErrorVelandra(QStringLiteral("El fichero %1 no tiene elemento raíz.").arg(nombre));
    return doc;
}

// Same checks as AnalizarDocumento but without its own parser context. A parse failure and a
// missing root therefore produce one message, with no line number.
Documento LeerDatos(const QByteArray& bytes, const QString& nombre) {
    Iniciar();
    Documento doc(xmlReadMemory(bytes.constData(), static_cast<int>(bytes.size()), nullptr, nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (!doc || xmlDocGetRootElement(doc.get()) == nullptr)
        throw ErrorVelandra(QStringLiteral("%1 no es un XML bien formado.").arg(nombre));
    if (doc->intSubset != nullptr || doc->extSubset != nullptr)
        throw ErrorVelandra(QStringLiteral("%1 lleva una declaración DOCTYPE.").arg(nombre));
    return doc;
}

namespace {

// Output callback for the libxml2 buffer: each chunk of canonical text goes into the digest.
// Returning n reports every byte as written, while -1 makes the write fail, and that failure shows
// up as a negative result from C14N or from closing.
int ResumirTrozo(void* contexto, const char* datos, int n) {
    return EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(contexto), datos, static_cast<size_t>(n)) == 1
               ? n
               : -1;
}

} // namespace

// Streaming means the canonical form is never held whole in memory. No node set and no inclusive
// prefixes are passed, and mode 0 drops comments. The buffer must be closed before
// EVP_DigestFinal_ex, because closing flushes the last chunks into the digest. The result is 20
// bytes with SHA-1 and 32 with SHA-256.
QByteArray ResumenCanonico(xmlDoc* doc, const evp_md_st* algoritmo) {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> resumen(EVP_MD_CTX_new(),
                                                                    EVP_MD_CTX_free);
    EVP_DigestInit_ex(resumen.get(), algoritmo, nullptr);
    xmlOutputBufferPtr salida =
        xmlOutputBufferCreateIO(ResumirTrozo, nullptr, resumen.get(), nullptr);
    const int escritos = xmlC14NExecute(doc, nullptr, nullptr, XML_C14N_1_0, nullptr, 0, salida);
    const int cerrado = xmlOutputBufferClose(salida);
    unsigned char huella[EVP_MAX_MD_SIZE];
    unsigned int largo = 0;
    if (escritos < 0 || cerrado < 0 || EVP_DigestFinal_ex(resumen.get(), huella, &largo) != 1)
        throw ErrorVelandra(QStringLiteral("No se pudo obtener la forma canónica de la factura."));
    return QByteArray(reinterpret_cast<const char*>(huella), static_cast<qsizetype>(largo));
}

// Finds the first Transform, then collects the Algorithm of it and of every element sibling after
// it. Only [enveloped] or [enveloped, C14N 1.0] pass, and order counts: [C14N, enveloped] fails,
// and so does no Transforms at all (an empty list).
bool SoloFirmaEnvuelta(const xmlNode* referencia) {
    QStringList transformaciones;
    for (xmlNode* t = Hijo(Hijo(referencia, "Transforms", NsFirma), "Transform", NsFirma);
         t != nullptr; t = t->next)
        if (t->type == XML_ELEMENT_NODE)
            transformaciones << Algoritmo(t);
    const QString envuelta =
        QStringLiteral("http://www.w3.org/2000/09/xmldsig#enveloped-signature");
    const QString c14n = QStringLiteral("http://www.w3.org/TR/2001/REC-xml-c14n-20010315");
    return transformaciones == QStringList{envuelta} ||
           transformaciones == QStringList{envuelta, c14n};
}

// The parent and next sibling are saved so the signature goes back to the same spot. With no next
// sibling it was the last child, so it is appended to the parent. A missing DigestValue gives
// empty text, which decodes to empty bytes and never matches.
bool CoincideSinFirma(xmlNode* firma, const xmlNode* referencia, const evp_md_st* algoritmo) {
    xmlNode* padre = firma->parent;
    xmlNode* siguiente = firma->next;
    xmlUnlinkNode(firma);
    const QByteArray resumen = ResumenCanonico(firma->doc, algoritmo);
    if (siguiente != nullptr)
        xmlAddPrevSibling(siguiente, firma);
    else
        xmlAddChild(padre, firma);
    return resumen == QByteArray::fromBase64(
                          Texto(Hijo(referencia, "DigestValue", NsFirma)).trimmed().toLatin1());
}

// A copy flag of 2 copies the element with its attributes and namespace declarations but without
// children.
Documento Sustituto(const xmlNode* raiz) {
    Documento doc(xmlNewDoc(X("1.0")));
    xmlNode* copia = xmlDocCopyNode(const_cast<xmlNode*>(raiz), doc.get(), 2);
    if (!doc || copia == nullptr)
        throw std::bad_alloc();
    xmlDocSetRootElement(doc.get(), copia);
    return doc;
}

// xmlNodeGetContent joins the text of all descendants into a new string, which is freed once it
// has been copied into the QString.
QString Texto(const xmlNode* nodo) {
    if (nodo == nullptr)
        return {};
    xmlChar* t = xmlNodeGetContent(nodo);
    QString texto = QString::fromUtf8(reinterpret_cast<const char*>(t));
    xmlFree(t);
    return texto;
}

// Only attributes without a namespace are matched. An attribute with an empty value returns a
// pointer to an empty string, not null, so URI="" and a missing URI stay distinguishable.
const xmlChar* Atributo(const xmlNode* nodo, const char* nombre) {
    if (nodo == nullptr)
        return nullptr;
    for (const xmlAttr* a = nodo->properties; a != nullptr; a = a->next)
        if (a->ns == nullptr && std::strcmp(reinterpret_cast<const char*>(a->name), nombre) == 0)
            return a->children != nullptr ? a->children->content : X("");
    return nullptr;
}

QString Algoritmo(const xmlNode* metodo) {
    const xmlChar* a = Atributo(metodo, "Algorithm");
    return a != nullptr ? QString::fromUtf8(reinterpret_cast<const char*>(a)) : QString();
}

// A null ns accepts any namespace, or none. A non-null ns is compared with the href, so the prefix
// used in the file does not matter.
bool Es(const xmlNode* nodo, const char* nombre, const char* ns) {
    return nodo != nullptr && nodo->type == XML_ELEMENT_NODE &&
           std::strcmp(reinterpret_cast<const char*>(nodo->name), nombre) == 0 &&
           (ns == nullptr || (nodo->ns != nullptr &&
                              std::strcmp(reinterpret_cast<const char*>(nodo->ns->href), ns) == 0));
}

// Text and comment children are skipped because Es accepts only elements.
xmlNode* Hijo(const xmlNode* padre, const char* nombre, const char* ns) {
    if (padre == nullptr)
        return nullptr;
    for (xmlNode* n = padre->children; n != nullptr; n = n->next)
        if (Es(n, nombre, ns))
            return n;
    return nullptr;
}

// Once a step finds nothing, Hijo returns null for every later step, so a partial path yields
// null.
xmlNode* Ruta(const xmlNode* padre, std::initializer_list<const char*> nombres, const char* ns) {
    const xmlNode* n = padre;
    for (const char* nombre : nombres)
        n = Hijo(n, nombre, ns);
    return const_cast<xmlNode*>(n);
}

// Walks back from the last child, skipping trailing text and comments. padre must not be null.
xmlNode* UltimoElemento(const xmlNode* padre) {
    for (xmlNode* n = padre->last; n != nullptr; n = n->prev)
        if (n->type == XML_ELEMENT_NODE)
            return n;
    return nullptr;
}

} // namespace xmlfirma

/*
 * Runs xmlsec verification in two forms: the whole signature, or only its Id references and its
 * value on a copy placed in a substitute document. Both build a context through NuevoContexto,
 * which takes over the key, limits the allowed transforms and URIs, and discards earlier xmlsec
 * messages. RegistrarIds must run first so that "#..." references resolve. Results come back as
 * FalloXmlsec: Xmlsec when processing fails, Referencia with the URI whose digest differs, and
 * Valor when the signature value does not verify.
 */
#include "XmlsecComprobacion.h"

#include "XmlFirma.h"

#include <xmlsec/crypto.h>
#include <xmlsec/transforms.h>
#include <xmlsec/xmldsig.h>

#include <libxml/valid.h>

#include <cstring>
#include <memory>

namespace xmlfirma {

namespace {

// The deleter frees the context, and the key it owns, on every return path.
struct LiberarContexto {
    void operator()(xmlSecDSigCtx* c) const { xmlSecDSigCtxDestroy(c); }
};
using Contexto = std::unique_ptr<xmlSecDSigCtx, LiberarContexto>;

// Solo lo que una firma de las nuestras necesita: nada de XPath, XSLT ni URI
// externas (la forma de la firma ya se ha mirado antes).
Contexto NuevoContexto(xmlSecKeyPtr clave) {
    // If creation fails nobody owns the key, so it is destroyed here to keep the promise that the
    // call takes the key.
    Contexto contexto(xmlSecDSigCtxCreate(nullptr));
    if (!contexto) {
        xmlSecKeyDestroy(clave);
        return contexto;
    }
    // Any reference transform or digest outside this list makes xmlsec fail, which is reported as
    // Xmlsec.
    for (xmlSecTransformId id :
         {xmlSecTransformInclC14NId, xmlSecTransformInclC14NWithCommentsId,
          xmlSecTransformInclC14N11Id, xmlSecTransformInclC14N11WithCommentsId,
          xmlSecTransformExclC14NId, xmlSecTransformExclC14NWithCommentsId,
          xmlSecTransformEnvelopedId, xmlSecTransformSha1Id, xmlSecTransformSha256Id,
          xmlSecTransformSha384Id, xmlSecTransformSha512Id})
        xmlSecDSigCtxEnableReferenceTransform(contexto.get(), id);
    // Signature methods are limited to RSA with SHA-1, SHA-256, SHA-384 and SHA-512, together with
    // the canonicalizations.
    for (xmlSecTransformId id :
         {xmlSecTransformInclC14NId, xmlSecTransformInclC14NWithCommentsId,
          xmlSecTransformInclC14N11Id, xmlSecTransformInclC14N11WithCommentsId,
          xmlSecTransformExclC14NId, xmlSecTransformExclC14NWithCommentsId,
          xmlSecTransformRsaSha1Id, xmlSecTransformRsaSha256Id, xmlSecTransformRsaSha384Id,
          xmlSecTransformRsaSha512Id})
        xmlSecDSigCtxEnableSignatureTransform(contexto.get(), id);
    // Only URI="" and same-document "#id" references are followed.
    contexto->enabledReferenceUris =
        xmlSecTransformUriTypeEmpty | xmlSecTransformUriTypeSameDocument;
    // From here the context owns the key and destroying the context frees it.
    contexto->signKey = clave;
    contexto->operation = xmlSecTransformOperationVerify;
    // Clears old messages so that ErroresXmlsec after this check reports only this check.
    ErroresXmlsec();
    return contexto;
}

// A reference with no URI is reported with an empty one.
FalloXmlsec FalloDeReferencia(const xmlChar* uri) {
    return {FalloXmlsec::Referencia, QByteArray(reinterpret_cast<const char*>(uri ? uri : X("")))};
}

} // namespace

// Walks forward siblings and recurses into children, registering only Id attributes without a
// namespace. Running it twice over the same tree passes, because the lookup returns the same
// attribute. Two elements with Id="a" fail: the second finds the first already registered.
bool RegistrarIds(xmlDoc* doc, xmlNode* nodo) {
    for (xmlNode* n = nodo; n != nullptr; n = n->next) {
        if (n->type != XML_ELEMENT_NODE)
            continue;
        for (xmlAttr* a = n->properties; a != nullptr; a = a->next) {
            if (a->ns != nullptr || std::strcmp(reinterpret_cast<const char*>(a->name), "Id") != 0)
                continue;
            xmlChar* valor = xmlNodeGetContent(reinterpret_cast<xmlNode*>(a));
            const xmlAttr* ya = xmlGetID(doc, valor);
            if (ya == nullptr)
                xmlAddID(nullptr, doc, valor, a);
            xmlFree(valor);
            if (ya != nullptr && ya != a)
                return false;
        }
        if (!RegistrarIds(doc, n->children))
            return false;
    }
    return true;
}

// A negative return means xmlsec could not process the signature. Otherwise, a failed status is
// blamed on the first reference marked invalid; if none is, the signature value failed.
FalloXmlsec ComprobarFirmaXmlsec(xmlNode* firma, xmlSecKeyPtr clave) {
    Contexto contexto = NuevoContexto(clave);
    if (!contexto || xmlSecDSigCtxVerify(contexto.get(), firma) < 0)
        return {FalloXmlsec::Xmlsec};
    if (contexto->status == xmlSecDSigStatusSucceeded)
        return {};
    for (xmlSecSize i = 0; i < xmlSecPtrListGetSize(&contexto->signedInfoReferences); ++i) {
        auto* ref = static_cast<xmlSecDSigReferenceCtxPtr>(
            xmlSecPtrListGetItem(&contexto->signedInfoReferences, i));
        if (ref->status == xmlSecDSigStatusInvalid)
            return FalloDeReferencia(ref->uri);
    }
    return {FalloXmlsec::Valor};
}

// Non-Reference siblings and URI="" references are skipped, while a Reference with no URI is
// processed. Each reference context is added to the list before processing so the context frees
// it, and only a failed add destroys it here. The loop stops at the first reference that does not
// match.
FalloXmlsec ComprobarSignedInfoXmlsec(xmlDoc* sustituto, xmlNode* copia, xmlSecKeyPtr clave) {
    Contexto contexto = NuevoContexto(clave);
    if (!contexto)
        return {FalloXmlsec::Xmlsec};
    xmlNode* infoFirmada = Hijo(copia, "SignedInfo", NsFirma);
    for (xmlNode* r = Hijo(infoFirmada, "Reference", NsFirma); r != nullptr; r = r->next) {
        const xmlChar* uri = Atributo(r, "URI");
        if (!Es(r, "Reference", NsFirma) || (uri != nullptr && *uri == '\0'))
            continue;
        xmlSecDSigReferenceCtxPtr referencia =
            xmlSecDSigReferenceCtxCreate(contexto.get(), xmlSecDSigReferenceOriginSignedInfo);
        if (referencia == nullptr)
            return {FalloXmlsec::Xmlsec};
        if (xmlSecPtrListAdd(&contexto->signedInfoReferences, referencia) < 0) {
            xmlSecDSigReferenceCtxDestroy(referencia);
            return {FalloXmlsec::Xmlsec};
        }
        if (xmlSecDSigReferenceCtxProcessNode(referencia, r) < 0)
            return {FalloXmlsec::Xmlsec};
        if (referencia->status != xmlSecDSigStatusSucceeded)
            return FalloDeReferencia(uri);
    }
    // Canonicalization is read first, then the signature method, so the canonical bytes of
    // SignedInfo flow into the verify transform.
    xmlSecTransformCtxPtr transformaciones = &contexto->transformCtx;
    xmlSecTransformPtr canonica = xmlSecTransformCtxNodeRead(
        transformaciones, Hijo(infoFirmada, "CanonicalizationMethod", NsFirma),
        xmlSecTransformUsageC14NMethod);
    xmlSecTransformPtr metodo =
        xmlSecTransformCtxNodeRead(transformaciones, Hijo(infoFirmada, "SignatureMethod", NsFirma),
                                   xmlSecTransformUsageSignatureMethod);
    if (canonica == nullptr || metodo == nullptr)
        return {FalloXmlsec::Xmlsec};
    metodo->operation = xmlSecTransformOperationVerify;
    if (xmlSecTransformSetKey(metodo, contexto->signKey) < 0)
        return {FalloXmlsec::Xmlsec};
    // SignedInfo and its descendants without comments, taken inside the substitute so inherited
    // namespaces canonicalize as they do in the invoice.
    xmlSecNodeSetPtr nodos = xmlSecNodeSetGetChildren(sustituto, infoFirmada, 1, 0);
    if (nodos == nullptr)
        return {FalloXmlsec::Xmlsec};
    const int hecho = xmlSecTransformCtxXmlExecute(transformaciones, nodos);
    xmlSecNodeSetDestroy(nodos);
    // The transform checks the base64 SignatureValue. A status other than Ok means the value does
    // not match and gives Valor.
    if (hecho < 0 || xmlSecTransformVerifyNodeContent(
                         metodo, Hijo(copia, "SignatureValue", NsFirma), transformaciones) < 0)
        return {FalloXmlsec::Xmlsec};
    if (metodo->status != xmlSecTransformStatusOk)
        return {FalloXmlsec::Valor};
    return {};
}

} // namespace xmlfirma

#include "VerificacionXadesDatos.h"

#include "Certificado.h"
#include "Error.h"
#include "XmlFirma.h"

#include <openssl/evp.h>
#include <openssl/x509.h>
#include <xmlsec/crypto.h>
#include <xmlsec/openssl/evp.h>
#include <xmlsec/xmldsig.h>
#include <xmlsec/xmltree.h>

#include <cstring>
#include <memory>

using namespace xmlfirma;

namespace {

struct LiberarContexto {
    void operator()(xmlSecDSigCtx* c) const { xmlSecDSigCtxDestroy(c); }
};
struct LiberarX509 {
    void operator()(X509* c) const { X509_free(c); }
};

[[noreturn]] void Falla(const QString& motivo) {
    throw ErrorVelandra(motivo);
}

QString Algoritmo(const xmlNode* metodo) {
    const xmlChar* a = Atributo(metodo, "Algorithm");
    return a != nullptr ? QString::fromUtf8(reinterpret_cast<const char*>(a)) : QString();
}

const EVP_MD* Resumen(const QString& algoritmo) {
    if (algoritmo == QLatin1String(AlgoritmoSha1))
        return EVP_sha1();
    if (algoritmo == QLatin1String(AlgoritmoSha256))
        return EVP_sha256();
    if (algoritmo == QLatin1String("http://www.w3.org/2001/04/xmlenc#sha512"))
        return EVP_sha512();
    return nullptr;
}

// Todas las firmas del documento (debe haber una sola) y los Id que llevan
// dentro, registrados para que las referencias "#..." los encuentren.
void BuscarFirmas(xmlNode* n, QList<xmlNode*>& firmas) {
    for (; n != nullptr; n = n->next) {
        if (n->type != XML_ELEMENT_NODE)
            continue;
        if (Es(n, "Signature", NsFirma))
            firmas << n;
        BuscarFirmas(n->children, firmas);
    }
}

void RegistrarIds(xmlDoc* doc, xmlNode* n) {
    for (; n != nullptr; n = n->next) {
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
                Falla(QStringLiteral("La firma lleva identificadores repetidos."));
        }
        RegistrarIds(doc, n->children);
    }
}

void HabilitarAlgoritmos(xmlSecDSigCtx* contexto) {
    for (xmlSecTransformId id : {xmlSecTransformInclC14NId, xmlSecTransformInclC14NWithCommentsId,
                                 xmlSecTransformExclC14NId, xmlSecTransformExclC14NWithCommentsId,
                                 xmlSecTransformEnvelopedId, xmlSecTransformSha1Id,
                                 xmlSecTransformSha256Id, xmlSecTransformSha512Id})
        xmlSecDSigCtxEnableReferenceTransform(contexto, id);
    for (xmlSecTransformId id :
         {xmlSecTransformInclC14NId, xmlSecTransformInclC14NWithCommentsId,
          xmlSecTransformExclC14NId, xmlSecTransformExclC14NWithCommentsId,
          xmlSecTransformRsaSha1Id, xmlSecTransformRsaSha256Id, xmlSecTransformRsaSha512Id})
        xmlSecDSigCtxEnableSignatureTransform(contexto, id);
    contexto->enabledReferenceUris =
        xmlSecTransformUriTypeEmpty | xmlSecTransformUriTypeSameDocument;
}

VerificacionXadesDatos Verificar(const QByteArray& xml, const PoliticaFirmaXades& politica) {
    Documento documento = LeerDatos(xml, QStringLiteral("El registro"));
    xmlDoc* doc = documento.get();
    QList<xmlNode*> firmas;
    BuscarFirmas(xmlDocGetRootElement(doc), firmas);
    if (firmas.isEmpty())
        Falla(QStringLiteral("El registro no lleva firma electrónica."));
    if (firmas.size() > 1)
        Falla(QStringLiteral("El registro lleva más de una firma."));
    xmlNode* firma = firmas.first();
    RegistrarIds(doc, firma);

    // Qué cubren las referencias: el documento entero y las propiedades.
    xmlNode* propiedades = nullptr;
    for (xmlNode* o = firma->children; o != nullptr && propiedades == nullptr; o = o->next)
        if (Es(o, "Object", NsFirma))
            propiedades = Ruta(o, {"QualifyingProperties", "SignedProperties"}, NsXades);
    if (propiedades == nullptr)
        Falla(QStringLiteral("La firma no lleva propiedades XAdES (fecha, certificado y "
                             "política)."));
    bool documentoEntero = false, cubrePropiedades = false;
    for (xmlNode* r = Hijo(Hijo(firma, "SignedInfo", NsFirma), "Reference", NsFirma); r != nullptr;
         r = r->next) {
        if (!Es(r, "Reference", NsFirma))
            continue;
        const xmlChar* uri = Atributo(r, "URI");
        if (uri != nullptr && *uri == '\0') {
            QStringList transformaciones;
            for (xmlNode* t = Hijo(Hijo(r, "Transforms", NsFirma), "Transform", NsFirma);
                 t != nullptr; t = t->next)
                if (t->type == XML_ELEMENT_NODE)
                    transformaciones << Algoritmo(t);
            // Solo la firma envuelta (y si acaso una forma canónica): ninguna
            // transformación que deje fuera parte del registro.
            documentoEntero =
                !transformaciones.isEmpty() &&
                transformaciones.first() ==
                    QLatin1String("http://www.w3.org/2000/09/xmldsig#enveloped-signature") &&
                transformaciones.size() <= 2 &&
                (transformaciones.size() == 1 || transformaciones.last().contains(u"c14n"));
        } else if (uri != nullptr && uri[0] == '#') {
            const xmlAttr* a = xmlGetID(doc, uri + 1);
            if (a != nullptr && a->parent == propiedades)
                cubrePropiedades = true;
        }
    }
    if (!documentoEntero)
        Falla(QStringLiteral("La firma no cubre el registro entero."));
    if (!cubrePropiedades)
        Falla(QStringLiteral("La firma no cubre sus propiedades firmadas."));

    const QByteArray der = QByteArray::fromBase64(
        Texto(Ruta(Hijo(firma, "KeyInfo", NsFirma), {"X509Data", "X509Certificate"}, NsFirma))
            .toLatin1());
    const unsigned char* p = reinterpret_cast<const unsigned char*>(der.constData());
    std::unique_ptr<X509, LiberarX509> certificado(d2i_X509(nullptr, &p, der.size()));
    if (!certificado)
        Falla(QStringLiteral("La firma no lleva el certificado del firmante."));

    std::unique_ptr<xmlSecDSigCtx, LiberarContexto> contexto(xmlSecDSigCtxCreate(nullptr));
    if (!contexto)
        Falla(QStringLiteral("No se pudo preparar la comprobación de la firma."));
    HabilitarAlgoritmos(contexto.get());
    contexto->signKey = xmlSecKeyCreate();
    if (contexto->signKey == nullptr ||
        xmlSecKeySetValue(contexto->signKey,
                          xmlSecOpenSSLEvpKeyAdopt(X509_get_pubkey(certificado.get()))) < 0)
        Falla(QStringLiteral("No se pudo leer la clave del certificado de la firma."));
    ErroresXmlsec();
    if (xmlSecDSigCtxVerify(contexto.get(), firma) < 0)
        Falla(QStringLiteral("No se pudo comprobar la firma: %1").arg(ErroresXmlsec().value(0)));
    if (contexto->status != xmlSecDSigStatusSucceeded) {
        for (xmlSecSize i = 0; i < xmlSecPtrListGetSize(&contexto->signedInfoReferences); ++i) {
            auto* ref = static_cast<xmlSecDSigReferenceCtxPtr>(
                xmlSecPtrListGetItem(&contexto->signedInfoReferences, i));
            if (ref->status == xmlSecDSigStatusInvalid)
                Falla(ref->uri != nullptr && *ref->uri == '\0'
                          ? QStringLiteral("El registro ha cambiado después de firmarlo.")
                          : QStringLiteral("Las propiedades firmadas han cambiado después de "
                                           "firmar."));
        }
        Falla(QStringLiteral("El valor de la firma no corresponde a lo firmado."));
    }

    // El certificado firmante está entre los de SigningCertificate.
    xmlNode* deFirma = Hijo(propiedades, "SignedSignatureProperties", NsXades);
    bool certificadoNombrado = false;
    for (xmlNode* c = Hijo(Hijo(deFirma, "SigningCertificate", NsXades), "Cert", NsXades);
         c != nullptr && !certificadoNombrado; c = c->next) {
        if (!Es(c, "Cert", NsXades))
            continue;
        xmlNode* resumen = Hijo(c, "CertDigest", NsXades);
        const EVP_MD* algoritmo = Resumen(Algoritmo(Hijo(resumen, "DigestMethod", NsFirma)));
        unsigned char huella[EVP_MAX_MD_SIZE];
        unsigned int largo = 0;
        certificadoNombrado =
            algoritmo != nullptr &&
            X509_digest(certificado.get(), algoritmo, huella, &largo) == 1 &&
            QByteArray::fromBase64(
                Texto(Hijo(resumen, "DigestValue", NsFirma)).trimmed().toLatin1()) ==
                QByteArray(reinterpret_cast<const char*>(huella), static_cast<qsizetype>(largo));
    }
    if (!certificadoNombrado)
        Falla(QStringLiteral("El certificado de las propiedades firmadas no es el de la firma."));

    xmlNode* idPolitica =
        Ruta(deFirma, {"SignaturePolicyIdentifier", "SignaturePolicyId"}, NsXades);
    if (Texto(Ruta(idPolitica, {"SigPolicyId", "Identifier"}, NsXades)).trimmed() !=
        QString::fromUtf8(politica.identificador))
        Falla(QStringLiteral("La firma no sigue la política de firma %1.")
                  .arg(QString::fromUtf8(politica.identificador)));
    xmlNode* huellaPolitica = Hijo(idPolitica, "SigPolicyHash", NsXades);
    if (Algoritmo(Hijo(huellaPolitica, "DigestMethod", NsFirma)) != QLatin1String(AlgoritmoSha1) ||
        Texto(Hijo(huellaPolitica, "DigestValue", NsFirma)).trimmed() !=
            QString::fromUtf8(politica.huella))
        Falla(QStringLiteral("La huella de la política de firma no es la de la política %1.")
                  .arg(QString::fromUtf8(politica.identificador)));

    VerificacionXadesDatos resultado;
    resultado.correcta = true;
    const DatosCertificado datos = LeerDatosCertificado(certificado.get());
    resultado.firmante = datos.titular;
    resultado.nif = datos.nif.isEmpty() ? datos.nifEntidad : datos.nif;
    resultado.momento =
        QDateTime::fromString(Texto(Hijo(deFirma, "SigningTime", NsXades)).trimmed(), Qt::ISODate);
    return resultado;
}

} // namespace

VerificacionXadesDatos VerificarXadesDatos(const QByteArray& xml,
                                           const PoliticaFirmaXades& politica) {
    try {
        return Verificar(xml, politica);
    } catch (const ErrorVelandra& e) {
        VerificacionXadesDatos resultado;
        resultado.motivo = e.mensaje();
        return resultado;
    }
}

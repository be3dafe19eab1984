#include "VerificacionXadesDatos.h"

#include "Certificado.h"
#include "Error.h"
#include "XmlFirma.h"
#include "XmlsecComprobacion.h"

#include <libxml/c14n.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <xmlsec/crypto.h>
#include <xmlsec/nodeset.h>
#include <xmlsec/openssl/evp.h>
#include <xmlsec/xmldsig.h>
#include <xmlsec/xmltree.h>

#include <QHash>

#include <cstring>
#include <memory>
#include <optional>

using namespace xmlfirma;

namespace {

struct LiberarX509 {
    void operator()(X509* c) const { X509_free(c); }
};
struct LiberarClave {
    void operator()(EVP_PKEY* c) const { EVP_PKEY_free(c); }
};

[[noreturn]] void Falla(const QString& motivo) {
    throw ErrorVelandra(motivo);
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

void RegistrarIdsFirma(xmlDoc* doc, xmlNode* nodo) {
    if (!xmlfirma::RegistrarIds(doc, nodo))
        Falla(QStringLiteral("La firma lleva identificadores repetidos."));
}

[[noreturn]] void FallaXmlsec() {
    Falla(QStringLiteral("No se pudo comprobar la firma: %1").arg(ErroresXmlsec().value(0)));
}

[[noreturn]] void FallaReferencia(const QByteArray& uri) {
    Falla(uri.isEmpty()
              ? QStringLiteral("El registro ha cambiado después de firmarlo.")
              : QStringLiteral("Las propiedades firmadas han cambiado después de firmar."));
}

void FallaSi(const FalloXmlsec& fallo) {
    switch (fallo.tipo) {
    case FalloXmlsec::Ninguno:
        return;
    case FalloXmlsec::Xmlsec:
        FallaXmlsec();
    case FalloXmlsec::Referencia:
        FallaReferencia(fallo.uri);
    case FalloXmlsec::Valor:
        Falla(QStringLiteral("El valor de la firma no corresponde a lo firmado."));
    }
}

// Un certificado leído de una firma, con lo que cuesta sacar de él: al
// comprobar miles de registros firmados con el mismo, se lee una vez.
struct CertificadoLeido {
    std::unique_ptr<X509, LiberarX509> x509;
    std::unique_ptr<EVP_PKEY, LiberarClave> clave;
    DatosCertificado datos;
    mutable QHash<QString, QByteArray> huellas; // por algoritmo de resumen

    QByteArray Huella(const QString& algoritmo) const {
        const auto it = huellas.constFind(algoritmo);
        if (it != huellas.constEnd())
            return *it;
        const EVP_MD* md = Resumen(algoritmo);
        unsigned char huella[EVP_MAX_MD_SIZE];
        unsigned int largo = 0;
        QByteArray valor;
        if (md != nullptr && X509_digest(x509.get(), md, huella, &largo) == 1)
            valor =
                QByteArray(reinterpret_cast<const char*>(huella), static_cast<qsizetype>(largo));
        huellas.insert(algoritmo, valor);
        return valor;
    }
};

// Nulo si no es un certificado X.509 con clave.
const CertificadoLeido* CertificadoDe(const QByteArray& der) {
    thread_local QHash<QByteArray, std::shared_ptr<CertificadoLeido>> leidos;
    if (const auto it = leidos.constFind(der); it != leidos.constEnd())
        return it->get();
    const unsigned char* p = reinterpret_cast<const unsigned char*>(der.constData());
    auto c = std::make_shared<CertificadoLeido>();
    c->x509.reset(d2i_X509(nullptr, &p, der.size()));
    if (!c->x509)
        return nullptr;
    c->clave.reset(X509_get_pubkey(c->x509.get()));
    if (!c->clave)
        return nullptr;
    c->datos = LeerDatosCertificado(c->x509.get());
    // Pocos certificados distintos; si no, se empieza de nuevo.
    if (leidos.size() > 32)
        leidos.clear();
    leidos.insert(der, c);
    return c.get();
}

xmlSecKeyPtr ClaveDe(const CertificadoLeido& certificado) {
    xmlSecKeyPtr clave = xmlSecKeyCreate();
    EVP_PKEY_up_ref(certificado.clave.get());
    if (clave == nullptr ||
        xmlSecKeySetValue(clave, xmlSecOpenSSLEvpKeyAdopt(certificado.clave.get())) < 0)
        Falla(QStringLiteral("No se pudo leer la clave del certificado de la firma."));
    return clave;
}

// La comprobación entera de xmlsec, para cualquier forma de firma.
void VerificarConXmlsec(xmlNode* firma, const CertificadoLeido& certificado) {
    FallaSi(ComprobarFirmaXmlsec(firma, ClaveDe(certificado)));
}

constexpr char C14n10[] = "http://www.w3.org/TR/2001/REC-xml-c14n-20010315";
constexpr char C14n10Comentarios[] = "http://www.w3.org/TR/2001/REC-xml-c14n-20010315#WithComments";

// ¿Está el nodo (o, si es una declaración de espacio de nombres, el elemento
// que la tiene en su ámbito) dentro del elemento `datos`?
int DentroDe(void* datos, xmlNodePtr nodo, xmlNodePtr padre) {
    const xmlNode* n = nodo != nullptr && nodo->type == XML_NAMESPACE_DECL ? padre : nodo;
    for (; n != nullptr; n = n->parent)
        if (n == datos)
            return 1;
    return 0;
}

int Anadir(void* contexto, const char* datos, int n) {
    static_cast<QByteArray*>(contexto)->append(datos, n);
    return n;
}

// La forma canónica C14N 1.0 (inclusiva) del elemento con lo que lleva
// dentro, como la da la referencia "#Id" o SignedInfo: el mismo libxml2 que
// usa xmlsec, con un conjunto de nodos que se mira subiendo por los padres
// (el de xmlsec, una lista, se recorre entera por cada nodo del documento).
std::optional<QByteArray> CanonicoDe(xmlNode* elemento, const QString& algoritmo) {
    const bool comentarios = algoritmo == QLatin1String(C14n10Comentarios);
    if (!comentarios && algoritmo != QLatin1String(C14n10))
        return std::nullopt;
    QByteArray canonico;
    xmlOutputBufferPtr salida = xmlOutputBufferCreateIO(Anadir, nullptr, &canonico, nullptr);
    const int hecho = xmlC14NExecute(elemento->doc, DentroDe, elemento, XML_C14N_1_0, nullptr,
                                     comentarios ? 1 : 0, salida);
    if (xmlOutputBufferClose(salida) < 0 || hecho < 0)
        return std::nullopt;
    return canonico;
}

const EVP_MD* ResumenDeFirma(const QString& algoritmo) {
    const QString rsa = QStringLiteral("http://www.w3.org/2001/04/xmldsig-more#rsa-");
    if (algoritmo == QLatin1String("http://www.w3.org/2000/09/xmldsig#rsa-sha1"))
        return EVP_sha1();
    if (algoritmo == rsa + QLatin1String("sha256"))
        return EVP_sha256();
    if (algoritmo == rsa + QLatin1String("sha384"))
        return EVP_sha384();
    if (algoritmo == rsa + QLatin1String("sha512"))
        return EVP_sha512();
    return nullptr;
}

// Las referencias "#Id" y el valor de la firma, sin xmlsec, sobre el mismo
// documento: cada referencia con C14N 1.0 (sin transformaciones o con esa
// sola) y un resumen conocido, SignedInfo con C14N 1.0 y una firma RSA.
// False si la firma tiene otra forma: entonces lo hace xmlsec. Lanza con el
// mismo mensaje que xmlsec si algo no coincide.
bool ComprobarSignedInfoRapido(xmlNode* firma, const CertificadoLeido& certificado) {
    xmlNode* info = Hijo(firma, "SignedInfo", NsFirma);
    const EVP_MD* mdFirma = ResumenDeFirma(Algoritmo(Hijo(info, "SignatureMethod", NsFirma)));
    if (mdFirma == nullptr || EVP_PKEY_base_id(certificado.clave.get()) != EVP_PKEY_RSA)
        return false;
    struct Referencia {
        xmlNode* elemento;
        const EVP_MD* md;
        QString c14n;
        QByteArray valor, uri;
    };
    QList<Referencia> referencias;
    for (xmlNode* r = Hijo(info, "Reference", NsFirma); r != nullptr; r = r->next) {
        const xmlChar* uri = Atributo(r, "URI");
        if (!Es(r, "Reference", NsFirma) || (uri != nullptr && *uri == '\0'))
            continue;
        if (uri == nullptr || uri[0] != '#')
            return false;
        QStringList pasos;
        for (xmlNode* t = Hijo(Hijo(r, "Transforms", NsFirma), "Transform", NsFirma); t != nullptr;
             t = t->next)
            if (t->type == XML_ELEMENT_NODE)
                pasos << Algoritmo(t);
        if (pasos.size() > 1 || (pasos.size() == 1 && pasos.first() != QLatin1String(C14n10)))
            return false;
        const xmlAttr* id = xmlGetID(firma->doc, uri + 1);
        const EVP_MD* md = Resumen(Algoritmo(Hijo(r, "DigestMethod", NsFirma)));
        if (id == nullptr || id->parent == nullptr || md == nullptr)
            return false;
        referencias.push_back(
            {id->parent, md, QString::fromLatin1(C14n10),
             QByteArray::fromBase64(Texto(Hijo(r, "DigestValue", NsFirma)).trimmed().toLatin1()),
             QByteArray(reinterpret_cast<const char*>(uri))});
    }
    const std::optional<QByteArray> canonicoInfo =
        CanonicoDe(info, Algoritmo(Hijo(info, "CanonicalizationMethod", NsFirma)));
    if (!canonicoInfo)
        return false;
    for (const Referencia& r : std::as_const(referencias)) {
        const std::optional<QByteArray> canonico = CanonicoDe(r.elemento, r.c14n);
        if (!canonico)
            return false;
        unsigned char resumen[EVP_MAX_MD_SIZE];
        unsigned int largo = 0;
        if (EVP_Digest(canonico->constData(), size_t(canonico->size()), resumen, &largo, r.md,
                       nullptr) != 1)
            return false;
        if (QByteArray(reinterpret_cast<const char*>(resumen), qsizetype(largo)) != r.valor)
            FallaReferencia(r.uri);
    }
    const QByteArray valor = QByteArray::fromBase64(
        Texto(Hijo(firma, "SignatureValue", NsFirma)).simplified().remove(u' ').toLatin1());
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!ctx ||
        EVP_DigestVerifyInit(ctx.get(), nullptr, mdFirma, nullptr, certificado.clave.get()) != 1)
        return false;
    if (EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(valor.constData()),
                         size_t(valor.size()),
                         reinterpret_cast<const unsigned char*>(canonicoInfo->constData()),
                         size_t(canonicoInfo->size())) != 1)
        Falla(QStringLiteral("El valor de la firma no corresponde a lo firmado."));
    return true;
}

// Lo mismo sin que xmlsec recorra el registro entero como conjunto de nodos
// para la referencia al registro: su resumen, con libxml2 sobre el documento
// sin la firma (lo que hace la transformación de firma envuelta seguida de la
// forma canónica 1.0); las demás referencias y el valor de la firma, sobre el
// mismo documento, sin copiarlo: ComprobarSignedInfoRapido o, si la firma
// tiene otra forma, xmlsec. False si la referencia al registro tiene otra
// forma: entonces lo hace xmlsec entero.
bool VerificarRapido(xmlNode* firma, xmlNode* refDatos, const CertificadoLeido& certificado) {
    const EVP_MD* md = Resumen(Algoritmo(Hijo(refDatos, "DigestMethod", NsFirma)));
    if (md == nullptr || !SoloFirmaEnvuelta(refDatos))
        return false;
    for (xmlNode* r = Hijo(Hijo(firma, "SignedInfo", NsFirma), "Reference", NsFirma); r != nullptr;
         r = r->next) {
        const xmlChar* uri = Atributo(r, "URI");
        if (Es(r, "Reference", NsFirma) && r != refDatos && (uri == nullptr || uri[0] != '#'))
            return false;
    }

    if (!CoincideSinFirma(firma, refDatos, md))
        FallaReferencia(QByteArray());

    if (!ComprobarSignedInfoRapido(firma, certificado))
        FallaSi(ComprobarSignedInfoXmlsec(firma->doc, firma, ClaveDe(certificado)));
    return true;
}

VerificacionXadesDatos Verificar(xmlDoc* doc, const PoliticaFirmaXades& politica) {
    Iniciar();
    if (doc == nullptr || xmlDocGetRootElement(doc) == nullptr)
        Falla(QStringLiteral("El registro no es un XML bien formado."));
    if (doc->intSubset != nullptr || doc->extSubset != nullptr)
        Falla(QStringLiteral("El registro lleva una declaración DOCTYPE."));
    QList<xmlNode*> firmas;
    BuscarFirmas(xmlDocGetRootElement(doc), firmas);
    if (firmas.isEmpty())
        Falla(QStringLiteral("El registro no lleva firma electrónica."));
    if (firmas.size() > 1)
        Falla(QStringLiteral("El registro lleva más de una firma."));
    xmlNode* firma = firmas.first();
    RegistrarIdsFirma(doc, firma);

    // Qué cubren las referencias: el documento entero y las propiedades.
    xmlNode* propiedades = nullptr;
    for (xmlNode* o = firma->children; o != nullptr && propiedades == nullptr; o = o->next)
        if (Es(o, "Object", NsFirma))
            propiedades = Ruta(o, {"QualifyingProperties", "SignedProperties"}, NsXades);
    if (propiedades == nullptr)
        Falla(QStringLiteral("La firma no lleva propiedades XAdES (fecha, certificado y "
                             "política)."));
    bool documentoEntero = false, cubrePropiedades = false;
    xmlNode* refDatos = nullptr;
    for (xmlNode* r = Hijo(Hijo(firma, "SignedInfo", NsFirma), "Reference", NsFirma); r != nullptr;
         r = r->next) {
        if (!Es(r, "Reference", NsFirma))
            continue;
        const xmlChar* uri = Atributo(r, "URI");
        if (uri != nullptr && *uri == '\0') {
            refDatos = r;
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
    const CertificadoLeido* certificado = CertificadoDe(der);
    if (certificado == nullptr)
        Falla(QStringLiteral("La firma no lleva el certificado del firmante."));

    if (!VerificarRapido(firma, refDatos, *certificado))
        VerificarConXmlsec(firma, *certificado);

    // El certificado firmante está entre los de SigningCertificate.
    xmlNode* deFirma = Hijo(propiedades, "SignedSignatureProperties", NsXades);
    bool certificadoNombrado = false;
    for (xmlNode* c = Hijo(Hijo(deFirma, "SigningCertificate", NsXades), "Cert", NsXades);
         c != nullptr && !certificadoNombrado; c = c->next) {
        if (!Es(c, "Cert", NsXades))
            continue;
        xmlNode* resumen = Hijo(c, "CertDigest", NsXades);
        const QByteArray huella =
            certificado->Huella(Algoritmo(Hijo(resumen, "DigestMethod", NsFirma)));
        certificadoNombrado =
            !huella.isEmpty() &&
            QByteArray::fromBase64(
                Texto(Hijo(resumen, "DigestValue", NsFirma)).trimmed().toLatin1()) == huella;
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
    const DatosCertificado& datos = certificado->datos;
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
        Documento documento = LeerDatos(xml, QStringLiteral("El registro"));
        return Verificar(documento.get(), politica);
    } catch (const ErrorVelandra& e) {
        VerificacionXadesDatos resultado;
        resultado.motivo = e.mensaje();
        return resultado;
    }
}

VerificacionXadesDatos VerificarXadesDatos(_xmlDoc* doc, const PoliticaFirmaXades& politica) {
    try {
        return Verificar(doc, politica);
    } catch (const ErrorVelandra& e) {
        VerificacionXadesDatos resultado;
        resultado.motivo = e.mensaje();
        return resultado;
    }
}

/*
 * Makes enveloped XAdES-EPES signatures with xmlsec and OpenSSL, either for a Facturae 3.2.1 file
 * on disk (FirmarXades) or for an XML record held in memory (FirmarXadesDatos). Both check the
 * certificate at a time rounded down to the second and take the SHA-256 canonical digest of the
 * document before it is signed. CrearPlantilla then adds the signature template with UUID-based
 * ids, three references, KeyInfo and the signed properties, and Firmar fills in the digests and
 * the signature value. The serialised signature is spliced into the original bytes just before the
 * right closing tag, so the rest of the text stays byte for byte as it was. FirmarXades writes the
 * whole tree instead when that tag cannot be located with certainty, and it writes the file
 * through Escritor.
 */
#include "FirmaXades.h"

#include "Certificado.h"
#include "CodigosFacturae.h"
#include "Error.h"
#include "EscrituraAtomica.h"
#include "XmlFirma.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>
#include <libxml/c14n.h>
#include <libxml/xmlsave.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <xmlsec/crypto.h>
#include <xmlsec/keyinfo.h>
#include <xmlsec/openssl/evp.h>
#include <xmlsec/openssl/x509.h>
#include <xmlsec/templates.h>
#include <xmlsec/xmldsig.h>
#include <xmlsec/xmltree.h>

#include <cstring>
#include <exception>
#include <functional>

using namespace xmlfirma;

namespace {

constexpr const char* NsFacturae321 = facturae::NsFacturae321.data();

// La firmada va por la escritura de todos los ficheros (EscrituraAtomica):
// se reemplaza de una vez al final, un fallo a medias deja la anterior
// entera, y nunca pisa la factura que se firma.
class Escritor {
public:
    Escritor(const QString& ruta, const QString& entrada) : fichero_(ruta, {entrada}) {}
    // Calls with zero or negative length are ignored.
    void Escribir(const char* datos, qint64 n) {
        if (n > 0)
            fichero_.Escribir(QByteArrayView(datos, n));
    }
    void Terminar() { fichero_.Terminar(); }

private:
    EscrituraAtomica fichero_;
};

// Encodes raw bytes such as a 32-byte SHA-256 digest, which gives 44 Base64 characters.
QString Base64(const unsigned char* datos, unsigned int n) {
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(datos), static_cast<qsizetype>(n)).toBase64());
}

QByteArray NombreRfc2253(const X509_NAME* nombre) {
    BIO* bio = BIO_new(BIO_s_mem());
    // XN_FLAG_RFC2253 minus ASN1_STRFLGS_ESC_MSB writes the issuer in RFC 2253 order but leaves
    // UTF-8 bytes as they are, instead of escaping each byte that has its top bit set.
    X509_NAME_print_ex(bio, nombre, 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB);
    char* datos = nullptr;
    // The memory BIO's data is not null-terminated, so the length is taken from BIO_get_mem_data,
    // and the data is copied before the BIO is freed.
    const long n = BIO_get_mem_data(bio, &datos);
    QByteArray texto(datos, n);
    BIO_free(bio);
    return texto;
}

// Writes the serial number in decimal, which is the integer form that X509SerialNumber holds.
QByteArray NumeroSerie(const X509* certificado) {
    BIGNUM* bn = ASN1_INTEGER_to_BN(X509_get0_serialNumber(certificado), nullptr);
    char* dec = BN_bn2dec(bn);
    QByteArray texto(dec);
    OPENSSL_free(dec);
    BN_free(bn);
    return texto;
}

struct LiberarContexto {
    void operator()(xmlSecDSigCtx* c) const { xmlSecDSigCtxDestroy(c); }
};

// A null QByteArray (the default) creates an element with no text; any other value, even an empty
// one, adds an escaped text child through xmlNewTextChild.
xmlNode* Nuevo(xmlNode* padre, xmlNs* ns, const char* nombre, const QByteArray& texto = {}) {
    return texto.isNull() ? xmlNewChild(padre, ns, X(nombre), nullptr)
                          : xmlNewTextChild(padre, ns, X(nombre), X(texto.constData()));
}

// Without a DTD, libxml2 does not know that "Id" is an ID attribute, so it is registered here for
// xmlsec to resolve "#..." references; the node must already carry the Id attribute.
void RegistrarId(xmlDoc* doc, xmlNode* nodo) {
    xmlAttr* atributo = xmlHasProp(nodo, X("Id"));
    xmlChar* valor = xmlNodeGetContent(reinterpret_cast<xmlNode*>(atributo));
    xmlAddID(nullptr, doc, valor, atributo);
    xmlFree(valor);
}

void CambiarEspacio(xmlNode* nodo, const xmlNs* antes, xmlNs* despues) {
    // Walks the siblings and, recursively, their children, and changes only element namespaces;
    // attributes keep theirs.
    for (xmlNode* n = nodo; n != nullptr; n = n->next) {
        if (n->type != XML_ELEMENT_NODE)
            continue;
        if (n->ns == antes)
            n->ns = despues;
        CambiarEspacio(n->children, antes, despues);
    }
}

// Si la raíz ya declara xmlns:ds (las facturas de este programa lo hacen), la
// firma usa esa declaración en lugar de repetir la suya.
void UsarDeclaracionDeLaRaiz(xmlNode* firma, xmlNode* raiz) {
    xmlNs* propio = firma->nsDef;
    xmlNs* heredado = xmlSearchNs(raiz->doc, raiz, X("ds"));
    // The swap happens only when the template declared its own ds namespace and the root's ds
    // prefix points to the same namespace URI.
    if (propio == nullptr || heredado == nullptr || !xmlStrEqual(heredado->href, propio->href))
        return;
    firma->ns = heredado;
    CambiarEspacio(firma->children, propio, heredado);
    // This unlinks the first namespace declaration on the signature, taken to be the template's ds
    // one, and frees it once no node refers to it.
    firma->nsDef = propio->next;
    propio->next = nullptr;
    xmlFreeNs(propio);
}

struct ReferenciaHecha {
    xmlNode* referencia;
    QByteArray resumen;
};

// Lo que hace xmlSecDSigCtxSign, paso a paso con las piezas de xmlsec, salvo
// el resumen de la factura, que ya viene hecho (xmlSecDSigCtxSign lo haría
// sobre el documento sustituto): KeyInfo, las referencias a las propiedades
// firmadas y a KeyInfo, y el valor de la firma sobre SignedInfo
// canonicalizado. La clave pasa a ser del contexto.
bool Firmar(xmlNode* firma, xmlSecKeyPtr clave, const ReferenciaHecha& hecha,
            std::initializer_list<xmlNode*> referencias) {
    // Once signKey is set the context owns the key; if the context cannot be created, the key is
    // destroyed here because nothing else owns it.
    std::unique_ptr<xmlSecDSigCtx, LiberarContexto> contexto(xmlSecDSigCtxCreate(nullptr));
    if (!contexto) {
        xmlSecKeyDestroy(clave);
        return false;
    }
    contexto->signKey = clave;
    contexto->operation = xmlSecTransformOperationSign;
    // References may only point to the whole document or to ids inside it.
    contexto->enabledReferenceUris =
        xmlSecTransformUriTypeEmpty | xmlSecTransformUriTypeSameDocument;

    xmlNode* infoFirmada = xmlSecFindChild(firma, xmlSecNodeSignedInfo, xmlSecDSigNs);
    xmlNode* claveInfo = xmlSecFindChild(firma, xmlSecNodeKeyInfo, xmlSecDSigNs);
    // KeyInfo is filled with the certificate and key value before the references are processed,
    // because one of those references digests KeyInfo.
    if (xmlSecKeyInfoNodeWrite(claveInfo, clave, &contexto->keyInfoWriteCtx) < 0)
        return false;

    const QByteArray base64 = hecha.resumen.toBase64();
    // The reference to the whole document is never processed by xmlsec; its DigestValue is set
    // straight from the digest computed beforehand.
    xmlNodeSetContent(xmlSecFindChild(hecha.referencia, xmlSecNodeDigestValue, xmlSecDSigNs),
                      X(base64.constData()));
    for (xmlNode* nodo : referencias) {
        xmlSecDSigReferenceCtxPtr referencia =
            xmlSecDSigReferenceCtxCreate(contexto.get(), xmlSecDSigReferenceOriginSignedInfo);
        if (referencia == nullptr)
            return false;
        // Each reference context is added to the context's list before it is processed, so the
        // context destroys it even when processing fails.
        if (xmlSecPtrListAdd(&contexto->signedInfoReferences, referencia) < 0) {
            xmlSecDSigReferenceCtxDestroy(referencia);
            return false;
        }
        // Processing the references in the given order fills their DigestValue, which must happen
        // before SignedInfo is canonicalised and signed.
        if (xmlSecDSigReferenceCtxProcessNode(referencia, nodo) < 0 ||
            referencia->status != xmlSecDSigStatusSucceeded)
            return false;
    }

    xmlSecTransformCtxPtr transformaciones = &contexto->transformCtx;
    // Reading the C14N and SignatureMethod nodes appends those transforms to the chain in that
    // order.
    xmlSecTransformPtr canonica =
        xmlSecTransformCtxNodeRead(transformaciones, xmlSecTmplSignatureGetC14NMethodNode(firma),
                                   xmlSecTransformUsageC14NMethod);
    xmlSecTransformPtr metodo =
        xmlSecTransformCtxNodeRead(transformaciones, xmlSecTmplSignatureGetSignMethodNode(firma),
                                   xmlSecTransformUsageSignatureMethod);
    if (canonica == nullptr || metodo == nullptr)
        return false;
    metodo->operation = xmlSecTransformOperationSign;
    if (xmlSecTransformSetKey(metodo, clave) < 0)
        return false;
    // A Base64 encoder is appended after the signing step, so the result is the text for
    // SignatureValue.
    xmlSecTransformPtr base64Firma =
        xmlSecTransformCtxCreateAndAppend(transformaciones, xmlSecTransformBase64Id);
    if (base64Firma == nullptr)
        return false;
    base64Firma->operation = xmlSecTransformOperationEncode;
    // SignedInfo and its descendants, without comments and not inverted, are the input to the
    // chain.
    xmlSecNodeSetPtr nodos = xmlSecNodeSetGetChildren(firma->doc, infoFirmada, 1, 0);
    if (nodos == nullptr)
        return false;
    const int hecho = xmlSecTransformCtxXmlExecute(transformaciones, nodos);
    xmlSecNodeSetDestroy(nodos);
    if (hecho < 0 || transformaciones->result == nullptr)
        return false;
    // The Base64 result is written as it is into the SignatureValue element.
    xmlNodeSetContentLen(xmlSecFindChild(firma, xmlSecNodeSignatureValue, xmlSecDSigNs),
                         xmlSecBufferGetData(transformaciones->result),
                         static_cast<int>(xmlSecBufferGetSize(transformaciones->result)));
    return true;
}

// Dónde empieza la etiqueta de cierre de la raíz en el texto original, o -1
// si no se puede saber sin dudas (algo detrás de la raíz, otra codificación):
// entonces se escribe el documento entero desde el árbol.
qsizetype InicioCierreRaiz(const QByteArray& bytes, const xmlDoc* doc, const xmlNode* raiz) {
    // A comment or processing instruction after the root would fall after the splice point, so the
    // whole tree is written instead.
    if (raiz->next != nullptr)
        return -1;
    // The signature is dumped as UTF-8 bytes, so splicing only works when the document declares no
    // encoding or declares UTF-8.
    if (doc->encoding != nullptr && xmlStrcasecmp(doc->encoding, X("UTF-8")) != 0 &&
        xmlStrcasecmp(doc->encoding, X("UTF8")) != 0)
        return -1;
    const auto blanco = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    qsizetype fin = bytes.size();
    while (fin > 0 && blanco(bytes[fin - 1]))
        --fin;
    if (fin == 0 || bytes[fin - 1] != '>')
        return -1;
    // For example, with "...</fe:Facturae>\n" the trailing blank is skipped, "</" is found, the
    // name "fe:Facturae" matches, and i lands on the final '>', so this start position is
    // returned.
    const qsizetype inicio = bytes.lastIndexOf("</", fin - 1);
    if (inicio < 0)
        return -1;
    QByteArray nombre = raiz->ns != nullptr && raiz->ns->prefix != nullptr
                            ? QByteArray(reinterpret_cast<const char*>(raiz->ns->prefix)) + ':'
                            : QByteArray();
    nombre += reinterpret_cast<const char*>(raiz->name);
    qsizetype i = inicio + 2;
    if (bytes.mid(i, nombre.size()) != nombre)
        return -1;
    i += nombre.size();
    // Blanks between the name and '>' are accepted; anything else there gives -1.
    while (i < fin - 1 && blanco(bytes[i]))
        ++i;
    return i == fin - 1 ? inicio : -1;
}

// Para xmlSaveToIO: la excepción no cruza libxml2, se guarda y se relanza.
struct SalidaLibxml {
    Escritor* escritor;
    std::exception_ptr error;
};

// libxml2 calls this with C linkage, so an exception thrown by the writer is stored and -1 is
// returned to make libxml2 stop writing.
int EscribirTrozo(void* contexto, const char* datos, int n) {
    auto* salida = static_cast<SalidaLibxml*>(contexto);
    try {
        salida->escritor->Escribir(datos, n);
    } catch (...) {
        salida->error = std::current_exception();
        return -1;
    }
    return n;
}

// La firma en plantilla, último hijo de `padre`: sus identificadores, la
// referencia al documento entero (URI="", firma envuelta), las de las
// propiedades firmadas y de KeyInfo, el certificado y las propiedades XAdES
// con la política dada; y la clave para xmlsec.
struct Plantilla {
    xmlNode* firma;
    xmlNode* refDatos;
    xmlNode* refPropiedades;
    xmlNode* refClave;
    xmlSecKeyPtr clave;
};

Plantilla CrearPlantilla(xmlDoc* doc, xmlNode* padre, const CertificadoFirma& certificado,
                         const PoliticaFirmaXades& datosPolitica, const QDateTime& momento) {
    // Identificadores propios de esta firma.
    const QByteArray uuid = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    // All ids come from one fresh UUID, so a second signature in the same document cannot clash
    // with the first.
    const QByteArray idFirma = "Signature-" + uuid;
    const QByteArray idValor = idFirma + "-SignatureValue";
    const QByteArray idRefFactura = idFirma + "-Reference-Factura";
    const QByteArray idPropiedades = idFirma + "-SignedProperties";
    const QByteArray idClave = idFirma + "-KeyInfo";

    // The template uses inclusive C14N and RSA-SHA256 with the "ds" prefix; it is attached before
    // UsarDeclaracionDeLaRaiz runs so that the check finds the root's declarations.
    xmlNode* firma =
        xmlSecTmplSignatureCreateNsPref(doc, xmlSecTransformInclC14NId, xmlSecTransformRsaSha256Id,
                                        X(idFirma.constData()), X("ds"));
    xmlAddChild(padre, firma);
    UsarDeclaracionDeLaRaiz(firma, xmlDocGetRootElement(doc));
    // Looked up after the possible swap, so the ds elements built below use whichever declaration
    // remains.
    xmlNs* ds = xmlSearchNsByHref(doc, firma, X(NsFirma));
    xmlSetProp(xmlSecFindChild(firma, xmlSecNodeSignatureValue, xmlSecDSigNs), X("Id"),
               X(idValor.constData()));

    // URI="" together with the enveloped transform digests the whole document minus this
    // signature; its id is what DataObjectFormat points at.
    xmlNode* refFactura = xmlSecTmplSignatureAddReference(
        firma, xmlSecTransformSha256Id, X(idRefFactura.constData()), X(""), nullptr);
    xmlSecTmplReferenceAddTransform(refFactura, xmlSecTransformEnvelopedId);
    xmlNode* refPropiedades = xmlSecTmplSignatureAddReference(
        firma, xmlSecTransformSha256Id, nullptr, X(("#" + idPropiedades).constData()),
        X(TipoPropiedadesFirmadas));
    xmlNode* refClave = xmlSecTmplSignatureAddReference(firma, xmlSecTransformSha256Id, nullptr,
                                                        X(("#" + idClave).constData()), nullptr);

    // Creates KeyInfo with an empty X509Certificate and a KeyValue; Firmar fills both through
    // xmlSecKeyInfoNodeWrite.
    xmlNode* claveInfo = xmlSecTmplSignatureEnsureKeyInfo(firma, X(idClave.constData()));
    xmlSecTmplX509DataAddCertificate(xmlSecTmplKeyInfoAddX509Data(claveInfo));
    xmlSecTmplKeyInfoAddKeyValue(claveInfo);

    // Propiedades firmadas (XAdES-EPES).
    X509* cert = certificado.Certificado();
    // SHA-256 of the DER certificate, which is what CertDigest holds.
    unsigned char huella[EVP_MAX_MD_SIZE];
    unsigned int largoHuella = 0;
    X509_digest(cert, EVP_sha256(), huella, &largoHuella);

    xmlNode* objeto = xmlSecTmplSignatureAddObject(firma, nullptr, nullptr, nullptr);
    xmlNode* calificadas = xmlNewChild(objeto, nullptr, X("QualifyingProperties"), nullptr);
    xmlNs* xades = xmlNewNs(calificadas, X(NsXades), X("xades"));
    xmlSetNs(calificadas, xades);
    xmlSetProp(calificadas, X("Target"), X(("#" + idFirma).constData()));
    xmlNode* propiedades = Nuevo(calificadas, xades, "SignedProperties");
    xmlSetProp(propiedades, X("Id"), X(idPropiedades.constData()));
    xmlNode* deFirma = Nuevo(propiedades, xades, "SignedSignatureProperties");
    Nuevo(deFirma, xades, "SigningTime",
          momento.toOffsetFromUtc(momento.offsetFromUtc()).toString(Qt::ISODate).toLatin1());
    xmlNode* certXades = Nuevo(Nuevo(deFirma, xades, "SigningCertificate"), xades, "Cert");
    xmlNode* resumenCert = Nuevo(certXades, xades, "CertDigest");
    xmlSetProp(Nuevo(resumenCert, ds, "DigestMethod"), X("Algorithm"), X(AlgoritmoSha256));
    Nuevo(resumenCert, ds, "DigestValue", Base64(huella, largoHuella).toLatin1());
    xmlNode* emisorSerie = Nuevo(certXades, xades, "IssuerSerial");
    Nuevo(emisorSerie, ds, "X509IssuerName", NombreRfc2253(X509_get_issuer_name(cert)));
    Nuevo(emisorSerie, ds, "X509SerialNumber", NumeroSerie(cert));
    xmlNode* politica =
        Nuevo(Nuevo(deFirma, xades, "SignaturePolicyIdentifier"), xades, "SignaturePolicyId");
    xmlNode* idPolitica = Nuevo(politica, xades, "SigPolicyId");
    Nuevo(idPolitica, xades, "Identifier", datosPolitica.identificador);
    if (!datosPolitica.descripcion.isEmpty())
        Nuevo(idPolitica, xades, "Description", datosPolitica.descripcion);
    xmlNode* resumenPolitica = Nuevo(politica, xades, "SigPolicyHash");
    // The policy digest is declared as SHA-1, and its value is copied as given, already in Base64.
    xmlSetProp(Nuevo(resumenPolitica, ds, "DigestMethod"), X("Algorithm"), X(AlgoritmoSha1));
    Nuevo(resumenPolitica, ds, "DigestValue", datosPolitica.huella);
    // The optional policy elements are added only when their text is not empty.
    if (!datosPolitica.uri.isEmpty())
        Nuevo(Nuevo(Nuevo(politica, xades, "SigPolicyQualifiers"), xades, "SigPolicyQualifier"),
              xades, "SPURI", datosPolitica.uri);
    if (!datosPolitica.papel.isEmpty())
        Nuevo(Nuevo(Nuevo(deFirma, xades, "SignerRole"), xades, "ClaimedRoles"), xades,
              "ClaimedRole", datosPolitica.papel);
    xmlNode* formato =
        Nuevo(Nuevo(propiedades, xades, "SignedDataObjectProperties"), xades, "DataObjectFormat");
    xmlSetProp(formato, X("ObjectReference"), X(("#" + idRefFactura).constData()));
    if (!datosPolitica.descripcionDatos.isEmpty())
        Nuevo(formato, xades, "Description", datosPolitica.descripcionDatos);
    Nuevo(formato, xades, "MimeType", "text/xml");

    // Registered after the Id attributes are set, so the "#..." references can be resolved during
    // Firmar.
    RegistrarId(doc, propiedades);
    RegistrarId(doc, claveInfo);

    // La clave y el certificado, para xmlsec.
    EVP_PKEY_up_ref(certificado.Clave());
    xmlSecKeyDataPtr valor = xmlSecOpenSSLEvpKeyAdopt(certificado.Clave());
    xmlSecKeyPtr clave = xmlSecKeyCreate();
    xmlSecKeySetValue(clave, valor);
    xmlSecKeyDataPtr x509 = xmlSecKeyEnsureData(clave, xmlSecOpenSSLKeyDataX509Id);
    // Each adopt call takes ownership of the certificate it gets, so each one gets its own copy.
    xmlSecOpenSSLKeyDataX509AdoptKeyCert(x509, X509_dup(cert));
    xmlSecOpenSSLKeyDataX509AdoptCert(x509, X509_dup(cert));
    return {firma, refFactura, refPropiedades, refClave, clave};
}

} // namespace

// Throws ErrorVelandra before anything is read or written; a symlink is refused even when its
// target does not exist.
void ComprobarSalidaFirma(const QString& entrada, const QString& salida) {
    const QString nombre = QDir::toNativeSeparators(salida);
    const QFileInfo destino(salida);
    if (destino.isSymLink())
        throw ErrorVelandra(
            QStringLiteral("No se escribe la factura firmada en %1: es un enlace simbólico.")
                .arg(nombre));
    if (destino.exists() && !destino.isFile())
        throw ErrorVelandra(
            QStringLiteral("No se escribe la factura firmada en %1: no es un fichero normal.")
                .arg(nombre));
    const QFileInfo origen(entrada);
    // Same-file detection applies only when the destination exists, since canonicalFilePath is
    // empty for a missing path.
    if (destino.exists() &&
        (destino == origen || (destino.canonicalFilePath() == origen.canonicalFilePath())))
        throw ErrorVelandra(
            QStringLiteral("La factura firmada no puede escribirse sobre la factura sin firmar "
                           "(%1).")
                .arg(nombre));
}

std::optional<ResultadoFirmaXades> FirmarXades(const QString& entrada, const QString& salida,
                                               const CertificadoFirma& certificado,
                                               const Preguntar& seguir,
                                               const QDateTime& momentoPedido) {
    // The milliseconds are removed so that the certificate check and SigningTime use the same
    // whole second.
    QDateTime momento = momentoPedido.isValid() ? momentoPedido : QDateTime::currentDateTime();
    momento = momento.addMSecs(-momento.time().msec());

    ComprobarSalidaFirma(entrada, salida);
    const QString rechazo = certificado.MotivoRechazo(momento);
    if (!rechazo.isEmpty())
        throw ErrorVelandra(rechazo);

    QByteArray bytes;
    Documento documento = LeerDocumento(entrada, bytes);
    xmlDoc* real = documento.get();
    xmlNode* raizReal = xmlDocGetRootElement(real);
    const QString nombreEntrada = QDir::toNativeSeparators(entrada);
    // The root must be Facturae in the 3.2.1 namespace, and a Signature as its last element counts
    // as already signed.
    if (!Es(raizReal, "Facturae", NsFacturae321))
        throw ErrorVelandra(
            QStringLiteral("El fichero %1 no es una factura Facturae 3.2.1.").arg(nombreEntrada));
    if (Es(UltimoElemento(raizReal), "Signature", NsFirma))
        throw ErrorVelandra(QStringLiteral("La factura %1 ya está firmada.").arg(nombreEntrada));

    // El NIF del certificado frente al del emisor de la factura.
    ResultadoFirmaXades resultado;
    const DatosCertificado& datos = certificado.Datos();
    const QString nifEmisor = NormalizarNif(Texto(
        Ruta(raizReal, {"Parties", "SellerParty", "TaxIdentification", "TaxIdentificationNumber"},
             nullptr)));
    // A warning is given only when both the certificate and the invoice have a NIF and they
    // differ.
    if (!datos.Nifs().isEmpty() && !nifEmisor.isEmpty() && !datos.Nifs().contains(nifEmisor))
        resultado.avisos << QStringLiteral("El certificado es de %1 (NIF %2), pero el emisor de la "
                                           "factura tiene el NIF %3.")
                                .arg(datos.titular, datos.Nifs().join(QStringLiteral(", ")),
                                     nifEmisor);
    // Without a seguir function the signing carries on after warnings; if it declines, nothing is
    // written and the result is empty.
    if (!resultado.avisos.isEmpty() && seguir && !seguir(resultado.avisos))
        return std::nullopt;

    // El resumen de la factura, antes de añadirle la firma: es lo que la
    // referencia a ella resume una vez firmada, porque la transformación de
    // firma envuelta quita la firma y nada más (por eso no se añade texto
    // alrededor de la firma).
    const QByteArray resumenFactura = ResumenCanonico(real, EVP_sha256());

    // El resto de la firma se hace en un documento sustituto: una copia de la
    // raíz sin hijos, con sus mismas declaraciones y atributos, y la firma
    // dentro. Las formas canónicas de SignedInfo, SignedProperties y KeyInfo
    // solo dependen de sus antepasados, que son iguales; y así xmlsec no
    // recorre la factura entera por cada una.
    Documento sustituto = Sustituto(raizReal);
    // The template is built in the substitute document, not in the invoice itself.
    xmlDoc* doc = sustituto.get();
    xmlNode* raiz = xmlDocGetRootElement(doc);

    Plantilla plantilla = CrearPlantilla(doc, raiz, certificado, PoliticaFirmaFacturae(), momento);
    xmlNode* firma = plantilla.firma;

    // The return value is discarded here; after a failure the function is called again to build
    // the message.
    ErroresXmlsec();
    // The invoice's reference takes the digest already computed; only SignedProperties and KeyInfo
    // are processed by xmlsec.
    if (!Firmar(firma, plantilla.clave, {plantilla.refDatos, resumenFactura},
                {plantilla.refPropiedades, plantilla.refClave}))
        throw ErrorVelandra(QStringLiteral("No se pudo firmar la factura %1: %2")
                                .arg(nombreEntrada, ErroresXmlsec().join(QLatin1Char('\n'))));

    // La factura tal cual y la firma delante del cierre de la raíz; si no se
    // puede, el árbol entero.
    Escritor escritor(salida, QFileInfo(entrada).absoluteFilePath());
    // Needs the original bytes, the real document and its root to find the splice point; -1
    // selects writing the whole tree.
    const qsizetype cierre = InicioCierreRaiz(bytes, real, raizReal);
    if (cierre >= 0) {
        xmlBufferPtr texto = xmlBufferCreate();
        // The dump leaves out namespace declarations made on the substitute root, which is correct
        // because the real root carries the same ones.
        xmlNodeDump(texto, doc, firma, 0, 0);
        escritor.Escribir(bytes.constData(), cierre);
        escritor.Escribir(reinterpret_cast<const char*>(xmlBufferContent(texto)),
                          xmlBufferLength(texto));
        xmlBufferFree(texto);
        escritor.Escribir(bytes.constData() + cierre, bytes.size() - cierre);
    } else {
        // The fallback copies the signature into the real document as the root's last child and
        // saves it in the document's own encoding, or UTF-8.
        xmlAddChild(raizReal, xmlDocCopyNode(firma, real, 1));
        SalidaLibxml destino{&escritor, nullptr};
        xmlSaveCtxtPtr guardar = xmlSaveToIO(
            EscribirTrozo, nullptr, &destino,
            real->encoding ? reinterpret_cast<const char*>(real->encoding) : "UTF-8", 0);
        xmlSaveDoc(guardar, real);
        xmlSaveClose(guardar);
        // Rethrown only after xmlSaveClose so that the save context is always freed.
        if (destino.error)
            std::rethrow_exception(destino.error);
    }
    // The signed file replaces the destination only here, after every piece has been written.
    escritor.Terminar();
    resultado.salida = salida;
    return resultado;
}

const PoliticaFirmaXades& PoliticaFirmaFacturae() {
    // Built on the first call and kept for the rest of the program, so the returned reference
    // stays valid.
    static const PoliticaFirmaXades politica{
        PoliticaFacturae,
        "Política de firma electrónica para facturación electrónica con formato Facturae",
        HuellaPoliticaFacturae,
        {},
        "emisor",
        "Factura electrónica"};
    return politica;
}

const PoliticaFirmaXades& PoliticaFirmaAge() {
    // La política de la Administración General del Estado y la huella SHA-1
    // de su documento, tal como las publica la Agencia Tributaria.
    static const PoliticaFirmaXades politica{
        "urn:oid:2.16.724.1.3.1.1.2.1.9",
        {},
        "G7roucf600+f03r/o0bAOQ6WAs0=",
        "https://sede.administracion.gob.es/politica_de_firma_anexo_1.pdf",
        {},
        {}};
    return politica;
}

QByteArray FirmarXadesDatos(const QByteArray& xml, const CertificadoFirma& certificado,
                            const PoliticaFirmaXades& politica, const QByteArray& padre,
                            const QDateTime& momentoPedido) {
    // The milliseconds are removed, as in FirmarXades, so the certificate check and SigningTime
    // agree.
    QDateTime momento = momentoPedido.isValid() ? momentoPedido : QDateTime::currentDateTime();
    momento = momento.addMSecs(-momento.time().msec());
    const QString rechazo = certificado.MotivoRechazo(momento);
    if (!rechazo.isEmpty())
        throw ErrorVelandra(rechazo);

    Documento documento = LeerDatos(xml, QStringLiteral("El registro que se firma"));
    xmlDoc* doc = documento.get();
    xmlNode* raiz = xmlDocGetRootElement(doc);
    // El último elemento con ese nombre, en orden de documento.
    xmlNode* destino = raiz;
    // An empty name puts the signature in the root; otherwise the name is compared without its
    // namespace.
    if (!padre.isEmpty()) {
        destino = nullptr;
        // Walks the tree depth first in document order, and each later match overwrites destino,
        // so the last one wins.
        std::function<void(xmlNode*)> buscar = [&](xmlNode* n) {
            for (; n != nullptr; n = n->next) {
                if (n->type != XML_ELEMENT_NODE)
                    continue;
                if (xmlStrEqual(n->name, X(padre.constData())))
                    destino = n;
                buscar(n->children);
            }
        };
        buscar(raiz);
        if (destino == nullptr)
            throw ErrorVelandra(QStringLiteral("El registro que se firma no lleva el elemento %1.")
                                    .arg(QString::fromUtf8(padre)));
    }
    // El texto de la etiqueta de cierre, tal como lo escribe quien compone el
    // registro; la firma va justo delante.
    QByteArray cierre = "</";
    if (destino->ns != nullptr && destino->ns->prefix != nullptr)
        cierre += QByteArray(reinterpret_cast<const char*>(destino->ns->prefix)) + ':';
    cierre += QByteArray(reinterpret_cast<const char*>(destino->name)) + '>';
    // Searches the original text for the exact closing tag, including its prefix; a tag with
    // blanks before '>' is not found and the call throws.
    const qsizetype donde = xml.lastIndexOf(cierre);
    if (donde < 0)
        throw ErrorVelandra(QStringLiteral("No se encuentra dónde va la firma del registro."));

    // Taken before the template is added to this same document; the enveloped transform later
    // leaves that template out.
    const QByteArray resumen = ResumenCanonico(doc, EVP_sha256());
    Plantilla plantilla = CrearPlantilla(doc, destino, certificado, politica, momento);
    ErroresXmlsec();
    if (!Firmar(plantilla.firma, plantilla.clave, {plantilla.refDatos, resumen},
                {plantilla.refPropiedades, plantilla.refClave}))
        throw ErrorVelandra(QStringLiteral("No se pudo firmar el registro: %1")
                                .arg(ErroresXmlsec().join(QLatin1Char('\n'))));
    xmlBufferPtr texto = xmlBufferCreate();
    xmlNodeDump(texto, doc, plantilla.firma, 0, 0);
    QByteArray firmado;
    firmado.reserve(xml.size() + xmlBufferLength(texto));
    // The signed output is the original bytes before the closing tag, then the signature, then the
    // rest.
    firmado.append(xml.constData(), donde);
    firmado.append(reinterpret_cast<const char*>(xmlBufferContent(texto)), xmlBufferLength(texto));
    firmado.append(xml.constData() + donde, xml.size() - donde);
    xmlBufferFree(texto);
    return firmado;
}

#include "VerificacionFirma.h"

#include "Certificado.h"
#include "Error.h"
#include "FormaFirma.h"
#include "XmlFirma.h"
#include "XmlsecComprobacion.h"

#include <QDir>
#include <QFile>
#include <libxml/parser.h>
#include <libxml/valid.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <xmlsec/crypto.h>
#include <xmlsec/nodeset.h>
#include <xmlsec/openssl/evp.h>
#include <xmlsec/xmldsig.h>
#include <xmlsec/xmltree.h>

#include <QMap>
#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

using namespace xmlfirma;
using namespace formafirma;

namespace {

struct LiberarX509 {
    void operator()(X509* c) const { X509_free(c); }
};

// Los Id de la firma, para que sus referencias "#..." los encuentren.
void RegistrarIdsFirma(xmlDoc* doc, xmlNode* nodo) {
    if (!xmlfirma::RegistrarIds(doc, nodo))
        Falla(QStringLiteral("La firma lleva identificadores repetidos: no se sabe qué "
                             "firma cada referencia."));
}

QString NumeroSerie(const X509* certificado) {
    BIGNUM* bn = ASN1_INTEGER_to_BN(X509_get0_serialNumber(certificado), nullptr);
    char* dec = BN_bn2dec(bn);
    const QString texto = QString::fromLatin1(dec);
    OPENSSL_free(dec);
    BN_free(bn);
    return texto;
}

QString QueNoCoincide(Referencia r) {
    switch (r) {
    case Referencia::Factura:
        return QStringLiteral("La factura ha cambiado después de firmarla: su contenido ya no "
                              "coincide con el resumen firmado.");
    case Referencia::Propiedades:
        return QStringLiteral("Las propiedades firmadas (fecha, certificado, política o papel del "
                              "firmante) han cambiado después de firmar.");
    case Referencia::Certificado:
        return QStringLiteral("Los datos del certificado de la firma (KeyInfo) han cambiado "
                              "después de firmar.");
    }
    return {};
}

xmlSecKeyPtr ClaveDe(X509* certificado) {
    xmlSecKeyPtr clave = xmlSecKeyCreate();
    if (clave == nullptr ||
        xmlSecKeySetValue(clave, xmlSecOpenSSLEvpKeyAdopt(X509_get_pubkey(certificado))) < 0)
        Falla(QStringLiteral("No se pudo leer la clave del certificado de la firma."));
    return clave;
}

[[noreturn]] void FallaReferencia(const QMap<QString, Referencia>& porUri,
                                  const QByteArray& uriTexto) {
    const QString uri = QString::fromUtf8(uriTexto);
    if (porUri.contains(uri))
        Falla(QueNoCoincide(porUri.value(uri)));
    Falla(
        QStringLiteral("La referencia \"%1\" de la firma ya no coincide con lo firmado.").arg(uri));
}

[[noreturn]] void FallaXmlsec() {
    Falla(QStringLiteral("No se pudo comprobar la firma (algoritmo no admitido o firma mal "
                         "formada): %1")
              .arg(ErroresXmlsec().value(0)));
}

[[noreturn]] void FallaValor() {
    Falla(QStringLiteral("El valor de la firma no corresponde a lo firmado con la clave del "
                         "certificado: la firma o su SignedInfo han cambiado."));
}

void FallaSi(const FalloXmlsec& fallo, const QMap<QString, Referencia>& porUri) {
    switch (fallo.tipo) {
    case FalloXmlsec::Ninguno:
        return;
    case FalloXmlsec::Xmlsec:
        FallaXmlsec();
    case FalloXmlsec::Referencia:
        FallaReferencia(porUri, fallo.uri);
    case FalloXmlsec::Valor:
        FallaValor();
    }
}

// La comprobación entera de xmlsec, para cualquier forma de firma.
void VerificarConXmlsec(xmlNode* firma, X509* certificado,
                        const QMap<QString, Referencia>& porUri) {
    FallaSi(ComprobarFirmaXmlsec(firma, ClaveDe(certificado)), porUri);
}

bool Dentro(const xmlNode* nodo, const xmlNode* ancestro) {
    for (; nodo != nullptr; nodo = nodo->parent)
        if (nodo == ancestro)
            return true;
    return false;
}

// La forma de las firmas de este programa y de casi todas las de factura: la
// referencia a la factura es URI="" con solo la transformación de firma
// envuelta (y si acaso la C14N 1.0 sin comentarios), y las demás apuntan
// dentro de la firma. Entonces se comprueba sin que xmlsec recorra la factura.
bool CaminoRapido(xmlNode* firma, xmlNode* refFactura, const QList<xmlNode*>& otras) {
    if (refFactura == nullptr ||
        Resumen(Algoritmo(Hijo(refFactura, "DigestMethod", NsFirma))) == nullptr ||
        !SoloFirmaEnvuelta(refFactura))
        return false;
    for (const xmlNode* r : otras) {
        const xmlChar* uri = Atributo(r, "URI");
        if (uri == nullptr ||
            !Dentro(PorId(firma->doc, QString::fromUtf8(reinterpret_cast<const char*>(uri))),
                    firma))
            return false;
    }
    return true;
}

// El resumen de la factura, con libxml2 sobre el documento sin la firma (lo
// que hace la transformación de firma envuelta); las demás referencias y el
// valor de la firma, con xmlsec sobre un documento sustituto que solo tiene
// la raíz y una copia de la firma. Lo mismo que xmlSecDSigCtxVerify, paso a
// paso con sus piezas.
void VerificarRapido(xmlNode* firma, xmlNode* refFactura, X509* certificado,
                     const QMap<QString, Referencia>& porUri) {
    if (!CoincideSinFirma(firma, refFactura,
                          Resumen(Algoritmo(Hijo(refFactura, "DigestMethod", NsFirma)))))
        Falla(QueNoCoincide(Referencia::Factura));

    Documento sustituto = Sustituto(firma->parent);
    xmlNode* copia = xmlDocCopyNode(firma, sustituto.get(), 1);
    xmlAddChild(xmlDocGetRootElement(sustituto.get()), copia);
    RegistrarIdsFirma(sustituto.get(), copia);
    FallaSi(ComprobarSignedInfoXmlsec(sustituto.get(), copia, ClaveDe(certificado)), porUri);
}

VerificacionFirma Verificar(const QString& ruta, bool& firmada) {
    QByteArray bytes;
    LeerBytes(ruta, bytes);
    MirarAntesDeAnalizar(bytes, firmada);
    Documento documento = AnalizarDocumento(ruta, bytes);
    bytes = QByteArray(); // el árbol ya lo tiene todo
    xmlDoc* doc = documento.get();
    xmlNode* raiz = xmlDocGetRootElement(doc);
    if (!Es(raiz, "Facturae", nullptr) || raiz->ns == nullptr ||
        !QByteArray(reinterpret_cast<const char*>(raiz->ns->href))
             .startsWith("http://www.facturae.es/Facturae/"))
        Falla(QStringLiteral("El fichero no es una factura Facturae."));
    xmlNode* firma = UltimoElemento(raiz);
    if (!Es(firma, "Signature", NsFirma)) {
        int firmas = 0;
        ContarFirmas(raiz, firmas);
        Falla(firmas == 0 ? QStringLiteral("La factura no lleva firma electrónica.")
                          : QStringLiteral("La firma no es el último elemento de la factura: no "
                                           "es una firma envuelta de factura."));
    }
    RegistrarIdsFirma(doc, firma);

    // La firma como la pide la política: la factura entera, las propiedades
    // firmadas y el certificado, cada uno con su referencia, y nada más.
    xmlNode* propiedades = ComprobarForma(raiz, firma);
    const char* nsXades = reinterpret_cast<const char*>(propiedades->ns->href);
    QMap<QString, Referencia> porUri;
    xmlNode* refFactura = nullptr;
    QList<xmlNode*> otras;
    ComprobarReferencias(doc, firma, propiedades, porUri, refFactura, otras);
    xmlNode* claveInfo = Hijo(firma, "KeyInfo", NsFirma);

    // El certificado del firmante, el de KeyInfo.
    const QByteArray der = QByteArray::fromBase64(
        Texto(Ruta(claveInfo, {"X509Data", "X509Certificate"}, NsFirma)).toLatin1());
    const unsigned char* p = reinterpret_cast<const unsigned char*>(der.constData());
    std::unique_ptr<X509, LiberarX509> certificado(d2i_X509(nullptr, &p, der.size()));
    if (!certificado)
        Falla(QStringLiteral("La firma no lleva el certificado del firmante."));

    // Las referencias y el valor de la firma, con la clave de ese certificado.
    if (CaminoRapido(firma, refFactura, otras))
        VerificarRapido(firma, refFactura, certificado.get(), porUri);
    else
        VerificarConXmlsec(firma, certificado.get(), porUri);

    // El certificado de las propiedades firmadas es el de la firma.
    xmlNode* deFirma = Hijo(propiedades, "SignedSignatureProperties", nsXades);
    xmlNode* cert = Ruta(deFirma, {"SigningCertificate", "Cert"}, nsXades);
    xmlNode* resumen = Hijo(cert, "CertDigest", nsXades);
    const EVP_MD* algoritmo = Resumen(Algoritmo(Hijo(resumen, "DigestMethod", NsFirma)));
    unsigned char huella[EVP_MAX_MD_SIZE];
    unsigned int largo = 0;
    const bool mismaHuella =
        algoritmo != nullptr && X509_digest(certificado.get(), algoritmo, huella, &largo) == 1 &&
        QByteArray::fromBase64(Texto(Hijo(resumen, "DigestValue", NsFirma)).trimmed().toLatin1()) ==
            QByteArray(reinterpret_cast<const char*>(huella), static_cast<qsizetype>(largo));
    const QString serie =
        Texto(Hijo(Hijo(cert, "IssuerSerial", nsXades), "X509SerialNumber", NsFirma)).trimmed();
    if (!mismaHuella || serie != NumeroSerie(certificado.get()))
        Falla(QStringLiteral("El certificado de las propiedades firmadas (SigningCertificate) no "
                             "es el certificado de la firma."));

    // La política de firma de Facturae 3.1 y su huella.
    xmlNode* politica = Ruta(deFirma, {"SignaturePolicyIdentifier", "SignaturePolicyId"}, nsXades);
    xmlNode* huellaPolitica = Hijo(politica, "SigPolicyHash", nsXades);
    if (Texto(Ruta(politica, {"SigPolicyId", "Identifier"}, nsXades)).trimmed() !=
        QLatin1String(PoliticaFacturae))
        Falla(QStringLiteral("La firma no sigue la política de firma de Facturae 3.1."));
    if (Algoritmo(Hijo(huellaPolitica, "DigestMethod", NsFirma)) != QLatin1String(AlgoritmoSha1) ||
        Texto(Hijo(huellaPolitica, "DigestValue", NsFirma)).trimmed() !=
            QLatin1String(HuellaPoliticaFacturae))
        Falla(QStringLiteral("La huella de la política de firma no es la de la política de "
                             "Facturae 3.1."));

    // Quién y cuándo, solo de lo firmado: el certificado de KeyInfo y la
    // fecha de las propiedades firmadas.
    const DatosCertificado datos = LeerDatosCertificado(certificado.get());
    VerificacionFirma resultado;
    resultado.momento = ComprobarMomento(deFirma, nsXades, datos);
    resultado.correcta = true;
    resultado.firmante = datos.titular;
    resultado.nif = datos.NifVisible();
    return resultado;
}

} // namespace

VerificacionFirma VerificarFirma(const QString& ruta) {
    bool firmada = false;
    try {
        VerificacionFirma resultado = Verificar(ruta, firmada);
        resultado.firmada = true;
        return resultado;
    } catch (const ErrorVelandra& e) {
        VerificacionFirma resultado;
        resultado.motivo = e.mensaje();
        resultado.firmada = firmada;
        return resultado;
    } catch (const std::bad_alloc&) {
        VerificacionFirma resultado;
        resultado.motivo = QStringLiteral("No hay memoria suficiente para comprobar la firma.");
        resultado.firmada = firmada;
        return resultado;
    }
}

void ComprobarFirmaEscrita(const QString& ruta) {
    const VerificacionFirma verificada = VerificarFirma(ruta);
    if (verificada.correcta)
        return;
    QFile::remove(ruta);
    throw ErrorVelandra(QStringLiteral("La firma escrita en %1 no se pudo comprobar (%2) y se ha "
                                       "borrado.")
                            .arg(QDir::toNativeSeparators(ruta), verificada.motivo));
}

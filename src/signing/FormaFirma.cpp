// La forma de una firma de factura, mirada antes de comprobar nada con la
// clave: una sola firma, envuelta, con sus tres referencias y nada más, con
// algoritmos que no son débiles, y una fecha firmada posible para su
// certificado. Lo que no tiene esa forma se rechaza con su motivo (lanza
// ErrorVelandra). Aparte de la comprobación criptográfica
// (VerificacionFirma.cpp): la forma se mira sin clave ni xmlsec, y sus
// motivos se leen juntos.
// Solo para los ficheros de esta carpeta.
#include "FormaFirma.h"

#include "Certificado.h"
#include "Error.h"
#include "FormatoUsuario.h"
#include "XmlFirma.h"

#include <QStringList>
#include <libxml/parser.h>
#include <libxml/valid.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <new>

using namespace xmlfirma;

namespace formafirma {

[[noreturn]] void Falla(const QString& motivo) {
    throw ErrorVelandra(motivo);
}

xmlNode* PorId(xmlDoc* doc, const QString& uri) {
    if (!uri.startsWith(QLatin1Char('#')))
        return nullptr;
    const QByteArray id = uri.mid(1).toUtf8();
    xmlAttr* a = xmlGetID(doc, X(id.constData()));
    return a != nullptr ? a->parent : nullptr;
}

const EVP_MD* Resumen(const QString& algoritmo) {
    if (algoritmo == QLatin1String(AlgoritmoSha1))
        return EVP_sha1();
    if (algoritmo == QLatin1String(AlgoritmoSha256))
        return EVP_sha256();
    if (algoritmo == QLatin1String("http://www.w3.org/2001/04/xmldsig-more#sha384"))
        return EVP_sha384();
    if (algoritmo == QLatin1String("http://www.w3.org/2001/04/xmlenc#sha512"))
        return EVP_sha512();
    return nullptr;
}

namespace {

constexpr char AlgEnvuelta[] = "http://www.w3.org/2000/09/xmldsig#enveloped-signature";

bool EsCanonica(const QString& a) {
    return a == QLatin1String("http://www.w3.org/TR/2001/REC-xml-c14n-20010315") ||
           a == QLatin1String("http://www.w3.org/TR/2001/REC-xml-c14n-20010315#WithComments") ||
           a == QLatin1String("http://www.w3.org/2006/12/xml-c14n11") ||
           a == QLatin1String("http://www.w3.org/2006/12/xml-c14n11#WithComments") ||
           a == QLatin1String("http://www.w3.org/2001/10/xml-exc-c14n#") ||
           a == QLatin1String("http://www.w3.org/2001/10/xml-exc-c14n#WithComments");
}

QString Debil(const QString& que) {
    return QStringLiteral("%1 usa SHA-1, un algoritmo débil que ya no se admite para firmar "
                          "facturas (hace falta SHA-256 o más fuerte).")
        .arg(que);
}

// El resumen de una referencia: SHA-256 o más fuerte.
void ComprobarResumen(const xmlNode* referencia, const QString& que) {
    const QString a = Algoritmo(Hijo(referencia, "DigestMethod", NsFirma));
    if (a == QLatin1String(AlgoritmoSha1))
        Falla(Debil(que));
    if (Resumen(a) == nullptr)
        Falla(QStringLiteral("%1 usa un resumen que no se admite (%2).").arg(que, a));
}

QStringList Transformaciones(const xmlNode* referencia) {
    QStringList lista;
    const xmlNode* t = Hijo(referencia, "Transforms", NsFirma);
    for (xmlNode* n = t ? t->children : nullptr; n != nullptr; n = n->next) {
        if (n->type != XML_ELEMENT_NODE)
            continue;
        // Una transformación con hijos (XPath, XSLT...) no es de las admitidas.
        if (!Es(n, "Transform", NsFirma) || UltimoElemento(n) != nullptr)
            lista << QStringLiteral("?");
        else
            lista << Algoritmo(n);
    }
    return lista;
}

} // namespace

void ContarFirmas(const xmlNode* nodo, int& n) {
    for (; nodo != nullptr; nodo = nodo->next) {
        if (nodo->type != XML_ELEMENT_NODE)
            continue;
        if (Es(nodo, "Signature", NsFirma))
            ++n;
        ContarFirmas(nodo->children, n);
    }
}

// Una sola firma, envuelta, con lo que lleva una firma de factura y nada más:
// SignedInfo, SignatureValue, KeyInfo y un único ds:Object con las
// propiedades XAdES. Devuelve las propiedades firmadas.
xmlNode* ComprobarForma(xmlNode* raiz, xmlNode* firma) {
    int firmas = 0;
    ContarFirmas(raiz, firmas);
    if (firmas > 1)
        Falla(QStringLiteral("El fichero lleva %1 firmas: una factura firmada lleva una sola, "
                             "envuelta, como último elemento.")
                  .arg(firmas));
    xmlNode* propiedades = nullptr;
    int objetos = 0;
    for (xmlNode* n = firma->children; n != nullptr; n = n->next) {
        if (n->type == XML_TEXT_NODE || n->type == XML_COMMENT_NODE)
            continue;
        if (Es(n, "SignedInfo", NsFirma) || Es(n, "SignatureValue", NsFirma) ||
            Es(n, "KeyInfo", NsFirma))
            continue;
        if (!Es(n, "Object", NsFirma))
            Falla(QStringLiteral("La firma lleva un elemento que no es de una firma (%1).")
                      .arg(QString::fromUtf8(reinterpret_cast<const char*>(n->name))));
        ++objetos;
        xmlNode* calificadas = UltimoElemento(n);
        const char* ns = calificadas && calificadas->ns
                             ? reinterpret_cast<const char*>(calificadas->ns->href)
                             : "";
        const bool xades = std::strcmp(ns, NsXades) == 0 || std::strcmp(ns, NsXadesAntiguo) == 0;
        int hijos = 0;
        for (xmlNode* h = n->children; h != nullptr; h = h->next)
            hijos += h->type == XML_ELEMENT_NODE ? 1 : 0;
        if (!xades || !Es(calificadas, "QualifyingProperties", ns) || hijos != 1 ||
            propiedades != nullptr)
            Falla(QStringLiteral("La firma lleva objetos que no están firmados (ds:Object con "
                                 "otro contenido que las propiedades XAdES): lo que llevan no "
                                 "es de la factura firmada."));
        for (xmlNode* h = calificadas->children; h != nullptr; h = h->next) {
            if (h->type != XML_ELEMENT_NODE)
                continue;
            if (Es(h, "SignedProperties", ns) && propiedades == nullptr)
                propiedades = h;
            else if (!Es(h, "UnsignedProperties", ns))
                Falla(QStringLiteral("Las propiedades XAdES de la firma llevan elementos que no "
                                     "son suyos."));
        }
    }
    if (objetos == 0 || propiedades == nullptr)
        Falla(QStringLiteral("La firma no lleva propiedades XAdES (fecha, certificado y "
                             "política): no es una firma de factura electrónica."));
    if (Hijo(firma, "KeyInfo", NsFirma) == nullptr)
        Falla(QStringLiteral("La firma no lleva el certificado del firmante (KeyInfo)."));

    // SignedInfo: su forma canónica y el método de firma, RSA con SHA-256 o más.
    xmlNode* info = Hijo(firma, "SignedInfo", NsFirma);
    if (!EsCanonica(Algoritmo(Hijo(info, "CanonicalizationMethod", NsFirma))))
        Falla(QStringLiteral("La firma usa una forma canónica que no se admite."));
    const QString metodo = Algoritmo(Hijo(info, "SignatureMethod", NsFirma));
    if (metodo == QLatin1String("http://www.w3.org/2000/09/xmldsig#rsa-sha1"))
        Falla(Debil(QStringLiteral("La firma")));
    if (metodo != QLatin1String("http://www.w3.org/2001/04/xmldsig-more#rsa-sha256") &&
        metodo != QLatin1String("http://www.w3.org/2001/04/xmldsig-more#rsa-sha384") &&
        metodo != QLatin1String("http://www.w3.org/2001/04/xmldsig-more#rsa-sha512"))
        Falla(QStringLiteral("La firma usa un método que no se admite (%1): las facturas se "
                             "firman con RSA y SHA-256 o más fuerte.")
                  .arg(metodo));
    return propiedades;
}

// Las tres referencias de una firma de factura y ninguna más: la factura
// entera (URI="" con la transformación de firma envuelta y, si acaso, una
// forma canónica), las propiedades firmadas y KeyInfo, por su Id.
void ComprobarReferencias(xmlDoc* doc, xmlNode* firma, xmlNode* propiedades,
                          QMap<QString, Referencia>& porUri, xmlNode*& refFactura,
                          QList<xmlNode*>& otras) {
    xmlNode* claveInfo = Hijo(firma, "KeyInfo", NsFirma);
    QList<Referencia> cubiertas;
    for (xmlNode* r = Hijo(firma, "SignedInfo", NsFirma)->children; r != nullptr; r = r->next) {
        if (!Es(r, "Reference", NsFirma))
            continue;
        const xmlChar* uriTexto = Atributo(r, "URI");
        if (uriTexto == nullptr)
            Falla(QStringLiteral("La firma tiene una referencia sin URI: no se sabe qué firma."));
        const QString uri = QString::fromUtf8(reinterpret_cast<const char*>(uriTexto));
        const QStringList transformaciones = Transformaciones(r);
        Referencia tipo = Referencia::Factura;
        if (uri.isEmpty()) {
            tipo = Referencia::Factura;
            if (transformaciones.value(0) != QLatin1String(AlgEnvuelta) ||
                transformaciones.size() > 2 ||
                (transformaciones.size() == 2 && !EsCanonica(transformaciones[1])))
                Falla(QStringLiteral("La referencia a la factura lleva transformaciones que no "
                                     "son las de una firma envuelta (solo se admiten la de firma "
                                     "envuelta y una forma canónica): podría firmar solo una "
                                     "parte de la factura."));
            ComprobarResumen(r, QStringLiteral("La referencia a la factura"));
            refFactura = r;
        } else {
            const xmlNode* destino = PorId(doc, uri);
            if (destino != nullptr && destino == propiedades)
                tipo = Referencia::Propiedades;
            else if (destino != nullptr && destino == claveInfo)
                tipo = Referencia::Certificado;
            else
                Falla(QStringLiteral("La firma firma algo que no es la factura, sus propiedades "
                                     "firmadas ni el certificado (referencia \"%1\").")
                          .arg(uri));
            if (transformaciones.size() > 1 ||
                (transformaciones.size() == 1 && !EsCanonica(transformaciones[0])))
                Falla(QStringLiteral("La referencia \"%1\" de la firma lleva transformaciones "
                                     "que no se admiten.")
                          .arg(uri));
            ComprobarResumen(r, QStringLiteral("La referencia \"%1\"").arg(uri));
            otras << r;
        }
        if (cubiertas.contains(tipo))
            Falla(QStringLiteral("La firma lleva dos referencias a lo mismo."));
        cubiertas << tipo;
        porUri.insert(uri, tipo);
    }
    if (!cubiertas.contains(Referencia::Factura))
        Falla(QStringLiteral("La firma no cubre la factura entera."));
    if (!cubiertas.contains(Referencia::Propiedades))
        Falla(QStringLiteral("La firma no cubre sus propiedades firmadas (fecha, certificado y "
                             "política)."));
    if (!cubiertas.contains(Referencia::Certificado))
        Falla(QStringLiteral("La firma no cubre el certificado del firmante (KeyInfo)."));
}

namespace {

// Antes de construir ningún árbol: una pasada sin memoria que cuenta los
// elementos de dentro de las firmas. Una firma de factura lleva unas decenas;
// un fichero relleno de elementos dentro de la firma se rechaza aquí, sin
// gastar por cada uno lo que gasta un nodo de libxml2.
constexpr int ElementosMaximosFirma = 2000;

struct Previa {
    xmlParserCtxtPtr ctxt = nullptr;
    int profundidad = 0, enFirma = -1, elementosFirma = 0, firmas = 0;
    bool demasiados = false, doctype = false;
};

void PreviaInicio(void* datos, const xmlChar* local, const xmlChar*, const xmlChar* uri, int,
                  const xmlChar**, int, int, const xmlChar**) {
    auto* p = static_cast<Previa*>(datos);
    ++p->profundidad;
    const bool firma = uri != nullptr &&
                       std::strcmp(reinterpret_cast<const char*>(uri), NsFirma) == 0 &&
                       std::strcmp(reinterpret_cast<const char*>(local), "Signature") == 0;
    if (firma)
        ++p->firmas;
    if (p->enFirma < 0 && firma)
        p->enFirma = p->profundidad;
    if (p->enFirma >= 0 && ++p->elementosFirma > ElementosMaximosFirma) {
        p->demasiados = true;
        xmlStopParser(p->ctxt);
    }
}

void PreviaFin(void* datos, const xmlChar*, const xmlChar*, const xmlChar*) {
    auto* p = static_cast<Previa*>(datos);
    if (p->profundidad-- == p->enFirma)
        p->enFirma = -1;
}

void PreviaDoctype(void* datos, const xmlChar*, const xmlChar*, const xmlChar*) {
    auto* p = static_cast<Previa*>(datos);
    p->doctype = true;
    xmlStopParser(p->ctxt);
}

} // namespace

void MirarAntesDeAnalizar(const QByteArray& bytes, bool& firmada) {
    xmlSAXHandler sax{};
    sax.initialized = XML_SAX2_MAGIC;
    sax.startElementNs = PreviaInicio;
    sax.endElementNs = PreviaFin;
    sax.internalSubset = PreviaDoctype;
    Previa p;
    p.ctxt = xmlCreatePushParserCtxt(&sax, &p, nullptr, 0, nullptr);
    if (p.ctxt == nullptr)
        throw std::bad_alloc();
    xmlCtxtUseOptions(p.ctxt, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    // Por trozos: el analizador no copia el fichero entero.
    constexpr qsizetype trozo = 1 << 20;
    for (qsizetype i = 0; i < bytes.size() && !p.demasiados && !p.doctype; i += trozo) {
        const int n = int(std::min(trozo, bytes.size() - i));
        if (xmlParseChunk(p.ctxt, bytes.constData() + i, n, 0) != 0)
            break;
    }
    if (!p.demasiados && !p.doctype)
        xmlParseChunk(p.ctxt, nullptr, 0, 1);
    xmlFreeParserCtxt(p.ctxt);
    firmada = p.firmas > 0;
    if (p.demasiados)
        Falla(QStringLiteral("La firma lleva más de %1 elementos: no es la firma de una factura "
                             "(una lleva unas decenas).")
                  .arg(ElementosMaximosFirma));
    if (p.firmas > 1)
        Falla(QStringLiteral("El fichero lleva %1 firmas: una factura firmada lleva una sola, "
                             "envuelta, como último elemento.")
                  .arg(p.firmas));
    // Lo demás (DOCTYPE, XML mal formado) lo dice el análisis con su mensaje.
}

// La fecha de la firma: la de las propiedades firmadas, una sola, en su
// espacio de nombres; ni futura ni anterior al certificado, y el certificado
// servía para firmar entonces.
QDateTime ComprobarMomento(xmlNode* deFirma, const char* nsXades, const DatosCertificado& datos) {
    xmlNode* nodo = nullptr;
    for (xmlNode* n = deFirma ? deFirma->children : nullptr; n != nullptr; n = n->next) {
        if (!Es(n, "SigningTime", NsFirma) && !Es(n, "SigningTime", nsXades))
            continue;
        if (nodo != nullptr || !Es(n, "SigningTime", nsXades))
            Falla(QStringLiteral("Las propiedades firmadas llevan una fecha de firma que no es "
                                 "la de XAdES."));
        nodo = n;
    }
    if (nodo == nullptr)
        Falla(QStringLiteral("Las propiedades firmadas no llevan la fecha de la firma "
                             "(SigningTime)."));
    const QString texto = Texto(nodo).trimmed();
    QDateTime momento = QDateTime::fromString(texto, Qt::ISODateWithMs);
    if (!momento.isValid())
        momento = QDateTime::fromString(texto, Qt::ISODate);
    if (!momento.isValid())
        Falla(QStringLiteral("La fecha de la firma (%1) no es una fecha.").arg(texto));
    // Unos minutos de margen para relojes que no van a la par.
    if (momento > QDateTime::currentDateTimeUtc().addSecs(10 * 60))
        Falla(QStringLiteral("La fecha de la firma (%1) es futura.").arg(MomentoUsuario(momento)));
    if (datos.validoDesde.isValid() && momento < datos.validoDesde)
        Falla(QStringLiteral("La fecha de la firma (%1) es anterior al certificado, válido desde "
                             "el %2.")
                  .arg(MomentoUsuario(momento), MomentoLocalUsuario(datos.validoDesde)));
    // El certificado en esa fecha, sin nombrar a su titular: de una firma
    // que no vale no se dice quién la hizo.
    if (datos.validoHasta.isValid() && momento > datos.validoHasta)
        Falla(QStringLiteral("El certificado de la firma caducó el %1, antes de la fecha de la "
                             "firma (%2).")
                  .arg(FechaUsuario(datos.validoHasta.toLocalTime().date()),
                       MomentoUsuario(momento)));
    if (!datos.usoFirma)
        Falla(QStringLiteral("El certificado de la firma no permite firmar: su uso de clave no "
                             "incluye la firma digital ni el no repudio."));
    if (!datos.claveRsa)
        Falla(QStringLiteral("La clave del certificado de la firma no es RSA: las facturas se "
                             "firman con RSA."));
    if (datos.bitsClave < BitsMinimosRsa)
        Falla(QStringLiteral("La clave del certificado de la firma es de %1 bits: para firmar "
                             "facturas hacen falta al menos %2.")
                  .arg(datos.bitsClave)
                  .arg(BitsMinimosRsa));
    return momento;
}

} // namespace formafirma

#pragma once

// Piezas comunes de la firma y de su comprobación con libxml2 y libxmlsec1
// (motor OpenSSL). Solo para los ficheros de esta carpeta.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <libxml/tree.h>

#include <memory>

struct evp_md_st;

namespace xmlfirma {

inline constexpr char NsFirma[] = "http://www.w3.org/2000/09/xmldsig#";
inline constexpr char NsXades[] = "http://uri.etsi.org/01903/v1.3.2#";
inline constexpr char NsXadesAntiguo[] = "http://uri.etsi.org/01903/v1.2.2#";
inline constexpr char TipoPropiedadesFirmadas[] = "http://uri.etsi.org/01903#SignedProperties";
inline constexpr char PoliticaFacturae[] =
    "http://www.facturae.es/politica_de_firma_formato_facturae/"
    "politica_de_firma_formato_facturae_v3_1.pdf";
// Huella SHA-1 del documento de la política 3.1, tal como la publica Facturae.
inline constexpr char HuellaPoliticaFacturae[] = "Ohixl6upD6av8N7pEvDABhEL6hM=";
inline constexpr char AlgoritmoSha1[] = "http://www.w3.org/2000/09/xmldsig#sha1";
inline constexpr char AlgoritmoSha256[] = "http://www.w3.org/2001/04/xmlenc#sha256";

// Un fichero mayor que esto no se lee: ninguna factura se le acerca.
inline constexpr qint64 TamanoMaximoFactura = qint64(512) * 1024 * 1024;

// libxml2, libxmlsec1 y OpenSSL listos (una vez por proceso). Los errores de
// xmlsec no van a la salida de error: se guardan para explicar un fallo.
void Iniciar();
// Lo que xmlsec ha dicho desde la última llamada, y lo olvida.
QStringList ErroresXmlsec();

struct LiberarDocumento {
    void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
using Documento = std::unique_ptr<xmlDoc, LiberarDocumento>;

// Lee el fichero entero (con su límite de tamaño) y lo analiza sin red, sin
// expandir entidades y sin DOCTYPE. Lanza ErrorVelandra con un mensaje para el
// usuario si no se puede leer o no es XML.
Documento LeerDocumento(const QString& ruta, QByteArray& bytes);
// Las dos mitades de LeerDocumento: leer con el lector acotado (solo un
// fichero normal, sin bloquear, con el límite) y analizar lo leído.
void LeerBytes(const QString& ruta, QByteArray& bytes);
Documento AnalizarDocumento(const QString& ruta, const QByteArray& bytes);

// Lo mismo con un texto ya en memoria (un registro pequeño); `nombre` dice en
// los mensajes qué es.
Documento LeerDatos(const QByteArray& bytes, const QString& nombre);

// Resumen (con el algoritmo dado) de la forma canónica C14N 1.0 sin
// comentarios del documento entero, hecha por libxml2. Con la firma fuera del
// árbol es lo que resume la referencia URI="" con la transformación de firma
// envuelta, sin el conjunto de nodos con que xmlsec la calcula, que con una
// factura de cien mil líneas cuesta más que todo lo demás.
QByteArray ResumenCanonico(xmlDoc* doc, const evp_md_st* algoritmo);

// ¿Lleva la referencia solo la transformación de firma envuelta, y si acaso
// tras ella la C14N 1.0 sin comentarios? Es la forma de referencia a todo el
// documento que ResumenCanonico resume sin xmlsec. No lanza.
bool SoloFirmaEnvuelta(const xmlNode* referencia);

// ¿Coincide el DigestValue de la referencia con ResumenCanonico del documento
// sin la firma? La firma sale del árbol para resumir (lo que hace la
// transformación de firma envuelta) y vuelve a su sitio. Lanza ErrorVelandra
// si no se puede obtener la forma canónica.
bool CoincideSinFirma(xmlNode* firma, const xmlNode* referencia, const evp_md_st* algoritmo);

// Documento pequeño cuya raíz es una copia de `raiz` sin hijos (mismo nombre,
// declaraciones de espacios de nombres y atributos): lo que se canonicaliza
// dentro de una firma hija de la raíz sale igual en él que en la factura.
Documento Sustituto(const xmlNode* raiz);

// Texto de un nodo (vacío si no hay nodo).
QString Texto(const xmlNode* nodo);
// Atributo sin espacio de nombres; nulo si no está.
const xmlChar* Atributo(const xmlNode* nodo, const char* nombre);
// El atributo Algorithm de un elemento; vacío si no lo lleva.
QString Algoritmo(const xmlNode* metodo);
// ¿Es un elemento con ese nombre local en ese espacio de nombres?
bool Es(const xmlNode* nodo, const char* nombre, const char* ns);
// Primer hijo elemento con ese nombre (y espacio de nombres, si se da).
xmlNode* Hijo(const xmlNode* padre, const char* nombre, const char* ns);
// Sigue una ruta de hijos desde el padre, todos en el mismo espacio de nombres.
xmlNode* Ruta(const xmlNode* padre, std::initializer_list<const char*> nombres, const char* ns);
// Último hijo elemento de la raíz.
xmlNode* UltimoElemento(const xmlNode* padre);

inline const xmlChar* X(const char* texto) {
    return reinterpret_cast<const xmlChar*>(texto);
}

} // namespace xmlfirma

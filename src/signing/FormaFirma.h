// La forma de una firma de factura, mirada antes de comprobar nada con la
// clave: una sola firma, envuelta, con sus tres referencias y nada más, con
// algoritmos que no son débiles, y una fecha firmada posible para su
// certificado. Lo que no tiene esa forma se rechaza con su motivo (lanza
// ErrorVelandra). Aparte de la comprobación criptográfica
// (VerificacionFirma.cpp): la forma se mira sin clave ni xmlsec, y sus
// motivos se leen juntos.
// Solo para los ficheros de esta carpeta.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <libxml/tree.h>

struct DatosCertificado;
struct evp_md_st;

namespace formafirma {

enum class Referencia { Factura, Propiedades, Certificado };

[[noreturn]] void Falla(const QString& motivo);
// El elemento de la firma con ese Id ("#Id"), registrado antes; nulo si no.
xmlNode* PorId(xmlDoc* doc, const QString& uri);
// El resumen de OpenSSL de un algoritmo de XML-DSig; nulo si no se admite.
const evp_md_st* Resumen(const QString& algoritmo);
// Cuántas ds:Signature hay desde `nodo` (sus hermanos y descendientes).
void ContarFirmas(const xmlNode* nodo, int& n);

// Antes de construir ningún árbol, una pasada sin memoria: rechaza una firma
// con más elementos de los que lleva una de factura, o más de una firma.
// `firmada`: si lleva alguna ds:Signature.
void MirarAntesDeAnalizar(const QByteArray& bytes, bool& firmada);
// Los hijos de la firma y su SignedInfo; devuelve las propiedades firmadas.
xmlNode* ComprobarForma(xmlNode* raiz, xmlNode* firma);
// Las tres referencias, y ninguna más.
void ComprobarReferencias(xmlDoc* doc, xmlNode* firma, xmlNode* propiedades,
                          QMap<QString, Referencia>& porUri, xmlNode*& refFactura,
                          QList<xmlNode*>& otras);
// La fecha firmada (SigningTime) y el certificado en esa fecha.
QDateTime ComprobarMomento(xmlNode* deFirma, const char* nsXades, const DatosCertificado& datos);

} // namespace formafirma

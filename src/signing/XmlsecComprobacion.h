#pragma once

// La comprobación con xmlsec que comparten la firma de las facturas y la de
// los registros: qué algoritmos se admiten y qué dice xmlsec de una firma.
// Quien llama pone sus propios mensajes. Solo para los ficheros de esta
// carpeta.

#include <QByteArray>
#include <libxml/tree.h>
#include <xmlsec/xmlsec.h>

namespace xmlfirma {

// Lo que xmlsec dice de una firma.
struct FalloXmlsec {
    enum Tipo { Ninguno, Xmlsec, Referencia, Valor };
    Tipo tipo = Ninguno;
    QByteArray uri; // con Referencia, la URI de la que ya no coincide
    FalloXmlsec() = default;
    FalloXmlsec(Tipo t, QByteArray u = {}) : tipo(t), uri(std::move(u)) {}
    explicit operator bool() const { return tipo != Ninguno; }
};

// Registra los atributos Id de `nodo`, sus hermanos siguientes y lo que
// llevan dentro, para que las referencias "#..." los encuentren. Falso si
// uno se repite: no se sabría a qué apunta una referencia.
bool RegistrarIds(xmlDoc* doc, xmlNode* nodo);

// La firma entera: sus referencias y su valor. Se queda con `clave`.
FalloXmlsec ComprobarFirmaXmlsec(xmlNode* firma, xmlSecKeyPtr clave);

// Solo las referencias de SignedInfo que apuntan a un Id y el valor de la
// firma `copia`, puesta en su documento sustituto: la de URI="" (el documento
// entero) ya la ha comprobado quien llama sin copiarlo. Se queda con `clave`.
FalloXmlsec ComprobarSignedInfoXmlsec(xmlDoc* sustituto, xmlNode* copia, xmlSecKeyPtr clave);

} // namespace xmlfirma

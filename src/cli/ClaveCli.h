#pragma once

// La contraseña del certificado en velandra-cli: en el terminal, sin eco, o
// con --clave-stdin en la primera línea de la entrada estándar. La usan las
// órdenes que abren el .p12 del proveedor (firmar, registros enviar).

#include "ClaveSecreta.h"

#include <QString>
#include <memory>

class CertificadoFirma;

// La entrada estándar es un terminal donde preguntar.
bool EntradaEsTerminal();

// La primera línea de la entrada estándar, sin su fin de línea. En un
// terminal, sin eco y tras la pregunta en la salida de error. Si no llega o
// es demasiado larga lanza ErrorVelandra, cuyo texto termina con
// `queNoSeHace` ("no se firma nada").
ClaveSecreta LeerClave(const QString& queNoSeHace);

// El certificado `ruta` de la carpeta, abierto con la contraseña leída como
// LeerClave y guardado en la sesión de esta orden (el libro lo usa para lo
// que dejó pendiente un proceso muerto). Lanza ErrorVelandra.
std::shared_ptr<const CertificadoFirma>
CertificadoEnSesion(const QString& carpeta, const QString& ruta, const QString& queNoSeHace);

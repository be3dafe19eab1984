#pragma once

// La credencial con que esta sesión del programa se presenta a la Agencia:
// la contraseña del certificado se pide una vez, el certificado abierto
// queda solo en memoria, y se olvida al salir del programa (o al elegir otro
// certificado). Nunca se escribe en ningún sitio.

#include "CredencialEnvio.h"

#include <QString>
#include <optional>

namespace SesionEnvio {

// La guardada, si es la de ese fichero de certificado.
std::optional<CredencialEnvio> Credencial(const QString& certificado);
// Guarda la del certificado; se olvida sola al acabar el programa.
void Guardar(const QString& certificado, const CredencialEnvio& credencial);
void Olvidar();

} // namespace SesionEnvio

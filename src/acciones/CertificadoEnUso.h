#pragma once

// El certificado de firma que el usuario ya abrió con su contraseña en esta
// sesión del programa (al generar, al exportar...): se guarda abierto
// mientras el programa corre para anotar el resumen periódico de eventos
// («NO VERI*FACTU») sin volver a pedir la contraseña. Sin él, el resumen
// espera a que haya uno: nunca se pregunta por él.

#include <QString>
#include <functional>
#include <memory>

class CertificadoFirma;

// El de la carpeta del programa dada; lo pone quien lo abrió. Avisa a quien
// espera (AvisarAlPonerCertificado).
void PonerCertificadoEnUso(const QString& carpetaPrograma,
                           std::shared_ptr<const CertificadoFirma> certificado);
// El que hay para esa carpeta; nulo si ninguno.
std::shared_ptr<const CertificadoFirma> CertificadoEnUso(const QString& carpetaPrograma);
// Lo olvida (al cerrar, o si el usuario elige otro certificado).
void OlvidarCertificadoEnUso();
// Una sola función (la última dada) a la que se llama, en el hilo de quien
// pone el certificado, cada vez que se pone uno; vacía: ninguna.
void AvisarAlPonerCertificado(std::function<void()> aviso);

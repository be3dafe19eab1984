#pragma once

#include "FirmarFactura.h"
#include "LibroFacturas.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class CertificadoFirma;
class Dialogos;

// Firmar con el certificado del proveedor desde la ventana: lo mismo que con
// AutoFirma, con la contraseña pedida en su diálogo. Con un certificado en
// Registro.Ini (CERTIFICADO, FICHERO) se firma con él; sin ninguno, todo va
// por AutoFirma como siempre.

// Cómo se espera a que se abra el certificado (derivar su clave lleva su
// tiempo): la ventana corre `abrir` en otro hilo, con una espera que se
// puede cancelar, y devuelve false si se canceló (`abrir` sigue entonces en
// su hilo hasta acabar, con lo suyo, y su resultado se tira). Sin función se
// abre en el hilo que llama.
using EsperaCertificado = std::function<bool(const std::function<void()>& abrir)>;

// El certificado abierto con la contraseña que se pida en su diálogo (otra
// vez si no es la del fichero); nullopt si se cancela (la contraseña o la
// espera) o no se puede abrir, y lo que falle ya se ha dicho. La contraseña
// se borra en cuanto se usa.
std::optional<CertificadoFirma>
AbrirCertificadoPidiendoClave(const QString& certificado, Dialogos& dialogos,
                              const EsperaCertificado& esperar = {});

// El certificado de «Certificado de firma» de la carpeta: el ya abierto en
// esta sesión o, la primera vez, abierto ahora con la contraseña pedida en su
// diálogo, que queda en la sesión (Sesion). Nulo si no hay ninguno elegido o
// si se cancela (lo que falle ya se ha dicho).
std::shared_ptr<const CertificadoFirma>
CertificadoDeLaSesion(const QString& carpetaPrograma, Dialogos& dialogos,
                      const EsperaCertificado& esperar = {});

// Al generar en NO VERI*FACTU, el certificado que firma el registro de la
// factura (y, con la misma contraseña, la factura): el de la sesión o el
// abierto ahora. Nulo en los demás modos o sin certificado elegido (entonces
// la generación dice por qué no). Lanza ErrorVelandra si se cancela la
// contraseña: sin registro firmado no se escribe nada.
std::shared_ptr<const CertificadoFirma> CertificadoParaRegistros(const QString& carpetaPrograma,
                                                                 Dialogos& dialogos);
// Tras generar en VERI*FACTU, el que firma la factura y la presenta a la
// Agencia: el de la sesión o el abierto ahora (así la contraseña se pide una
// sola vez para las dos cosas). Nulo en los demás modos, sin certificado
// elegido o si se cancela (`cancelada`: la firma lo pedirá como siempre).
std::shared_ptr<const CertificadoFirma>
CertificadoParaLaAgencia(const QString& carpetaPrograma, Dialogos& dialogos, bool* cancelada);

// Lo que la ventana del certificado dice de él: si sirve para firmar ahora
// (y hasta cuándo) o por qué no.
QString EstadoCertificado(const CertificadoFirma& certificado,
                          const QDateTime& momento = QDateTime::currentDateTime());

// Firma `entrada` con el certificado `certificado`: pide la contraseña (otra
// vez si no es la del fichero), abre el certificado, firma (los avisos, como
// un NIF que no es el del emisor, se preguntan) y anota la firma en el libro.
// Lo que impida firmar se dice como error; cancelar la contraseña no firma.
// Nunca lanza: devuelve el registro con conCertificado (vacío si no se firmó).
// `generada`: lo que anotó "Generar" de esa factura, si se acaba de escribir.
// `abierto`: el certificado que ya se abrió con su contraseña para esta
// generación (el del registro de facturación); se usa sin volver a pedirla.
RegistroFirma FirmarConCertificado(const QString& carpetaPrograma, const QString& certificado,
                                   const QString& entrada, Dialogos& dialogos,
                                   const std::optional<AsientoFactura>& generada = {},
                                   const CertificadoFirma* abierto = nullptr);

// "Firmar Factura": con certificado, elige la factura, la comprueba con
// `comprobar` y la firma con él; sin certificado, FirmarFactura (AutoFirma).
RegistroFirma FirmarFacturaElegida(const QString& carpetaPrograma, Dialogos& dialogos,
                                   const EsperaFirma& esperar = {},
                                   const ComprobacionAntesDeFirmar& comprobar = {});

// La firma tras "Generar Factura" del fichero recién escrito: con el
// certificado si lo hay; si no, FirmarTrasGenerar (AutoFirma, si está).
RegistroFirma FirmarEscrita(const QString& carpetaPrograma, const QString& escrito,
                            Dialogos& dialogos, const EsperaFirma& esperar = {},
                            const std::optional<AsientoFactura>& generada = {},
                            const CertificadoFirma* abierto = nullptr);

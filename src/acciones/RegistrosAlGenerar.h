#pragma once

// Los registros de facturación de lo que genera Velandra, en la misma
// transacción que anota cada factura en el libro (la ventana y velandra-cli
// generan con la misma acción, LoteGeneracion, y esta es su extensión).
//
// El modo se lee de Registro.Ini (sección VERIFACTU, clave MODO):
// - sin modo, no se hace registro (y quien genera lo dice: MensajeSinRegistro);
// - "NO VERIFACTU": cada registro se firma con el certificado de «Certificado
//   de firma» al anotarse, y la primera vez se anota el evento de inicio;
// - "VERIFACTU": el registro va sin firmar a la cola de envío, en la misma
//   transacción; se envía con «velandra-cli registros enviar».

#include "AccionGenerar.h"
#include "Registro.h"

#include <QString>

// El modo con que se genera: lanza ErrorVelandra si MODO tiene un valor que
// no es ninguno de los dos (no se genera sin el registro que se quería).
ModoRegistros ModoAlGenerar(const QString& carpetaPrograma);

// La frase de la línea de estado y de velandra-cli sin modo elegido.
QString MensajeSinRegistro();

// La extensión de la generación para esa carpeta, con el certificado abierto
// (o nulo).
ExtensionGeneracion ExtensionRegistros(const QString& carpetaPrograma,
                                       const CertificadoFirma* certificado);

// Pone ExtensionRegistros en la acción de generar (al arrancar el programa).
void InstalarRegistrosAlGenerar();

#pragma once

// La firma de los registros de facturación y de evento en la modalidad no
// VERI*FACTU: XAdES-EPES envuelta con la política de firma de la
// Administración General del Estado, con el certificado del proveedor. La de
// un registro de facturación va al final de RegistroAlta o RegistroAnulacion;
// la de un evento, al final de Evento.

#include "VerificacionXadesDatos.h"

#include <QByteArray>
#include <QDateTime>

class CertificadoFirma;

// Lanza ErrorVelandra si no se puede firmar (certificado caducado...).
QByteArray FirmarRegistro(const QByteArray& xml, const CertificadoFirma& certificado,
                          const QDateTime& momento = {});
QByteArray FirmarEvento(const QByteArray& xml, const CertificadoFirma& certificado,
                        const QDateTime& momento = {});

// Comprueba la firma de un registro o de un evento (nunca lanza).
VerificacionXadesDatos VerificarFirmaRegistro(const QByteArray& xml);
// Lo mismo con el registro ya analizado por libxml2.
VerificacionXadesDatos VerificarFirmaRegistro(_xmlDoc* doc);

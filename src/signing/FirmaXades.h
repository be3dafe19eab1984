#pragma once

#include "Dialogos.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class CertificadoFirma;

// Firma de una factura Facturae con el certificado del propio proveedor, sin
// AutoFirma: XAdES-EPES con la política de firma de Facturae 3.1, envuelta
// como último hijo de la raíz. La factura firmada es la sin firmar tal cual,
// con la firma añadida antes del cierre de la raíz.

struct ResultadoFirmaXades {
    QString salida;     // el fichero firmado escrito
    QStringList avisos; // lo que se avisó antes de firmar
};

// Firma `entrada` y escribe `salida` (lo normal: NombreSalidaFirma(entrada))
// de forma atómica. Antes comprueba que la entrada sea una factura Facturae
// 3.2.1 sin firmar, que el certificado sirva para firmar en `momento` y que
// la salida no sea la entrada, ni un enlace simbólico, ni una carpeta.
// Cualquier rechazo lanza ErrorVelandra con su mensaje; si hay avisos y
// `seguir` dice que no, devuelve nullopt y no escribe nada. Sin `seguir`,
// los avisos no detienen la firma. `momento` vacío es ahora.
std::optional<ResultadoFirmaXades> FirmarXades(const QString& entrada, const QString& salida,
                                               const CertificadoFirma& certificado,
                                               const Preguntar& seguir = {},
                                               const QDateTime& momento = {});

// La política de una firma XAdES-EPES y lo que cambia con ella. La factura
// Facturae firma con la de Facturae 3.1; los registros de facturación y de
// evento para la Agencia Tributaria, con la de la Administración General del
// Estado.
struct PoliticaFirmaXades {
    QByteArray identificador;    // SigPolicyId/Identifier
    QByteArray descripcion;      // SigPolicyId/Description; vacía, sin ella
    QByteArray huella;           // SigPolicyHash (SHA-1 del documento de la política), base64
    QByteArray uri;              // SigPolicyQualifier/SPURI; vacía, sin calificadores
    QByteArray papel;            // SignerRole/ClaimedRole; vacío, sin papel
    QByteArray descripcionDatos; // DataObjectFormat/Description; vacía, sin ella
};
const PoliticaFirmaXades& PoliticaFirmaFacturae();
const PoliticaFirmaXades& PoliticaFirmaAge();

// Firma en memoria un documento XML pequeño (un registro de facturación o de
// evento): firma envuelta de todo el documento (URI=""), con la política
// dada, añadida como último hijo del último elemento llamado `padre` (nombre
// local; vacío, la raíz). El texto firmado es el de entrada tal cual con la
// firma delante del cierre de ese elemento, que ha de estar escrito sin
// blancos en su etiqueta de cierre. Lanza ErrorVelandra si no se puede.
QByteArray FirmarXadesDatos(const QByteArray& xml, const CertificadoFirma& certificado,
                            const PoliticaFirmaXades& politica, const QByteArray& padre = {},
                            const QDateTime& momento = {});

// Rechaza (ErrorVelandra) una salida que sea la propia entrada, un enlace
// simbólico, una carpeta o cualquier cosa que no sea un fichero normal.
void ComprobarSalidaFirma(const QString& entrada, const QString& salida);

/*
 * Thin wrappers that sign and verify billing and event records with XAdES under the policy
 * returned by PoliticaFirmaAge. Signing a record differs from signing an event only in the
 * "Evento" argument passed to FirmarXadesDatos.
 */
#include "FirmaRegistros.h"

#include "FirmaXades.h"

QByteArray FirmarRegistro(const QByteArray& xml, const CertificadoFirma& certificado,
                          const QDateTime& momento) {
    return FirmarXadesDatos(xml, certificado, PoliticaFirmaAge(), {}, momento);
}

QByteArray FirmarEvento(const QByteArray& xml, const CertificadoFirma& certificado,
                        const QDateTime& momento) {
    return FirmarXadesDatos(xml, certificado, PoliticaFirmaAge(), "Evento", momento);
}

VerificacionXadesDatos VerificarFirmaRegistro(const QByteArray& xml) {
    return VerificarXadesDatos(xml, PoliticaFirmaAge());
}

VerificacionXadesDatos VerificarFirmaRegistro(_xmlDoc* doc) {
    return VerificarXadesDatos(doc, PoliticaFirmaAge());
}

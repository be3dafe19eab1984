#pragma once

// El certificado con que Velandra se presenta a la Agencia (el cliente de la
// conexión TLS): el mismo .p12 del proveedor con que firma. Se abre una vez
// por sesión y vive solo en memoria.

#include <QList>
#include <QSslCertificate>
#include <QSslKey>

class CertificadoFirma;

struct CredencialEnvio {
    QSslCertificate Certificado;
    QSslKey Clave;
    QList<QSslCertificate> Cadena; // intermedias, si el .p12 las trae

    bool Vacia() const { return Certificado.isNull() || Clave.isNull(); }

    // Del certificado ya abierto con su contraseña (CertificadoFirma::Abrir).
    // Lanza ErrorVelandra si Qt no puede usar su clave.
    static CredencialEnvio DesdeCertificado(const CertificadoFirma& certificado);
};

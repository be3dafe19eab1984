#pragma once

#include "Error.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <memory>

class ClaveSecreta;
struct x509_st;
struct evp_pkey_st;

// Lo que se enseña y se comprueba de un certificado X.509.
struct DatosCertificado {
    QString titular;                    // CN del sujeto, o nombre y apellidos
    QString nif;                        // NIF de la persona, del serialNumber o del CN
    QString nifEntidad;                 // NIF de la entidad representada (organizationIdentifier)
    QString emisor;                     // CN (u organización) de quien lo emitió
    QDateTime validoDesde, validoHasta; // en UTC
    bool usoFirma = true;               // sin la extensión de uso de clave, también
    bool claveRsa = false;
    int bitsClave = 0;

    // Los NIF del sujeto, en mayúsculas: el de la persona y el de la entidad.
    QStringList Nifs() const;
    // Cómo se nombra al firmante en todas partes (la ventana del
    // certificado, verificar y el PDF): `titular` y estos NIF, separados por
    // comas. Así un certificado de representante se nombra igual en las tres.
    QString NifVisible() const;
};

// Por qué un certificado con esos datos no sirve para firmar en `momento`
// (caducado, aún no válido, sin uso de firma, clave que no es RSA de al menos
// 2048 bits); vacío si sirve. La misma regla al firmar y al verificar.
QString MotivoRechazoCertificado(const DatosCertificado& datos, const QDateTime& momento);

// Lee los datos de un certificado de OpenSSL.
DatosCertificado LeerDatosCertificado(const x509_st* certificado);

// Un NIF escrito en un texto: "12345678Z", "IDCES-12345678Z", "X1234567L",
// "B15123456", "... - NIF 12345678Z"; vacío si no lleva ninguno.
QString BuscarNif(const QString& texto);
// El NIF sin espacios, guiones ni prefijo de país "ES", en mayúsculas.
QString NormalizarNif(const QString& nif);

// La contraseña no abre el certificado: quien la pidió puede volver a pedirla.
class ErrorContrasena : public ErrorVelandra {
public:
    using ErrorVelandra::ErrorVelandra;
};

// Un fichero PKCS#12 (.p12/.pfx) abierto con su contraseña: el certificado del
// firmante y su clave privada. La clave solo vive en esta memoria.
class CertificadoFirma {
public:
    // Lanza ErrorVelandra con un mensaje claro: fichero ilegible, no es
    // PKCS#12, sin clave privada...; ErrorContrasena si la contraseña no es
    // la del fichero.
    static CertificadoFirma Abrir(const QString& ruta, const ClaveSecreta& clave);

    CertificadoFirma(CertificadoFirma&&) noexcept;
    CertificadoFirma& operator=(CertificadoFirma&&) noexcept;
    ~CertificadoFirma();

    const DatosCertificado& Datos() const;
    // Por qué no sirve para firmar en ese momento (caducado, aún no válido, sin
    // uso de firma, clave que no es RSA de al menos 2048 bits); vacío si sirve.
    QString MotivoRechazo(const QDateTime& momento) const;

    x509_st* Certificado() const;
    evp_pkey_st* Clave() const;

private:
    struct Datos_;
    explicit CertificadoFirma(std::unique_ptr<Datos_> d);
    std::unique_ptr<Datos_> d_;
};

// Bits mínimos de una clave RSA para firmar facturas.
inline constexpr int BitsMinimosRsa = 2048;

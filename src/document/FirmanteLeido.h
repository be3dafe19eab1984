#pragma once

// Quién firmó una factura firmada, sin juzgar la firma: del sujeto del
// certificado (OpenSSL) o del nombre distinguido escrito en la firma, el
// nombre del firmante y su NIF como los dicen los certificados españoles.
// Solo para las piezas del lector.

#include "LectorFacturae.h"

#include <QByteArrayView>
#include <QString>
#include <optional>

namespace lectorfacturae {

struct Sujeto {
    QString cn, serie, nombre, apellidos, organizacion, idOrganizacion;

    FirmaLeida Firma() const;
};

// El sujeto del certificado en base64 (ds:X509Certificate); nullopt si no es
// un certificado.
std::optional<Sujeto> SujetoDeCertificado(QByteArrayView base64);

// Un nombre distinguido escrito como "CN=...,SERIALNUMBER=...,C=ES".
Sujeto SujetoDeTexto(const QString& dn);

} // namespace lectorfacturae

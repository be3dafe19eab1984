#pragma once

// Lo que comparten la prueba del envío y su proceso ayudante: registros
// hechos de la muestra de la Agencia y el certificado del proveedor.

#include "Certificado.h"
#include "ClaveSecreta.h"
#include "ColaEnvio.h"
#include "CredencialEnvio.h"

#include <QFile>

inline const char NifMuestra[] = "89890001K";
inline const char NombreMuestra[] = "certificado uno telematicas";

// La muestra de la Agencia con otra serie y número: F-<n>.
inline QByteArray RegistroDeMuestra(qint64 n) {
    static const QByteArray muestra = [] {
        QFile f(QStringLiteral(VELANDRA_VERIFACTU "/muestras/ejemploRegistro.xml"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    QByteArray r = muestra;
    const QByteArray original = "<sum1:NumSerieFactura>12345678-G66</sum1:NumSerieFactura>";
    const qsizetype i = r.indexOf(original);
    if (i < 0)
        return {};
    return r.replace(i, original.size(),
                     "<sum1:NumSerieFactura>F-" + QByteArray::number(n) +
                         "</sum1:NumSerieFactura>");
}

inline RegistroParaEnviar RegistroPrueba(qint64 id) {
    return {id, QString::fromLatin1(NifMuestra), QString::fromLatin1(NombreMuestra),
            RegistroDeMuestra(id)};
}

inline CredencialEnvio CredencialPrueba(const QString& p12, const QByteArray& clave) {
    QString texto = QString::fromUtf8(clave);
    const ClaveSecreta secreta = ClaveSecreta::DesdeTexto(texto);
    return CredencialEnvio::DesdeCertificado(CertificadoFirma::Abrir(p12, secreta));
}

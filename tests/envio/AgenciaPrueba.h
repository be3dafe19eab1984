#pragma once

// Lo que preparan las pruebas que hablan con la Agencia de prueba: los
// certificados de prueba (el del proveedor y el del servidor, en una carpeta
// temporal), la configuración TLS del servidor y el validador con los
// esquemas oficiales.

#include "ServidorAgencia.h"
#include "comun/VerificadoresFirma.h"

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QTemporaryDir>
#include <memory>

struct AgenciaPrueba {
    QTemporaryDir Certificados;
    QSslConfiguration Tls;
    std::unique_ptr<ValidadorAgencia> Validador;

    // Vacío si todo fue bien; si no, qué falló.
    QString Preparar(const QString& esquemas) {
        if (!Certificados.isValid())
            return QStringLiteral("no hay carpeta temporal para los certificados");
        if (QString e = CrearCertificadosPrueba(Certificados.path()); !e.isEmpty())
            return e;
        if (QString e = CrearCertificadoServidor(QDir(Certificados.path())); !e.isEmpty())
            return e;
        Tls = TlsServidor(QDir(Certificados.path()));
        if (Tls.localCertificate().isNull() || Tls.privateKey().isNull())
            return QStringLiteral("el servidor de prueba no tiene certificado");
        Validador = std::make_unique<ValidadorAgencia>(esquemas, Certificados.path());
        return Validador->ErrorCompilando();
    }
    QString Ruta(const char* fichero) const {
        return Certificados.filePath(QString::fromLatin1(fichero));
    }
};

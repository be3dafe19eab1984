/*
 * Holds one process-wide opened signing certificate, tied to a normalized program folder, and one
 * callback to run whenever a certificate is set. All state sits in a single function-local static
 * guarded by a mutex. A lookup returns the certificate only for the same folder.
 */
#include "CertificadoEnUso.h"

#include "Certificado.h"

#include <QDir>

#include <mutex>

namespace {

struct EnUso {
    std::mutex cerrojo;
    QString carpeta;
    std::shared_ptr<const CertificadoFirma> certificado;
    std::function<void()> aviso;
};

// Function-local static, initialised on first use; C++11 makes that initialisation thread-safe.
EnUso& Estado() {
    static EnUso estado;
    return estado;
}

// Normalizing makes "x/./y", "x/y/" and a relative "y" resolve to the same key.
QString Normal(const QString& carpeta) {
    return QDir::cleanPath(QDir(carpeta).absolutePath());
}

} // namespace

void PonerCertificadoEnUso(const QString& carpeta,
                           std::shared_ptr<const CertificadoFirma> certificado) {
    std::function<void()> aviso;
    {
        EnUso& e = Estado();
        const std::lock_guard<std::mutex> bloqueo(e.cerrojo);
        e.carpeta = Normal(carpeta);
        e.certificado = std::move(certificado);
        // The callback is copied under the lock and called after releasing it, so it may call
        // CertificadoEnUso without deadlocking on the non-recursive mutex.
        aviso = e.aviso;
    }
    if (aviso)
        aviso();
}

std::shared_ptr<const CertificadoFirma> CertificadoEnUso(const QString& carpeta) {
    EnUso& e = Estado();
    const std::lock_guard<std::mutex> bloqueo(e.cerrojo);
    // A certificate held for another folder yields null.
    return e.carpeta == Normal(carpeta) ? e.certificado : nullptr;
}

void OlvidarCertificadoEnUso() {
    EnUso& e = Estado();
    const std::lock_guard<std::mutex> bloqueo(e.cerrojo);
    e.carpeta.clear();
    e.certificado.reset();
}

void AvisarAlPonerCertificado(std::function<void()> aviso) {
    EnUso& e = Estado();
    const std::lock_guard<std::mutex> bloqueo(e.cerrojo);
    e.aviso = std::move(aviso);
}

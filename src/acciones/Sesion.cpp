/*
 * Keeps, once per program, the signing certificate opened for one program folder and file, guarded
 * by a mutex. Paths are normalised, so different spellings of the same path match. Abrir reuses
 * the stored certificate or opens one with the caller's function and stores it through Poner,
 * which emits CertificadoPuesto. Credencial derives the sending credential lazily from it, and
 * Olvidar wipes everything, including at application shutdown.
 */
#include "Sesion.h"

#include "Certificado.h"
#include "RegistrosAlGenerar.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>

namespace {

// The path is made absolute and cleaned, so a relative spelling with "./" or ".." compares equal
// to the absolute one.
QString Normal(const QString& ruta) {
    return QDir::cleanPath(QFileInfo(ruta).absoluteFilePath());
}

} // namespace

Sesion& Sesion::DelPrograma() {
    // Created on the first call and never deleted. The clean-up routine is registered only if a
    // QCoreApplication already exists at that first call.
    static Sesion* sesion = [] {
        auto* s = new Sesion;
        // La clave no sobrevive al programa, aunque quede el objeto.
        if (QCoreApplication::instance())
            qAddPostRoutine([] { Sesion::DelPrograma().Olvidar(); });
        return s;
    }();
    return *sesion;
}

CertificadoDelModo Sesion::QueNecesita(const QString& carpetaPrograma) {
    CertificadoDelModo c;
    // An unknown MODO throws ErrorVelandra here.
    c.modo = ModoAlGenerar(carpetaPrograma);
    // Sin modo no se pide certificado: ni se lee dónde está.
    if (c.modo == ModoRegistros::SinElegir)
        return c;
    c.fichero = FicheroDelCertificado(carpetaPrograma);
    c.firmaRegistros = c.modo == ModoRegistros::NoVerifactu;
    c.presentaALaAgencia = c.modo == ModoRegistros::Verifactu;
    return c;
}

QString Sesion::FicheroDelCertificado(const QString& carpetaPrograma) {
    const QString fichero = LeerCertificadoFirma(carpetaPrograma);
    return fichero.isEmpty() ? QString() : Normal(QDir(carpetaPrograma).absoluteFilePath(fichero));
}

std::shared_ptr<const CertificadoFirma> Sesion::Certificado(const QString& carpetaPrograma) const {
    const QMutexLocker l(&cerrojo_);
    return carpeta_ == Normal(carpetaPrograma) ? certificado_ : nullptr;
}

std::optional<CredencialEnvio> Sesion::Credencial(const QString& carpetaPrograma,
                                                  const QString& fichero) const {
    const QMutexLocker l(&cerrojo_);
    if (!certificado_ || carpeta_ != Normal(carpetaPrograma) || fichero_ != Normal(fichero))
        return std::nullopt;
    // Built only on the first request that matches the stored folder and file, then reused until
    // Poner or Olvidar.
    if (!credencial_)
        credencial_ = CredencialEnvio::DesdeCertificado(*certificado_);
    return credencial_;
}

std::shared_ptr<const CertificadoFirma>
Sesion::Abrir(const QString& carpetaPrograma, const QString& fichero, const AbrirFichero& abrir) {
    {
        // The lock is released before `abrir` runs, so opening, which may ask for a password, does
        // not hold the mutex.
        const QMutexLocker l(&cerrojo_);
        if (certificado_ && carpeta_ == Normal(carpetaPrograma) && fichero_ == Normal(fichero))
            return certificado_;
    }
    std::optional<CertificadoFirma> abierto = abrir(fichero);
    if (!abierto)
        return nullptr;
    auto compartido = std::make_shared<const CertificadoFirma>(std::move(*abierto));
    Poner(carpetaPrograma, fichero, compartido);
    return compartido;
}

void Sesion::Poner(const QString& carpetaPrograma, const QString& fichero,
                   std::shared_ptr<const CertificadoFirma> certificado) {
    {
        const QMutexLocker l(&cerrojo_);
        carpeta_ = Normal(carpetaPrograma);
        fichero_ = Normal(fichero);
        certificado_ = std::move(certificado);
        // The cached credential's Clave is cleared before the credential is dropped.
        if (credencial_)
            credencial_->Clave.clear();
        credencial_.reset();
    }
    // Emitted after the lock is released, so connected slots can call back into Sesion without
    // blocking on the mutex.
    Q_EMIT CertificadoPuesto();
}

void Sesion::Olvidar() {
    const QMutexLocker l(&cerrojo_);
    carpeta_.clear();
    fichero_.clear();
    certificado_.reset();
    if (credencial_)
        credencial_->Clave.clear();
    credencial_.reset();
}

/*
 * Holds one process-wide credential for presenting to the Agency, tied to the absolute path of its
 * certificate file and guarded by a mutex. Guardar stores it, Credencial returns it only for that
 * same file, and Olvidar wipes it. The first Guardar made while a QCoreApplication exists also
 * registers Olvidar to run when the application is torn down.
 */
#include "SesionEnvio.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMutex>

namespace {

struct Guardada {
    QMutex cerrojo;
    QString certificado; // ruta absoluta
    std::optional<CredencialEnvio> credencial;
    bool alSalir = false; // ya se pidió olvidarla al salir
};

Guardada& Sesion() {
    static Guardada g;
    return g;
}

QString Absoluta(const QString& ruta) {
    return QFileInfo(ruta).absoluteFilePath();
}

} // namespace

namespace SesionEnvio {

std::optional<CredencialEnvio> Credencial(const QString& certificado) {
    Guardada& g = Sesion();
    const QMutexLocker l(&g.cerrojo);
    // Both sides are compared as absolute paths, so a relative name and the full path of the same
    // file match.
    if (!g.credencial || g.certificado != Absoluta(certificado))
        return std::nullopt;
    return g.credencial;
}

void Guardar(const QString& certificado, const CredencialEnvio& credencial) {
    Guardada& g = Sesion();
    {
        const QMutexLocker l(&g.cerrojo);
        g.certificado = Absoluta(certificado);
        g.credencial = credencial;
        // alSalir makes the registration happen only once. Without an application object nothing
        // is registered and alSalir stays false, so a later Guardar tries again.
        if (g.alSalir || !QCoreApplication::instance())
            return;
        g.alSalir = true;
    }
    qAddPostRoutine(&Olvidar);
}

void Olvidar() {
    Guardada& g = Sesion();
    const QMutexLocker l(&g.cerrojo);
    if (g.credencial)
        g.credencial->Clave.clear();
    g.credencial.reset();
    g.certificado.clear();
}

} // namespace SesionEnvio

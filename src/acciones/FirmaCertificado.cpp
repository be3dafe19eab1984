/*
 * Opens the signing certificate by asking for its password and hands it to session and signing
 * code. AbrirCertificadoPidiendoClave loops on the password dialog and can run the opening through
 * a caller-supplied waiter. CertificadoDeLaSesion routes the opening through Sesion, and the two
 * CertificadoPara functions first check what the current mode needs. FirmarConCertificado builds a
 * PeticionFirma and reports the outcome; FirmarFacturaElegida and FirmarEscrita fall back to other
 * signing routines when no certificate is configured.
 */
#include "FirmaCertificado.h"

#include "AccionFirmar.h"
#include "AnotarFactura.h"
#include "Certificado.h"
#include "ClaveSecreta.h"
#include "Dialogos.h"
#include "FirmaXades.h"
#include "FormatoUsuario.h"
#include "Registro.h"
#include "Sesion.h"
#include "VerificacionFirma.h"

#include <QDir>
#include <QFileInfo>

#include <exception>
#include <memory>
#include <optional>
#include <utility>

std::optional<CertificadoFirma> AbrirCertificadoPidiendoClave(const QString& certificado,
                                                              Dialogos& dialogos,
                                                              const EsperaCertificado& esperar) {
    const QString etiqueta =
        QStringLiteral("Contraseña del certificado %1:").arg(QFileInfo(certificado).fileName());
    // The loop repeats only after an ErrorContrasena; every other outcome returns or propagates.
    for (;;) {
        std::optional<QString> tecleada =
            dialogos.PedirClave(QStringLiteral("Certificado de firma"), etiqueta);
        // Cancelling the password dialog ends the loop with nullopt.
        if (!tecleada)
            return std::nullopt;
        // Lo que usa la apertura es suyo: si se cancela, sigue en su hilo
        // hasta acabar sin tocar nada de aquí, y lo que abra se tira.
        struct Apertura {
            ClaveSecreta clave;
            QString ruta;
            std::optional<CertificadoFirma> abierto;
            std::exception_ptr error;
        };
        // The lambda captures the shared_ptr by value, so the Apertura stays alive until both this
        // function and the opening task are done with it.
        auto a = std::make_shared<Apertura>(
            Apertura{ClaveSecreta::DesdeTexto(*tecleada), certificado, std::nullopt, nullptr});
        const auto abrir = [a] {
            try {
                a->abierto = CertificadoFirma::Abrir(a->ruta, a->clave);
            } catch (...) {
                // Any exception is caught and stored, so nothing escapes the thread that runs the
                // opening; it is rethrown here afterwards.
                a->error = std::current_exception();
            }
            // The password is wiped after every attempt, whether it succeeded or threw.
            a->clave.Borrar();
        };
        // Without a waiter the opening runs inline on this thread.
        if (!esperar)
            abrir();
        else if (!esperar(abrir))
            return std::nullopt; // cancelado: no se dice nada más
        try {
            // Rethrowing lets the catch clauses sort the error by type; exception types not caught
            // here propagate to the caller.
            if (a->error)
                std::rethrow_exception(a->error);
            return std::move(a->abierto);
        } catch (const ErrorContrasena& e) {
            // Una contraseña mal tecleada se vuelve a pedir.
            dialogos.Error(e.mensaje());
        } catch (const ErrorVelandra& e) {
            dialogos.Error(e.mensaje());
            return std::nullopt;
        }
    }
}

std::shared_ptr<const CertificadoFirma> CertificadoDeLaSesion(const QString& carpetaPrograma,
                                                              Dialogos& dialogos,
                                                              const EsperaCertificado& esperar) {
    // Not caught here: an ErrorVelandra from reading the configured file propagates to the caller.
    const QString fichero = Sesion::FicheroDelCertificado(carpetaPrograma);
    // With no certificate configured, null is returned and no dialog appears.
    if (fichero.isEmpty())
        return nullptr;
    return Sesion::DelPrograma().Abrir(carpetaPrograma, fichero, [&](const QString& ruta) {
        return AbrirCertificadoPidiendoClave(ruta, dialogos, esperar);
    });
}

std::shared_ptr<const CertificadoFirma> CertificadoParaRegistros(const QString& carpetaPrograma,
                                                                 Dialogos& dialogos) {
    const CertificadoDelModo pide = Sesion::QueNecesita(carpetaPrograma);
    // Null here means the mode does not need a certificate, whereas a failed opening throws
    // instead.
    if (!pide.firmaRegistros || pide.fichero.isEmpty())
        return nullptr;
    auto certificado = CertificadoDeLaSesion(carpetaPrograma, dialogos);
    if (!certificado)
        throw ErrorVelandra(QStringLiteral(
            "En el modo «NO VERI*FACTU» cada factura lleva su registro de facturación firmado "
            "con el certificado, y sin su contraseña no se puede firmar: no se ha guardado la "
            "factura."));
    return certificado;
}

std::shared_ptr<const CertificadoFirma>
CertificadoParaLaAgencia(const QString& carpetaPrograma, Dialogos& dialogos, bool* cancelada) {
    const CertificadoDelModo pide = Sesion::QueNecesita(carpetaPrograma);
    if (!pide.presentaALaAgencia || pide.fichero.isEmpty())
        return nullptr;
    auto certificado = CertificadoDeLaSesion(carpetaPrograma, dialogos);
    // cancelada must point to a bool; it is only ever set to true, never cleared.
    if (!certificado)
        *cancelada = true;
    return certificado;
}

QString EstadoCertificado(const CertificadoFirma& certificado, const QDateTime& momento) {
    // A rejection reason for that moment wins over the validity date.
    const QString rechazo = certificado.MotivoRechazo(momento);
    if (!rechazo.isEmpty())
        return rechazo;
    // The end of validity is shown as a local date.
    return QStringLiteral("Sirve para firmar hasta el %1.")
        .arg(FechaUsuario(certificado.Datos().validoHasta.toLocalTime().date()));
}

RegistroFirma FirmarConCertificado(const QString& carpetaPrograma, const QString& certificado,
                                   const QString& entrada, Dialogos& dialogos,
                                   const std::optional<AsientoFactura>& generada,
                                   const CertificadoFirma* abierto) {
    RegistroFirma registro;
    registro.entrada = entrada;
    // An empty conCertificado tells the caller that nothing was signed.
    registro.conCertificado = QString();
    PeticionFirma peticion;
    peticion.carpeta = carpetaPrograma;
    peticion.entrada = entrada;
    peticion.salida = NombreSalidaFirma(entrada);
    // Quien llama ya comprobó la factura (al elegirla o al generarla): aquí
    // solo se pregunta lo que la firma ve (un NIF que no es el del emisor).
    peticion.generada = generada;
    peticion.comprobar = false;
    peticion.abierto = abierto;
    // The first callback opens the certificate only when needed; the second shows the warnings and
    // returns the user's answer.
    const ResultadoFirmaPropia r = FirmarFacturaPropia(
        peticion, [&] { return AbrirCertificadoPidiendoClave(certificado, dialogos); },
        [&dialogos](const QStringList& avisos) {
            return dialogos.Preguntar(QStringLiteral("Velandra"),
                                      avisos.join(u'\n') +
                                          QStringLiteral("\n\n¿Firmar la factura de todos "
                                                         "modos?"));
        });
    // Errors are shown in a dialog and the record goes back unsigned.
    if (!r.errores.isEmpty()) {
        dialogos.Error(QStringLiteral("No se ha firmado la factura %1:\n%2")
                           .arg(QDir::toNativeSeparators(entrada), r.errores.join(u'\n')));
        return registro;
    }
    // A result without errors that is still not signed returns silently.
    if (!r.Firmada())
        return registro;
    registro.conCertificado = r.firmada;
    if (!r.avisoLibro.isEmpty())
        dialogos.Mensaje(QStringLiteral("Velandra"), r.avisoLibro, Dialogos::Icono::Aviso);
    return registro;
}

RegistroFirma FirmarFacturaElegida(const QString& carpetaPrograma, Dialogos& dialogos,
                                   const EsperaFirma& esperar,
                                   const ComprobacionAntesDeFirmar& comprobar) {
    const QString certificado = LeerCertificadoFirma(carpetaPrograma);
    // With no certificate configured, the other signing routine is used instead.
    if (certificado.isEmpty())
        return FirmarFactura(carpetaPrograma, dialogos, esperar, comprobar);
    RegistroFirma registro;
    registro.entrada = ElegirFacturaParaFirmar(carpetaPrograma, dialogos);
    if (registro.entrada.isEmpty())
        return registro;
    // A failed check keeps the chosen entrada but returns it unsigned.
    if (comprobar && !comprobar(registro.entrada)) {
        registro.conCertificado = QString();
        return registro;
    }
    return FirmarConCertificado(carpetaPrograma, certificado, registro.entrada, dialogos);
}

RegistroFirma FirmarEscrita(const QString& carpetaPrograma, const QString& escrito,
                            Dialogos& dialogos, const EsperaFirma& esperar,
                            const std::optional<AsientoFactura>& generada,
                            const CertificadoFirma* abierto) {
    const QString certificado = LeerCertificadoFirma(carpetaPrograma);
    // Without a certificate configured, the written invoice goes to FirmarTrasGenerar; generada
    // and abierto are not passed on.
    if (certificado.isEmpty())
        return FirmarTrasGenerar(carpetaPrograma, escrito, dialogos, esperar);
    return FirmarConCertificado(carpetaPrograma, certificado, escrito, dialogos, generada, abierto);
}

/*
 * Signs an invoice with the provider's own certificate and records it in the book. The steps run
 * in order: check the destination, optionally check the input and ask about its warnings, open a
 * certificate only if none was passed, sign, verify the written signature, and record it. Once the
 * file is signed, a failure to record it only fills avisoLibro. AnotarFirmaHecha records a
 * signature made elsewhere, using the time read from the signed file.
 */
#include "AccionFirmar.h"

#include "AnotarEnLibro.h"
#include "Certificado.h"
#include "Error.h"
#include "EscrituraAtomica.h"
#include "FirmaXades.h"
#include "VerificacionFirma.h"

#include <QFileInfo>

// An ErrorVelandra from any step ends up in errores. Refusals and cancellation return early with
// their flag set.
ResultadoFirmaPropia FirmarFacturaPropia(const PeticionFirma& peticion,
                                         const AbrirCertificado& abrir, const Preguntar& seguir) {
    ResultadoFirmaPropia r;
    const QString entrada = QFileInfo(peticion.entrada).absoluteFilePath();
    try {
        // The output is checked before anything is read or opened, with the input's absolute path
        // passed along.
        if (const QString problema = ProblemaDestino(peticion.salida, {entrada});
            !problema.isEmpty())
            throw ErrorVelandra(MensajeNoSeEscribe(peticion.salida, problema));

        // Nada que el punto de entrada rechazaría se firma; la misma lectura
        // da lo que se anota.
        std::optional<AsientoFactura> factura = peticion.generada;
        // With comprobar false and no generada, factura stays empty here and is read from the
        // input file after signing.
        if (!factura && peticion.comprobar) {
            const ComprobacionConAsiento leida = ComprobarYAsentar(entrada);
            if (leida.comprobacion.HayErrores()) {
                r.errores = leida.comprobacion.Errores();
                return r;
            }
            r.avisos = leida.comprobacion.Avisos();
            if (!r.avisos.isEmpty() && seguir && !seguir(r.avisos)) {
                r.rechazada = true;
                return r;
            }
            factura = leida.asiento;
        }

        std::optional<CertificadoFirma> abiertoAqui;
        if (!peticion.abierto)
            abiertoAqui = abrir();
        const CertificadoFirma* certificado =
            peticion.abierto ? peticion.abierto : (abiertoAqui ? &*abiertoAqui : nullptr);
        if (!certificado) {
            r.cancelada = true;
            return r;
        }
        // Con segundos enteros, como la escribe la firma.
        QDateTime momento =
            peticion.momento.isValid() ? peticion.momento : QDateTime::currentDateTime();
        // For example, 10:15:30.742 becomes 10:15:30.000, and that same value goes to FirmarXades,
        // r.momento and the book.
        momento = momento.addMSecs(-momento.time().msec());
        const auto firmada = FirmarXades(entrada, peticion.salida, *certificado, seguir, momento);
        // An empty result from FirmarXades counts as a refusal, not an error.
        if (!firmada) {
            r.rechazada = true;
            return r;
        }
        r.avisos << firmada->avisos;
        // This runs before r.firmada is set, so if it throws, Firmada() stays false.
        ComprobarFirmaEscrita(firmada->salida);
        r.firmada = firmada->salida;
        r.momento = momento;

        // La firma está hecha aunque el libro no la pueda anotar.
        try {
            // This inner try keeps a book failure from reaching the outer catch, so firmada and
            // momento stay set.
            if (!factura)
                factura = AsientoDeFichero(entrada);
            r.asiento =
                LibroAbierto(peticion.carpeta)
                    ->AnotarFirmada(*factura, QFileInfo(r.firmada).absoluteFilePath(), momento);
        } catch (const ErrorVelandra& e) {
            r.avisoLibro = MensajeFirmaNoAnotada(e.mensaje());
        }
    } catch (const ErrorVelandra& e) {
        r.errores = QStringList{e.mensaje()};
    }
    return r;
}

// MomentoDeFirma is evaluated inside the try, so a failure to read the time also comes back as a
// message. An empty string means it was recorded.
QString AnotarFirmaHecha(const QString& carpeta, const QString& entrada, const QString& firmada) {
    try {
        AnotarFirmaDeFichero(carpeta, entrada, firmada, MomentoDeFirma(firmada));
    } catch (const ErrorVelandra& e) {
        return MensajeFirmaNoAnotada(e.mensaje());
    }
    return {};
}

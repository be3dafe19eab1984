// «Anular registro» en "Facturas emitidas": la explicación y la pregunta, la
// contraseña del certificado en «NO VERI*FACTU», y la anulación (núcleo:
// AnularRegistro.h). Aparte de la lista (uFacturas.cpp): es una acción con sus
// propias preguntas, que no se cruzan con lo que enseña la lista.
#include "AnularRegistro.h"
#include "Certificado.h"
#include "Dialogos.h"
#include "FirmaCertificado.h"
#include "Registro.h"
#include "uFacturas.h"

#include <QDir>

void TFormFacturas::BotonAnularClick() {
    const AsientoFactura* elegida = Elegida();
    if (!elegida || !elegida->EnVigor() || elegida->EstaAnulada())
        return;
    const AsientoFactura a = *elegida;
    const QString titulo = QStringLiteral("Anular registro");
    if (const QString motivo = MotivoSinAnulaciones(carpeta_, SerieNumero(a.Serie, a.Numero));
        !motivo.isEmpty()) {
        dialogos_->Error(motivo);
        return;
    }
    const ModoRegistros modo = LeerModoRegistros(carpeta_).Modo;
    if (!dialogos_->Preguntar(
            titulo, PreguntaAnulacion(SerieNumero(a.Serie, a.Numero), a.FechaFactura, modo)))
        return;
    std::shared_ptr<const CertificadoFirma> certificado;
    if (modo == ModoRegistros::NoVerifactu) {
        const QString fichero = LeerCertificadoFirma(carpeta_);
        if (fichero.isEmpty()) {
            dialogos_->Error(QStringLiteral("En modo NO VERIFACTU el registro de anulación se "
                                            "firma con el certificado de «Certificado de firma», "
                                            "y no hay ninguno elegido: no se ha anulado nada."));
            return;
        }
        certificado = CertificadoDeLaSesion(carpeta_, *dialogos_);
        if (!certificado)
            return; // cancelado, o ya se dijo por qué no se abre
    }
    try {
        const ResultadoAnulacion r =
            AnularRegistroFactura(carpeta_, a.Serie, a.Numero, a.FechaFactura, certificado.get());
        dialogos_->Mensaje(titulo, r.Mensaje(), Dialogos::Icono::Informacion);
    } catch (const ErrorVelandra& e) {
        dialogos_->Error(e.mensaje());
    }
    Cargar();
}

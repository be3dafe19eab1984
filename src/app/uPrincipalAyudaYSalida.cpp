// Los botones de la barra de la ventana principal (TForm2) que no tocan la
// factura: Validar (la página de FACe), Contacto, el registro de Mis Datos
// (también desde el aviso del primer arranque), Certificado de firma, y
// "Salir / Cerrar Aplicación" con el cierre de la ventana. Lo demás de la
// ventana, en uPrincipal.cpp.
#include "uPrincipal.h"

#include "Cuentas.h"
#include "Dialogos.h"
#include "PanelDetalle.h"
#include "Registro.h"
#include "RejillaLineas.h"
#include "uAcercaDe.h"
#include "uCertificado.h"
#include "uEnvioAgencia.h"
#include "uRegistro.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFrame>
#include <QUrl>

namespace {

const QString kTitulo = QStringLiteral("Velandra");
const QString kPaginaValidacion =
    QStringLiteral("https://face.gob.es/es/facturas/validar-visualizar-facturas");

const QString kAbandonar = QStringLiteral("¿Desea Abandonar la Aplicación?");

} // namespace

void TForm2::VALIDARClick() {
    // Sin navegador que la abra, se dice, con la dirección para abrirla a mano.
    if (!QDesktopServices::openUrl(QUrl(kPaginaValidacion)))
        dialogos_->Mensaje(kTitulo,
                           QStringLiteral("No se pudo abrir el navegador. Abra a mano esta "
                                          "dirección:\n%1")
                               .arg(kPaginaValidacion),
                           Dialogos::Icono::Aviso);
}

void TForm2::Button5Click() {
    TFormAcercaDe acercaDe(carpeta_, dialogos_, this);
    connect(&acercaDe, &TFormAcercaDe::registroGuardado, this, &TForm2::AplicarMisDatos);
    acercaDe.exec();
}

void TForm2::AbrirRegistro() {
    TFormRegistro registro(carpeta_, dialogos_, this);
    if (registro.exec() == QDialog::Accepted)
        AplicarMisDatos();
}

void TForm2::AplicarMisDatos() {
    // Lo guardado en "Registro Aplicación" vale ya para esta factura: el
    // emisor y su cuenta se leen de nuevo, como al arrancar.
    Accion([this] {
        LeerMisDatos(carpeta_, factura_.Emisor);
        SeguirCuenta(factura_.Emisor, factura_.CuentaCompleta);
    });
    const bool hay = HayMisDatos(carpeta_);
    if (hay && AvisoRegistro->isVisible()) {
        AvisoRegistro->hide();
        detalle_->SMDBGrid1->setFocus();
    }
    MostrarEstado(QStringLiteral("Datos de registro guardados en %1.")
                      .arg(QDir::toNativeSeparators(RutaRegistro(carpeta_))));
    // El modo de los registros pudo cambiar.
    ActualizarEnvio();
}

void TForm2::AdvSmoothButton9Click() {
    TFormCertificado certificado(carpeta_, dialogos_, this);
    certificado.exec();
}

void TForm2::AdvSmoothButton4Click() {
    if (!dialogos_->Preguntar(kTitulo, kAbandonar))
        return;
    salidaConfirmada_ = true;
    if (!close())
        salidaConfirmada_ = false;
}

void TForm2::closeEvent(QCloseEvent* evento) {
    // Cerrar por la barra de título o con Alt+F4 no pierde líneas escritas y
    // sin generar: se pregunta como en "Salir / Cerrar Aplicación".
    if (!salidaConfirmada_ && HayLineasSinGenerar() && !dialogos_->Preguntar(kTitulo, kAbandonar)) {
        evento->ignore();
        return;
    }
    // Con un envío a la Agencia en curso, se cierra al llegar su respuesta
    // (que se anota) y no sale nada más; la ventana sigue viva mientras.
    if (envio_->Enviando()) {
        envio_->Detener();
        salidaConfirmada_ = true;
        cerrarAlAcabar_ = true;
        NotaEnvio(QStringLiteral("Esperando la respuesta de la Agencia Tributaria para cerrar…"));
        evento->ignore();
        return;
    }
    envio_->Detener();
    QWidget::closeEvent(evento);
}

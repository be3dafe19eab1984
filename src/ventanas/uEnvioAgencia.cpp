/*
 * Runs «Enviar ahora» from the window: it reads the sending settings and what waits in the queue,
 * asks for the certificate credential, then sends on a worker thread while a modal waiting dialog
 * is shown and a local event loop keeps the window painting. The dialog and the thread share one
 * TrabajoEnvio through a shared_ptr: the dialog raises its cancel flag, and the thread fills in
 * the error or the result. Progress text reaches the dialog's label through calls queued to the
 * GUI thread. Once the thread ends, everything the Agency answered is summed up in one message,
 * with a warning icon when any register needs attention.
 */
#include "uEnvioAgencia.h"

#include "AjustesEnvio.h"
#include "Certificado.h"
#include "ColaEnvio.h"
#include "CredencialEnvio.h"
#include "Dialogos.h"
#include "EnvioAhora.h"
#include "Error.h"
#include "FirmaCertificado.h"
#include "FormatoUsuario.h"
#include "LibroFacturas.h"
#include "Registro.h"
#include "Sesion.h"

#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>

namespace {

// Title of the plain information messages; errors go through Dialogos::Error instead.
const QString kTitulo = QStringLiteral("Velandra");

// La espera mientras se envía: qué sale y un botón para cancelar. Cerrarla
// es cancelar; se cierra sola cuando el hilo termina.
class EsperaEnvio : public QDialog {
public:
    // The TrabajoEnvio is shared with the worker thread, so the flag that reject raises is the one
    // the thread reads between requests.
    EsperaEnvio(std::shared_ptr<TrabajoEnvio> trabajo, int registros, QWidget* padre)
        : QDialog(padre), trabajo_(std::move(trabajo)) {
        setObjectName(QStringLiteral("EsperaEnvio"));
        setWindowTitle(QStringLiteral("Enviar a la Agencia Tributaria"));
        setModal(true);
        texto = new QLabel(
            QStringLiteral("Enviando %1 a la Agencia Tributaria…").arg(CuantosRegistros(registros)),
            this);
        texto->setObjectName(QStringLiteral("TextoEspera"));
        texto->setWordWrap(true);
        texto->setMinimumWidth(420);
        auto* barra = new QProgressBar(this);
        // A 0..0 range makes Qt draw an indeterminate busy bar.
        barra->setRange(0, 0); // ocupado: la Agencia no dice cuánto falta
        barra->setTextVisible(false);
        cancelar_ = new QPushButton(QStringLiteral("Cancelar"), this);
        cancelar_->setObjectName(QStringLiteral("BotonCancelarEnvio"));
        // The button goes to the overridden reject, so pressing it never hides the dialog.
        connect(cancelar_, &QPushButton::clicked, this, &EsperaEnvio::reject);
        auto* botones = new QHBoxLayout;
        botones->addStretch(1);
        botones->addWidget(cancelar_);
        auto* capa = new QVBoxLayout(this);
        capa->addWidget(texto);
        capa->addWidget(barra);
        capa->addLayout(botones);
    }

    // Escape and the window's close button also end up here. None of them hides the dialog;
    // EnviarAhora hides it only after the thread has finished.
    void reject() override {
        // No se cierra: la petición que ya salió se espera hasta su respuesta,
        // que se anota; no sale ninguna más.
        trabajo_->cancelado = true;
        cancelar_->setEnabled(false);
        texto->setText(QStringLiteral("Cancelando: se espera la respuesta de la petición que "
                                      "ya salió; no saldrá ninguna más."));
    }

    // Public so that EnviarAhora can hand this label to the thread's progress callback.
    QLabel* texto;

private:
    std::shared_ptr<TrabajoEnvio> trabajo_;
    QPushButton* cancelar_;
};

} // namespace

// Returns true only when at least one request went out, even if it was later cancelled or
// rejected, so the caller knows the book changed and must reload.
bool EnviarAhora(const QString& carpeta, Dialogos& dialogos, QWidget* padre) {
    AjustesEnvio ajustes;
    AntesDeEnviar antes;
    const QString base = LibroFacturas::RutaLibro(carpeta);
    try {
        ajustes = LeerAjustesEnvio(carpeta);
        // Thrown here so that the catch below shows the message and returns false, like any
        // reading error.
        if (!ajustes.ModoVerifactu)
            throw ErrorVelandra(QStringLiteral("El modo VERI*FACTU no está elegido (en «Registro "
                                               "Aplicación»): no se envía nada a la Agencia "
                                               "Tributaria."));
        // Without the book file no connection is opened, so nothing gets created just to look at
        // the queue.
        if (!QFileInfo(base).isFile()) {
            antes.Texto = QStringLiteral("No hay registros esperando su envío.");
        } else {
            const ConexionEnvio conexion(base);
            const ColaEnvio cola(conexion.Base());
            antes = MirarAntesDeEnviar(cola);
        }
    } catch (const ErrorVelandra& e) {
        dialogos.Error(e.mensaje());
        return false;
    }
    // Sin nada que enviar, o con la espera de la Agencia, no se pide nada.
    if (!antes.Enviar()) {
        dialogos.Mensaje(kTitulo, antes.Texto, Dialogos::Icono::Informacion);
        return false;
    }
    // An empty credential, for example when the password is not given, ends here without any
    // request.
    const std::optional<CredencialEnvio> credencial = CredencialDeSesion(carpeta, dialogos);
    if (!credencial)
        return false;

    auto trabajo = std::make_shared<TrabajoEnvio>();
    // A local object shown with show() rather than exec(); the QEventLoop below is what waits.
    EsperaEnvio espera(trabajo, antes.Esperando, padre);
    QLabel* texto = espera.texto;
    // Base, settings and credential are copied into the thread. The label pointer is only used
    // through queued calls, so setText always runs on the GUI thread.
    QThread* hilo = QThread::create([trabajo, base, ajustes, c = *credencial, texto] {
        EnviarEnEsteHilo(*trabajo, base, ajustes, c, true, [texto](qsizetype registros, int n) {
            const QString t = QStringLiteral("Enviando %1 a la Agencia Tributaria (petición %2)…")
                                  .arg(CuantosRegistros(registros))
                                  .arg(n);
            QMetaObject::invokeMethod(
                texto, [texto, t] { texto->setText(t); }, Qt::QueuedConnection);
        });
    });
    // The loop quits when the thread emits finished. Meanwhile the window repaints and the Cancel
    // button stays live.
    QEventLoop bucle;
    QObject::connect(hilo, &QThread::finished, &bucle, &QEventLoop::quit);
    hilo->start();
    espera.show();
    bucle.exec();
    // Wait makes sure the thread has really ended before it is deleted.
    hilo->wait();
    delete hilo;
    espera.hide();

    // An error from the thread takes precedence: no per-register summary is shown then.
    if (!trabajo->error.isEmpty()) {
        dialogos.Error(trabajo->error);
        return false;
    }
    const ResultadoEnvio& r = trabajo->resultado;
    // A warning icon is used if another process was sending, if there are warnings, or if any
    // register came back incorrect, stopped, to retry, or accepted with errors.
    bool mal = r.OtroProceso || !r.Avisos.isEmpty();
    for (const SalidaRegistro& s : r.Registros)
        mal = mal || s.Resultado == Desenlace::Incorrecto || s.Resultado == Desenlace::Detenido ||
              s.Resultado == Desenlace::Reintentar || s.Resultado == Desenlace::AceptadoConErrores;
    QString resumen = ResumenEnvio(r);
    // After a cancel the summary still lists the answers of the requests that did go out.
    if (trabajo->cancelado)
        resumen = QStringLiteral("Envío cancelado: lo que no salió sigue esperando.\n") + resumen;
    dialogos.Mensaje(kTitulo, resumen, mal ? Dialogos::Icono::Aviso : Dialogos::Icono::Informacion);
    return r.Peticiones > 0;
}

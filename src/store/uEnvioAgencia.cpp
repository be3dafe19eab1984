/*
 * Sends the invoice records waiting in the book to the tax agency on demand, and builds the status
 * text of that queue for a folder. EnviarAhora first reads the send settings and inspects the
 * queue in the calling thread. It then gets a credential, from the session or by opening the
 * signing certificate, and runs the send on a worker thread while a modal waiting dialog shows
 * progress. The dialog and the thread share a Trabajo object: the dialog sets its cancel flag, the
 * thread fills in its result or error, and the caller reads them only after the thread has ended.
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
#include "LibroFacturas.h"
#include "Registro.h"
#include "SesionEnvio.h"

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

#include <atomic>
#include <memory>

namespace {

const QString kTitulo = QStringLiteral("Velandra");

// Lo que comparten la ventana y el hilo que envía.
struct Trabajo {
    // The dialog sets this in the GUI thread and the worker reads it before each request. It is
    // atomic because the two threads touch it without a lock.
    std::atomic<bool> cancelado{false};
    // resultado and error are written only by the worker and read by EnviarAhora after
    // hilo->wait(), which orders the two accesses.
    ResultadoEnvio resultado;
    QString error;
};

// La espera mientras se envía: qué sale y un botón para cancelar. Cerrarla
// es cancelar; se cierra sola cuando el hilo termina.
class EsperaEnvio : public QDialog {
public:
    // The dialog keeps its own reference to the Trabajo that the worker lambda also captures, so
    // both sides see the same cancel flag.
    EsperaEnvio(std::shared_ptr<Trabajo> trabajo, int registros, QWidget* padre)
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
        barra->setRange(0, 0); // ocupado: la Agencia no dice cuánto falta
        barra->setTextVisible(false);
        cancelar_ = new QPushButton(QStringLiteral("Cancelar"), this);
        cancelar_->setObjectName(QStringLiteral("BotonCancelarEnvio"));
        // Cancel goes through reject, the same path as Escape or closing the window, so every one
        // of these only cancels.
        connect(cancelar_, &QPushButton::clicked, this, &EsperaEnvio::reject);
        auto* botones = new QHBoxLayout;
        botones->addStretch(1);
        botones->addWidget(cancelar_);
        auto* capa = new QVBoxLayout(this);
        capa->addWidget(texto);
        capa->addWidget(barra);
        capa->addLayout(botones);
    }

    // QDialog::reject is never called, so the dialog leaves the screen only through the hide() in
    // EnviarAhora. Repeated calls just set the flag and the text again.
    void reject() override {
        // No se cierra: la petición que ya salió se espera hasta su respuesta,
        // que se anota; no sale ninguna más.
        trabajo_->cancelado = true;
        cancelar_->setEnabled(false);
        texto->setText(QStringLiteral("Cancelando: se espera la respuesta de la petición que "
                                      "ya salió; no saldrá ninguna más."));
    }

    // Public so that EnviarAhora can hand the label to the worker, which updates it only through
    // queued calls.
    QLabel* texto;

private:
    std::shared_ptr<Trabajo> trabajo_;
    QPushButton* cancelar_;
};

// La credencial de la sesión, o la del certificado abierto ahora con su
// contraseña; nullopt si se canceló o no sirve (ya dicho).
std::optional<CredencialEnvio> CredencialDeSesion(const QString& carpeta, Dialogos& dialogos) {
    QString elegido;
    try {
        elegido = LeerCertificadoFirma(carpeta);
    } catch (const ErrorVelandra& e) {
        dialogos.Error(e.mensaje());
        return std::nullopt;
    }
    if (elegido.isEmpty()) {
        dialogos.Error(QStringLiteral("No hay certificado con que presentarse a la Agencia "
                                      "Tributaria: elíjalo en «Certificado de firma»."));
        return std::nullopt;
    }
    // The session credential is keyed by this absolute path, which is built from the folder when
    // the stored name is relative.
    const QString ruta = QDir(carpeta).absoluteFilePath(elegido);
    // A credential already kept for this certificate is reused, so the password is asked at most
    // once per certificate in a session.
    if (auto guardada = SesionEnvio::Credencial(ruta))
        return guardada;
    std::optional<CertificadoFirma> abierto = AbrirCertificadoPidiendoClave(ruta, dialogos);
    if (!abierto)
        return std::nullopt;
    try {
        const CredencialEnvio c = CredencialEnvio::DesdeCertificado(*abierto);
        // Stored before returning, so the next send in the same session skips the password prompt.
        SesionEnvio::Guardar(ruta, c);
        return c;
    } catch (const ErrorVelandra& e) {
        dialogos.Error(e.mensaje());
        return std::nullopt;
    }
}

} // namespace

// Returns true only when at least one request went out (Peticiones > 0), even if some records came
// back wrong. It returns false on a read error, when nothing is sent or the agency asks to wait,
// when no credential is obtained, or when the worker fails.
bool EnviarAhora(const QString& carpeta, Dialogos& dialogos, QWidget* padre) {
    AjustesEnvio ajustes;
    AntesDeEnviar antes;
    const QString base = LibroFacturas::RutaLibro(carpeta);
    try {
        ajustes = LeerAjustesEnvio(carpeta);
        if (!ajustes.ModoVerifactu)
            throw ErrorVelandra(QStringLiteral("El modo VERI*FACTU no está elegido (en «Registro "
                                               "Aplicación»): no se envía nada a la Agencia "
                                               "Tributaria."));
        // A missing book file is not an error; it just means nothing is queued, and antes.Texto
        // becomes the message shown.
        if (!QFileInfo(base).isFile()) {
            antes.Texto = QStringLiteral("No hay registros esperando su envío.");
        } else {
            // This connection goes out of scope at the end of the else block, before the worker
            // opens its own on the same path.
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
    const std::optional<CredencialEnvio> credencial = CredencialDeSesion(carpeta, dialogos);
    if (!credencial)
        return false;

    // El hilo abre su propia conexión al libro: una conexión no se comparte
    // entre hilos.
    auto trabajo = std::make_shared<Trabajo>();
    // The dialog lives on this stack frame and the worker holds a raw pointer to its label, so the
    // dialog must outlive the thread; the wait below ensures it does.
    EsperaEnvio espera(trabajo, antes.Esperando, padre);
    QLabel* texto = espera.texto;
    // The settings and credential are copied into the lambda, so the worker uses nothing from this
    // frame except the label pointer.
    QThread* hilo = QThread::create([trabajo, base, ajustes, c = *credencial, texto] {
        try {
            const ConexionEnvio conexion(base);
            ColaEnvio cola(conexion.Base());
            OpcionesEnvio opciones;
            opciones.Ahora = true;
            int peticion = 0;
            // Called by EnviarPendientes before each request. Returning false after a cancel is
            // how cancelling takes effect between requests, while the request already in flight
            // runs to its answer.
            opciones.AntesDePeticion = [&](qsizetype registros) {
                if (trabajo->cancelado)
                    return false;
                const QString t = QStringLiteral("Enviando %1 a la Agencia Tributaria (petición "
                                                 "%2)…")
                                      .arg(CuantosRegistros(registros))
                                      .arg(++peticion);
                // The label belongs to the GUI thread, so the text is set by a queued call that
                // the event loop below runs, not directly from the worker.
                QMetaObject::invokeMethod(
                    texto, [texto, t] { texto->setText(t); }, Qt::QueuedConnection);
                return true;
            };
            trabajo->resultado = cola.EnviarPendientes(ajustes, c, opciones);
        } catch (const ErrorVelandra& e) {
            trabajo->error = e.mensaje();
        } catch (const std::exception& e) {
            trabajo->error = QStringLiteral("No se pudo enviar a la Agencia Tributaria: %1")
                                 .arg(QString::fromLocal8Bit(e.what()));
        }
    });
    // A local event loop keeps the dialog responsive (repaints, Cancel, queued text updates) until
    // the thread's finished signal quits it. That is why the dialog uses show() rather than
    // exec().
    QEventLoop bucle;
    QObject::connect(hilo, &QThread::finished, &bucle, &QEventLoop::quit);
    hilo->start();
    espera.show();
    bucle.exec();
    // wait() ensures the thread has fully exited before it is deleted and before trabajo's fields
    // are read here.
    hilo->wait();
    delete hilo;
    espera.hide();

    if (!trabajo->error.isEmpty()) {
        dialogos.Error(trabajo->error);
        return false;
    }
    const ResultadoEnvio& r = trabajo->resultado;
    // The summary gets a warning icon if another process was sending, if there are warnings, or if
    // any record ended as Incorrecto, Detenido, Reintentar or AceptadoConErrores.
    bool mal = r.OtroProceso || !r.Avisos.isEmpty();
    for (const SalidaRegistro& s : r.Registros)
        mal = mal || s.Resultado == Desenlace::Incorrecto || s.Resultado == Desenlace::Detenido ||
              s.Resultado == Desenlace::Reintentar || s.Resultado == Desenlace::AceptadoConErrores;
    QString resumen = ResumenEnvio(r);
    // The cancel notice is put before the summary, which still lists what did go out.
    if (trabajo->cancelado)
        resumen = QStringLiteral("Envío cancelado: lo que no salió sigue esperando.\n") + resumen;
    dialogos.Mensaje(kTitulo, resumen, mal ? Dialogos::Icono::Aviso : Dialogos::Icono::Informacion);
    return r.Peticiones > 0;
}

// When the mode is not VERI*FACTU, an unreadable book gives an empty text instead of its error.
// With no book file, the counts keep their default values.
QString TextoEnvioDeCarpeta(const QString& carpeta) {
    const AjustesModo modo = LeerModoRegistros(carpeta);
    const bool verifactu = modo.Modo == ModoRegistros::Verifactu;
    const QString base = LibroFacturas::RutaLibro(carpeta);
    CuentasEnvio cuentas;
    if (QFileInfo(base).isFile()) {
        try {
            const ConexionEnvio conexion(base);
            cuentas = ColaEnvio(conexion.Base()).Cuentas();
        } catch (const ErrorVelandra& e) {
            return verifactu ? e.mensaje() : QString();
        }
    }
    return TextoEstadoEnvio(cuentas, verifactu);
}

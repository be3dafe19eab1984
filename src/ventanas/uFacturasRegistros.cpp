/*
 * Shows, in the invoice window, the registration record of each invoice and whether the record
 * chain is intact, and exports the records. Comprobar starts a low-priority thread that reads one
 * record per invoice, posts them to the window thread (RegistrosLeidos), then checks the whole
 * chain; Terminado then fills LabelCadena and emits CadenaComprobada. The shared Trabajo is the
 * token for the current run: any late callback whose Trabajo is no longer trabajo_ is dropped.
 * Parar raises the stop flag and joins the thread. The export button signs an event in NO
 * VERI*FACTU mode and checks the chain again once that event is written.
 */
#include "uFacturasRegistros.h"

#include "AccionGenerar.h"
#include "Certificado.h"
#include "Controles.h"
#include "Dialogos.h"
#include "Error.h"
#include "FirmaCertificado.h"
#include "Huella.h"
#include "LibroFacturas.h"
#include "Registro.h"
#include "ReglasRegistro.h"

#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QThread>

#include <atomic>
#include <optional>

namespace {

const QString kTitulo = QStringLiteral("Velandra");

// Shared wording for every failed check, including an interrupted one.
QString NoSeComprobo(const QString& motivo) {
    return QStringLiteral("No se pudo comprobar la cadena de registros de facturación: %1")
        .arg(motivo);
}

// Con el cursor de espera mientras dura.
struct Espera {
    // The wait cursor is restored when the object leaves scope, also when an exception leaves it.
    Espera() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~Espera() { QGuiApplication::restoreOverrideCursor(); }
};

} // namespace

// Lo que el hilo de la comprobación comparte con la ventana: es suyo hasta
// que el hilo acaba.
struct RegistrosEnFacturas::Trabajo {
    // Filled on the window thread before the thread starts, so the worker never opens the book
    // itself.
    QString rutaBase;
    // Raised by Parar and polled by ComprobarRegistros, which can then end early.
    std::atomic<bool> parar{false};
    // Empty if the thread threw or the check was cut short; Terminado reports that as an
    // interruption.
    std::optional<ComprobacionRegistros> comprobacion;
    QString error;
};

// Parented to the window, so Qt deletes it with the window. Both widgets are created here, but
// placing them is left to the caller.
RegistrosEnFacturas::RegistrosEnFacturas(QString carpeta, Dialogos* dialogos, QWidget* ventana)
    : QObject(ventana), carpeta_(std::move(carpeta)), dialogos_(dialogos) {
    LabelCadena = Etiqueta(QString(), ventana, QStringLiteral("LabelCadena"));
    LabelCadena->setWordWrap(true);
    LabelCadena->setTextInteractionFlags(Qt::TextSelectableByMouse);
    BotonExportarRegistros =
        ConNombre(new QPushButton(QStringLiteral("Exportar registros..."), ventana),
                  QStringLiteral("BotonExportarRegistros"));
    BotonExportarRegistros->setToolTip(
        QStringLiteral("Escribir todos los registros de facturación y de eventos en una carpeta, "
                       "como los pide la Agencia Tributaria"));
    BotonExportarRegistros->setMinimumHeight(45);
    connect(BotonExportarRegistros, &QPushButton::clicked, this,
            &RegistrosEnFacturas::BotonExportarRegistrosClick);
}

RegistrosEnFacturas::~RegistrosEnFacturas() {
    // Joins the thread before the members go away, because the worker lambda uses this.
    Parar();
}

bool RegistrosEnFacturas::Comprobando() const {
    return hilo_ != nullptr;
}

// Deletes the thread without going through Terminado. Resetting trabajo_ makes any queued
// RegistrosLeidos or finished callback of that run find a different token and do nothing.
void RegistrosEnFacturas::Parar() {
    if (hilo_ == nullptr)
        return;
    trabajo_->parar = true;
    hilo_->wait();
    delete hilo_;
    hilo_ = nullptr;
    trabajo_.reset();
}

void RegistrosEnFacturas::Comprobar() {
    // A check already running is stopped and waited for, so only one thread exists at a time.
    Parar();
    const auto t = std::make_shared<Trabajo>();
    try {
        t->rutaBase = LibroAbierto(carpeta_)->Ruta();
    } catch (const ErrorVelandra& e) {
        // If the book cannot be opened no thread starts, but CadenaComprobada is still emitted so
        // listeners are not left waiting.
        LabelCadena->setText(NoSeComprobo(e.mensaje()));
        Q_EMIT CadenaComprobada();
        return;
    }
    trabajo_ = t;
    LabelCadena->setStyleSheet(QString());
    LabelCadena->setToolTip(QString());
    LabelCadena->setText(QStringLiteral("Comprobando la cadena de registros de facturación…"));
    // t is captured by value, so the Trabajo outlives a Parar that resets trabajo_.
    hilo_ = QThread::create([this, t] {
        try {
            ConBaseDeRegistros(t->rutaBase, UsoBase::SoloLeer, [&](QSqlDatabase& db) {
                if (!HayTablasDeRegistros(db)) {
                    // Without the tables the result is an empty check; porFactura_ is left as it
                    // was and RegistrosLeidos is not emitted.
                    t->comprobacion = ComprobacionRegistros{};
                    return;
                }
                // Primero la columna, que es rápido; luego la cadena entera.
                QHash<QString, RegistroDeFactura> leidos = RegistrosPorFactura(db);
                // Queued onto this object's thread, so porFactura_ is only touched by the window
                // thread. The token test drops records of a run that was stopped or replaced.
                QMetaObject::invokeMethod(
                    this,
                    [this, t, leidos = std::move(leidos)] {
                        if (trabajo_ != t)
                            return;
                        porFactura_ = leidos;
                        Q_EMIT RegistrosLeidos();
                    },
                    Qt::QueuedConnection);
                t->comprobacion = ComprobarRegistros(db, {}, &t->parar);
            });
        } catch (const ErrorVelandra& e) {
            t->error = e.mensaje();
        }
    });
    // finished comes from the worker thread, so with this as context the lambda runs queued on the
    // window thread.
    connect(hilo_, &QThread::finished, this, [this, t] {
        if (trabajo_ == t)
            Terminado();
    });
    hilo_->start(QThread::LowPriority);
}

void RegistrosEnFacturas::Terminado() {
    const std::shared_ptr<Trabajo> t = trabajo_;
    // Waits even after finished, so the thread has ended before it is deleted.
    hilo_->wait();
    delete hilo_;
    hilo_ = nullptr;
    trabajo_.reset();
    const bool mal = !t->error.isEmpty() || !t->comprobacion || !t->comprobacion->Correcta();
    // An error message wins, then the check's own line; with neither, the run was interrupted.
    LabelCadena->setText(!t->error.isEmpty() ? NoSeComprobo(t->error)
                         : t->comprobacion   ? LineaCadena(*t->comprobacion)
                                             : NoSeComprobo(QStringLiteral("se interrumpió.")));
    LabelCadena->setToolTip(t->comprobacion ? t->comprobacion->Mensajes().join(u'\n') : QString());
    // Red when anything is wrong, including an error or an interruption.
    LabelCadena->setStyleSheet(mal ? QStringLiteral("color: #b02a1e;") : QString());
    Q_EMIT CadenaComprobada();
}

QString RegistrosEnFacturas::TextoRegistro(const AsientoFactura& a) const {
    const auto r = porFactura_.constFind(
        ClaveFactura(NumSerieRegistro(a.Serie, a.Numero), FechaRegistro(a.FechaFactura)));
    // Keyed by the record's series-number and date; an invoice without a record, or one whose
    // records are not read yet, passes nullptr.
    return TextoRegistroFactura(r == porFactura_.constEnd() ? nullptr : &*r);
}

void RegistrosEnFacturas::BotonExportarRegistrosClick() {
    const QString destino = dialogos_->ElegirCarpeta(
        QStringLiteral("Carpeta donde exportar los registros de facturación"));
    if (destino.isEmpty())
        return;
    // Set by the callback once the files are written, so an error after that says the export
    // happened and only its event annotation failed.
    std::optional<ResultadoExportacion> hecho;
    bool anotado = false;
    try {
        // En «NO VERI*FACTU» la exportación es un evento firmado, como en
        // velandra-cli: se pide la contraseña del certificado.
        std::optional<FirmaEventos> firma;
        if (LeerModoRegistros(carpeta_).Modo == ModoRegistros::NoVerifactu) {
            const QString certificado = LeerCertificadoFirma(carpeta_);
            if (certificado.isEmpty())
                throw ErrorVelandra(QStringLiteral(
                    "En el modo «NO VERI*FACTU» la exportación se anota en el registro de "
                    "eventos, firmado, y no hay certificado: elíjalo en «Certificado de firma»."));
            // Called before the password prompt.
            ObligadoDelRegistro(carpeta_); // lo que falte, antes de la contraseña
            const std::shared_ptr<const CertificadoFirma> abierto =
                CertificadoDeLaSesion(carpeta_, *dialogos_);
            // Cancelled, or a message was already shown: nothing is exported.
            if (!abierto)
                return;
            firma = PrepararFirmaEventos(carpeta_, abierto);
        }
        const QString ruta = LibroAbierto(carpeta_)->Ruta();
        const Espera espera;
        ConBaseDeRegistros(ruta, UsoBase::Escribir, [&](QSqlDatabase& db) {
            anotado = ExportarYAnotar(db, QDir(destino).absolutePath(), firma ? &*firma : nullptr,
                                      [&hecho](const ResultadoExportacion& r) { hecho = r; })
                          .eventoAnotado;
        });
    } catch (const ErrorVelandra& e) {
        dialogos_->Error(hecho ? QStringLiteral("Los registros se exportaron a %1, pero no se "
                                                "pudo anotar la exportación en el registro de "
                                                "eventos: %2")
                                     .arg(QDir::toNativeSeparators(destino), e.mensaje())
                               : e.mensaje());
        // The check runs again after any failure.
        Comprobar();
        return;
    }
    const ResultadoExportacion& r = *hecho;
    QString texto =
        r.ficheros.isEmpty()
            ? QStringLiteral("No hay registros de facturación ni de eventos que exportar.")
            : QStringLiteral("Exportados a %1 los registros de facturación (%2 de alta y %3 de "
                             "anulación) y %4 eventos, en %5 ficheros.")
                  .arg(QDir::toNativeSeparators(destino))
                  .arg(r.resumen.altas)
                  .arg(r.resumen.anulaciones)
                  .arg(r.eventos)
                  .arg(r.ficheros.size());
    if (anotado)
        texto += QStringLiteral("\nAnotado en el registro de eventos.");
    dialogos_->Mensaje(kTitulo, texto, Dialogos::Icono::Informacion);
    // El evento de la exportación ya es parte de la cadena de eventos.
    if (anotado)
        Comprobar();
}

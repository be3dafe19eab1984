/*
 * A dialog to choose, inspect, save or remove the signing certificate file whose path is kept in
 * the settings of the program folder. On show, it reads the stored path into guardado_ and reports
 * whether that file is usable. Choosing a file opens it at once with a password prompt, then fills
 * in the holder, NIF and expiry and records a rejection reason for that absolute path in
 * rechazos_. Saving writes the absolute path, or an empty one to sign with AutoFirma. Closing
 * compares the field with guardado_ and offers to save first.
 */
#include "uCertificado.h"

#include "BotonImagen.h"
#include "Certificado.h"
#include "Controles.h"
#include "Dialogos.h"
#include "Error.h"
#include "FirmaCertificado.h"
#include "FormatoUsuario.h"
#include "Registro.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <atomic>
#include <memory>
#include <thread>

namespace {

// Abrir un certificado deriva su clave con miles de vueltas: se hace en otro
// hilo para que la ventana siga viva y, si tarda, se enseña una espera con
// "Cancelar". Cancelar no espera al hilo: lo que abra se tira.
bool EsperarApertura(QWidget* padre, const std::function<void()>& abrir) {
    // The flag lives in a shared_ptr so the detached thread can still set it after this function
    // has returned on cancel.
    auto hecho = std::make_shared<std::atomic<bool>>(false);
    // The lambda holds its own copies of abrir and the flag, so the thread does not depend on this
    // stack frame.
    std::thread([abrir, hecho] {
        abrir();
        hecho->store(true);
    }).detach();
    // A range of 0 to 0 makes Qt show a busy indicator instead of a percentage.
    QProgressDialog espera(QStringLiteral("Abriendo el certificado…"), QStringLiteral("Cancelar"),
                           0, 0, padre);
    espera.setObjectName(QStringLiteral("EsperaCertificado"));
    espera.setWindowTitle(QStringLiteral("Certificado de firma"));
    espera.setWindowModality(Qt::WindowModal);
    espera.setMinimumWidth(340); // que el título se lea entero
    espera.setMinimumDuration(0);
    // With auto close and auto reset off, the dialog closes only with this frame. Hiding it leaves
    // the 400 ms timer below as the only thing that can show it.
    espera.setAutoClose(false);
    espera.setAutoReset(false);
    espera.hide();
    bool cancelado = false;
    QEventLoop bucle;
    QTimer reloj;
    // The worker only sets an atomic, so the GUI thread polls it every 20 ms. The loop therefore
    // ends at most about 20 ms after the open finishes.
    reloj.setInterval(20);
    QObject::connect(&reloj, &QTimer::timeout, &bucle, [&] {
        if (hecho->load())
            bucle.quit();
    });
    // This fires for the Cancelar button or Esc. It ends the wait even though abrir keeps running.
    QObject::connect(&espera, &QProgressDialog::canceled, &bucle, [&] {
        cancelado = true;
        bucle.quit();
    });
    // Lo de siempre tarda menos que esto y no enseña nada.
    QTimer::singleShot(400, &espera, [&] {
        // An open that finishes within 400 ms never shows the dialog at all.
        if (hecho->load())
            return;
        espera.show();
        // Con el teclado en la espera, Esc cancela la apertura y no cierra
        // la ventana del certificado.
        espera.raise();
        espera.activateWindow();
    });
    reloj.start();
    // If the open has already finished, the event loop is skipped. Otherwise it runs until the
    // poll sees the flag or the user cancels.
    if (!hecho->load())
        bucle.exec();
    // A cancel that arrives after the flag is set but before the next poll still counts as
    // cancelled.
    return !cancelado;
}

const QString kSinCertificado =
    QStringLiteral("Sin certificado, las facturas se firman con AutoFirma.");

// Por qué un fichero no sirve como certificado guardado; vacío si sirve.
QString ProblemaFichero(const QString& ruta) {
    // The checks run in order and the first failure wins. For example, a path to a folder passes
    // exists() and returns the "no es un fichero" message.
    const QFileInfo info(ruta);
    const QString nombre = QDir::toNativeSeparators(ruta);
    if (!info.exists())
        return QStringLiteral("El fichero %1 no existe.").arg(nombre);
    if (!info.isFile())
        return QStringLiteral("%1 no es un fichero.").arg(nombre);
    if (!info.isReadable())
        return QStringLiteral("No hay permiso para leer %1.").arg(nombre);
    return {};
}

} // namespace

TFormCertificado::TFormCertificado(QString carpetaPrograma, Dialogos* dialogos, QWidget* padre)
    : VentanaModal(QStringLiteral("FormCertificado"), QStringLiteral("Certificado de firma"),
                   Fondo::Blanco, dialogos, padre),
      carpeta_(std::move(carpetaPrograma)) {
    EditFichero = Casilla(QStringLiteral("EditFichero"), this);
    EditFichero->setPlaceholderText(QStringLiteral("Ningún certificado: se firma con AutoFirma"));
    BotonElegir = CrearBotonImagen(this, QStringLiteral("BotonElegir"),
                                   QStringLiteral("Elegir el fichero del certificado"),
                                   Dibujo::Carpeta, 56, 40);
    EditTitular = CasillaSoloLectura(QStringLiteral("EditTitular"), this);
    EditNif = CasillaSoloLectura(QStringLiteral("EditNif"), this);
    EditCaducidad = CasillaSoloLectura(QStringLiteral("EditCaducidad"), this);
    EtiquetaEstado = Etiqueta(QString(), this, QStringLiteral("EtiquetaEstado"));
    EtiquetaEstado->setWordWrap(true);
    EtiquetaEstado->setTextInteractionFlags(Qt::TextSelectableByMouse);
    BotonVer = CrearBotonImagen(this, QStringLiteral("BotonVer"),
                                QStringLiteral("Abrir el certificado con su contraseña"),
                                Dibujo::Certificado, 90, 42);
    BotonGuardar = CrearBotonImagen(this, QStringLiteral("BotonGuardar"),
                                    QStringLiteral("Guardar Cambios"), Dibujo::Guardar, 90, 42);
    BotonQuitar = CrearBotonImagen(this, QStringLiteral("BotonQuitar"),
                                   QStringLiteral("Quitar el certificado y firmar con AutoFirma"),
                                   Dibujo::AutoFirma, 90, 42);
    BotonCerrar = CrearBotonImagen(this, QStringLiteral("BotonCerrar"), QStringLiteral("Cerrar"),
                                   Dibujo::Cerrar, 90, 42);

    auto* principal = new QVBoxLayout(this);
    principal->setContentsMargins(12, 10, 12, 10);
    principal->setSpacing(6);
    principal->addWidget(new QLabel(QStringLiteral("FICHERO DEL CERTIFICADO (.p12 o .pfx)"), this));
    {
        auto* h = new QHBoxLayout;
        h->addWidget(EditFichero, 1);
        h->addWidget(BotonElegir);
        principal->addLayout(h);
    }
    {
        auto* rejilla = new QGridLayout;
        rejilla->setHorizontalSpacing(8);
        rejilla->addWidget(new QLabel(QStringLiteral("Titular"), this), 0, 0);
        rejilla->addWidget(EditTitular, 0, 1);
        rejilla->addWidget(new QLabel(QStringLiteral("NIF"), this), 1, 0);
        rejilla->addWidget(EditNif, 1, 1);
        rejilla->addWidget(new QLabel(QStringLiteral("Caduca"), this), 2, 0);
        rejilla->addWidget(EditCaducidad, 2, 1);
        principal->addLayout(rejilla);
    }
    principal->addWidget(EtiquetaEstado);
    principal->addWidget(
        new QLabel(QStringLiteral("La contraseña se pide al firmar y nunca se guarda."), this));
    principal->addStretch(1);
    {
        auto* h = new QHBoxLayout;
        h->addWidget(BotonVer);
        h->addWidget(BotonGuardar);
        h->addWidget(BotonQuitar);
        h->addStretch();
        h->addWidget(BotonCerrar);
        principal->addLayout(h);
    }

    // The tab chain leaves out the three read-only detail fields.
    EncadenarTabulacion(
        {EditFichero, BotonElegir, BotonVer, BotonGuardar, BotonQuitar, BotonCerrar});
    // Ventana nueva, sin costumbre que seguir: los botones dicen lo que hacen.
    for (auto [boton, texto] :
         {std::pair{BotonVer, "Ver"}, std::pair{BotonGuardar, "Guardar"},
          std::pair{BotonQuitar, "Quitar"}, std::pair{BotonCerrar, "Cerrar"}}) {
        // Each button shows its text beside a 24x24 icon.
        boton->setText(QString::fromUtf8(texto));
        boton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        boton->setIconSize(QSize(24, 24));
    }
    connect(BotonElegir, &QToolButton::clicked, this, &TFormCertificado::BotonElegirClick);
    connect(BotonVer, &QToolButton::clicked, this, &TFormCertificado::BotonVerClick);
    connect(BotonGuardar, &QToolButton::clicked, this, &TFormCertificado::BotonGuardarClick);
    connect(BotonQuitar, &QToolButton::clicked, this, &TFormCertificado::BotonQuitarClick);
    // Cerrar goes through reject(), so it also asks about an unsaved choice.
    connect(BotonCerrar, &QToolButton::clicked, this, &QDialog::reject);
    // Otro fichero: lo que se enseñaba era del anterior.
    connect(EditFichero, &QLineEdit::textEdited, this, [this] { Limpiar(); });

    setMinimumWidth(460);
}

TFormCertificado::~TFormCertificado() = default;

// This runs on every show, so the window always starts from what is stored now.
void TFormCertificado::AlMostrar() {
    FormShow();
}

void TFormCertificado::FormShow() {
    Limpiar();
    QString fichero;
    try {
        fichero = LeerCertificadoFirma(carpeta_);
    } catch (const ErrorVelandra& error) {
        // After a read error, fichero stays empty. guardado_ then becomes empty and the window
        // behaves as if no certificate were stored.
        dialogos_->Error(error.mensaje());
    }
    guardado_ = fichero;
    PonerTexto(EditFichero, QDir::toNativeSeparators(fichero));
    // There are three outcomes: nothing stored, a stored file that is unusable (shown in red), or
    // a usable stored file.
    if (fichero.isEmpty())
        Explicar(kSinCertificado);
    else if (const QString problema = ProblemaFichero(fichero); !problema.isEmpty())
        Explicar(problema, true);
    else
        Explicar(QStringLiteral("Las facturas se firman con este certificado."));
}

void TFormCertificado::BotonElegirClick() {
    // The dialog starts in the folder of the current file, or in its default place when the field
    // is empty.
    const QString actual = QDir::fromNativeSeparators(EditFichero->text().trimmed());
    const QString elegido = dialogos_->AbrirFichero(
        {QStringLiteral("Certificados (*.p12 *.pfx)"), QStringLiteral("Todos los archivos (*.*)")},
        0, actual.isEmpty() ? QString() : QFileInfo(actual).absolutePath());
    // Cancelling the file dialog leaves the field, details and status as they were.
    if (elegido.isEmpty())
        return;
    PonerTexto(EditFichero, QDir::toNativeSeparators(elegido));
    Limpiar();
    // Recién elegido, se abre para ver de quién es.
    BotonVerClick();
}

void TFormCertificado::BotonVerClick() {
    Limpiar();
    const QString fichero = QDir::fromNativeSeparators(EditFichero->text().trimmed());
    if (fichero.isEmpty()) {
        Explicar(kSinCertificado);
        return;
    }
    if (const QString problema = ProblemaFichero(fichero); !problema.isEmpty()) {
        Explicar(problema, true);
        return;
    }
    // The open runs through EsperarApertura. When no certificate comes back, the details stay
    // cleared and the status label keeps its previous text.
    const std::optional<CertificadoFirma> abierto = AbrirCertificadoPidiendoClave(
        fichero, *dialogos_,
        [this](const std::function<void()>& abrir) { return EsperarApertura(this, abrir); });
    if (!abierto)
        return;
    const DatosCertificado& datos = abierto->Datos();
    PonerTexto(EditTitular, datos.titular);
    PonerTexto(EditNif, datos.NifVisible());
    PonerTexto(EditCaducidad, FechaUsuario(datos.validoHasta.toLocalTime().date()));
    // The reason is checked against the current time. An empty reason means the certificate can
    // sign; a non-empty one turns the status red.
    const QString motivo = abierto->MotivoRechazo(QDateTime::currentDateTime());
    Explicar(EstadoCertificado(*abierto), !motivo.isEmpty());
    // Uno que no sirve (caducado, sin uso de firma...) no se puede guardar.
    rechazos_.insert(QFileInfo(fichero).absoluteFilePath(), motivo);
}

// An empty field is allowed and saves an empty path. A file never opened in this window has no
// entry in rechazos_, so value() returns an empty reason and the file is saved unchecked.
void TFormCertificado::BotonGuardarClick() {
    const QString fichero = QDir::fromNativeSeparators(EditFichero->text().trimmed());
    if (!fichero.isEmpty()) {
        if (const QString problema = ProblemaFichero(fichero); !problema.isEmpty()) {
            dialogos_->Error(problema);
            return;
        }
        const QString motivo = rechazos_.value(QFileInfo(fichero).absoluteFilePath());
        if (!motivo.isEmpty()) {
            dialogos_->Error(QStringLiteral("Este certificado no sirve para firmar y no se guarda "
                                            "como certificado de firma: %1")
                                 .arg(motivo));
            return;
        }
    }
    // Se guarda la ruta entera: el programa puede arrancar desde otra carpeta.
    const QString guardado = fichero.isEmpty() ? QString() : QFileInfo(fichero).absoluteFilePath();
    try {
        // If saving fails, guardado_ keeps its old value, so reject() still sees a pending change.
        GuardarCertificadoFirma(carpeta_, guardado);
    } catch (const ErrorVelandra& error) {
        dialogos_->Error(error.mensaje());
        return;
    }
    // The field is rewritten with the absolute path. A relative entry such as c.p12 then matches
    // guardado_ exactly.
    guardado_ = guardado;
    PonerTexto(EditFichero, QDir::toNativeSeparators(guardado));
    Explicar(guardado.isEmpty() ? kSinCertificado
                                : QStringLiteral("Guardado: las facturas se firman con este "
                                                 "certificado."));
}

// Quitar saves at once without asking. It stores an empty path.
void TFormCertificado::BotonQuitarClick() {
    EditFichero->clear();
    Limpiar();
    BotonGuardarClick();
}

void TFormCertificado::reject() {
    // Elegir el fichero no lo deja puesto: se pregunta antes de perderlo.
    const QString fichero = QDir::fromNativeSeparators(EditFichero->text().trimmed());
    // The raw and the absolute forms are both compared because the field may hold a relative path.
    // For example, with guardado_ /home/u/c.p12 and the field c.p12 typed from /home/u, nothing
    // has changed. An empty field against a non-empty stored path counts as a change.
    const bool cambiado = fichero != guardado_ &&
                          (fichero.isEmpty() || QFileInfo(fichero).absoluteFilePath() != guardado_);
    // Answering no closes the window and drops the choice.
    if (cambiado && dialogos_->Preguntar(QStringLiteral("Certificado de firma"),
                                         QStringLiteral("No ha guardado el certificado elegido. "
                                                        "¿Guardarlo antes de cerrar?"))) {
        // A save refused by a missing file or a rejection reason leaves the field different from
        // guardado_.
        BotonGuardarClick();
        // Si no se pudo guardar, lo dice y la ventana sigue abierta.
        if (QDir::fromNativeSeparators(EditFichero->text().trimmed()) != guardado_)
            return;
    }
    // The window closes only when nothing was pending, the user declined, or the save took effect.
    VentanaModal::reject();
}

// Only the three details are cleared. The file field and the status label keep their contents.
void TFormCertificado::Limpiar() {
    EditTitular->clear();
    EditNif->clear();
    EditCaducidad->clear();
}

// An empty style sheet returns the label to its default colour after a red problem message.
void TFormCertificado::Explicar(const QString& texto, bool problema) {
    EtiquetaEstado->setText(texto);
    EtiquetaEstado->setStyleSheet(problema ? QStringLiteral("color: #b02a1e;") : QString());
}

/*
 * Builds the AutoFirma settings window: two boxes for folder and program, a button to choose the
 * program, lists for command and format, save and close buttons, and a hidden read-only box for
 * detection messages. Each time the window is shown, FormShow loads the values with
 * CargarVentanaAutoFirma and fills the controls. Saving passes the current texts and list indexes
 * to GuardarVentanaAutoFirma. Errors from loading or saving are shown through dialogos_ and go no
 * further. ListBox1 receives the list of installed programs but is never shown.
 */
#include "uAutoFirma.h"

#include "BotonImagen.h"
#include "Configuracion.h"
#include "Controles.h"
#include "Dialogos.h"
#include "Error.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Index -1 shows no choice until FormShow sets one from the settings. If loading fails, saving
// passes -1 for that list.
QComboBox* Lista(QWidget* padre, const char* nombre, const QStringList& elementos) {
    auto* lista = ConNombre(new QComboBox(padre), QLatin1String(nombre));
    lista->setEditable(false);
    lista->addItems(elementos);
    // Nada elegido hasta que se carguen los ajustes.
    lista->setCurrentIndex(-1);
    return lista;
}

} // namespace

// The widgets are children of the window, so Qt deletes them with it, and the members only point
// at them.
TFormAutoFirma::TFormAutoFirma(QString carpetaPrograma, QStringList carpetasAplicaciones,
                               Dialogos* dialogos, QWidget* padre)
    : VentanaModal(QStringLiteral("FormAutoFirma"),
                   QStringLiteral("Configuración Valores Autofirma"), Fondo::Blanco, dialogos,
                   padre),
      carpeta_(std::move(carpetaPrograma)), carpetasAplicaciones_(std::move(carpetasAplicaciones)) {

    Edit29 = Casilla(QStringLiteral("Edit29"), this);
    Edit30 = Casilla(QStringLiteral("Edit30"), this);
    AdvSmoothButton2 = CrearBotonImagen(this, QStringLiteral("AdvSmoothButton2"),
                                        QStringLiteral("Indicar configuración AutoFirma"),
                                        Dibujo::Carpeta, 56, 52);
    ComboBox1 = Lista(this, "ComboBox1", ElementosComando());
    ComboBox2 = Lista(this, "ComboBox2", ElementosFormato());
    AdvSmoothButton1 = CrearBotonImagen(this, QStringLiteral("AdvSmoothButton1"),
                                        QStringLiteral("Guardar Cambios"), Dibujo::Guardar, 90, 42);
    AdvSmoothButton3 = CrearBotonImagen(this, QStringLiteral("AdvSmoothButton3"),
                                        QStringLiteral("Cerrar"), Dibujo::Cerrar, 90, 42);

    // Hidden until a load returns a message.
    RichEdit1 = new QTextEdit(this);
    RichEdit1->setObjectName(QStringLiteral("RichEdit1"));
    RichEdit1->setReadOnly(true);
    RichEdit1->setAcceptRichText(false);
    // Las rutas de la detección son largas: se parten para que se lean enteras.
    RichEdit1->setLineWrapMode(QTextEdit::WidgetWidth);
    RichEdit1->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    RichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Room for four lines plus 14 pixels for frame and margins; longer text scrolls.
    RichEdit1->setFixedHeight(RichEdit1->fontMetrics().lineSpacing() * 4 + 14);
    // Las cuatro líneas de diseño, por si la detección las deja tal cual.
    RichEdit1->setPlainText(TextoDeteccion({}).join(QLatin1Char('\n')));
    RichEdit1->hide();

    // Lista de programas instalados: solo sirve a la detección, nunca se ve.
    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->hide();

    auto* principal = new QVBoxLayout(this);
    principal->setContentsMargins(12, 10, 12, 10);
    principal->setSpacing(4);
    principal->addWidget(new QLabel(QStringLiteral("INSTALACION AUTOFIRMA"), this));
    {
        auto* casillas = new QVBoxLayout;
        casillas->setSpacing(4);
        casillas->addWidget(Edit29);
        casillas->addWidget(Edit30);
        auto* h = new QHBoxLayout;
        h->addLayout(casillas, 1);
        h->addWidget(AdvSmoothButton2, 0, Qt::AlignTop);
        principal->addLayout(h);
    }
    principal->addSpacing(8);
    {
        auto* comando = new QVBoxLayout;
        comando->setSpacing(2);
        comando->addWidget(new QLabel(QStringLiteral("COMANDO AUTOFIRMA"), this));
        comando->addWidget(ComboBox1);
        auto* formato = new QVBoxLayout;
        formato->setSpacing(2);
        formato->addWidget(new QLabel(QStringLiteral("FORMATO FIRMA"), this));
        formato->addWidget(ComboBox2);
        auto* h = new QHBoxLayout;
        h->setSpacing(10);
        h->addLayout(comando, 1);
        h->addLayout(formato, 1);
        principal->addLayout(h);
    }
    // Sin mensaje, los botones quedan abajo; con él, encima del mensaje.
    principal->addStretch(1);
    {
        auto* h = new QHBoxLayout;
        h->addWidget(AdvSmoothButton1);
        h->addStretch();
        h->addWidget(AdvSmoothButton3);
        principal->addLayout(h);
    }
    principal->addSpacing(4);
    principal->addWidget(RichEdit1);

    // Tab follows the visual order: paths, folder button, both lists, then save and close.
    EncadenarTabulacion({Edit29, Edit30, AdvSmoothButton2, ComboBox1, ComboBox2, AdvSmoothButton1,
                         AdvSmoothButton3});

    connect(AdvSmoothButton2, &QToolButton::clicked, this, &TFormAutoFirma::AdvSmoothButton2Click);
    connect(AdvSmoothButton1, &QToolButton::clicked, this, &TFormAutoFirma::AdvSmoothButton1Click);
    connect(AdvSmoothButton3, &QToolButton::clicked, this, &TFormAutoFirma::AdvSmoothButton3Click);

    // The fixed 280 pixels are shared between the stretch above the buttons and the message box
    // when it appears.
    setFixedSize(385, 280);
}

TFormAutoFirma::~TFormAutoFirma() = default;

// The VentanaModal hook, so the settings are loaded again on every show.
void TFormAutoFirma::AlMostrar() {
    FormShow();
}

// When loading fails, the controls keep whatever they held before.
void TFormAutoFirma::FormShow() {
    CargaAutoFirma carga;
    try {
        carga = CargarVentanaAutoFirma(carpeta_, carpetasAplicaciones_);
    } catch (const ErrorVelandra& error) {
        // Un Registro.Ini que no se puede leer (demasiado grande): se dice y
        // la ventana queda vacía.
        dialogos_->Error(error.mensaje());
        return;
    }
    Edit29->setText(carga.carpeta);
    Edit30->setText(carga.programa);
    ComboBox1->setCurrentIndex(carga.comando);
    ComboBox2->setCurrentIndex(carga.formato);
    // Without a message, the text box stays hidden and ListBox1 is left untouched.
    if (!carga.mensaje)
        return;
    // Cleared first so repeated shows do not pile up entries.
    ListBox1->clear();
    ListBox1->addItems(carga.instalados);
    RichEdit1->setPlainText(carga.mensaje->join(QLatin1Char('\n')));
    RichEdit1->show();
    // Con AutoFirma detectada, la ventana está lista: basta "Guardar Cambios".
    if (carga.detectada)
        AdvSmoothButton1->setFocus();
}

// Fields change only when a program is actually chosen; cancelling leaves them as they were.
void TFormAutoFirma::AdvSmoothButton2Click() {
    if (const auto elegido = ElegirPrograma(*dialogos_)) {
        Edit29->setText(elegido->carpeta);
        Edit30->setText(elegido->programa);
    }
}

// The window stays open after saving; an error is shown and not thrown out of the slot.
void TFormAutoFirma::AdvSmoothButton1Click() {
    try {
        GuardarVentanaAutoFirma(carpeta_, Edit29->text(), Edit30->text(), ComboBox1->currentIndex(),
                                ComboBox2->currentIndex());
    } catch (const ErrorVelandra& error) {
        dialogos_->Error(error.mensaje());
    }
}

// Closes the modal window with the rejected result.
void TFormAutoFirma::AdvSmoothButton3Click() {
    reject();
}

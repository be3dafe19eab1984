/*
 * Runs the "Registro Aplicación" window, where the user edits the issuer's data and bank account
 * and chooses the billing-record mode with its environment. The constructor appends the account
 * row, the mode group and the footer to the issuer panel's grid and wires the handlers. AlMostrar
 * reloads the saved data and mode each time the window is shown. ModoClick keeps the explanation
 * text and the environment combo in step with the checked radio. Saving checks a mode change
 * before writing the issuer data, and writes the mode only when it changed.
 */
#include "uRegistro.h"

#include "BotonImagen.h"
#include "Controles.h"
#include "Cuentas.h"
#include "Dialogos.h"
#include "Error.h"
#include "Factura.h"
#include "PanelCuenta.h"
#include "PanelEmisor.h"
#include "Registro.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Lo que se le explica al usuario de cada modo, en palabras llanas.
const QString kSinModo = QStringLiteral(
    "Aún no ha elegido modo: las facturas se hacen como hasta ahora, sin registro de "
    "facturación. Desde 2027 la ley pide uno de los dos.");
const QString kExplicacionNoVerifactu = QStringLiteral(
    "NO VERI*FACTU: Velandra guarda en este ordenador un registro de cada factura, "
    "encadenado al anterior y firmado con su certificado, y un registro de eventos. No se "
    "envía nada a Hacienda, pero ha de conservarlos y entregarlos si la Agencia Tributaria "
    "se los pide. Necesita el certificado elegido en «Certificado de firma»: su "
    "contraseña se pide una vez al generar cada factura, para el registro y para la firma "
    "de la factura.");
const QString kExplicacionVerifactu = QStringLiteral(
    "VERI*FACTU: Velandra envía a la Agencia Tributaria el registro de cada factura en el "
    "momento de hacerla, con su certificado. No hace falta firmar los registros ni llevar "
    "un registro de eventos, y la factura lleva la leyenda «VERI*FACTU». Necesita conexión "
    "a Internet; use «Pruebas» solo para probar con la Agencia.");

// VERI*FACTU solo se deja al acabar el año: lo que pasa si se elige NO
// VERI*FACTU desde VERI*FACTU (o ya se pidió). Vacío si no viene al caso.
QString ExplicacionDejarVerifactu(const AjustesModo& guardado, const QDate& hoy) {
    // With VERI*FACTU still saved, the leaving year is the requested end date's year or, if no end
    // was requested, the current year. Example: no end date and today in year N give "Hasta el
    // 31-12-N" and NO VERI*FACTU from 1 January of N+1.
    if (guardado.Modo == ModoRegistros::Verifactu) {
        const int anio =
            guardado.FinVerifactu.isValid() ? guardado.FinVerifactu.year() : hoy.year();
        // The opening phrase depends on whether leaving was already requested and saved.
        return (guardado.FinVerifactu.isValid()
                    ? QStringLiteral("Ya pidió dejar VERI*FACTU. ")
                    : QStringLiteral("VERI*FACTU solo se deja al acabar el año: al guardar "
                                     "queda pedido. ")) +
               QStringLiteral("Hasta el 31-12-%1 Velandra sigue enviando cada registro a la "
                              "Agencia Tributaria, avisando de que deja VERI*FACTU ese día; "
                              "desde el 1 de enero de %2 trabaja en NO VERI*FACTU (registros "
                              "firmados con su certificado, sin enviar). Para seguir en "
                              "VERI*FACTU, márquelo y guarde.")
                   .arg(anio)
                   .arg(anio + 1);
    }
    // The saved mode is no longer VERI*FACTU but an end date remains, so it already left. The text
    // names that year and then appends the usual NO VERI*FACTU explanation.
    if (guardado.FinVerifactu.isValid())
        return QStringLiteral("Dejó VERI*FACTU el 31-12-%1: desde el 1 de enero de %2 trabaja "
                              "en NO VERI*FACTU. ")
                   .arg(guardado.FinVerifactu.year())
                   .arg(guardado.FinVerifactu.year() + 1) +
               kExplicacionNoVerifactu;
    // Empty when there is no past or pending VERI*FACTU, so ModoClick keeps the plain explanation.
    return {};
}

} // namespace

TFormRegistro::TFormRegistro(QString carpetaPrograma, Dialogos* dialogos, QWidget* padre)
    : VentanaModal(QStringLiteral("FormRegistro"), QStringLiteral("Registro Aplicación"),
                   Fondo::Normal, dialogos, padre),
      carpeta_(std::move(carpetaPrograma)) {

    // Al hacerse la ventana: jurídica elegida, nombre y apellidos ocultos.
    emisor_ = new PanelEmisor(PanelEmisor::Forma::Registro, this);
    auto* principal = new QVBoxLayout(this);
    principal->addWidget(emisor_);

    // La cuenta bancaria, en una fila con el IBAN bajo los datos del emisor.
    cuenta_ = new PanelCuenta(emisor_);
    Label7 = Etiqueta(QStringLiteral("LOS DATOS INTRODUCIDOS NO SE ENVIAN A NINGUN LADO."), emisor_,
                      QStringLiteral("Label7"));
    Label7->setWordWrap(true);
    AdvSmoothButton1 = CrearBotonImagen(emisor_, QStringLiteral("AdvSmoothButton1"),
                                        QStringLiteral("Guardar Cambios"), Dibujo::Guardar);
    AdvSmoothButton3 = CrearBotonImagen(emisor_, QStringLiteral("AdvSmoothButton3"),
                                        QStringLiteral("Cerrar"), Dibujo::Cerrar);

    QGridLayout* rejilla = emisor_->Rejilla();
    // Rows are counted from the grid's current rowCount, so these additions go below whatever the
    // issuer panel already placed. Each fila++ moves to a new row, and the 6-pixel rows act as
    // spacers.
    int fila = rejilla->rowCount();
    QHBoxLayout* cuenta = cuenta_->FilaCodigos();
    cuenta->addWidget(cuenta_->Edit17, 1);
    rejilla->addWidget(Etiqueta(QStringLiteral("Cuenta Bancaria"), emisor_), fila, 0);
    rejilla->addLayout(cuenta, fila++, 1);
    rejilla->setRowMinimumHeight(fila++, 6);

    // El modo de los registros de facturación, con lo que supone cada uno.
    GrupoModo =
        Grupo(QStringLiteral("Registros de facturación"), QStringLiteral("GrupoModo"), emisor_);
    RadioNoVerifactu = new QRadioButton(QStringLiteral("NO VERI*FACTU"), GrupoModo);
    RadioNoVerifactu->setObjectName(QStringLiteral("RadioNoVerifactu"));
    RadioVerifactu = new QRadioButton(QStringLiteral("VERI*FACTU"), GrupoModo);
    RadioVerifactu->setObjectName(QStringLiteral("RadioVerifactu"));
    modos_ = new QButtonGroup(this);
    // The button ids are the enum values, so checkedId() converts straight back to ModoRegistros.
    // With no button checked, checkedId() is -1.
    modos_->addButton(RadioNoVerifactu, int(ModoRegistros::NoVerifactu));
    modos_->addButton(RadioVerifactu, int(ModoRegistros::Verifactu));
    ComboEntorno = new QComboBox(GrupoModo);
    ComboEntorno->setObjectName(QStringLiteral("ComboEntorno"));
    // The item data holds the EntornoRegistros value, which FormShow looks up with findData and
    // the save handler reads back.
    ComboEntorno->addItem(QStringLiteral("Producción"), int(EntornoRegistros::Produccion));
    ComboEntorno->addItem(QStringLiteral("Pruebas"), int(EntornoRegistros::Pruebas));
    LabelModo = Etiqueta(kSinModo, GrupoModo, QStringLiteral("LabelModo"));
    LabelModo->setWordWrap(true);
    // Sitio para la explicación más larga: la ventana no cambia de alto al elegir.
    LabelModo->setMinimumHeight(LabelModo->fontMetrics().lineSpacing() * 7);
    LabelModo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* filaModo = new QHBoxLayout;
    filaModo->addWidget(RadioNoVerifactu);
    filaModo->addSpacing(12);
    filaModo->addWidget(RadioVerifactu);
    filaModo->addStretch(1);
    filaModo->addWidget(Etiqueta(QStringLiteral("Entorno"), GrupoModo));
    filaModo->addWidget(ComboEntorno);
    auto* cajaModo = new QVBoxLayout(GrupoModo);
    cajaModo->addLayout(filaModo);
    cajaModo->addWidget(LabelModo);
    rejilla->addWidget(GrupoModo, fila++, 0, 1, 2);
    rejilla->setRowMinimumHeight(fila++, 6);

    auto* pie = new QHBoxLayout;
    pie->setSpacing(6);
    pie->addWidget(Label7, 1);
    pie->addSpacing(12);
    pie->addWidget(AdvSmoothButton1);
    pie->addWidget(AdvSmoothButton3);
    rejilla->addLayout(pie, fila++, 0, 1, 2);

    // El tipo, los datos y la cuenta, y los botones.
    EncadenarTabulacion(emisor_->OrdenTabulacion() + cuenta_->OrdenTabulacion() +
                        QList<QWidget*>{RadioNoVerifactu, RadioVerifactu, ComboEntorno,
                                        AdvSmoothButton1, AdvSmoothButton3});

    connect(emisor_, &PanelEmisor::juridicaElegida, this, &TFormRegistro::RadioButton3Click);
    connect(emisor_, &PanelEmisor::fisicaElegida, this, &TFormRegistro::RadioButton4Click);
    connect(AdvSmoothButton1, &QToolButton::clicked, this, &TFormRegistro::AdvSmoothButton1Click);
    connect(AdvSmoothButton3, &QToolButton::clicked, this, &TFormRegistro::AdvSmoothButton3Click);
    // idClicked is emitted only for clicks, so code that checks a radio itself must call ModoClick
    // afterwards, as FormShow does.
    connect(modos_, &QButtonGroup::idClicked, this, &TFormRegistro::ModoClick);
    // Puts the label and the combo in the unchosen-mode state before any data is loaded.
    ModoClick();

    // The width is at least 560 pixels and the height comes from the layout. The size can stay
    // fixed because the mode label already reserves room for its longest text.
    setFixedSize(qMax(560, sizeHint().width()), sizeHint().height());
}

TFormRegistro::~TFormRegistro() = default;

// Every showing reloads from the file, so edits that were not saved do not survive a close and
// reopen.
void TFormRegistro::AlMostrar() {
    FormShow();
}

// For a legal person the panel is laid out again and Edit26 is emptied; the natural-person handler
// only lays the panel out again.
void TFormRegistro::RadioButton3Click() {
    emisor_->Disposicion();
    emisor_->Edit26->clear();
}

void TFormRegistro::RadioButton4Click() {
    emisor_->Disposicion();
}

void TFormRegistro::FormShow() {
    DatosEmisor emisor;
    try {
        TipoPersona = LeerMisDatos(carpeta_, emisor);
    } catch (const ErrorVelandra& error) {
        // Un Registro.Ini que no se puede leer (demasiado grande): se dice y
        // la ventana queda vacía.
        dialogos_->Error(error.mensaje());
        return;
    }
    // El IBAN es el de la cuenta leída.
    QString cuentaCompleta;
    SeguirCuenta(emisor, cuentaCompleta);
    cuenta_->Mostrar(emisor);
    // Sin un tipo válido solo se leyó la cuenta.
    if (!TipoPersona.isNull())
        emisor_->Mostrar(emisor);
    // El modo guardado; sin él, ninguno marcado.
    const AjustesModo modo = LeerModoRegistros(carpeta_);
    // button() gives null for an id without a button, which leaves both radios unchecked.
    if (QAbstractButton* boton = modos_->button(int(modo.Elegido())))
        boton->setChecked(true);
    // findData gives -1 for an environment with no item, which leaves the combo without a current
    // item.
    ComboEntorno->setCurrentIndex(ComboEntorno->findData(int(modo.Entorno)));
    // Needed because setChecked does not emit idClicked, so the label would otherwise keep its
    // previous text.
    ModoClick();
    // Se empieza a escribir por el nombre.
    (emisor_->RadioButton4->isChecked() ? emisor_->Edit18 : emisor_->Edit1)->setFocus();
}

void TFormRegistro::ModoClick() {
    // With nothing checked, -1 matches neither mode, so the label shows kSinModo.
    const auto modo = ModoRegistros(modos_->checkedId());
    LabelModo->setText(modo == ModoRegistros::NoVerifactu ? kExplicacionNoVerifactu
                       : modo == ModoRegistros::Verifactu ? kExplicacionVerifactu
                                                          : kSinModo);
    // This reads the mode saved in the file, not the unsaved selection, to decide whether to swap
    // in the text about leaving VERI*FACTU.
    if (modo == ModoRegistros::NoVerifactu) {
        if (const QString dejar =
                ExplicacionDejarVerifactu(LeerModoRegistros(carpeta_), HoyRegistros());
            !dejar.isEmpty())
            LabelModo->setText(dejar);
    }
    // El entorno solo cuenta al enviar.
    ComboEntorno->setEnabled(modo == ModoRegistros::Verifactu);
}

void TFormRegistro::AdvSmoothButton1Click() {
    // El modo elegido se mira antes de escribir nada: si no se admite, se dice
    // por qué y no se guarda nada.
    AjustesModo modo;
    // Only a positive id is taken as the chosen mode; otherwise Modo keeps the default of
    // AjustesModo.
    if (modos_->checkedId() > 0)
        modo.Modo = ModoRegistros(modos_->checkedId());
    modo.Entorno = EntornoRegistros(ComboEntorno->currentData().toInt());
    const AjustesModo leido = LeerModoRegistros(carpeta_);
    // Example: with VERI*FACTU in Pruebas saved, keeping VERI*FACTU and picking Producción counts
    // as a change. With NO VERI*FACTU, a different combo value does not, because the environment
    // only matters for VERI*FACTU. An unchosen mode is never a change.
    const bool cambiaModo =
        modo.Modo != ModoRegistros::SinElegir &&
        (modo.Modo != leido.Elegido() ||
         (modo.Modo == ModoRegistros::Verifactu && modo.Entorno != leido.Entorno));
    if (cambiaModo) {
        // A non-empty reason means the new mode is refused; it is shown and neither the issuer
        // data nor the mode is written.
        if (const QString motivo = MotivoModoNoAdmitido(carpeta_, modo.Modo); !motivo.isEmpty()) {
            dialogos_->Error(motivo);
            return;
        }
    }

    DatosEmisor emisor;
    emisor_->Volcar(emisor);
    cuenta_->Volcar(emisor);
    // Taken from the form before writing, so TipoPersona reflects what was typed even if the save
    // then fails.
    TipoPersona = emisor.TipoPersona;
    try {
        GuardarMisDatos(carpeta_, emisor);
        // The mode is written after the issuer data and only when it changed, so an unchanged mode
        // is left as stored.
        if (cambiaModo)
            GuardarModoRegistros(carpeta_, modo);
    } catch (const ErrorVelandra& error) {
        // No se ha escrito nada; la ventana sigue abierta con lo tecleado.
        dialogos_->Error(error.mensaje());
        return;
    }
    accept();
}

void TFormRegistro::AdvSmoothButton3Click() {
    // Closing writes nothing; whatever was typed is lost.
    reject();
}

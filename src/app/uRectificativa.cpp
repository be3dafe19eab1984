/*
 * Builds the dialog where a rectifying invoice gets its reason, method, period and series, and the
 * strip that shows it above the lines in the main window. The dialog is filled from the proposed
 * DatosRectificativa and series; once it is accepted, the caller reads the choice through Datos()
 * and Serie(). Datos() starts from the copy kept by the constructor, so fields the dialog does not
 * show pass through unchanged. Accepting checks the period first. The strip stays hidden until
 * Mostrar gets a value, and ResumenRectificativa gives its text.
 */
#include "uRectificativa.h"

#include "BotonImagen.h"
#include "CasillaFecha.h"
#include "Controles.h"
#include "Dialogos.h"
#include "FormatoUsuario.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Name of the rectified invoice from its series and number; the date, in the user's format and in
// parentheses, is added only when it is valid.
QString FacturaRectificada(const DatosRectificativa& d) {
    QString texto = NombreFacturaRectificada(d.SerieRectificada, d.NumeroRectificada);
    if (d.FechaRectificada.isValid())
        texto += QStringLiteral(" (%1)").arg(FechaUsuario(d.FechaRectificada));
    return texto;
}

} // namespace

QString ResumenRectificativa(const DatosRectificativa& d) {
    // Arguments fill %1 to %6 in order, so the reason shows twice: first its code, then its
    // description.
    return QStringLiteral("Factura rectificativa de %1 · %2 %3 · %4 · periodo %5 a %6")
        .arg(FacturaRectificada(d), d.Motivo, DescripcionMotivo(d.Motivo),
             DescripcionMetodo(d.Metodo), FechaUsuario(d.InicioPeriodo),
             FechaUsuario(d.FinPeriodo));
}

TFormRectificativa::TFormRectificativa(const DatosRectificativa& datos, const QString& serie,
                                       Dialogos* dialogos, QWidget* padre)
    : VentanaModal(QStringLiteral("FormRectificativa"), QStringLiteral("Factura rectificativa"),
                   Fondo::Normal, dialogos, padre),
      datos_(datos) {
    LabelRectificada =
        Etiqueta(QStringLiteral("Rectifica la factura %1.").arg(FacturaRectificada(datos)), this,
                 QStringLiteral("LabelRectificada"));
    ComboMotivo = ConNombre(new QComboBox(this), QStringLiteral("ComboMotivo"));
    // Each item shows "code description" but stores only the code as its data, which is what
    // Datos() reads back.
    for (const MotivoRectificacion& m : MotivosRectificacion()) {
        const QString codigo = QString::fromUtf16(m.codigo);
        ComboMotivo->addItem(QStringLiteral("%1 %2").arg(codigo, QString::fromUtf16(m.descripcion)),
                             codigo);
    }
    // findData matches the stored code, not the shown text; an unknown or empty reason falls back
    // to the first item (index 0).
    const int motivo = ComboMotivo->findData(datos.Motivo);
    ComboMotivo->setCurrentIndex(motivo >= 0 ? motivo : 0);

    RadioIntegra =
        ConNombre(new QRadioButton(DescripcionMetodo(MetodoRectificacion::Integra), this),
                  QStringLiteral("RadioIntegra"));
    // The two buttons share the dialog as parent, so QRadioButton's auto-exclusivity keeps exactly
    // one checked; any method other than Diferencias checks RadioIntegra.
    RadioDiferencias =
        ConNombre(new QRadioButton(DescripcionMetodo(MetodoRectificacion::Diferencias), this),
                  QStringLiteral("RadioDiferencias"));
    (datos.Metodo == MetodoRectificacion::Diferencias ? RadioDiferencias : RadioIntegra)
        ->setChecked(true);
    LabelMetodo = Etiqueta(QString(), this, QStringLiteral("LabelMetodo"));
    LabelMetodo->setWordWrap(true);

    FechaInicio = ConNombre(new CasillaFecha(this), QStringLiteral("FechaInicio"));
    FechaFin = ConNombre(new CasillaFecha(this), QStringLiteral("FechaFin"));
    // An invalid date, for example a default-constructed QDate, becomes today's date, separately
    // for each end of the period.
    FechaInicio->setDate(datos.InicioPeriodo.isValid() ? datos.InicioPeriodo
                                                       : QDate::currentDate());
    FechaFin->setDate(datos.FinPeriodo.isValid() ? datos.FinPeriodo : QDate::currentDate());
    // A date box reports an invalid date through its signal, and the message is shown as an error
    // by the dialog's Dialogos.
    for (CasillaFecha* c : {FechaInicio, FechaFin})
        connect(c, &CasillaFecha::fechaNoValida, this,
                [this](const QString& mensaje) { dialogos_->Error(mensaje); });

    EditSerie = ConNombre(new QLineEdit(serie, this), QStringLiteral("EditSerie"));
    EditSerie->setMaxLength(20);
    EditSerie->setToolTip(QStringLiteral("Las rectificativas llevan su propia serie; "
                                         "vacía si no usa series"));

    BotonAceptar = CrearBotonImagen(this, QStringLiteral("BotonAceptar"), QStringLiteral("Aceptar"),
                                    Dibujo::Aceptar);
    BotonCancelar = CrearBotonImagen(this, QStringLiteral("BotonCancelar"),
                                     QStringLiteral("Cancelar"), Dibujo::Cerrar);

    auto* metodo = new QVBoxLayout;
    metodo->addWidget(RadioIntegra);
    metodo->addWidget(RadioDiferencias);
    metodo->addWidget(LabelMetodo);
    auto* periodo = new QHBoxLayout;
    periodo->addWidget(FechaInicio);
    periodo->addWidget(Etiqueta(QStringLiteral("a"), this));
    periodo->addWidget(FechaFin);
    periodo->addStretch(1);

    auto* formulario = new QFormLayout;
    formulario->addRow(Etiqueta(QStringLiteral("Motivo"), this), ComboMotivo);
    formulario->addRow(Etiqueta(QStringLiteral("Método"), this), metodo);
    formulario->addRow(Etiqueta(QStringLiteral("Periodo"), this), periodo);
    formulario->addRow(Etiqueta(QStringLiteral("Serie de la rectificativa"), this), EditSerie);

    auto* botones = new QHBoxLayout;
    botones->addStretch(1);
    botones->addWidget(BotonAceptar);
    botones->addWidget(BotonCancelar);

    auto* capa = new QVBoxLayout(this);
    capa->addWidget(LabelRectificada);
    capa->addLayout(formulario);
    capa->addLayout(botones);
    setMinimumWidth(560);

    // Only RadioIntegra is connected: in an exclusive pair, choosing either button toggles it, so
    // one connection covers both directions.
    connect(RadioIntegra, &QRadioButton::toggled, this, &TFormRectificativa::MetodoCambiado);
    connect(BotonAceptar, &QToolButton::clicked, this, &TFormRectificativa::BotonAceptarClick);
    connect(BotonCancelar, &QToolButton::clicked, this, &QDialog::reject);
    // Called once by hand so LabelMetodo already has its text before the first toggle.
    MetodoCambiado();
}

void TFormRectificativa::MetodoCambiado() {
    LabelMetodo->setText(
        RadioDiferencias->isChecked()
            ? QStringLiteral("Las líneas empiezan siendo las de la factura rectificada: deje en "
                             "ellas solo lo que cambia, en negativo lo que resta.")
            : QStringLiteral("Las líneas empiezan siendo las de la factura rectificada: déjelas "
                             "como debió ser la factura entera."));
}

DatosRectificativa TFormRectificativa::Datos() const {
    // Copy of what the constructor received, so the rectified invoice and other fields the dialog
    // does not edit are returned as they came.
    DatosRectificativa d = datos_;
    d.Motivo = ComboMotivo->currentData().toString();
    d.Metodo = RadioDiferencias->isChecked() ? MetodoRectificacion::Diferencias
                                             : MetodoRectificacion::Integra;
    d.InicioPeriodo = FechaInicio->date();
    d.FinPeriodo = FechaFin->date();
    return d;
}

QString TFormRectificativa::Serie() const {
    // Surrounding spaces are dropped; an empty result means no series, as the tooltip says.
    return EditSerie->text().trimmed();
}

void TFormRectificativa::BotonAceptarClick() {
    // Both date boxes are settled before their dates are compared.
    FechaInicio->Asentar();
    FechaFin->Asentar();
    // Equal dates are accepted; only a start strictly after the end is refused, and the dialog
    // stays open after the error.
    if (FechaInicio->date() > FechaFin->date()) {
        dialogos_->Error(
            QStringLiteral("El periodo de la factura rectificada empieza el %1, "
                           "después de terminar (%2).")
                .arg(FechaUsuario(FechaInicio->date()), FechaUsuario(FechaFin->date())));
        return;
    }
    accept();
}

PanelRectificativa::PanelRectificativa(QWidget* padre) : QFrame(padre) {
    setObjectName(QStringLiteral("PanelRectificativa"));
    setFrameShape(QFrame::StyledPanel);
    setStyleSheet(QStringLiteral("#PanelRectificativa { background: #e6effa; border: 1px solid "
                                 "#7f9cc4; border-radius: 3px; }"));
    LabelRectificativa = Etiqueta(QString(), this, QStringLiteral("LabelRectificativa"));
    LabelRectificativa->setWordWrap(true);
    BotonCambiar = ConNombre(new QPushButton(QStringLiteral("Cambiar..."), this),
                             QStringLiteral("BotonCambiarRectificativa"));
    BotonQuitar = ConNombre(new QPushButton(QStringLiteral("No es rectificativa"), this),
                            QStringLiteral("BotonQuitarRectificativa"));
    auto* capa = new QHBoxLayout(this);
    capa->setContentsMargins(8, 3, 4, 3);
    capa->addWidget(LabelRectificativa, 1);
    capa->addWidget(BotonCambiar);
    capa->addWidget(BotonQuitar);
    // Hidden from the start: an ordinary invoice shows no strip until Mostrar receives data.
    hide();
}

// With no value the frame hides but the label keeps its last text; with a value, the text is
// refreshed before the frame is shown.
void PanelRectificativa::Mostrar(const std::optional<DatosRectificativa>& datos) {
    if (datos)
        LabelRectificativa->setText(ResumenRectificativa(*datos));
    setVisible(datos.has_value());
}

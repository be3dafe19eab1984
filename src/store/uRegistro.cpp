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

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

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
    int fila = rejilla->rowCount();
    QHBoxLayout* cuenta = cuenta_->FilaCodigos();
    cuenta->addWidget(cuenta_->Edit17, 1);
    rejilla->addWidget(Etiqueta(QStringLiteral("Cuenta Bancaria"), emisor_), fila, 0);
    rejilla->addLayout(cuenta, fila++, 1);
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
                        QList<QWidget*>{AdvSmoothButton1, AdvSmoothButton3});

    connect(emisor_, &PanelEmisor::juridicaElegida, this, &TFormRegistro::RadioButton3Click);
    connect(emisor_, &PanelEmisor::fisicaElegida, this, &TFormRegistro::RadioButton4Click);
    connect(AdvSmoothButton1, &QToolButton::clicked, this, &TFormRegistro::AdvSmoothButton1Click);
    connect(AdvSmoothButton3, &QToolButton::clicked, this, &TFormRegistro::AdvSmoothButton3Click);

    setFixedSize(qMax(560, sizeHint().width()), sizeHint().height());
}

TFormRegistro::~TFormRegistro() = default;

void TFormRegistro::AlMostrar() {
    FormShow();
}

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
    // Se empieza a escribir por el nombre.
    (emisor_->RadioButton4->isChecked() ? emisor_->Edit18 : emisor_->Edit1)->setFocus();
}

void TFormRegistro::AdvSmoothButton1Click() {
    DatosEmisor emisor;
    emisor_->Volcar(emisor);
    cuenta_->Volcar(emisor);
    TipoPersona = emisor.TipoPersona;
    try {
        GuardarMisDatos(carpeta_, emisor);
    } catch (const ErrorVelandra& error) {
        // No se ha escrito nada; la ventana sigue abierta con lo tecleado.
        dialogos_->Error(error.mensaje());
        return;
    }
    accept();
}

void TFormRegistro::AdvSmoothButton3Click() {
    reject();
}

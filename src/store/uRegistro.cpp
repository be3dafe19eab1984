#include "uRegistro.h"

#include "BotonImagen.h"
#include "Dialogos.h"
#include "Error.h"
#include "Factura.h"
#include "Registro.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QLineEdit* Casilla(QWidget* padre, const char* nombre, int maximo = 0) {
    auto* casilla = new QLineEdit(padre);
    casilla->setObjectName(QLatin1String(nombre));
    if (maximo > 0) {
        casilla->setMaxLength(maximo);
        // Ancho justo para los caracteres que admite.
        const int ancho =
            casilla->fontMetrics().horizontalAdvance(QString(maximo, QLatin1Char('0')));
        casilla->setFixedWidth(ancho + 14);
    }
    return casilla;
}

QLabel* Etiqueta(QWidget* padre, const QString& texto, const char* nombre = nullptr) {
    auto* etiqueta = new QLabel(texto, padre);
    if (nombre)
        etiqueta->setObjectName(QLatin1String(nombre));
    return etiqueta;
}

QHBoxLayout* Fila() {
    auto* fila = new QHBoxLayout;
    fila->setSpacing(6);
    return fila;
}

} // namespace

TFormRegistro::TFormRegistro(QString carpetaPrograma, Dialogos* dialogos, QWidget* padre)
    : VentanaModal(QStringLiteral("FormRegistro"), QStringLiteral("Registro Aplicación"),
                   Fondo::Normal, dialogos, padre),
      carpeta_(std::move(carpetaPrograma)) {

    GroupBox1 = new QGroupBox(QStringLiteral("Mis Datos"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto* principal = new QVBoxLayout(this);
    principal->addWidget(GroupBox1);

    RadioButton3 = new QRadioButton(QStringLiteral("Pers.Jurídica"), GroupBox1);
    RadioButton3->setObjectName(QStringLiteral("RadioButton3"));
    RadioButton4 = new QRadioButton(QStringLiteral("Pers. Física"), GroupBox1);
    RadioButton4->setObjectName(QStringLiteral("RadioButton4"));
    auto* tipos = new QButtonGroup(this);
    tipos->addButton(RadioButton3);
    tipos->addButton(RadioButton4);
    RadioButton3->setChecked(true);

    Label1 = Etiqueta(GroupBox1, QStringLiteral("R.Social"), "Label1");
    Edit1 = Casilla(GroupBox1, "Edit1");
    Edit18 = Casilla(GroupBox1, "Edit18");
    Label19 = Etiqueta(GroupBox1, QStringLiteral("Ap. 1"), "Label19");
    Edit19 = Casilla(GroupBox1, "Edit19");
    Label20 = Etiqueta(GroupBox1, QStringLiteral("Ap. 2"), "Label20");
    Edit20 = Casilla(GroupBox1, "Edit20");
    Edit2 = Casilla(GroupBox1, "Edit2");
    Edit3 = Casilla(GroupBox1, "Edit3");
    Edit3->setFixedWidth(70);
    Edit4 = Casilla(GroupBox1, "Edit4");
    Edit5 = Casilla(GroupBox1, "Edit5");
    Edit6 = Casilla(GroupBox1, "Edit6");
    Edit6->setFixedWidth(110);
    Label26 = Etiqueta(GroupBox1, QStringLiteral("Contacto"), "Label26");
    Edit26 = Casilla(GroupBox1, "Edit26");
    Edit28 = Casilla(GroupBox1, "Edit28");
    Edit13 = Casilla(GroupBox1, "Edit13", 4);
    Edit14 = Casilla(GroupBox1, "Edit14", 4);
    Edit15 = Casilla(GroupBox1, "Edit15", 2);
    Edit16 = Casilla(GroupBox1, "Edit16", 10);
    Edit17 = Casilla(GroupBox1, "Edit17");
    Edit17->setPlaceholderText(QStringLiteral("IBAN"));
    Edit17->setMinimumWidth(Edit17->fontMetrics().horizontalAdvance(QStringLiteral("ES00")) * 6 +
                            14);
    Edit17->setAccessibleName(QStringLiteral("IBAN"));
    Label7 = Etiqueta(
        GroupBox1, QStringLiteral("LOS DATOS INTRODUCIDOS NO SE ENVIAN A NINGUN LADO."), "Label7");
    Label7->setWordWrap(true);

    AdvSmoothButton1 = CrearBotonImagen(GroupBox1, QStringLiteral("AdvSmoothButton1"),
                                        QStringLiteral("Guardar Cambios"), Dibujo::Guardar);
    AdvSmoothButton3 = CrearBotonImagen(GroupBox1, QStringLiteral("AdvSmoothButton3"),
                                        QStringLiteral("Cerrar"), Dibujo::Cerrar);

    // La fila del contacto guarda su sitio oculta, para que la ventana no salte.
    for (QWidget* w : {static_cast<QWidget*>(Label26), static_cast<QWidget*>(Edit26)}) {
        QSizePolicy politica = w->sizePolicy();
        politica.setRetainSizeWhenHidden(true);
        w->setSizePolicy(politica);
    }

    auto* rejilla = new QGridLayout(GroupBox1);
    rejilla->setHorizontalSpacing(8);
    rejilla->setVerticalSpacing(6);
    int fila = 0;
    {
        auto* h = Fila();
        h->addWidget(RadioButton3);
        h->addSpacing(16);
        h->addWidget(RadioButton4);
        h->addStretch();
        rejilla->addLayout(h, fila++, 1);
    }
    {
        auto* h = Fila();
        h->addWidget(Edit1, 1);
        h->addWidget(Edit18, 1);
        h->addWidget(Label19);
        h->addWidget(Edit19, 1);
        h->addWidget(Label20);
        h->addWidget(Edit20, 1);
        rejilla->addWidget(Label1, fila, 0);
        rejilla->addLayout(h, fila++, 1);
    }
    rejilla->addWidget(Etiqueta(GroupBox1, QStringLiteral("Dirección")), fila, 0);
    rejilla->addWidget(Edit2, fila++, 1);
    {
        auto* h = Fila();
        h->addWidget(Edit3);
        h->addSpacing(8);
        h->addWidget(Etiqueta(GroupBox1, QStringLiteral("Población")));
        h->addWidget(Edit4, 1);
        rejilla->addWidget(Etiqueta(GroupBox1, QStringLiteral("C.P.")), fila, 0);
        rejilla->addLayout(h, fila++, 1);
    }
    {
        auto* h = Fila();
        h->addWidget(Edit5, 1);
        h->addSpacing(8);
        h->addWidget(Etiqueta(GroupBox1, QStringLiteral("N.I.F./C.I.F.")));
        h->addWidget(Edit6);
        rejilla->addWidget(Etiqueta(GroupBox1, QStringLiteral("Provincia")), fila, 0);
        rejilla->addLayout(h, fila++, 1);
    }
    rejilla->addWidget(Label26, fila, 0);
    rejilla->addWidget(Edit26, fila++, 1);
    rejilla->addWidget(Etiqueta(GroupBox1, QStringLiteral("E-Mail")), fila, 0);
    rejilla->addWidget(Edit28, fila++, 1);
    {
        auto* h = Fila();
        h->addWidget(Edit13);
        h->addWidget(Edit14);
        h->addWidget(Edit15);
        h->addWidget(Edit16);
        h->addWidget(Edit17, 1);
        rejilla->addWidget(Etiqueta(GroupBox1, QStringLiteral("Cuenta Bancaria")), fila, 0);
        rejilla->addLayout(h, fila++, 1);
    }
    rejilla->setRowMinimumHeight(fila++, 6);
    {
        auto* h = Fila();
        h->addWidget(Label7, 1);
        h->addSpacing(12);
        h->addWidget(AdvSmoothButton1);
        h->addWidget(AdvSmoothButton3);
        rejilla->addLayout(h, fila++, 0, 1, 2);
    }
    rejilla->setColumnStretch(1, 1);

    // Orden de tabulación: el tipo, los datos y la cuenta, como en la ventana principal.
    QWidget* orden[] = {
        RadioButton3, RadioButton4, Edit1,  Edit18, Edit19,           Edit20,          Edit2,
        Edit3,        Edit4,        Edit5,  Edit6,  Edit26,           Edit28,          Edit13,
        Edit14,       Edit15,       Edit16, Edit17, AdvSmoothButton1, AdvSmoothButton3};
    for (size_t i = 1; i < std::size(orden); ++i)
        setTabOrder(orden[i - 1], orden[i]);

    // Al hacerse la ventana: jurídica elegida, nombre y apellidos ocultos.
    DisenoJuridica();

    // El manejador de cada tipo solo corre cuando la elección cambia.
    connect(RadioButton3, &QRadioButton::toggled, this, [this](bool elegido) {
        if (elegido)
            RadioButton3Click();
    });
    connect(RadioButton4, &QRadioButton::toggled, this, [this](bool elegido) {
        if (elegido)
            RadioButton4Click();
    });
    connect(AdvSmoothButton1, &QToolButton::clicked, this, &TFormRegistro::AdvSmoothButton1Click);
    connect(AdvSmoothButton3, &QToolButton::clicked, this, &TFormRegistro::AdvSmoothButton3Click);

    setFixedSize(qMax(560, sizeHint().width()), sizeHint().height());
}

TFormRegistro::~TFormRegistro() = default;

void TFormRegistro::AlMostrar() {
    FormShow();
}

void TFormRegistro::DisenoJuridica() {
    Edit18->hide();
    Edit19->hide();
    Edit20->hide();
    Label1->setText(QStringLiteral("R.Social"));
    Edit1->show();
    Label19->hide();
    Label20->hide();
    Edit26->show();
    Label26->show();
}

void TFormRegistro::DisenoFisica() {
    Edit18->show();
    Edit19->show();
    Edit20->show();
    Label1->setText(QStringLiteral("Nombre"));
    Edit1->hide();
    Label19->show();
    Label20->show();
    Edit26->clear();
    Edit26->hide();
    Label26->hide();
}

void TFormRegistro::RadioButton3Click() {
    DisenoJuridica();
    Edit26->clear();
}

void TFormRegistro::RadioButton4Click() {
    DisenoFisica();
}

void TFormRegistro::FormShow() {
    DatosEmisor emisor;
    const QChar tipo = LeerMisDatos(carpeta_, emisor);
    Edit13->setText(emisor.Entidad);
    Edit14->setText(emisor.Oficina);
    Edit15->setText(emisor.DC);
    Edit16->setText(emisor.Cuenta);
    Edit17->setText(emisor.IBAN);
    TipoPersona = tipo;
    if (tipo == QLatin1Char('J')) {
        RadioButton3->setChecked(true);
        Edit1->setText(emisor.Nombre);
    } else if (tipo == QLatin1Char('F')) {
        RadioButton4->setChecked(true);
        Edit18->setText(emisor.Nombre);
        Edit19->setText(emisor.Apellido1);
        Edit20->setText(emisor.Apellido2);
    } else {
        return;
    }
    Edit2->setText(emisor.Direccion);
    Edit3->setText(emisor.CP);
    Edit4->setText(emisor.Poblacion);
    Edit5->setText(emisor.Provincia);
    Edit6->setText(emisor.NIF);
    Edit26->setText(emisor.Contacto);
    Edit28->setText(emisor.Mail);
    // La jurídica conserva el contacto leído; la física lo vacía otra vez.
    if (tipo == QLatin1Char('J'))
        DisenoJuridica();
    else
        DisenoFisica();
}

void TFormRegistro::AdvSmoothButton1Click() {
    TipoPersona = RadioButton4->isChecked() ? QLatin1Char('F') : QLatin1Char('J');
    DatosEmisor emisor;
    emisor.TipoPersona = TipoPersona;
    emisor.Entidad = Edit13->text();
    emisor.Oficina = Edit14->text();
    emisor.DC = Edit15->text();
    emisor.Cuenta = Edit16->text();
    emisor.IBAN = Edit17->text();
    if (TipoPersona == QLatin1Char('J')) {
        emisor.Nombre = Edit1->text();
    } else {
        emisor.Nombre = Edit18->text();
        emisor.Apellido1 = Edit19->text();
        emisor.Apellido2 = Edit20->text();
    }
    emisor.Direccion = Edit2->text();
    emisor.CP = Edit3->text();
    emisor.Poblacion = Edit4->text();
    emisor.Provincia = Edit5->text();
    emisor.NIF = Edit6->text();
    emisor.Contacto = Edit26->text();
    emisor.Mail = Edit28->text();
    try {
        GuardarMisDatos(carpeta_, emisor);
    } catch (const ErrorVelandra& error) {
        // Lo escrito hasta el fallo queda; la ventana sigue abierta con lo tecleado.
        dialogos_->Error(error.mensaje());
        return;
    }
    accept();
}

void TFormRegistro::AdvSmoothButton3Click() {
    reject();
}

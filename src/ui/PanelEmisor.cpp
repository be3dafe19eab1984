/*
 * Builds the issuer group box "Mis Datos" and copies an issuer record into its fields (Mostrar)
 * and back out (Volcar). The constructor creates every widget first. It then places them with
 * ColocarPrincipal or ColocarRegistro, chosen by Forma. Last, it calls Disposicion, which shows
 * either the legal-person fields (Edit1 and contact Edit26) or the natural-person fields (Edit18
 * and the two surnames), depending on the checked radio button. The buttons' toggled signals
 * become juridicaElegida and fisicaElegida, but the mostrando_ flag silences them while Mostrar
 * fills the fields. An AvisosCasillas object watches the N.I.F. and C.P. fields and writes its
 * warnings into AvisoMisDatos.
 */
#include "PanelEmisor.h"

#include "AvisosCasillas.h"
#include "Controles.h"
#include "Factura.h"
#include "Identificadores.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

namespace {

// Horizontal row with 6-pixel spacing. Both arrangements use it to pack several widgets into a
// single grid cell.
QHBoxLayout* Fila() {
    auto* fila = new QHBoxLayout;
    fila->setSpacing(6);
    return fila;
}

} // namespace

PanelEmisor::PanelEmisor(Forma forma, QWidget* padre)
    : QGroupBox(QStringLiteral("Mis Datos"), padre), forma_(forma),
      rejilla_(new QGridLayout(this)) {
    setObjectName(QStringLiteral("GroupBox1"));
    Label1 = Etiqueta(QStringLiteral("R.Social"), this, QStringLiteral("Label1"));
    Edit18 = Casilla(QStringLiteral("Edit18"), this);
    Label19 = Etiqueta(QStringLiteral("Ap. 1"), this, QStringLiteral("Label19"));
    Edit19 = Casilla(QStringLiteral("Edit19"), this);
    Label20 = Etiqueta(QStringLiteral("Ap. 2"), this, QStringLiteral("Label20"));
    Edit20 = Casilla(QStringLiteral("Edit20"), this);
    // Edit1 holds the business name and Edit18 the first name. Both exist at the same time, so
    // switching type leaves each with its own text.
    Edit1 = Casilla(QStringLiteral("Edit1"), this);
    Edit2 = Casilla(QStringLiteral("Edit2"), this);
    Edit3 = Casilla(QStringLiteral("Edit3"), this);
    Edit4 = Casilla(QStringLiteral("Edit4"), this);
    Edit5 = Casilla(QStringLiteral("Edit5"), this);
    Edit6 = Casilla(QStringLiteral("Edit6"), this);
    Label26 = Etiqueta(QStringLiteral("Contacto"), this, QStringLiteral("Label26"));
    Edit26 = Casilla(QStringLiteral("Edit26"), this);
    // La factura lo lleva como nombre comercial: que quien lo escribe lo sepa.
    Edit26->setToolTip(QStringLiteral("En la factura va como nombre comercial del emisor: "
                                      "escriba aquí el nombre comercial, o déjelo vacío si no "
                                      "tiene uno."));
    Edit28 = Casilla(QStringLiteral("Edit28"), this);
    RadioButton3 = ConNombre(new QRadioButton(QStringLiteral("Pers.Jurídica"), this),
                             QStringLiteral("RadioButton3"));
    RadioButton4 = ConNombre(new QRadioButton(QStringLiteral("Pers. Física"), this),
                             QStringLiteral("RadioButton4"));
    // This runs before the connects below, so the initial legal-person choice emits neither
    // juridicaElegida nor fisicaElegida.
    RadioButton3->setChecked(true);
    // Lo que no vale del N.I.F. y del C.P. se dice aquí, donde se teclea.
    AvisoMisDatos = Etiqueta(QString(), this, QStringLiteral("AvisoMisDatos"));
    auto* avisos = new AvisosCasillas(AvisoMisDatos, this, forma_ == Forma::Principal);
    // Each watched field is paired with its check function and the same caption text its label
    // shows.
    avisos->Vigilar(Edit6, QStringLiteral("N.I.F./C.I.F."), ProblemaNIF);
    avisos->Vigilar(Edit3, QStringLiteral("C.P."), ProblemaCP);

    // Placement needs every widget created above. Disposicion runs after it, so the default legal
    // type hides Edit18, the surnames and their labels once they already sit in the grid.
    if (forma_ == Forma::Principal)
        ColocarPrincipal();
    else
        ColocarRegistro();
    Disposicion();

    // El manejador de cada tipo solo corre cuando la elección cambia.
    connect(RadioButton3, &QRadioButton::toggled, this, [this](bool elegido) {
        // Checking one button unchecks the other, so both lambdas run. The elegido test keeps it
        // to one signal per click, and mostrando_ stops Mostrar from emitting.
        if (elegido && !mostrando_)
            Q_EMIT juridicaElegida();
    });
    connect(RadioButton4, &QRadioButton::toggled, this, [this](bool elegido) {
        if (elegido && !mostrando_)
            Q_EMIT fisicaElegida();
    });
}

// Six grid rows in label/field column pairs (0-1, 2-3, 4-5). Long fields span columns 1 to 5, and
// the field columns 1, 3 and 5 share spare width equally. Row 0 holds both name variants in one
// sub-row; only the set left visible by Disposicion takes space.
void PanelEmisor::ColocarPrincipal() {
    QGridLayout* g = rejilla_;
    g->setContentsMargins(8, 6, 8, 6);
    g->setHorizontalSpacing(6);
    g->setVerticalSpacing(4);
    // Primera fila: la razón social, o el nombre y los dos apellidos.
    auto* nombre = Fila();
    nombre->addWidget(Edit18, 1);
    nombre->addWidget(Label19);
    nombre->addWidget(Edit19, 1);
    nombre->addWidget(Label20);
    nombre->addWidget(Edit20, 1);
    nombre->addWidget(Edit1, 3);
    g->addWidget(Label1, 0, 0);
    g->addLayout(nombre, 0, 1, 1, 5);
    g->addWidget(Etiqueta(QStringLiteral("Dirección"), this), 1, 0);
    g->addWidget(Edit2, 1, 1, 1, 5);
    g->addWidget(Etiqueta(QStringLiteral("C.P."), this), 2, 0);
    g->addWidget(Edit3, 2, 1);
    g->addWidget(Etiqueta(QStringLiteral("Población"), this), 2, 2);
    g->addWidget(Edit4, 2, 3, 1, 3);
    g->addWidget(Etiqueta(QStringLiteral("Provincia"), this), 3, 0);
    g->addWidget(Edit5, 3, 1);
    g->addWidget(Etiqueta(QStringLiteral("N.I.F./C.I.F."), this), 3, 2);
    g->addWidget(Edit6, 3, 3, 1, 3);
    g->addWidget(Label26, 4, 0);
    g->addWidget(Edit26, 4, 1);
    g->addWidget(Etiqueta(QStringLiteral("E-Mail"), this), 4, 2);
    g->addWidget(Edit28, 4, 3, 1, 3);
    auto* tipos = new QHBoxLayout;
    tipos->addWidget(RadioButton3);
    tipos->addSpacing(16);
    tipos->addWidget(RadioButton4);
    tipos->addStretch(1);
    tipos->addWidget(AvisoMisDatos);
    // The types go in the last row, and the stretch pushes the warning label to the right end.
    g->addLayout(tipos, 5, 1, 1, 5);
    g->setColumnStretch(1, 3);
    g->setColumnStretch(3, 3);
    g->setColumnStretch(5, 3);
}

// One label column (0) and one field column (1), with several fields packed into sub-rows. Rows 0
// to 7 are filled here, and further rows can be appended through Rejilla(). The fixed widths of
// C.P. (70) and N.I.F. (110) leave the rest of those rows to Edit4 and Edit5, which have stretch
// 1.
void PanelEmisor::ColocarRegistro() {
    QGridLayout* g = rejilla_;
    g->setHorizontalSpacing(8);
    g->setVerticalSpacing(6);
    Edit3->setFixedWidth(70);
    Edit6->setFixedWidth(110);
    // La fila del contacto guarda su sitio oculta, para que la ventana no salte.
    for (QWidget* w : {static_cast<QWidget*>(Label26), static_cast<QWidget*>(Edit26)}) {
        QSizePolicy politica = w->sizePolicy();
        politica.setRetainSizeWhenHidden(true);
        w->setSizePolicy(politica);
    }
    auto* tipos = Fila();
    tipos->addWidget(RadioButton3);
    tipos->addSpacing(16);
    tipos->addWidget(RadioButton4);
    tipos->addStretch();
    // The types sit in row 0 with no label, first in this arrangement, as in its tab order.
    g->addLayout(tipos, 0, 1);
    auto* nombre = Fila();
    // Edit1 comes before Edit18 here, the reverse of the main arrangement; only one of them is
    // visible at a time.
    nombre->addWidget(Edit1, 1);
    nombre->addWidget(Edit18, 1);
    nombre->addWidget(Label19);
    nombre->addWidget(Edit19, 1);
    nombre->addWidget(Label20);
    nombre->addWidget(Edit20, 1);
    g->addWidget(Label1, 1, 0);
    g->addLayout(nombre, 1, 1);
    g->addWidget(Etiqueta(QStringLiteral("Dirección"), this), 2, 0);
    g->addWidget(Edit2, 2, 1);
    auto* poblacion = Fila();
    poblacion->addWidget(Edit3);
    poblacion->addSpacing(8);
    poblacion->addWidget(Etiqueta(QStringLiteral("Población"), this));
    poblacion->addWidget(Edit4, 1);
    g->addWidget(Etiqueta(QStringLiteral("C.P."), this), 3, 0);
    g->addLayout(poblacion, 3, 1);
    auto* nif = Fila();
    nif->addWidget(Edit5, 1);
    nif->addSpacing(8);
    nif->addWidget(Etiqueta(QStringLiteral("N.I.F./C.I.F."), this));
    nif->addWidget(Edit6);
    g->addWidget(Etiqueta(QStringLiteral("Provincia"), this), 4, 0);
    g->addLayout(nif, 4, 1);
    g->addWidget(Label26, 5, 0);
    g->addWidget(Edit26, 5, 1);
    g->addWidget(Etiqueta(QStringLiteral("E-Mail"), this), 6, 0);
    g->addWidget(Edit28, 6, 1);
    g->addWidget(AvisoMisDatos, 7, 1);
    ReservarSitio(AvisoMisDatos, 2);
    g->setColumnStretch(1, 1);
}

QList<QWidget*> PanelEmisor::OrdenTabulacion() const {
    // El de la vista: en la principal el nombre y los apellidos van antes que
    // la razón social y los tipos al final; en el registro, los tipos primero.
    const QList<QWidget*> datos = {Edit2, Edit3, Edit4, Edit5, Edit6, Edit26, Edit28};
    // Both lists hold 13 widgets. Principal gives Edit18, Edit19, Edit20, Edit1, then Edit2 to
    // Edit28, then the two buttons. Registro gives the two buttons, Edit1, Edit18, Edit19, Edit20,
    // then the same seven. Hidden widgets stay in either list.
    if (forma_ == Forma::Principal)
        return QList<QWidget*>{Edit18, Edit19, Edit20, Edit1} + datos +
               QList<QWidget*>{RadioButton3, RadioButton4};
    return QList<QWidget*>{RadioButton3, RadioButton4, Edit1, Edit18, Edit19, Edit20} + datos;
}

void PanelEmisor::Mostrar(DatosEmisor& emisor) {
    // The previous value is saved and restored, rather than reset to false, so a nested call
    // leaves an outer Mostrar still guarded.
    const bool antes = mostrando_;
    mostrando_ = true;
    // Any TipoPersona other than 'F' is shown as a legal person.
    const bool fisica = emisor.TipoPersona == u'F';
    if (fisica)
        emisor.Contacto.clear();
    (fisica ? RadioButton4 : RadioButton3)->setChecked(true);
    // El nombre va a la casilla de su tipo; la otra guarda lo que tenía.
    PonerTexto(fisica ? Edit18 : Edit1, emisor.Nombre);
    PonerTexto(Edit19, emisor.Apellido1);
    PonerTexto(Edit20, emisor.Apellido2);
    PonerTexto(Edit2, emisor.Direccion);
    PonerTexto(Edit3, emisor.CP);
    PonerTexto(Edit4, emisor.Poblacion);
    PonerTexto(Edit5, emisor.Provincia);
    PonerTexto(Edit6, emisor.NIF);
    PonerTexto(Edit26, emisor.Contacto);
    PonerTexto(Edit28, emisor.Mail);
    // The panel's own toggled handlers only emit signals, so the layout for the loaded type has to
    // be applied here.
    Disposicion();
    mostrando_ = antes;
}

void PanelEmisor::Volcar(DatosEmisor& emisor) const {
    // The type depends on RadioButton4 alone, so anything other than it being checked is saved as
    // 'J'. Only the name field of that type is read, and the other keeps its text unsaved.
    emisor.TipoPersona = RadioButton4->isChecked() ? QLatin1Char('F') : QLatin1Char('J');
    emisor.Nombre = emisor.TipoPersona == u'F' ? Edit18->text() : Edit1->text();
    emisor.Apellido1 = Edit19->text();
    emisor.Apellido2 = Edit20->text();
    emisor.Direccion = Edit2->text();
    emisor.CP = Edit3->text();
    emisor.Poblacion = Edit4->text();
    emisor.Provincia = Edit5->text();
    emisor.NIF = Edit6->text();
    emisor.Contacto = Edit26->text();
    emisor.Mail = Edit28->text();
}

// Only visibility and Label1's text change, so the name fields keep their text across switches.
// For a natural person Edit26 is emptied before being hidden, so a later Volcar stores an empty
// Contacto.
void PanelEmisor::Disposicion() {
    const bool fisica = RadioButton4->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(Edit18), static_cast<QWidget*>(Edit19),
                       static_cast<QWidget*>(Edit20), static_cast<QWidget*>(Label19),
                       static_cast<QWidget*>(Label20)})
        w->setVisible(fisica);
    Label1->setText(fisica ? QStringLiteral("Nombre") : QStringLiteral("R.Social"));
    Edit1->setVisible(!fisica);
    if (fisica)
        PonerTexto(Edit26, QString());
    Edit26->setVisible(!fisica);
    Label26->setVisible(!fisica);
}

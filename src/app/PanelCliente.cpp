/*
 * Builds the "Cliente" group box and moves the invoice's buyer and its three DIR3 centres between
 * a Factura and the boxes. Mostrar fills the widgets from the invoice and Volcar copies them back.
 * While Mostrar runs, mostrando_ stops the radio buttons and the check box from emitting their
 * change signals, so only user changes reach the window. Disposicion then shows or hides fields
 * according to comprador_, and a click on the concello button is forwarded as concelloPedido.
 */
#include "PanelCliente.h"

#include "BotonImagen.h"
#include "Controles.h"
#include "Factura.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolButton>

PanelCliente::PanelCliente(QWidget* padre) : QGroupBox(QStringLiteral("Cliente"), padre) {
    setObjectName(QStringLiteral("GroupBox2"));
    setAutoFillBackground(true);
    Label7 = Etiqueta(QStringLiteral("R. Social"), this, QStringLiteral("Label7"));
    // Every client box except Edit27, the contact, is read-only.
    Edit8 = CasillaSoloLectura(QStringLiteral("Edit8"), this);
    Edit7 = CasillaSoloLectura(QStringLiteral("Edit7"), this);
    Edit9 = CasillaSoloLectura(QStringLiteral("Edit9"), this);
    Edit10 = CasillaSoloLectura(QStringLiteral("Edit10"), this);
    Edit12 = CasillaSoloLectura(QStringLiteral("Edit12"), this);
    Edit11 = CasillaSoloLectura(QStringLiteral("Edit11"), this);
    Label27 = Etiqueta(QStringLiteral("Contacto"), this, QStringLiteral("Label27"));
    Edit27 = Casilla(QStringLiteral("Edit27"), this);
    CheckBox1 = ConNombre(new QCheckBox(QStringLiteral("Admón. del estado."), this),
                          QStringLiteral("CheckBox1"));
    CheckBox1->setToolTip(QStringLiteral("Botón Derecho para ver valores."));
    // The administration check box and both person-type buttons are created hidden, yet Volcar
    // still reads their state into the invoice.
    CheckBox1->setChecked(true);
    CheckBox1->setVisible(false);
    RadioButton5 = ConNombre(new QRadioButton(QStringLiteral("Pers.Jurídica"), this),
                             QStringLiteral("RadioButton5"));
    RadioButton5->setChecked(true);
    RadioButton5->setVisible(false);
    RadioButton6 = ConNombre(new QRadioButton(QStringLiteral("Pers. Física"), this),
                             QStringLiteral("RadioButton6"));
    RadioButton6->setVisible(false);
    BotonConcello = CrearBotonImagen(this, QStringLiteral("BotonConcello"),
                                     QStringLiteral("Elegir concello"), Dibujo::Concello, 36, 24);
    BotonConcello->setIconSize(QSize(20, 20));
    PonerAtajo(BotonConcello, QKeySequence(QStringLiteral("Ctrl+Shift+E")));
    Label36 = Etiqueta(QStringLiteral("Organo Gestor"), this, QStringLiteral("Label36"));
    Label21 = Etiqueta(QStringLiteral("Oficina Contable"), this, QStringLiteral("Label21"));
    Label22 = Etiqueta(QStringLiteral("Unidad Tramitadora"), this, QStringLiteral("Label22"));
    Edit33 = CasillaSoloLectura(QStringLiteral("Edit33"), this);
    Edit34 = CasillaSoloLectura(QStringLiteral("Edit34"), this);
    Edit21 = CasillaSoloLectura(QStringLiteral("Edit21"), this);
    Edit22 = CasillaSoloLectura(QStringLiteral("Edit22"), this);
    Edit23 = CasillaSoloLectura(QStringLiteral("Edit23"), this);
    Edit35 = CasillaSoloLectura(QStringLiteral("Edit35"), this);

    // The grid has four columns, with labels in 0 and 2 and fields in 1 and 3. Rows 5 and 6 hold
    // the grid of centres.
    auto* c = new QGridLayout(this);
    c->setContentsMargins(8, 6, 8, 6);
    c->setHorizontalSpacing(6);
    c->setVerticalSpacing(4);
    // El botón de elegir concello, junto al nombre del comprador que cambia.
    auto* comprador = new QHBoxLayout;
    comprador->setSpacing(4);
    comprador->addWidget(Edit8, 1);
    comprador->addWidget(BotonConcello);
    c->addWidget(Label7, 0, 0);
    // Edit8 takes the spare width of the row, and the button keeps its own size.
    c->addLayout(comprador, 0, 1, 1, 3);
    c->addWidget(Etiqueta(QStringLiteral("Dirección"), this), 1, 0);
    c->addWidget(Edit7, 1, 1, 1, 3);
    c->addWidget(Etiqueta(QStringLiteral("C.P."), this), 2, 0);
    c->addWidget(Edit9, 2, 1);
    c->addWidget(Etiqueta(QStringLiteral("Población"), this), 2, 2);
    c->addWidget(Edit10, 2, 3);
    c->addWidget(Etiqueta(QStringLiteral("Provincia"), this), 3, 0);
    c->addWidget(Edit12, 3, 1);
    c->addWidget(Etiqueta(QStringLiteral("N.I.F./C.I.F."), this), 3, 2);
    c->addWidget(Edit11, 3, 3);
    c->addWidget(Label27, 4, 0);
    c->addWidget(Edit27, 4, 1, 1, 3);
    auto* ocultos = new QHBoxLayout;
    ocultos->addWidget(CheckBox1);
    ocultos->addWidget(RadioButton5);
    ocultos->addWidget(RadioButton6);
    c->addLayout(ocultos, 4, 3);
    // Los tres centros en una fila: cada nombre seguido de su código.
    auto* centros = new QGridLayout;
    centros->setHorizontalSpacing(4);
    centros->setVerticalSpacing(1);
    // Each centre label spans its name and code columns, and row 1 alternates name and code boxes.
    centros->addWidget(Label36, 0, 0, 1, 2);
    centros->addWidget(Label21, 0, 2, 1, 2);
    centros->addWidget(Label22, 0, 4, 1, 2);
    QLineEdit* fila[] = {Edit33, Edit34, Edit21, Edit22, Edit23, Edit35};
    // Los códigos DIR3 (L01 y seis cifras) caben enteros; los nombres, lo que quede.
    const int anchoCodigo = fontMetrics().horizontalAdvance(QStringLiteral("L01150019")) + 14;
    for (int i = 0; i < 6; ++i) {
        centros->addWidget(fila[i], 1, i);
        // Odd indexes are the code boxes (Edit34, Edit22, Edit35), fixed at that width. Even
        // indexes are the name boxes, which share the remaining width equally.
        if (i % 2 == 1)
            fila[i]->setFixedWidth(anchoCodigo);
        else
            centros->setColumnStretch(i, 1);
    }
    c->addLayout(centros, 5, 0, 2, 4);

    // El comprador y sus centros son los del concello elegido: se ven, se
    // pueden seleccionar y copiar, pero no son paradas del tabulador, y dicen
    // dónde se cambian.
    const QString comoCambiar = QStringLiteral(
        "Datos del concello elegido: se cambian con «Elegir concello» (el botón del edificio, "
        "Ctrl+Mayús+E).");
    for (QLineEdit* casilla : {Edit8, Edit7, Edit9, Edit10, Edit12, Edit11, Edit33, Edit34, Edit21,
                               Edit22, Edit23, Edit35}) {
        casilla->setFocusPolicy(Qt::ClickFocus);
        casilla->setToolTip(comoCambiar);
        casilla->setAccessibleDescription(comoCambiar);
    }
    // Column 3 grows twice as fast as column 1, and row 5 takes the spare height.
    c->setColumnStretch(1, 1);
    c->setColumnStretch(3, 2);
    c->setRowStretch(5, 1);

    // Switching type toggles both buttons. Only the button turning on emits, and never while
    // Mostrar is filling the panel.
    connect(RadioButton5, &QRadioButton::toggled, this, [this](bool elegido) {
        if (elegido && !mostrando_)
            Q_EMIT juridicaElegida();
    });
    connect(RadioButton6, &QRadioButton::toggled, this, [this](bool elegido) {
        if (elegido && !mostrando_)
            Q_EMIT fisicaElegida();
    });
    // Any change of the check box, on or off, is reported unless Mostrar is running.
    connect(CheckBox1, &QCheckBox::toggled, this, [this] {
        if (!mostrando_)
            Q_EMIT admonCambiada();
    });
    // The click is forwarded directly as the concelloPedido signal.
    connect(BotonConcello, &QToolButton::clicked, this, &PanelCliente::concelloPedido);
}

// The concello button comes first, then the client boxes, the hidden controls, and the centre name
// and code pairs in grid order.
QList<QWidget*> PanelCliente::OrdenTabulacion() const {
    return {BotonConcello, Edit8,        Edit7,  Edit9,  Edit10, Edit12, Edit11, Edit27, CheckBox1,
            RadioButton5,  RadioButton6, Edit33, Edit34, Edit21, Edit22, Edit23, Edit35};
}

void PanelCliente::Mostrar(Factura& f) {
    // The previous value is restored at the end rather than set to false. A Mostrar nested inside
    // another therefore leaves the outer call still guarded.
    const bool antes = mostrando_;
    mostrando_ = true;
    DatosCliente& c = f.Cliente;
    // For a natural person the contact is cleared in the invoice itself, not only on screen.
    // TipoPersona 'F' then checks RadioButton6, and any other value checks RadioButton5.
    if (comprador_ == Comprador::Fisica)
        c.Contacto.clear();
    (c.TipoPersona == u'F' ? RadioButton6 : RadioButton5)->setChecked(true);
    PonerTexto(Edit8, c.Nombre);
    PonerTexto(Edit7, c.Direccion);
    PonerTexto(Edit9, c.CP);
    PonerTexto(Edit10, c.Poblacion);
    PonerTexto(Edit12, c.Provincia);
    PonerTexto(Edit11, c.NIF);
    PonerTexto(Edit27, c.Contacto);
    PonerTexto(Edit33, f.Centros[OrganoGestor].Nombre);
    PonerTexto(Edit34, f.Centros[OrganoGestor].Codigo);
    PonerTexto(Edit21, f.Centros[OficinaContable].Nombre);
    PonerTexto(Edit22, f.Centros[OficinaContable].Codigo);
    PonerTexto(Edit23, f.Centros[UnidadTramitadora].Nombre);
    PonerTexto(Edit35, f.Centros[UnidadTramitadora].Codigo);
    // Nombres largos de los centros: enteros en la pista, con dónde se cambian.
    for (QLineEdit* casilla : {Edit33, Edit21, Edit23})
        casilla->setToolTip(casilla->text().isEmpty()
                                ? casilla->accessibleDescription()
                                : casilla->text() + u'\n' + casilla->accessibleDescription());
    CheckBox1->setChecked(f.AdmonEstado);
    Disposicion();
    mostrando_ = antes;
}

// TipoPersona comes back as 'F' only when RadioButton6 is checked and as 'J' otherwise. Any other
// letter read by Mostrar is therefore written back as 'J'.
void PanelCliente::Volcar(Factura& f) const {
    DatosCliente& c = f.Cliente;
    c.TipoPersona = RadioButton6->isChecked() ? QLatin1Char('F') : QLatin1Char('J');
    c.Nombre = Edit8->text();
    c.Direccion = Edit7->text();
    c.CP = Edit9->text();
    c.Poblacion = Edit10->text();
    c.Provincia = Edit12->text();
    c.NIF = Edit11->text();
    c.Contacto = Edit27->text();
    f.Centros[OrganoGestor].Nombre = Edit33->text();
    f.Centros[OrganoGestor].Codigo = Edit34->text();
    f.Centros[OficinaContable].Nombre = Edit21->text();
    f.Centros[OficinaContable].Codigo = Edit22->text();
    f.Centros[UnidadTramitadora].Nombre = Edit23->text();
    f.Centros[UnidadTramitadora].Codigo = Edit35->text();
    f.AdmonEstado = CheckBox1->isChecked();
}

void PanelCliente::Disposicion() {
    // Until comprador_ leaves Inicial, the layout stays as it was built.
    if (comprador_ == Comprador::Inicial)
        return;
    const bool fisica = comprador_ == Comprador::Fisica;
    // For a natural person the name box, the contact box and its label are hidden, and the boxes
    // and labels of the accounting office and the processing unit are shown; otherwise the reverse
    // applies. Label36, Edit33, Edit34 and Edit35 are left as they are.
    Edit8->setVisible(!fisica);
    for (QWidget* w : {static_cast<QWidget*>(Edit21), static_cast<QWidget*>(Edit22),
                       static_cast<QWidget*>(Edit23), static_cast<QWidget*>(Label21),
                       static_cast<QWidget*>(Label22)})
        w->setVisible(fisica);
    Label7->setText(fisica ? QStringLiteral("Nombre") : QStringLiteral("R.Social"));
    // Emptying the contact box means a later Volcar writes an empty Contacto into the invoice.
    if (fisica)
        PonerTexto(Edit27, QString());
    Edit27->setVisible(!fisica);
    Label27->setVisible(!fisica);
}

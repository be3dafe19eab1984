/*
 * Implements the "Datos Administración" dialog. There the user edits a concello's buyer data and
 * the name and code of its three administrative centres. The user picks concellos from the list
 * read from Concellos.Ini, and can save, rename or remove them. FormCreate fills the list. Each
 * way of choosing goes through Cargar: closing the popup, the arrow keys or a typed name. Cargar
 * reads the buyer and the centres and records ConcelloSeleccionado. cargandoLista_ is raised while
 * the code itself changes the list, so currentIndexChanged does not load a second time.
 * AvisosCasillas watches the N.I.F., the C.P. and the three codes, and its problems are shown
 * before saving. Accepting sets Tag to 25; closing sets it to 0.
 */
#include "uAdmon.h"

#include "AvisosCasillas.h"
#include "BotonImagen.h"
#include "Concellos.h"
#include "Controles.h"
#include "Dialogos.h"
#include "Error.h"
#include "Identificadores.h"
#include "ListaDesplegable.h"

#include <QAbstractItemView>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Las etiquetas de esta ventana van en 10 puntos.
QLabel* Titulo(const QString& texto, QWidget* padre) {
    auto* etiqueta = Etiqueta(texto, padre);
    etiqueta->setFont(LetraVentanas(10));
    return etiqueta;
}

} // namespace

// Builds the fields, the layout, the tab order and the connections, then fills the list with
// FormCreate. The index-change handler is connected only after that, so the first fill never
// reaches it.
TFormAdmon::TFormAdmon(QString carpetaPrograma, Dialogos* dialogos, QWidget* padre)
    : VentanaModal(QStringLiteral("FormAdmon"), QStringLiteral("Datos Administración"),
                   Fondo::Blanco, dialogos, padre),
      carpeta_(std::move(carpetaPrograma)) {

    // El comprador: lo que la factura dice del concello.
    eNombre = Casilla(QStringLiteral("eNombre"), this);
    eNIF = Casilla(QStringLiteral("eNIF"), this);
    eDireccion = Casilla(QStringLiteral("eDireccion"), this);
    eCP = Casilla(QStringLiteral("eCP"), this);
    ePoblacion = Casilla(QStringLiteral("ePoblacion"), this);
    eProvincia = Casilla(QStringLiteral("eProvincia"), this);
    eNIF->setFixedWidth(110);
    eCP->setFixedWidth(70);

    Edit6 = Casilla(QStringLiteral("Edit6"), this);
    Edit1 = Casilla(QStringLiteral("Edit1"), this);
    Edit5 = Casilla(QStringLiteral("Edit5"), this);
    Edit2 = Casilla(QStringLiteral("Edit2"), this);
    Edit4 = Casilla(QStringLiteral("Edit4"), this);
    Edit3 = Casilla(QStringLiteral("Edit3"), this);
    // The three codes share the N.I.F. width.
    for (QLineEdit* codigo : {Edit1, Edit2, Edit3})
        codigo->setFixedWidth(110);

    ComboBox1 = ConNombre(new ListaDesplegable(this), QStringLiteral("ComboBox1"));
    ComboBox1->setEditable(true);
    // Lo tecleado no entra en la lista: la lista es la del fichero.
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    ComboBox1->setMaxVisibleItems(25);
    // Cleared in the destructor, because the list, as a child, outlives the body of ~TFormAdmon.
    ComboBox1->AlCerrarse = [this] { ComboBox1CloseUp(); };
    BotonRenombrar = ConNombre(new QPushButton(QStringLiteral("Renombrar..."), this),
                               QStringLiteral("BotonRenombrar"));
    BotonRenombrar->setToolTip(QStringLiteral("Cambiar el nombre del concello elegido"));
    BotonQuitar =
        ConNombre(new QPushButton(QStringLiteral("Quitar"), this), QStringLiteral("BotonQuitar"));
    BotonQuitar->setToolTip(QStringLiteral("Quitar el concello elegido de Concellos.Ini"));
    // Without this, Enter in a field could press Renombrar or Quitar.
    for (QPushButton* boton : {BotonRenombrar, BotonQuitar})
        boton->setAutoDefault(false);

    // Botones sin texto ni pista; el nombre accesible dice qué hacen.
    AdvSmoothButton1 = CrearBotonImagen(this, QStringLiteral("AdvSmoothButton1"), QString(),
                                        Dibujo::Aceptar, 70, 45);
    AdvSmoothButton1->setAccessibleName(QStringLiteral("Aceptar"));
    AdvSmoothButton2 = CrearBotonImagen(this, QStringLiteral("AdvSmoothButton2"), QString(),
                                        Dibujo::Guardar, 70, 45);
    AdvSmoothButton2->setAccessibleName(QStringLiteral("Guardar concello"));
    AdvSmoothButton4 = CrearBotonImagen(this, QStringLiteral("AdvSmoothButton4"), QString(),
                                        Dibujo::Cerrar, 70, 45);
    AdvSmoothButton4->setAccessibleName(QStringLiteral("Cerrar"));

    AvisoConcello = Etiqueta(QString(), this, QStringLiteral("AvisoConcello"));
    // The warnings appear in AvisoConcello, under the list.
    avisos_ = new AvisosCasillas(AvisoConcello, this);
    // Su sitio está reservado: la ventana no salta al aparecer un aviso.
    ReservarSitio(AvisoConcello, 4);
    // Each field is paired with its own check and with the name used in the warning text. The
    // three codes share ProblemaDIR3.
    avisos_->Vigilar(eNIF, QStringLiteral("N.I.F."), ProblemaNIF);
    avisos_->Vigilar(eCP, QStringLiteral("C.P."), ProblemaCP);
    avisos_->Vigilar(Edit1, QStringLiteral("Código del Organo Gestor"), ProblemaDIR3);
    avisos_->Vigilar(Edit2, QStringLiteral("Código de la Oficina Contable"), ProblemaDIR3);
    avisos_->Vigilar(Edit3, QStringLiteral("Código de la Unidad Tramitadora"), ProblemaDIR3);

    auto* rejilla = new QGridLayout(this);
    rejilla->setContentsMargins(14, 12, 14, 12);
    rejilla->setHorizontalSpacing(8);
    rejilla->setVerticalSpacing(3);
    int fila = 0;
    // El comprador, en su propia rejilla: etiqueta y casilla por fila.
    rejilla->addWidget(Titulo(QStringLiteral("COMPRADOR"), this), fila++, 0, 1, 2);
    auto* comprador = new QGridLayout;
    comprador->setHorizontalSpacing(6);
    comprador->setVerticalSpacing(3);
    comprador->addWidget(Etiqueta(QStringLiteral("NOMBRE"), this), 0, 0);
    comprador->addWidget(eNombre, 0, 1, 1, 3);
    comprador->addWidget(Etiqueta(QStringLiteral("N.I.F."), this), 1, 0);
    comprador->addWidget(eNIF, 1, 1);
    comprador->addWidget(Etiqueta(QStringLiteral("DIRECCIÓN"), this), 2, 0);
    comprador->addWidget(eDireccion, 2, 1, 1, 3);
    comprador->addWidget(Etiqueta(QStringLiteral("C.P."), this), 3, 0);
    comprador->addWidget(eCP, 3, 1);
    comprador->addWidget(Etiqueta(QStringLiteral("POBLACIÓN"), this), 3, 2);
    comprador->addWidget(ePoblacion, 3, 3);
    comprador->addWidget(Etiqueta(QStringLiteral("PROVINCIA"), this), 4, 0);
    comprador->addWidget(eProvincia, 4, 1, 1, 3);
    comprador->setColumnStretch(3, 1);
    rejilla->addLayout(comprador, fila++, 0, 1, 2);
    rejilla->setRowMinimumHeight(fila++, 8);

    // Pairs each centre's title with its name and code fields: Edit6/Edit1, Edit5/Edit2,
    // Edit4/Edit3. Centros and PonerCentros use the same pairing.
    const struct {
        const char* titulo;
        QLineEdit* nombre;
        QLineEdit* codigo;
    } centros[] = {{"ORGANO GESTOR", Edit6, Edit1},
                   {"OFICINA CONTABLE", Edit5, Edit2},
                   {"UNIDAD TRAMITADORA", Edit4, Edit3}};
    bool primero = true;
    for (const auto& centro : centros) {
        // An 8-pixel gap goes between blocks, but not before the first one.
        if (!primero)
            rejilla->setRowMinimumHeight(fila++, 8);
        primero = false;
        rejilla->addWidget(Titulo(QString::fromUtf8(centro.titulo), this), fila++, 0, 1, 2);
        rejilla->addWidget(Titulo(QStringLiteral("NOMBRE "), this), fila++, 0);
        // Name and code share a row, so fila advances only after the code.
        rejilla->addWidget(centro.nombre, fila, 0);
        rejilla->addWidget(centro.codigo, fila++, 1);
    }
    rejilla->setRowMinimumHeight(fila++, 14);
    rejilla->addWidget(Titulo(QStringLiteral("CONCELLOS DISPONIBLES:"), this), fila++, 0, 1, 2);
    auto* lista = new QHBoxLayout;
    lista->setSpacing(6);
    lista->addWidget(ComboBox1, 1);
    lista->addWidget(BotonRenombrar);
    lista->addWidget(BotonQuitar);
    rejilla->addLayout(lista, fila++, 0, 1, 2);
    rejilla->addWidget(AvisoConcello, fila++, 0, 1, 2);
    rejilla->setColumnStretch(0, 1);
    rejilla->setColumnMinimumWidth(2, 16);

    // Aceptar arriba, guardar en medio y cerrar abajo, a la derecha.
    auto* botones = new QVBoxLayout;
    botones->addWidget(AdvSmoothButton1);
    botones->addStretch();
    botones->addWidget(AdvSmoothButton2);
    botones->addStretch();
    botones->addWidget(AdvSmoothButton4);
    // The button column spans every row built so far, in column 3. Column 2 is the 16-pixel gap.
    rejilla->addLayout(botones, 0, 3, fila, 1);

    // Tab order goes through the fields top to bottom, then the list and its buttons. Close comes
    // before accept and save.
    EncadenarTabulacion({eNombre, eNIF, eDireccion, eCP, ePoblacion, eProvincia, Edit6, Edit1,
                         Edit5, Edit2, Edit4, Edit3, ComboBox1, BotonRenombrar, BotonQuitar,
                         AdvSmoothButton4, AdvSmoothButton1, AdvSmoothButton2});

    connect(AdvSmoothButton1, &QToolButton::clicked, this, &TFormAdmon::Button1Click);
    // The save button runs Button3Click.
    connect(AdvSmoothButton2, &QToolButton::clicked, this, &TFormAdmon::Button3Click);
    connect(AdvSmoothButton4, &QToolButton::clicked, this, &TFormAdmon::AdvSmoothButton4Click);
    connect(BotonRenombrar, &QPushButton::clicked, this, &TFormAdmon::BotonRenombrarClick);
    connect(BotonQuitar, &QPushButton::clicked, this, &TFormAdmon::BotonQuitarClick);

    // Width is fixed at no less than 580 pixels. Height can grow but never drops below the
    // layout's needs.
    setFixedWidth(qMax(580, sizeHint().width()));
    setMinimumHeight(sizeHint().height());

    FormCreate();

    // Elegir con el teclado también carga: las flechas con la lista cerrada
    // y el nombre tecleado (al salir de la lista, con Intro o al aceptar).
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, [this](int indice) {
        // Ignores changes the code makes itself, a cleared index (-1) and movement while the popup
        // is open. In that last case ComboBox1CloseUp loads when the popup closes, so browsing
        // with arrows inside it loads nothing.
        if (cargandoLista_ || indice < 0 || ComboBox1->view()->isVisible())
            return;
        Cargar(ComboBox1->itemText(indice));
    });
    connect(ComboBox1->lineEdit(), &QLineEdit::editingFinished, this, &TFormAdmon::ElegirPorTexto);
}

TFormAdmon::~TFormAdmon() {
    // Stops the list from calling back into a form that is being destroyed.
    ComboBox1->AlCerrarse = nullptr;
}

// Indexed by OrganoGestor, OficinaContable and UnidadTramitadora. Codes come from Edit1/2/3 and
// names from Edit6/5/4, mirroring PonerCentros.
std::array<CentroAdministrativo, 3> TFormAdmon::Centros() const {
    std::array<CentroAdministrativo, 3> centros;
    centros[OrganoGestor] = {Edit1->text(), Edit6->text(), RolCentro(OrganoGestor)};
    centros[OficinaContable] = {Edit2->text(), Edit5->text(), RolCentro(OficinaContable)};
    centros[UnidadTramitadora] = {Edit3->text(), Edit4->text(), RolCentro(UnidadTramitadora)};
    return centros;
}

void TFormAdmon::PonerCentros(const std::array<CentroAdministrativo, 3>& centros) {
    Edit6->setText(centros[OrganoGestor].Nombre);
    Edit1->setText(centros[OrganoGestor].Codigo);
    Edit5->setText(centros[OficinaContable].Nombre);
    Edit2->setText(centros[OficinaContable].Codigo);
    Edit4->setText(centros[UnidadTramitadora].Nombre);
    Edit3->setText(centros[UnidadTramitadora].Codigo);
}

DatosCliente TFormAdmon::Comprador() const {
    DatosCliente c;
    c.Nombre = eNombre->text();
    c.NIF = eNIF->text();
    c.Direccion = eDireccion->text();
    c.CP = eCP->text();
    c.Poblacion = ePoblacion->text();
    c.Provincia = eProvincia->text();
    return c;
}

void TFormAdmon::PonerComprador(const DatosCliente& c) {
    PonerTexto(eNombre, c.Nombre);
    PonerTexto(eNIF, c.NIF);
    PonerTexto(eDireccion, c.Direccion);
    PonerTexto(eCP, c.CP);
    PonerTexto(ePoblacion, c.Poblacion);
    PonerTexto(eProvincia, c.Provincia);
}

QStringList TFormAdmon::Problemas() const {
    return avisos_->Problemas();
}

// Also used to reload after a rename or removal. It clears the list and its index but not the
// fields or ConcelloSeleccionado.
void TFormAdmon::FormCreate() {
    cargandoLista_ = true;
    ComboBox1->clear();
    // Un Concellos.Ini que no se puede leer (demasiado grande): se dice, y la
    // lista queda vacía.
    try {
        // If reading throws, the list stays empty after the clear above.
        ComboBox1->addItems(CargarConcellos(carpeta_));
    } catch (const ErrorVelandra& error) {
        dialogos_->Error(error.mensaje());
    }
    // Ningún concello elegido al abrir.
    ComboBox1->setCurrentIndex(-1);
    cargandoLista_ = false;
}

// Both reads happen before anything is shown. If either throws, the fields and
// ConcelloSeleccionado stay as they were; a failed centres read also leaves the buyer fields
// untouched.
void TFormAdmon::Cargar(const QString& concello) {
    DatosCliente comprador;
    try {
        LeerCompradorConcello(carpeta_, concello, comprador);
        PonerCentros(LeerCentrosConcello(carpeta_, concello));
    } catch (const ErrorVelandra& error) {
        dialogos_->Error(error.mensaje());
        return;
    }
    PonerComprador(comprador);
    ConcelloSeleccionado = concello;
}

// Example: item "Lugo" with the text edited to "Lug" no longer matches, so Cargar gets an empty
// name.
void TFormAdmon::ComboBox1CloseUp() {
    // Cuenta el elemento elegido al cerrarse; lo tecleado que no es un
    // elemento no elige nada.
    const int indice = ComboBox1->currentIndex();
    QString texto;
    if (indice >= 0 && ComboBox1->currentText() == ComboBox1->itemText(indice))
        texto = ComboBox1->itemText(indice);
    Cargar(texto);
}

// The match ignores case and surrounding spaces, so " lugo " finds "Lugo". A name equal to the one
// already loaded is skipped, which keeps the user's unsaved edits.
void TFormAdmon::ElegirPorTexto() {
    const QString texto = ComboBox1->currentText().trimmed();
    if (texto.isEmpty())
        return;
    const int indice = ComboBox1->findText(texto, Qt::MatchFixedString);
    if (indice < 0 || ComboBox1->itemText(indice) == ConcelloSeleccionado)
        return;
    // Guarded so the index change does not load, since the next line loads once.
    cargandoLista_ = true;
    ComboBox1->setCurrentIndex(indice);
    cargandoLista_ = false;
    Cargar(ComboBox1->itemText(indice));
}

// Problems only warn. The user may save anyway after confirming.
void TFormAdmon::Button3Click() {
    // Lo que no vale se puede guardar (se completará), pero se dice antes.
    const QStringList problemas = Problemas();
    if (!problemas.isEmpty() &&
        !dialogos_->Preguntar(QStringLiteral("Velandra"),
                              QStringLiteral("Hay datos que no valen:\n\n%1\n\nLa factura no se "
                                             "podrá generar así. ¿Guardar de todos modos?")
                                  .arg(problemas.join(u'\n'))))
        return;
    // La ventana sigue abierta y su lista no cambia: el concello nuevo sale
    // en la lista la próxima vez que se abra. Queda como el elegido.
    try {
        // An empty result from GuardarConcelloCompleto leaves ConcelloSeleccionado as it was.
        if (const auto guardado =
                GuardarConcelloCompleto(carpeta_, {Comprador(), Centros()}, *dialogos_))
            ConcelloSeleccionado = *guardado;
    } catch (const ErrorVelandra& error) {
        dialogos_->Error(error.mensaje());
    }
}

void TFormAdmon::BotonRenombrarClick() {
    // A name typed but not yet loaded counts as the chosen one.
    ElegirPorTexto();
    if (ConcelloSeleccionado.isEmpty()) {
        dialogos_->Mensaje(QStringLiteral("Velandra"),
                           QStringLiteral("Elija antes en la lista el concello que quiere "
                                          "renombrar."),
                           Dialogos::Icono::Aviso);
        return;
    }
    try {
        const auto nuevo = RenombrarConcello(carpeta_, ConcelloSeleccionado, *dialogos_);
        if (!nuevo)
            return;
        ConcelloSeleccionado = *nuevo;
    } catch (const ErrorVelandra& error) {
        dialogos_->Error(error.mensaje());
        return;
    }
    // The list is reloaded and the new name reselected exactly. The guard keeps the fields from
    // being read again.
    FormCreate();
    cargandoLista_ = true;
    ComboBox1->setCurrentIndex(ComboBox1->findText(ConcelloSeleccionado, Qt::MatchExactly));
    cargandoLista_ = false;
}

void TFormAdmon::BotonQuitarClick() {
    // Same as in renaming: a typed name counts as chosen before the check.
    ElegirPorTexto();
    if (ConcelloSeleccionado.isEmpty()) {
        dialogos_->Mensaje(QStringLiteral("Velandra"),
                           QStringLiteral("Elija antes en la lista el concello que quiere quitar."),
                           Dialogos::Icono::Aviso);
        return;
    }
    if (!dialogos_->Preguntar(QStringLiteral("Velandra"),
                              QStringLiteral("¿Quitar el concello «%1» de Concellos.Ini?\nSus "
                                             "datos se borran del fichero.")
                                  .arg(ConcelloSeleccionado)))
        return;
    try {
        QuitarConcello(carpeta_, ConcelloSeleccionado);
    } catch (const ErrorVelandra& error) {
        dialogos_->Error(error.mensaje());
        return;
    }
    // Lo que se ve queda, por si se quiere guardar con otro nombre.
    ConcelloSeleccionado.clear();
    FormCreate();
}

void TFormAdmon::Button1Click() {
    // Un nombre tecleado en la lista y aún sin cargar cuenta como elegido.
    ElegirPorTexto();
    // 25 marks acceptance; closing leaves 0.
    Tag = 25;
    accept();
}

void TFormAdmon::AdvSmoothButton4Click() {
    Tag = 0;
    reject();
}

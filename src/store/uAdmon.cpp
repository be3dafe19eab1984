#include "uAdmon.h"

#include "BotonImagen.h"
#include "Concellos.h"
#include "Dialogos.h"
#include "Error.h"

#include <QAbstractItemView>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

void ListaDesplegable::hidePopup() {
    const bool abierta = view()->isVisible();
    QComboBox::hidePopup();
    // La lista se cierra antes de fijar el elemento pulsado: se avisa después.
    if (abierta && AlCerrarse)
        QTimer::singleShot(0, this, [this] {
            if (AlCerrarse)
                AlCerrarse();
        });
}

namespace {

QLabel* Etiqueta(QWidget* padre, const QString& texto) {
    auto* etiqueta = new QLabel(texto, padre);
    etiqueta->setFont(LetraVentanas(10));
    return etiqueta;
}

QLineEdit* Casilla(QWidget* padre, const char* nombre) {
    auto* casilla = new QLineEdit(padre);
    casilla->setObjectName(QLatin1String(nombre));
    return casilla;
}

} // namespace

TFormAdmon::TFormAdmon(QString carpetaPrograma, Dialogos* dialogos, QWidget* padre)
    : VentanaModal(QStringLiteral("FormAdmon"), QStringLiteral("Datos Administración"),
                   Fondo::Blanco, dialogos, padre),
      carpeta_(std::move(carpetaPrograma)) {

    Edit6 = Casilla(this, "Edit6");
    Edit1 = Casilla(this, "Edit1");
    Edit5 = Casilla(this, "Edit5");
    Edit2 = Casilla(this, "Edit2");
    Edit4 = Casilla(this, "Edit4");
    Edit3 = Casilla(this, "Edit3");
    for (QLineEdit* codigo : {Edit1, Edit2, Edit3})
        codigo->setFixedWidth(110);

    ComboBox1 = new ListaDesplegable(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setEditable(true);
    // Lo tecleado no entra en la lista: la lista es la del fichero.
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    ComboBox1->setMaxVisibleItems(25);
    ComboBox1->AlCerrarse = [this] { ComboBox1CloseUp(); };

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

    auto* rejilla = new QGridLayout(this);
    rejilla->setContentsMargins(14, 12, 14, 12);
    rejilla->setHorizontalSpacing(8);
    rejilla->setVerticalSpacing(3);
    int fila = 0;
    const struct {
        const char* titulo;
        QLineEdit* nombre;
        QLineEdit* codigo;
    } centros[] = {{"ORGANO GESTOR", Edit6, Edit1},
                   {"OFICINA CONTABLE", Edit5, Edit2},
                   {"UNIDAD TRAMITADORA", Edit4, Edit3}};
    for (const auto& centro : centros) {
        if (fila > 0)
            rejilla->setRowMinimumHeight(fila++, 8);
        rejilla->addWidget(Etiqueta(this, QString::fromUtf8(centro.titulo)), fila++, 0, 1, 2);
        rejilla->addWidget(Etiqueta(this, QStringLiteral("NOMBRE ")), fila++, 0);
        rejilla->addWidget(centro.nombre, fila, 0);
        rejilla->addWidget(centro.codigo, fila++, 1);
    }
    rejilla->setRowMinimumHeight(fila++, 14);
    rejilla->addWidget(Etiqueta(this, QStringLiteral("CONCELLOS DISPONIBLES:")), fila++, 0, 1, 2);
    rejilla->addWidget(ComboBox1, fila++, 0, 1, 2);
    rejilla->setColumnStretch(0, 1);
    rejilla->setColumnMinimumWidth(2, 16);

    // Aceptar arriba, guardar en medio y cerrar abajo, a la derecha.
    auto* botones = new QVBoxLayout;
    botones->addWidget(AdvSmoothButton1);
    botones->addStretch();
    botones->addWidget(AdvSmoothButton2);
    botones->addStretch();
    botones->addWidget(AdvSmoothButton4);
    rejilla->addLayout(botones, 0, 3, fila, 1);

    setTabOrder(Edit6, Edit1);
    setTabOrder(Edit1, Edit5);
    setTabOrder(Edit5, Edit2);
    setTabOrder(Edit2, Edit4);
    setTabOrder(Edit4, Edit3);
    setTabOrder(Edit3, ComboBox1);
    setTabOrder(ComboBox1, AdvSmoothButton4);
    setTabOrder(AdvSmoothButton4, AdvSmoothButton1);
    setTabOrder(AdvSmoothButton1, AdvSmoothButton2);

    connect(AdvSmoothButton1, &QToolButton::clicked, this, &TFormAdmon::Button1Click);
    connect(AdvSmoothButton2, &QToolButton::clicked, this, &TFormAdmon::Button3Click);
    connect(AdvSmoothButton4, &QToolButton::clicked, this, &TFormAdmon::AdvSmoothButton4Click);

    setFixedSize(qMax(540, sizeHint().width()), sizeHint().height());

    FormCreate();
}

TFormAdmon::~TFormAdmon() {
    ComboBox1->AlCerrarse = nullptr;
}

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

void TFormAdmon::FormCreate() {
    ComboBox1->clear();
    ComboBox1->addItems(CargarConcellos(carpeta_));
    // Ningún concello elegido al abrir.
    ComboBox1->setCurrentIndex(-1);
}

void TFormAdmon::ComboBox1CloseUp() {
    // Cuenta el elemento elegido al cerrarse; lo tecleado que no es un
    // elemento no elige nada.
    const int indice = ComboBox1->currentIndex();
    QString texto;
    if (indice >= 0 && ComboBox1->currentText() == ComboBox1->itemText(indice))
        texto = ComboBox1->itemText(indice);
    PonerCentros(LeerCentrosConcello(carpeta_, texto));
    ConcelloSeleccionado = texto;
}

void TFormAdmon::Button3Click() {
    // La ventana sigue abierta y su lista no cambia: el concello nuevo sale
    // en la lista la próxima vez que se abra.
    try {
        GuardarConcello(carpeta_, Centros(), *dialogos_);
    } catch (const ErrorVelandra& error) {
        dialogos_->Error(error.mensaje());
    }
}

void TFormAdmon::Button1Click() {
    Tag = 25;
    accept();
}

void TFormAdmon::AdvSmoothButton4Click() {
    Tag = 0;
    reject();
}

#include "uAdmon.h"

#include "BotonImagen.h"
#include "Concellos.h"
#include "Controles.h"
#include "Dialogos.h"
#include "Error.h"
#include "ListaDesplegable.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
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

TFormAdmon::TFormAdmon(QString carpetaPrograma, Dialogos* dialogos, QWidget* padre)
    : VentanaModal(QStringLiteral("FormAdmon"), QStringLiteral("Datos Administración"),
                   Fondo::Blanco, dialogos, padre),
      carpeta_(std::move(carpetaPrograma)) {

    Edit6 = Casilla(QStringLiteral("Edit6"), this);
    Edit1 = Casilla(QStringLiteral("Edit1"), this);
    Edit5 = Casilla(QStringLiteral("Edit5"), this);
    Edit2 = Casilla(QStringLiteral("Edit2"), this);
    Edit4 = Casilla(QStringLiteral("Edit4"), this);
    Edit3 = Casilla(QStringLiteral("Edit3"), this);
    for (QLineEdit* codigo : {Edit1, Edit2, Edit3})
        codigo->setFixedWidth(110);

    ComboBox1 = ConNombre(new ListaDesplegable(this), QStringLiteral("ComboBox1"));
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
        rejilla->addWidget(Titulo(QString::fromUtf8(centro.titulo), this), fila++, 0, 1, 2);
        rejilla->addWidget(Titulo(QStringLiteral("NOMBRE "), this), fila++, 0);
        rejilla->addWidget(centro.nombre, fila, 0);
        rejilla->addWidget(centro.codigo, fila++, 1);
    }
    rejilla->setRowMinimumHeight(fila++, 14);
    rejilla->addWidget(Titulo(QStringLiteral("CONCELLOS DISPONIBLES:"), this), fila++, 0, 1, 2);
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

    EncadenarTabulacion({Edit6, Edit1, Edit5, Edit2, Edit4, Edit3, ComboBox1, AdvSmoothButton4,
                         AdvSmoothButton1, AdvSmoothButton2});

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
    // Un Concellos.Ini que no se puede leer (demasiado grande): se dice, y la
    // lista queda vacía.
    try {
        ComboBox1->addItems(CargarConcellos(carpeta_));
    } catch (const ErrorVelandra& error) {
        dialogos_->Error(error.mensaje());
    }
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
    try {
        PonerCentros(LeerCentrosConcello(carpeta_, texto));
    } catch (const ErrorVelandra& error) {
        dialogos_->Error(error.mensaje());
        return;
    }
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

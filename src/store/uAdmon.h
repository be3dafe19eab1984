#pragma once

#include "Factura.h"
#include "VentanaModal.h"

#include <QString>
#include <QStringList>
#include <array>

class AvisosCasillas;
class Dialogos;
class ListaDesplegable;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

// "Datos Administración": un concello entero (el comprador y sus tres centros
// DIR3), guardado en Concellos.Ini. Se crea al abrirla (y entonces carga la
// lista de concellos), se muestra modal con exec() y se destruye al cerrarse.
// Elegir un concello de la lista, con el ratón o con el teclado (flechas o su
// nombre tecleado), llena la ventana; aceptar deja en Comprador() y Centros()
// lo que se ve.
class TFormAdmon : public VentanaModal {
    Q_OBJECT
public:
    // carpetaPrograma: la carpeta donde está Concellos.Ini. Sin dialogos, la
    // ventana usa los suyos (DialogosQt).
    explicit TFormAdmon(QString carpetaPrograma, Dialogos* dialogos = nullptr,
                        QWidget* padre = nullptr);
    ~TFormAdmon() override;

    // Cómo se cerró: 25 tras aceptar, 0 en otro caso.
    int Tag = 0;
    // Concello elegido en la lista en esta apertura; vacío hasta una elección.
    QString ConcelloSeleccionado;

    // Las seis casillas como los tres centros, en el orden de Factura
    // (OrganoGestor: Edit6/Edit1, OficinaContable: Edit5/Edit2,
    // UnidadTramitadora: Edit4/Edit3). El rol no se guarda en la ventana.
    std::array<CentroAdministrativo, 3> Centros() const;
    void PonerCentros(const std::array<CentroAdministrativo, 3>& centros);
    // El comprador: nombre, N.I.F., dirección, C.P., población y provincia
    // (el contacto y el tipo de persona no son del concello).
    DatosCliente Comprador() const;
    void PonerComprador(const DatosCliente& comprador);

    // Lo que no vale de lo tecleado, "dato: problema" ("N.I.F.: ...").
    QStringList Problemas() const;

    // Las casillas, por si se quieren leer o escribir una a una.
    QLineEdit *Edit6, *Edit1, *Edit5, *Edit2, *Edit4, *Edit3;
    QLineEdit *eNombre, *eNIF, *eDireccion, *eCP, *ePoblacion, *eProvincia;

    // Manejadores.
    void FormCreate();
    void ComboBox1CloseUp();
    void Button3Click();
    void Button1Click();
    void AdvSmoothButton4Click();
    void BotonRenombrarClick();
    void BotonQuitarClick();

private:
    // El concello de la lista que dice el texto de la lista (sin distinguir
    // mayúsculas), cargado en la ventana si no lo estaba ya.
    void ElegirPorTexto();
    void Cargar(const QString& concello);

    QString carpeta_;
    bool cargandoLista_ = false;

    ListaDesplegable* ComboBox1;
    QToolButton *AdvSmoothButton1, *AdvSmoothButton2, *AdvSmoothButton4;
    QPushButton *BotonRenombrar, *BotonQuitar;
    QLabel* AvisoConcello;
    AvisosCasillas* avisos_;
};

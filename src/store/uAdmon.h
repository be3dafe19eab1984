#pragma once

#include "Factura.h"
#include "VentanaModal.h"

#include <QString>
#include <array>

class Dialogos;
class ListaDesplegable;
class QLineEdit;
class QToolButton;

// "Datos Administración": los tres centros DIR3 de un concello, guardados en
// Concellos.Ini. Se crea al abrirla (y entonces carga la lista de concellos),
// se muestra modal con exec() y se destruye al cerrarse.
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

    // Las casillas, por si se quieren leer o escribir una a una.
    QLineEdit *Edit6, *Edit1, *Edit5, *Edit2, *Edit4, *Edit3;

    // Manejadores.
    void FormCreate();
    void ComboBox1CloseUp();
    void Button3Click();
    void Button1Click();
    void AdvSmoothButton4Click();

private:
    QString carpeta_;

    ListaDesplegable* ComboBox1;
    QToolButton *AdvSmoothButton1, *AdvSmoothButton2, *AdvSmoothButton4;
};

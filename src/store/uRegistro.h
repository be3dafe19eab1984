#pragma once

#include "VentanaModal.h"

#include <QChar>
#include <QString>

class Dialogos;
class PanelCuenta;
class PanelEmisor;
class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QRadioButton;
class QToolButton;

// "Registro Aplicación": los datos del emisor (sección MISDATOS de
// Registro.Ini) y el modo de los registros de facturación (sección
// VERIFACTU). Se crea al abrirla, se muestra modal con exec() y se destruye
// al cerrarse; lo único que deja es lo que guardó en el fichero.
class TFormRegistro : public VentanaModal {
    Q_OBJECT
public:
    // carpetaPrograma: la carpeta donde está Registro.Ini. Sin dialogos, la
    // ventana usa los suyos (DialogosQt).
    explicit TFormRegistro(QString carpetaPrograma, Dialogos* dialogos = nullptr,
                           QWidget* padre = nullptr);
    ~TFormRegistro() override;

    // 'J', 'F', o nulo mientras no se haya cargado ni guardado un tipo válido.
    QChar TipoPersona;

    // Manejadores.
    void FormShow();
    void RadioButton3Click();
    void RadioButton4Click();
    void AdvSmoothButton1Click();
    void AdvSmoothButton3Click();
    void ModoClick();

protected:
    void AlMostrar() override;

private:
    QString carpeta_;

    // El grupo "Mis Datos" (GroupBox1), con la cuenta bancaria dentro.
    PanelEmisor* emisor_;
    PanelCuenta* cuenta_;
    QLabel* Label7;
    QToolButton *AdvSmoothButton1, *AdvSmoothButton3;

    // El modo de los registros: ninguno marcado mientras no se eligió.
    QGroupBox* GrupoModo;
    QButtonGroup* modos_;
    QRadioButton *RadioNoVerifactu, *RadioVerifactu;
    QLabel* LabelModo; // lo que pasa con el modo marcado (o sin ninguno)
    QComboBox* ComboEntorno;
};

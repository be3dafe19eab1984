#pragma once

#include "VentanaModal.h"
#include <QChar>

#include <QString>
#include <memory>

class Dialogos;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QToolButton;

// "Registro Aplicación": los datos del emisor (sección MISDATOS de
// Registro.Ini). Se crea al abrirla, se muestra modal con exec() y se destruye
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

protected:
    void AlMostrar() override;

private:
    void DisenoJuridica();
    void DisenoFisica();

    QString carpeta_;

    QGroupBox* GroupBox1;
    QRadioButton *RadioButton3, *RadioButton4;
    QLabel *Label1, *Label19, *Label20, *Label26, *Label7;
    QLineEdit *Edit1, *Edit18, *Edit19, *Edit20, *Edit2, *Edit3, *Edit4, *Edit5, *Edit6, *Edit26,
        *Edit28, *Edit13, *Edit14, *Edit15, *Edit16, *Edit17;
    QToolButton *AdvSmoothButton1, *AdvSmoothButton3;
};

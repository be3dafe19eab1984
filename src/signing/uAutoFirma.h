#pragma once

#include "Deteccion.h"

#include "VentanaModal.h"

#include <QString>
#include <QStringList>
#include <memory>

class Dialogos;
class QComboBox;
class QLineEdit;
class QListWidget;
class QTextEdit;
class QToolButton;

// "Configuración Valores Autofirma": carpeta, programa, orden y formato de
// AutoFirma (sección AUTOFIRMA de Registro.Ini). Se crea al abrirla, se
// muestra modal con exec() y se destruye al cerrarse.
class TFormAutoFirma : public VentanaModal {
    Q_OBJECT
public:
    // carpetaPrograma: la carpeta donde está Registro.Ini.
    // carpetasAplicaciones: dónde buscar las entradas de los programas
    // instalados cuando no hay carpeta guardada. Sin dialogos, la ventana usa
    // los suyos (DialogosQt).
    explicit TFormAutoFirma(QString carpetaPrograma,
                            QStringList carpetasAplicaciones = CarpetasAplicacionesPorDefecto(),
                            Dialogos* dialogos = nullptr, QWidget* padre = nullptr);
    ~TFormAutoFirma() override;

    // Manejadores.
    void FormShow();
    void AdvSmoothButton2Click();
    void AdvSmoothButton1Click();
    void AdvSmoothButton3Click();

protected:
    void AlMostrar() override;

private:
    QString carpeta_;
    QStringList carpetasAplicaciones_;

    QLineEdit *Edit29, *Edit30;
    QComboBox *ComboBox1, *ComboBox2;
    QToolButton *AdvSmoothButton1, *AdvSmoothButton2, *AdvSmoothButton3;
    QTextEdit* RichEdit1;
    QListWidget* ListBox1;
};

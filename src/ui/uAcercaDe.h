#pragma once

#include "VentanaModal.h"

#include <QPixmap>
#include <QString>
#include <memory>

class Dialogos;
class QFrame;
class QLabel;
class QPlainTextEdit;
class QToolButton;

// Logotipo del programa, dibujado aquí: alto dado, ancho proporcional.
QPixmap LogoVelandra(int alto);

// "Acerca de ....": para qué sirve el programa, el logotipo, el contacto, la
// declaración responsable del sistema de facturación y la
// única entrada a las ventanas de registro y de AutoFirma. Se crea al
// abrirla, se muestra modal con exec() y se destruye al cerrarse.
class TFormAcercaDe : public VentanaModal {
    Q_OBJECT
public:
    // carpetaPrograma: la que reciben las ventanas de registro y de AutoFirma.
    // dialogos también se les pasa; sin él, cada ventana usa los suyos.
    explicit TFormAcercaDe(QString carpetaPrograma, Dialogos* dialogos = nullptr,
                           QWidget* padre = nullptr);
    ~TFormAcercaDe() override;

    // Manejadores.
    void AdvSmoothButton1Click();
    void AdvSmoothButton2Click();
    void AdvSmoothButton4Click();

Q_SIGNALS:
    // Se guardó "Registro Aplicación": quien abrió esta ventana lo aplica.
    void registroGuardado();

private:
    QString carpeta_;

    QLabel *Label1, *Image1, *Label2, *LabelDeclaracion;
    QPlainTextEdit* MemoDeclaracion;
    QFrame *Panel1, *Panel2;
    QToolButton *AdvSmoothButton1, *AdvSmoothButton2, *AdvSmoothButton4;
};

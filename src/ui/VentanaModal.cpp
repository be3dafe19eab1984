/*
 * Sets up the base dialog. With no Dialogos given and CrearPropios asked, the constructor creates
 * a DialogosQt held in propios_ and points dialogos_ at it. It also sets a title bar whose only
 * button is the close box, the window font and an optional white background. Each show the program
 * starts centres the frame on its screen and then calls AlMostrar.
 */
#include "VentanaModal.h"

#include "BotonImagen.h"
#include "DialogosQt.h"

#include <QScreen>
#include <QShowEvent>

VentanaModal::VentanaModal(const QString& nombre, const QString& titulo, Fondo fondo,
                           Dialogos* dialogos, QWidget* padre, SinDialogos sinDialogos)
    : QDialog(padre), dialogos_(dialogos) {
    if (!dialogos_ && sinDialogos == SinDialogos::CrearPropios) {
        propios_ = std::make_unique<DialogosQt>(this);
        dialogos_ = propios_.get();
    }
    setObjectName(nombre);
    setWindowTitle(titulo);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setFont(LetraVentanas());
    if (fondo == Fondo::Blanco) {
        setAutoFillBackground(true);
        QPalette blanco = palette();
        blanco.setColor(QPalette::Window, Qt::white);
        setPalette(blanco);
    }
}

VentanaModal::~VentanaModal() = default;

void VentanaModal::showEvent(QShowEvent* evento) {
    // Spontaneous shows come from the window system; they leave the position alone and do not
    // rerun AlMostrar.
    if (!evento->spontaneous()) {
        if (const QScreen* pantalla = screen()) {
            QRect marco = frameGeometry();
            marco.moveCenter(pantalla->availableGeometry().center());
            move(marco.topLeft());
        }
        AlMostrar();
    }
    QDialog::showEvent(evento);
}

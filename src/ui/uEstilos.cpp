#include "ui/uEstilos.h"

#include "ui/BotonImagen.h"

#include <QScreen>
#include <QShowEvent>

TFormEstilos::TFormEstilos(QWidget* padre) : QDialog(padre) {
    setObjectName(QStringLiteral("FormEstilos"));
    setWindowTitle(QStringLiteral("Cambio de Estilo"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setFont(LetraVentanas());
    setFixedSize(716, 533);
}

void TFormEstilos::showEvent(QShowEvent* evento) {
    if (!evento->spontaneous()) {
        if (const QScreen* pantalla = screen()) {
            QRect marco = frameGeometry();
            marco.moveCenter(pantalla->availableGeometry().center());
            move(marco.topLeft());
        }
    }
    QDialog::showEvent(evento);
}

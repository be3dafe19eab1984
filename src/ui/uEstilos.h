#pragma once

#include <QDialog>

// "Cambio de Estilo": ventana vacía. Ningún control la abre; se deja por si
// algún día se ofrece elegir el aspecto.
class TFormEstilos : public QDialog {
    Q_OBJECT
public:
    explicit TFormEstilos(QWidget* padre = nullptr);

protected:
    void showEvent(QShowEvent* evento) override;
};

#pragma once

#include "VentanaModal.h"

// "Cambio de Estilo": ventana vacía. Ningún control la abre; se deja por si
// algún día se ofrece elegir el aspecto.
class TFormEstilos : public VentanaModal {
    Q_OBJECT
public:
    explicit TFormEstilos(QWidget* padre = nullptr);
};

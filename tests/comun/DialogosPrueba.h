#pragma once

#include "Dialogos.h"

// En las pruebas del núcleo: respuestas en cola y registro de lo mostrado.
using DialogosPrueba = DialogosGrabados;

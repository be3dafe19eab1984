#pragma once

// Las reglas de una factura rectificativa que el esquema no ve: la clase y el
// bloque Corrective van juntos, cada código con su descripción oficial, el
// periodo en orden, y la factura rectificada anterior a la que la rectifica y
// distinta de ella. Aparte de las demás reglas para que se lean juntas.

#include "Comprobacion.h"

#include <vector>

std::vector<Hallazgo> ReglasRectificativa(const CabeceraLeida& cabecera);

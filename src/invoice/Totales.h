#pragma once

class Factura;

// Recalcula los seis totales recorriendo todas las líneas guardadas y avisa a
// los observadores de la factura. Las cuentas están en Calculo.h.
void CalcularTotales(Factura& factura);

// Tras publicar o borrar una línea. Si lo único que cambió fue una línea
// añadida al final, sigue las sumas anteriores con ella; el resultado es el
// mismo, bit a bit, que recorrerlo todo.
void MemoriaAfterPost(Factura& factura);

#pragma once

class Factura;

// Recalcula los seis totales recorriendo todas las líneas guardadas.
void CalcularTotales(Factura& factura);

// Tras publicar o borrar una línea. Si lo único que cambió fue una línea
// añadida al final, sigue las sumas anteriores con ella; el resultado es el
// mismo, bit a bit, que recorrerlo todo.
void MemoriaAfterPost(Factura& factura);

// Tasa del IRPF elegida, como número; 0 si no hay elemento o no convierte.
double TasaIRPF(const Factura& factura);

#pragma once

class Factura;

// El comprador con el que arranca el programa (y velandra-cli): un concello de
// la provincia de A Coruña y sus tres oficinas DIR3, fijado al compilar.
// Rellena Cliente y las casillas visibles de los centros; no toca nada más.
void PonerClientePorDefecto(Factura& factura);

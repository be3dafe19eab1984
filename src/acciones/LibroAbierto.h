#pragma once

// El libro de la carpeta del programa tal como lo usan las acciones: abierto
// una vez por proceso, con las tablas de los registros y de la cola de envío
// al día en el mismo fichero, y con lo que dejó pendiente un proceso muerto
// resuelto con su registro de facturación (o dejado pendiente si el registro
// no se puede hacer ahora: nunca una factura anotada sin el suyo).

#include "LibroFacturas.h"

#include <QString>
#include <memory>

// Las tablas de todo Facturas.db que no son del libro mismo.
std::vector<TablasLibro> TablasDeFacturasDb();

// El libro de la carpeta, abierto una vez por proceso y reutilizado por
// todas las acciones (en otro hilo que el principal, uno propio). Si el
// fichero del libro ya no es el que se abrió (se borró o se cambió), se
// vuelve a abrir. Lanza ErrorLibro.
std::shared_ptr<LibroFacturas> LibroAbierto(const QString& carpeta);

// Cierra los libros abiertos por LibroAbierto (lo hace también la salida de
// la aplicación).
void CerrarLibros();

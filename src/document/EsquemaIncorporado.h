#pragma once

// El esquema oficial de Facturae 3.2.1, que va dentro del programa, compilado
// una vez por proceso para validar mientras se lee. Aparte porque compilarlo
// pide tocar el cargador global de libxml2, y eso no se mezcla con la
// lectura. Solo para las piezas del lector.

#include <QString>
#include <libxml/xmlerror.h>
#include <libxml/xmlschemas.h>

namespace lectorfacturae {

struct Esquema {
    xmlSchemaPtr esquema = nullptr;
    QString error;
};

// El esquema listo, o por qué no lo está (en español, para el usuario).
const Esquema& EsquemaFacturae();

// Un manejador de errores de libxml2 que no dice nada.
void SinMensajes(void*, xmlErrorPtr);

} // namespace lectorfacturae

#pragma once

// El esquema oficial de Facturae 3.2.1, que va dentro del programa, compilado
// una vez por proceso para validar mientras se lee. Aparte porque compilarlo
// pide tocar el cargador global de libxml2, y eso no se mezcla con la
// lectura. Para las piezas del lector (y la compilación, para los registros).

#include <QByteArray>
#include <QHash>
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

// Compila un esquema que está en memoria. Mientras, las únicas entidades
// externas que se cargan son las de `incluidos`, por el nombre con que las
// pide el esquema (su schemaLocation); cualquier otra, la red o el disco, se
// rechaza. Nulo si no se pudo. También para los esquemas de los registros de
// facturación.
xmlSchemaPtr CompilarEsquemaIncorporado(const QByteArray& principal,
                                        const QHash<QByteArray, QByteArray>& incluidos);

// Un manejador de errores de libxml2 que no dice nada.
void SinMensajes(void*, xmlErrorPtr);

} // namespace lectorfacturae

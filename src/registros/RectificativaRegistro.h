#pragma once

// El registro de alta de una factura rectificativa: su tipo (R1 a R4 según
// el motivo), el de rectificación (S o I según el método), la factura que
// corrige y, en la de sustitución, lo que aquella sumaba, tomado del libro.

#include "LectorFacturae.h"
#include "RegistroFacturacion.h"

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>

class Factura;
class LibroFacturas;

// Pone en `datos` lo del bloque Corrective leído: TipoFactura,
// TipoRectificativa y la factura rectificada (del mismo emisor, con la
// fecha de la aclaración del documento, si la dice). Lanza ErrorVelandra si
// el motivo o el método no son de los del esquema.
void PonerRectificativa(DatosRegistroAlta& datos, const RectificativaLeida& rectificativa);

// Dentro de la transacción del libro (la de la conexión `libro`), con la
// rectificativa ya anotada con ese SHA-256: la fecha de la rectificada, si el
// documento no la decía, y en la de sustitución ImporteRectificacion con la
// base y la cuota de lo que sustituye (la rectificada o la última íntegra
// anterior de ella). Lanza ErrorVelandra si en una de sustitución no está.
void CompletarRectificativaConLibro(DatosRegistroAlta& datos,
                                    const RectificativaLeida& rectificativa, QSqlDatabase& libro,
                                    const QByteArray& sha256);

// Antes de escribir una factura con registros, lo que su registro necesita
// del libro: su serie y número no son los de una factura
// anulada (no se vuelve a emitir), y la rectificada de una rectificativa por
// sustitución está en él y sin anular (su registro lleva sus importes).
// Lanza ErrorVelandra si no.
void ComprobarEnLibroAntesDeEscribir(const LibroFacturas& libro, const Factura& factura);

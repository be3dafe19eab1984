#pragma once

// «Anular registro»: el registro de anulación de una factura expedida por
// error, encadenado como los de alta, y la factura anulada en el libro (que
// deja de sumarla), en una sola transacción. La ventana "Facturas emitidas"
// y «velandra-cli registros anular» hacen lo mismo con esto.
//
// Sin modo elegido no se anula: sin registros, el libro no marca nada que la
// Agencia no vaya a saber. Una factura sin registro de alta (expedida antes
// de elegir el modo) se anula con SinRegistroPrevio S, como dice el diseño
// de la Agencia para ese caso.

#include "Registro.h"

#include <QDate>
#include <QString>

class CertificadoFirma;

// Por qué en esa carpeta no se puede anular ninguna factura (sin modo
// elegido, o uno que no se entiende); vacío si se puede. Se mira antes de
// preguntar nada.
QString MotivoSinAnulaciones(const QString& carpetaPrograma, const QString& factura);

// Lo que se explica y se pregunta antes de anular: qué supone y que el
// concello puede tener ya la factura.
QString PreguntaAnulacion(const QString& serieNumero, const QDate& fecha, ModoRegistros modo);

// Lo que quedó hecho.
struct ResultadoAnulacion {
    QString factura;  // "A 7"
    qint64 orden = 0; // número del registro de anulación en el libro
    bool sinRegistroPrevio = false;
    bool enCola = false; // VERI*FACTU: espera su envío
    QString Mensaje() const;
};

// Anula la factura en vigor `serie` `numero` del libro de esa carpeta; si
// `fecha` es válida, ha de ser la suya. En «NO VERI*FACTU» el registro se
// firma con `certificado` (obligatorio); en «VERI*FACTU» va a la cola de
// envío. Lanza ErrorVelandra, sin haber hecho nada, si no se puede: sin
// modo, la factura no está, ya está anulada, otra fecha...
ResultadoAnulacion AnularRegistroFactura(const QString& carpetaPrograma, const QString& serie,
                                         const QString& numero, const QDate& fecha,
                                         const CertificadoFirma* certificado);

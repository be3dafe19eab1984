#pragma once

#include "FirmaXades.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

// Comprobación de la firma XAdES envuelta de un documento pequeño en memoria
// (un registro de facturación o de evento): el valor de la firma y todas sus
// referencias con la clave del certificado que lleva, que una referencia
// cubra el documento entero (URI="", firma envuelta) y otra las propiedades
// firmadas, que el certificado de las propiedades sea el de la firma y que la
// política sea la pedida. No juzga la confianza en quien emitió el
// certificado ni su caducidad: eso es de quien lo usa.
struct VerificacionXadesDatos {
    bool correcta = false;
    QString motivo;        // qué no coincide o por qué no se pudo comprobar
    QString firmante, nif; // del sujeto del certificado
    QDateTime momento;     // SigningTime
};

// Nunca lanza.
VerificacionXadesDatos VerificarXadesDatos(const QByteArray& xml,
                                           const PoliticaFirmaXades& politica);
// Lo mismo con el documento ya analizado por libxml2 (sin DOCTYPE, sin red):
// quien además lee el registro no lo analiza dos veces. Lo deja como estaba.
struct _xmlDoc;
VerificacionXadesDatos VerificarXadesDatos(_xmlDoc* doc, const PoliticaFirmaXades& politica);

#pragma once

// Lo que dice una factura Facturae expedida, tomado del fichero tal como
// quedó escrito, en los datos de su registro de alta.

#include "LectorFacturae.h"
#include "RegistroFacturacion.h"
#include "ReglasRegistro.h" // NumSerieRegistro

#include <QSqlDatabase>
#include <QString>

class Factura;

// De la cabecera leída (una rectificativa, con su tipo R1 a R4 y lo que
// rectifica): emisor, serie y número, fecha, comprador y el
// desglose de los impuestos repercutidos de IVA (código "01"), cada tipo con
// el régimen general; los exentos (tipo 0) como operación exenta E1. La
// retención no entra. `descripcion` es la DescripcionOperacion. Lanza
// ErrorVelandra si el desglose no suma la base imponible y el IVA de la
// factura.
DatosRegistroAlta DatosAltaDeCabecera(const CabeceraLeida& cabecera, const QString& descripcion);

// Lo que el registro toma de una factura: su cabecera y la descripción, las
// de sus líneas unidas por "; " (hasta lo que cabe en el registro).
struct FacturaParaRegistro {
    CabeceraLeida cabecera;
    QString descripcion;
};
// El oyente que lo recoge mientras se lee la factura: el mismo lector que la
// comprueba, sin volver a leer el fichero.
LectorFacturae::Oyente RecogerParaRegistro(FacturaParaRegistro& factura);
// Lo mismo, de un fichero escrito (sin firmar o firmado). Lanza
// ErrorVelandra si no se puede leer como factura.
FacturaParaRegistro LeerParaRegistro(const QString& ruta);
// Los datos del alta de lo recogido, dentro de la transacción del libro que
// acaba de anotar la factura con ese SHA-256: una rectificativa se completa
// con lo que el libro sabe de la rectificada (RectificativaRegistro.h).
// Lanza ErrorVelandra.
DatosRegistroAlta DatosAltaDe(const FacturaParaRegistro& factura, QSqlDatabase& libro,
                              const QByteArray& sha256);

// Lee el fichero (sin firmar o firmado) y hace sus datos. Lanza ErrorVelandra
// si no se puede leer como factura.
DatosRegistroAlta DatosAltaDeFichero(const QString& ruta);

// El ImporteTotal del registro de la factura aún por escribir: la suma de
// cada base y cuota de IVA tal como las escribirá el documento.
qint64 ImporteTotalRegistro(Factura& factura);

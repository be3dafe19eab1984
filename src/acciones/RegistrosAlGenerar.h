#pragma once

// Los registros de facturación de lo que genera Velandra, en la misma
// transacción que anota cada factura en el libro: el paso que la acción de
// generar (LoteGeneracion) da con cada una, y el que da LibroAbierto con lo
// que dejó pendiente un proceso muerto.
//
// El modo se lee de Registro.Ini (sección VERIFACTU, clave MODO):
// - sin modo, no se hace registro (y quien genera lo dice: MensajeSinRegistro);
// - "NO VERIFACTU": cada registro se firma con el certificado de «Certificado
//   de firma» al anotarse, y la primera vez se anota el evento de inicio;
// - "VERIFACTU": el registro va sin firmar a la cola de envío, en la misma
//   transacción; se envía con «velandra-cli registros enviar».

#include "DatosFactura.h"
#include "LibroFacturas.h"
#include "Registro.h"

#include <QString>
#include <functional>

class CertificadoFirma;
class Factura;

// El modo con que se genera: lanza ErrorVelandra si MODO tiene un valor que
// no es ninguno de los dos (no se genera sin el registro que se quería).
ModoRegistros ModoAlGenerar(const QString& carpetaPrograma);

// La frase de la línea de estado y de velandra-cli sin modo elegido.
QString MensajeSinRegistro();

// Lo que los registros piden a una generación.
struct PasoRegistros {
    // Por qué ahora no se puede generar (falta algo que el registro
    // necesita); vacío si se puede.
    QString impide;
    // Antes de escribir cada factura: la dirección de su QR tributario, la
    // del registro que tendrá. Sin ella, la factura no lleva QR.
    std::function<QString(Factura& factura)> urlQr;
    // Con registros, la comprobación aplica también las reglas de la Agencia
    // (lo que un registro no admitiría no se escribe).
    bool reglasRegistro = false;
    // Dentro de la transacción que anota cada factura generada: su registro
    // (y en NO VERI*FACTU, la primera vez, el evento de inicio). Vacío sin
    // modo. Lanza ErrorVelandra si no se puede hacer: la factura sigue
    // pendiente.
    PasoAlAnotar alGenerar;
    // El mismo paso con lo que el registro necesita ya recogido de la
    // factura mientras se comprobaba (sin volver a leer el fichero). Vacío
    // sin modo.
    std::function<void(QSqlDatabase& db, const AsientoFactura& anotado,
                       const FacturaParaRegistro& factura)>
        conFactura;
};

// El paso para esa carpeta, con el certificado abierto (o nulo).
PasoRegistros RegistrosAlGenerar(const QString& carpetaPrograma,
                                 const CertificadoFirma* certificado);

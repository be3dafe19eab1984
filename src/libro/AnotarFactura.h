#pragma once

// Lo que el libro de facturas anota de una factura, tomado de lo que dice el
// documento (LectorFacturae: lo anotado es lo que recibe el ayuntamiento) y
// su SHA-256 calculado con los mismos bytes, en la misma lectura: la de la
// comprobación mientras se escribe (AccionGenerar.h) o la de un fichero ya
// escrito por otro (firmar, o lo que un proceso muerto dejó pendiente).

#include "Comprobacion.h"
#include "LectorFacturae.h"
#include "LibroFacturas.h"

#include <QByteArrayView>
#include <QCryptographicHash>
#include <QDateTime>
#include <QString>
#include <functional>

class Factura;

// SHA-256 con la de OpenSSL, que usa las instrucciones del procesador: la de
// Qt se llevaba casi un tercio de generar una factura de 100 000 líneas.
class HuellaSha256 {
public:
    HuellaSha256();
    ~HuellaSha256();
    HuellaSha256(const HuellaSha256&) = delete;
    HuellaSha256& operator=(const HuellaSha256&) = delete;
    void Dar(QByteArrayView trozo);
    QByteArray Hex() const; // en minúsculas

private:
    void* contexto_;
    mutable QByteArray hecha_;
};

// Junta el asiento mientras se lee: su oyente recoge la cabecera, las líneas
// (el bruto y los descuentos son sus sumas: el fichero pone la base en
// TotalGrossAmount y ningún descuento general) y el pie; Dar recibe los bytes.
class LectorAsiento {
public:
    LectorAsiento();
    LectorFacturae::Oyente Oyente();
    void Dar(QByteArrayView trozo) { huella_.Dar(trozo); }
    // El SHA-256 de todo lo dado, en hexadecimal (tras el último Dar).
    QByteArray Huella() const { return huella_.Hex(); }
    // El asiento de lo leído. Lanza ErrorVelandra si no se pudo leer como
    // factura.
    AsientoFactura Terminar(const LectorFacturae::Resultado& lectura, const QString& ruta,
                            const QDateTime& escrita);

private:
    CabeceraLeida cabecera_;
    PieLeido pie_;
    qint64 bruto_ = 0, descuentos_ = 0;
    HuellaSha256 huella_;
};

// El asiento de un fichero Facturae (sin firmar o firmado), con su ruta
// completa y su hora de modificación. Lanza ErrorVelandra si no se puede leer.
AsientoFactura AsientoDeFichero(const QString& ruta);

// La hora de la firma de un fichero firmado: la que lleva la firma
// (SigningTime); si no lleva ninguna, la del fichero. La misma para la firma
// propia y para la de AutoFirma.
QDateTime MomentoDeFirma(const QString& firmada);

// Un oyente que avisa a los dos, en orden.
LectorFacturae::Oyente UnirOyentes(LectorFacturae::Oyente a, LectorFacturae::Oyente b);

// La comprobación de un fichero y, en la misma lectura, su asiento (vacío si
// no se pudo leer como factura).
struct ComprobacionConAsiento {
    ResultadoComprobacion comprobacion;
    std::optional<AsientoFactura> asiento;
};
ComprobacionConAsiento ComprobarYAsentar(const QString& ruta,
                                         const OpcionesComprobacion& opciones = {});

// "La factura se firmó pero la firma no se anotó en el libro: motivo"
QString MensajeFirmaNoAnotada(const QString& motivo);

// El SHA-256 del documento de la factura tal como se escribiría, compuesto
// por trozos sin escribirlo ni tenerlo entero en memoria.
QByteArray HuellaDocumento(Factura& factura);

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

// Anota en el libro de la carpeta el fichero recién escrito. Lanza
// ErrorVelandra (ErrorLibro si es del libro) con el motivo si no se anota.
AsientoFactura AnotarFichero(const QString& carpeta, const QString& ruta);

// La factura `entrada`, firmada en `firmada` a ese momento: anota la firma en
// el libro de la carpeta y, si la factura aún no estaba (una escrita por otro
// programa o antes de haber libro), también la factura. Lanza ErrorVelandra
// con el motivo si no se anota.
AsientoFactura AnotarFirmaDeFichero(const QString& carpeta, const QString& entrada,
                                    const QString& firmada, const QDateTime& momento);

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

// Las opciones de la comprobación de una factura con la carpeta del programa
// dada: con un modo de registros elegido en Registro.Ini («NO VERIFACTU» o
// «VERIFACTU»), también las reglas de la Agencia sobre el registro que
// tendrá (fecha no futura, caracteres de la serie y el número, importes).
OpcionesComprobacion OpcionesComprobacionDe(const QString& carpeta);

// Las opciones de la comprobación de `factura` antes de escribirla: las de
// OpcionesComprobacionDe y las repetidas del libro de la carpeta
// (RepetidasEnLibro, con la huella de lo que se escribiría).
OpcionesComprobacion ComprobacionAntesDeEscribir(const QString& carpeta, Factura& factura);

// Lo que el libro añade a la comprobación antes de escribir: una factura en
// vigor con la misma serie y número y otro contenido es un aviso que la
// nombra (MensajeDuplicado). `huella` da el SHA-256 de lo que se va a
// escribir, y solo se calcula si hay una con esa serie y número. Un libro que
// no se puede leer no añade nada aquí: lo dice la anotación, al escribir.
HallazgosExtra RepetidasEnLibro(const QString& carpeta, std::function<QByteArray()> huella);

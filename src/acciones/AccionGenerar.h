#pragma once

// Las acciones del usuario sobre una factura que no necesitan firma, sin
// diálogos, las mismas para la ventana y para velandra-cli: una factura
// nueva con lo de siempre, y generar (componer, comprobar, escribir y
// anotar en el libro) en una sola pasada. Lo que haya que preguntar va por
// un solo camino, Preguntar (la ventana lo pregunta en un diálogo,
// velandra-cli lo dice y sigue).
//
// Una pasada: el documento se compone una vez y cada trozo va a la vez a la
// comprobación (esquema y reglas), a la huella SHA-256 y al temporal del
// fichero; lo que se anota sale de lo que leyó la comprobación, así que el
// libro dice lo que dice el fichero sin volver a leerlo.
//
// Orden de la escritura, para que ningún fichero quede fuera del libro: el
// temporal se sincroniza, se anota como pendiente en el libro (y eso ya está
// en el disco), el temporal pasa a su nombre y se sincroniza la carpeta, y
// solo entonces se anota la factura y se quita de pendientes. Un proceso
// muerto en cualquier punto deja, como mucho, un pendiente que resuelve el
// siguiente que abre el libro (LibroFacturas::Reconciliar).

#include "Comprobacion.h"
#include "Dialogos.h"
#include "LibroAbierto.h"
#include "LibroFacturas.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CertificadoFirma;
class Factura;

// La dirección del QR tributario que llevaría la factura (ya preparada) si se
// generase ahora en esa carpeta; vacía sin modo de registros elegido.
QString UrlQrAlGenerar(const QString& carpeta, Factura& factura);

// Lo de siempre de una factura nueva al arrancar: las líneas abiertas, la
// fecha de hoy (y el vencimiento), el emisor de Registro.Ini y su IBAN.
void PonerDatosDeArranque(const QString& carpeta, Factura& factura);
// Una factura nueva: el comprador por defecto y PonerDatosDeArranque.
void NuevaFactura(const QString& carpeta, Factura& factura);

struct PeticionGeneracion {
    QString destino;      // la ruta del fichero que se escribe
    QStringList entradas; // ficheros que se están leyendo: nunca se pisan
    // El día de la comprobación (una fecha de factura lejos de hoy avisa).
    QDate hoy = QDate::currentDate();
};

struct ResultadoGeneracion {
    QString escrito;        // la ruta escrita; vacía si no se escribió nada
    QStringList errores;    // por qué no se escribió (comprobación o disco)
    QStringList avisos;     // los de la comprobación, que quien pregunta aceptó
    bool rechazada = false; // quien pregunta dijo que no: nada escrito
    // Lo que anotó el libro; si no se pudo anotar, el motivo en avisoLibro
    // (MensajeNoAnotada): la factura está escrita igual.
    std::optional<AsientoFactura> asiento;
    QString avisoLibro;
    // La misma serie y número con otro contenido: dónde se apartaron los
    // ficheros de la anterior (ApartarAnterior); vacío si no había.
    QString apartados;

    bool Escrita() const { return !escrito.isEmpty(); }
};

// Generar varias facturas con una sola conexión al libro, anotando las
// pendientes y las hechas por tandas: Preparar compone cada una y la deja
// comprobándose y escribiéndose en su temporal sincronizado, en otros hilos,
// mientras se prepara la siguiente; Cerrar las pone en su sitio y las anota.
// Nada se da por escrito hasta Cerrar.
class LoteGeneracion {
public:
    explicit LoteGeneracion(QString carpeta);
    ~LoteGeneracion(); // lo no cerrado se descarta: ningún fichero aparece
    LoteGeneracion(const LoteGeneracion&) = delete;
    LoteGeneracion& operator=(const LoteGeneracion&) = delete;

    // Compone, comprueba y escribe el temporal. Con lo que falla antes de
    // componer, devuelve el resultado sin nada escrito (y no queda en la
    // tanda); si no, devuelve nullopt y su resultado lo da Cerrar: escrita,
    // con los errores de la comprobación o del disco, o rechazada si
    // `seguir` no acepta los avisos (se le pregunta aquí, en este hilo, en
    // el orden de las facturas, en esta llamada o en otra posterior, como
    // mucho en Cerrar). Sin `seguir`, los avisos no detienen nada.
    std::optional<ResultadoGeneracion>
    Preparar(Factura& factura, const PeticionGeneracion& peticion, const Preguntar& seguir = {});
    // El certificado abierto para esta generación (lo firma todo: la
    // factura y su registro); debe vivir hasta Cerrar. Con él, antes de
    // anotar se resuelve lo que dejó pendiente un proceso muerto.
    void UsarCertificado(const CertificadoFirma* certificado);
    // Por qué ahora no se puede generar en esta carpeta (falta algo que el
    // registro de facturación necesita); vacío si se puede.
    QString Impide();
    // Lo que espera a Cerrar.
    std::size_t Pendientes() const;
    // Otra de la tanda escribe en ese destino o lleva esa serie y número:
    // hay que cerrar antes de preparar otra así.
    bool Choca(const QString& destino, const QString& serie, const QString& numero) const;
    // Pone en su sitio y anota lo preparado; los resultados de las que
    // Preparar dejó en la tanda, en su orden.
    std::vector<ResultadoGeneracion> Cerrar();

private:
    struct Estado;
    std::unique_ptr<Estado> e_;
};

// "Generar" de una factura: LoteGeneracion con una sola (y, si se da, el
// certificado abierto para ella: UsarCertificado).
ResultadoGeneracion GenerarFacturaEnLibro(const QString& carpeta, Factura& factura,
                                          const PeticionGeneracion& peticion,
                                          const Preguntar& seguir = {},
                                          const CertificadoFirma* certificado = nullptr);

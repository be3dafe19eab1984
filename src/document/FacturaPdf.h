#pragma once

// La factura como la lee una persona: una página A4 en español, con los datos
// de emisor, cliente y centros, las líneas en una tabla cuya cabecera se
// repite en cada página, el resumen de impuestos, los totales, el pago y, si
// está firmada, quién la firmó. Se dibuja en cualquier dispositivo paginado de
// Qt: un QPdfWriter para el PDF o la impresora de la vista previa.

#include "LectorFacturae.h"

#include <QStringList>
#include <functional>

class Factura;
class QIODevice;
class QPagedPaintDevice;

// Quien da la factura: entrega al oyente la cabecera, cada línea y el pie, en
// orden, y dice si la pudo leer. Se recorre dos veces (la primera mide y
// cuenta las páginas, la segunda dibuja), así que ha de dar las dos veces lo
// mismo. Nunca hace falta tener todas las líneas en memoria.
using FuenteFactura = std::function<LectorFacturae::Resultado(const LectorFacturae::Oyente&)>;

// Comprueba la firma de un fichero firmado: firmante, NIF y momento solo de
// las partes firmadas, y `valida`; si no vale, `motivo`.
using ComprobadorFirma = std::function<FirmaLeida(const QString& ruta)>;

// Un fichero Facturae (.XML o .XSIG sin firmar o firmado): cada recorrido lo
// lee de nuevo, por trozos. Si está firmado, la firma que se enseña es la que
// da `comprobar` (una vez); sin él, la firma se da por no comprobada y el PDF
// dice que no vale, nunca un firmante sin comprobar.
FuenteFactura FuenteFichero(const QString& ruta, ComprobadorFirma comprobar = {});

// La factura que se está editando tal como se escribiría: cada recorrido
// compone el documento y lo lee por trozos según se escribe, sin tenerlo
// entero. Asienta la línea que se esté editando. La factura ha de vivir
// mientras se use la fuente.
FuenteFactura FuenteDocumento(Factura& factura);

struct ResultadoPdf {
    QStringList errores; // en español, para el usuario
    int paginas = 0;
    bool Correcto() const { return errores.isEmpty(); }
};

// Dibuja la factura en las páginas del dispositivo (con su tamaño, sus
// márgenes y su resolución). Necesita una QGuiApplication. Si la primera
// lectura falla no llega a pintar nada; si la segunda da otra cosa que la
// primera (el fichero cambió entre medias), lo dice en los errores y lo
// pintado no vale.
ResultadoPdf DibujarFactura(const FuenteFactura& fuente, QPagedPaintDevice& destino);

// El PDF A4 de la factura, con las letras incrustadas, escrito en el
// dispositivo ya abierto. Si falla, lo escrito no vale.
ResultadoPdf EscribirPdf(const FuenteFactura& fuente, QIODevice& destino);

// El PDF en un fichero, que se reemplaza de forma atómica (EscrituraAtomica):
// si algo falla queda el anterior entero. No escribe (y dice por qué) a
// través de un enlace simbólico, en una carpeta o un dispositivo, ni encima
// de `entrada`, el fichero de la factura.
ResultadoPdf GuardarPdf(const FuenteFactura& fuente, const QString& ruta,
                        const QString& entrada = {});

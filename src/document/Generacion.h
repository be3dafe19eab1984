#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

class Dialogos;
class Factura;
struct EstadoPrincipal;

// Paso de firma tras guardar con el diálogo: recibe el fichero sin firmar y el
// nombre del firmado. Quien llama decide qué hace (la ventana lee los ajustes
// de AutoFirma y la ejecuta; las pruebas y velandra-cli pasan el suyo).
using FirmaTrasGenerar = std::function<void(const QString& entrada, const QString& salida)>;

// Filtro y extensión del diálogo de guardar la factura sin firmar.
QString FiltroFacturaSinFirmar(); // "Facturas Electronicas sin Firmar (*.XML)"

// Nombre del fichero firmado: la entrada sin sus tres últimos caracteres y "XSIG".
QString NombreFicheroFirmado(const QString& entrada);

// Escribe el texto en la ruta reemplazando el fichero de forma atómica: si algo
// falla, el fichero anterior queda entero y se lanza ErrorVelandra con el
// motivo que da el sistema.
void GuardarDocumento(const QString& ruta, const QByteArray& texto);

// "Generar Factura". Copia las casillas visibles de los centros en sus copias
// ocultas; sin código de entidad avisa y termina; construye el documento; si
// hay nombre de una importación escribe en RutaDelFichero + NombreFichero +
// ".XML" sin preguntar ni firmar; si no, pide el nombre (pregunta antes de
// reemplazar), escribe y llama a firmar con la entrada y el nombre firmado.
// Devuelve la ruta escrita, o vacío si no se escribió nada.
QString GenerarFactura(Factura& factura, EstadoPrincipal& estado, Dialogos& dialogos,
                       const FirmaTrasGenerar& firmar);

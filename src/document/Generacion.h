#pragma once

#include "Firma.h"

#include <QByteArray>
#include <QString>
#include <functional>

class Dialogos;
class Factura;
struct EstadoPrincipal;

// Paso de firma tras guardar con el diálogo: recibe el fichero sin firmar y el
// nombre del firmado. Quien llama decide qué hace (la ventana usa
// FirmaConAutoFirma; las pruebas pasan el suyo y velandra-cli ninguno).
using PasoDeFirma = std::function<void(const QString& entrada, const QString& salida)>;

// El paso de firma de la ventana: lee los ajustes de AutoFirma de Registro.Ini
// y, si RUTAPROGRAMA no queda en blanco, la ejecuta y espera (FirmarTrasGenerar).
PasoDeFirma FirmaConAutoFirma(const QString& carpetaPrograma, Dialogos& dialogos,
                              const EsperaFirma& esperar = {});

// Filtro y extensión del diálogo de guardar la factura sin firmar.
QString FiltroFacturaSinFirmar(); // "Facturas Electronicas sin Firmar (*.XML)"

// Escribe el texto en la ruta reemplazando el fichero de forma atómica: si algo
// falla, el fichero anterior queda entero y se lanza ErrorVelandra con el
// motivo que da el sistema.
void GuardarDocumento(const QString& ruta, const QByteArray& texto);

// "Generar Factura". Copia las casillas visibles de los centros en sus copias
// ocultas; sin código de entidad avisa y termina; construye el documento; si
// hay nombre de una importación escribe en RutaDelFichero + NombreFichero +
// ".XML" sin preguntar ni firmar; si no, pide el nombre (pregunta antes de
// reemplazar), escribe y llama a firmar con la entrada y el nombre firmado
// (NombreSalidaFirma).
// Devuelve la ruta escrita, o vacío si no se escribió nada.
QString GenerarFactura(Factura& factura, EstadoPrincipal& estado, Dialogos& dialogos,
                       const PasoDeFirma& firmar);

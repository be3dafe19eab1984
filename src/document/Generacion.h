#pragma once

#include "Comprobacion.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

class Dialogos;
class Factura;

// "Generar Factura", en pasos sin diálogos (PrepararGeneracion, GuardarFactura)
// que usan igual la ventana y velandra-cli, y el flujo GenerarFactura, que
// pregunta a través de Dialogos.

// Paso de firma tras guardar con el diálogo: recibe el fichero escrito. Quien
// llama decide qué hace (la ventana firma con AutoFirma, FirmaConAutoFirma en
// Firma.h; las pruebas anotan).
using PasoDeFirma = std::function<void(const QString& escrito)>;

// Filtro del diálogo de guardar la factura sin firmar.
QString FiltroFacturaSinFirmar(); // "Facturas Electronicas sin Firmar (*.XML)"

// Antes de generar: las casillas visibles de los centros pasan a sus copias
// ocultas, pase lo que pase después. Devuelve el aviso si falta el código de
// entidad, vacío si se puede generar.
QString PrepararGeneracion(Factura& factura);

// El nombre con ".extension" (sin el punto) si no lleva extensión, como lo
// completa el diálogo.
QString ConExtension(const QString& nombre, const QString& extension);

// Por qué un nombre elegido no puede ser una salida por ser de quien llama
// (los ficheros del programa, el certificado): el motivo, o vacío si puede.
using ProblemaDeNombre = std::function<QString(const QString& ruta)>;

// Pide en el diálogo de guardar un fichero con ese filtro y esa extensión
// (se añade si el nombre no lleva ninguna), proponiendo `propuesto`, que pasa
// a ser lo elegido. Un nombre que no sirve de destino (un enlace, una
// carpeta, una de las `entradas`, uno de los `propios`) se explica y se
// vuelve a pedir; antes de
// reemplazar un fichero que ya existe se pregunta y, si no se quiere, se
// vuelve a ofrecer el diálogo. Vacío si se cancela.
QString ElegirFicheroNuevo(Dialogos& dialogos, const QString& filtro, const QString& extension,
                           QString& propuesto, const QStringList& entradas = {},
                           const ProblemaDeNombre& propios = {});

// El nombre que propone el diálogo de guardar: la serie y el número unidos por
// un guion, sin lo que un nombre de fichero no admite, y ".XML" ("A" y
// "2024/015" dan "A-2024-015.XML"); sin ninguno de los dos, "Factura.XML".
QString NombreFacturaPropuesto(const QString& serie, const QString& numero);

// Construye el documento y lo escribe en la ruta por trozos, según se compone,
// reemplazando el fichero de forma atómica (EscrituraAtomica: nunca a través
// de un enlace, nunca sobre una de las `entradas`, nunca en algo que no sea un
// fichero normal). Lo que haría fallar el documento (PrepararDocumento) se
// mira antes de abrir el fichero; si algo falla, el fichero anterior queda
// entero y se lanza ErrorVelandra con el motivo.
void GuardarFactura(Factura& factura, const QString& ruta, const QStringList& entradas = {});

// El documento que GuardarFactura escribiría, pasado por la comprobación
// según se compone, sin escribirlo ni tenerlo entero en memoria. Lanza lo
// mismo que PrepararDocumento.
ResultadoComprobacion ComprobarFactura(Factura& factura, const OpcionesComprobacion& opciones = {});

// Escribe un texto ya hecho, con el mismo reemplazo atómico.
void GuardarDocumento(const QString& ruta, const QByteArray& texto);

// Dónde va la factura de "Generar Factura", sin el estado de la ventana:
// la ruta de una importación (se escribe ahí sin preguntar ni firmar), los
// ficheros que no se pisan y la carpeta que propone el diálogo, que pasa a
// ser la elegida; ultimoNombre, lo último propuesto en el diálogo.
struct DestinoGeneracion {
    QString importada;
    QStringList entradas;
    QString carpeta;
    QString ultimoNombre;
    ProblemaDeNombre propios; // lo que el diálogo no admite como destino
};

// Lo que escribe la factura ya comprobada en la ruta elegida (lo normal:
// compone, comprueba, escribe y anota en el libro, GenerarFacturaEnLibro).
// Lanza ErrorVelandra si no se escribe.
using EscrituraDeFactura =
    std::function<void(Factura& factura, const QString& ruta, const QStringList& entradas)>;

// "Generar Factura": PrepararGeneracion, y con el aviso lo enseña y termina;
// lo que haría fallar el documento, antes de elegir fichero; después la
// comprobación del documento (ComprobarFactura): con errores, un mensaje que
// los lista y termina sin escribir ni firmar nada; con avisos, pregunta si
// se genera de todos modos (No por defecto). Con destino.importada escribe
// ahí sin preguntar ni firmar; si no, pide el nombre (propone
// NombreFacturaPropuesto en destino.carpeta y deja ahí la carpeta elegida;
// pregunta antes de reemplazar; un nombre que no sirve de destino se explica
// y se vuelve a pedir), escribe y llama a firmar con lo escrito. Ninguna de
// destino.entradas se pisa nunca. Escribe con `escribir` (sin ella,
// GuardarFactura). Devuelve la ruta escrita, o vacío si no se escribió nada.
QString GenerarFactura(Factura& factura, DestinoGeneracion& destino, Dialogos& dialogos,
                       const PasoDeFirma& firmar, const OpcionesComprobacion& comprobacion = {},
                       const EscrituraDeFactura& escribir = {});

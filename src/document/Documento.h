#pragma once

#include "CodigosFacturae.h"

#include <QByteArray>
#include <QByteArrayView>
#include <functional>

class Factura;

// Espacios de nombres que declara la raíz fe:Facturae (CodigosFacturae.h).
inline constexpr const char* EspacioFirmaXml = facturae::NsFirma.data();
inline constexpr const char* EspacioFacturae = facturae::NsFacturae321.data();

// Descripción exacta de una línea de canon: su importe lleva seis decimales.
inline constexpr char16_t DescripcionCanon[] = u"CANON:CUOTA FIJA.";

// Construye el documento Facturae 3.2.1 sin firmar de la factura y lo devuelve
// como texto UTF-8 listo para guardar. Antes de empezar asienta la línea que
// se esté editando (lo que recalcula los totales), para que la cabecera y los
// totales del documento coincidan; al terminar la línea actual es la última.
// Lanza ErrorVelandra si la tabla de líneas está cerrada o si no hay elemento
// elegido en la lista del IRPF; en ambos casos no se ha escrito nada.
QByteArray ConstruirDocumento(Factura& factura);

// Lo mismo, entregando el texto por trozos, en orden, según se compone: el
// documento no llega a estar entero en memoria. Si falla a mitad, el destino
// ya ha recibido parte del texto.
void EscribirDocumento(Factura& factura, const std::function<void(QByteArrayView)>& destino);

// Lo que ConstruirDocumento hace antes de escribir y lo que la haría fallar:
// asienta la línea que se esté editando, recorre las líneas (la actual queda
// la última) y lanza el mismo ErrorVelandra si la tabla está cerrada o no hay
// elemento elegido en la lista del IRPF. Así quien va a escribir el documento
// por trozos sabe antes de empezar que no fallará.
void PrepararDocumento(Factura& factura);

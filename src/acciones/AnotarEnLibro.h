#pragma once

// Lo que se anota en el libro de la carpeta del programa al escribir o firmar
// una factura, y lo que el libro y el modo de registros añaden a su
// comprobación antes de escribirla.

#include "AnotarFactura.h"

#include <QDateTime>
#include <QString>
#include <functional>

// Anota en el libro de la carpeta el fichero recién escrito. Lanza
// ErrorVelandra (ErrorLibro si es del libro) con el motivo si no se anota.
AsientoFactura AnotarFichero(const QString& carpeta, const QString& ruta);

// La factura `entrada`, firmada en `firmada` a ese momento: anota la firma en
// el libro de la carpeta y, si la factura aún no estaba (una escrita por otro
// programa o antes de haber libro), también la factura. Lanza ErrorVelandra
// con el motivo si no se anota.
AsientoFactura AnotarFirmaDeFichero(const QString& carpeta, const QString& entrada,
                                    const QString& firmada, const QDateTime& momento);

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

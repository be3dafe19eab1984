#pragma once

// Una serie y un número emitidos otra vez con otro contenido: los ficheros
// que se llaman como la factura anterior y ya no dicen lo que dice la nueva
// se apartan con ".anterior-N" antes de la extensión
// (A-2024-015.anterior-1.XSIG), y el libro anota dónde quedaron. Son su
// copia firmada y su PDF, y la propia factura si la nueva se escribe en su
// mismo fichero (si no, la anterior sigue en el suyo, que es suyo).
// Nunca se borra nada: se aparta con un enlace, se anota, y solo entonces se
// quita el nombre viejo; un proceso muerto a medias deja, como mucho, el
// mismo fichero con los dos nombres.

#include "LibroFacturas.h"

#include <QString>
#include <QStringList>

struct FicherosApartados {
    // "de → a" por cada fichero apartado.
    QStringList movidos;
    // Lo que se dice al usuario; vacío si no había nada que apartar.
    QString aviso;
};

// Los ficheros de `anterior` que hay que apartar al escribir la nueva en
// `destino`: su firmada (la anotada y la de su nombre con ".XSIG"), su PDF
// (su nombre con ".pdf" o ".PDF") y, si es `destino`, ella misma. Los de
// `intocables` (lo que se está leyendo) no se mueven.
QStringList FicherosDeAnterior(const AsientoFactura& anterior, const QString& destino,
                               const QStringList& intocables);

// El nombre apartado: "carpeta/A-2024-015.anterior-3.XSIG".
QString NombreApartado(const QString& ruta, int n);

// Aparta los ficheros de `anterior` con el primer N libre para todos y lo
// anota en el libro (si lo hay). Lo que no se puede apartar se dice en el
// aviso y se deja donde está.
FicherosApartados ApartarAnterior(LibroFacturas* libro, const AsientoFactura& anterior,
                                  const QString& destino, const QStringList& intocables);

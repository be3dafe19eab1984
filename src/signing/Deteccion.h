#pragma once

#include <QString>
#include <QStringList>

// Carpetas donde el escritorio guarda las entradas de los programas
// instalados: $XDG_DATA_HOME (o ~/.local/share) y cada carpeta de
// $XDG_DATA_DIRS (o /usr/local/share:/usr/share), cada una con
// "/applications". La primera manda si un programa aparece en varias.
QStringList CarpetasAplicacionesPorDefecto();

// Nombres visibles de los programas instalados, ordenados sin distinguir
// mayúsculas. Cuenta cada fichero *.desktop cuyo grupo [Desktop Entry] tiene
// Name (el nombre) y Exec (solo importa que esté). Lo que no se puede leer, lo
// que no es un fichero normal (un enlace a un dispositivo o a una tubería) y
// lo que pasa de 1 MB se salta; una entrada con Hidden=true cuenta como
// desinstalada.
QStringList BuscarAutoFirma(const QStringList& carpetasAplicaciones);

// Líneas del área de mensajes tras la búsqueda: "Indica ruta de instalación de
// AutoFirma" si algún nombre, en mayúsculas ASCII, contiene "AUTOFIRMA"; si no,
// las cuatro líneas que dicen que no se ha detectado.
QStringList TextoDeteccion(const QStringList& nombres);

#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// Carpetas donde el escritorio guarda las entradas de los programas
// instalados: $XDG_DATA_HOME (o ~/.local/share) y cada carpeta de
// $XDG_DATA_DIRS (o /usr/local/share:/usr/share), cada una con
// "/applications". La primera manda si un programa aparece en varias.
QStringList CarpetasAplicacionesPorDefecto();

// Un programa instalado: el Name y el Exec de su entrada, y la ruta de esta.
struct ProgramaInstalado {
    QString nombre;
    QString exec;
    QString entrada;
};

// Los programas instalados, ordenados por nombre sin distinguir mayúsculas.
// Cuenta cada fichero *.desktop cuyo grupo [Desktop Entry] tiene Name y Exec.
// Lo que no se puede leer, lo que no es un fichero normal (un enlace a un
// dispositivo o a una tubería) y lo que pasa de 1 MB se salta; una entrada con
// Hidden=true cuenta como desinstalada.
std::vector<ProgramaInstalado> ProgramasInstalados(const QStringList& carpetasAplicaciones);

// Sus nombres visibles, en el mismo orden.
QStringList BuscarAutoFirma(const QStringList& carpetasAplicaciones);

// El nombre, en mayúsculas ASCII, contiene "AUTOFIRMA".
bool EsAutoFirma(const QString& nombre);

// El programa que arranca una línea Exec: su primera palabra (tras "env" y
// sus variables), sin comillas; sin carpeta, se busca en el PATH (si no
// está, se devuelve tal cual).
QString ProgramaDeExec(const QString& exec);

// La entrada de AutoFirma entre los instalados: la primera cuyo programa
// existe y se puede ejecutar o, si ninguna, la primera.
struct AutoFirmaDetectada {
    QString entrada;  // el fichero .desktop
    QString programa; // lo que arranca su Exec
    bool existe = false;
};
std::optional<AutoFirmaDetectada>
DetectarAutoFirma(const std::vector<ProgramaInstalado>& instalados);

// Líneas del área de mensajes tras la búsqueda: "Indica ruta de instalación de
// AutoFirma" si algún nombre es de AutoFirma; si no, las cuatro líneas que
// dicen que no se ha detectado.
QStringList TextoDeteccion(const QStringList& nombres);

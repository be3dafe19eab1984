#pragma once

#include <QString>
#include <functional>

// Dónde viven los ficheros del programa (Registro.Ini, Concellos.Ini,
// Importa/Factura.Ini y los demás). Junto al ejecutable cuando su carpeta es
// de una copia que se puede escribir: la carpeta de compilación, una copia
// portátil. En la carpeta de configuración del usuario
// ($XDG_CONFIG_HOME/velandra, por defecto ~/.config/velandra), creada al
// pedirla, cuando el programa está instalado (su carpeta está en el árbol que
// deja el paquete o `make install`, con la entrada de escritorio en
// ../share/applications) o cuando no se puede escribir en su carpeta.
QString CarpetaDatos(const QString& carpetaPrograma);

// La carpeta del programa es la de una instalación.
bool ProgramaInstalado(const QString& carpetaPrograma);

// Por qué `ruta` no puede ser la salida de una orden o de un diálogo de
// guardar: es uno de los ficheros del propio programa en la carpeta de datos
// `carpetaDatos` (Registro.Ini, Concellos.Ini, el libro Facturas.db y sus
// compañeros de SQLite, los ".lock" de los INI, el certificado de firma que
// nombra Registro.Ini) o el propio programa (en
// `carpetaPrograma`). En español, sin la ruta ni punto final, para
// MensajeNoSeEscribe; vacío si no es ninguno.
QString ProblemaFicheroPropio(const QString& ruta, const QString& carpetaDatos,
                              const QString& carpetaPrograma);
// Lo mismo como función de la ruta, para los diálogos de guardar.
std::function<QString(const QString& ruta)> FicherosPropios(const QString& carpetaDatos,
                                                            const QString& carpetaPrograma);

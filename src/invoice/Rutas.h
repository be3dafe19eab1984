#pragma once

// Las rutas en los mensajes, escritas como las escribe el sistema (con "\"
// en Windows): el usuario reconoce la suya y la puede copiar tal cual.

#include <QString>

// La ruta con los separadores del sistema. No lanza.
QString Nativa(const QString& ruta);

// La misma, completa desde la carpeta actual: de un nombre relativo, el
// mensaje dice qué fichero es. No lanza.
QString NativaAbsoluta(const QString& ruta);

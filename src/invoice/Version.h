#pragma once

#include <QString>

// "Ver. " y las cuatro cifras de la versión del programa (la del proyecto CMake).
QString VersionPrograma();

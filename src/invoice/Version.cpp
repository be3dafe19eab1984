/*
 * Builds the version label, empty when VELANDRA_VERSION is not defined.
 */
#include "Version.h"

QString VersionPrograma() {
#ifdef VELANDRA_VERSION
    return QStringLiteral("Ver. ") + QStringLiteral(VELANDRA_VERSION);
#else
    return QString();
#endif
}

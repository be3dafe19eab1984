#include "CarpetaDatos.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

bool ProgramaInstalado(const QString& carpetaPrograma) {
    // Lo que `make install` y el paquete ponen junto a los programas; una
    // carpeta de compilación o una copia suelta no lo tienen.
    return QFileInfo::exists(
        QDir(carpetaPrograma)
            .filePath(QStringLiteral("../share/applications/es.velandra.Velandra.desktop")));
}

QString CarpetaDatos(const QString& carpetaPrograma) {
    const QFileInfo programa(carpetaPrograma);
    if (!ProgramaInstalado(carpetaPrograma) && programa.isDir() && programa.isWritable())
        return carpetaPrograma;
    const QString carpeta =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
        QStringLiteral("/velandra");
    // Si no se puede crear, la primera escritura lo dirá con su ruta.
    QDir().mkpath(carpeta);
    return carpeta;
}

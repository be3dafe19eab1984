/*
 * Writes paths with the platform's separators; the absolute form is resolved from the current
 * directory.
 */
#include "Rutas.h"

#include <QDir>
#include <QFileInfo>

QString Nativa(const QString& ruta) {
    return QDir::toNativeSeparators(ruta);
}

QString NativaAbsoluta(const QString& ruta) {
    return Nativa(QFileInfo(ruta).absoluteFilePath());
}

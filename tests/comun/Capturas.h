#pragma once

// Lo que comparten los programas de `make screenshots`: guardar una ventana
// como PNG en la carpeta de las capturas.

#include <QApplication>
#include <QDir>
#include <QWidget>
#include <cstdio>

// mostrar: false si la ventana ya se mostró para dejarla como se quiere ver.
inline bool Guardar(QWidget& ventana, const QString& carpeta, const QString& nombre,
                    bool mostrar = true) {
    if (mostrar)
        ventana.show();
    QApplication::processEvents();
    const QString ruta = QDir(carpeta).filePath(nombre + QStringLiteral(".png"));
    const bool bien = ventana.grab().save(ruta);
    ventana.hide();
    if (!bien)
        std::fprintf(stderr, "No se pudo guardar %s\n", qPrintable(ruta));
    return bien;
}

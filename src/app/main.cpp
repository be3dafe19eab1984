#include "invoice/Version.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velandra"));
    QApplication::setApplicationDisplayName(QStringLiteral("Velandra"));
    QWidget ventana;
    ventana.setWindowTitle(QStringLiteral("Generación de Velandra. ") + VersionPrograma());
    ventana.resize(991, 741);
    ventana.show();
    return app.exec();
}

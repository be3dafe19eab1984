#include "Arranque.h"
#include "CarpetaDatos.h"
#include "uPrincipal.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    // El nombre visible sale de aquí; fijarlo aparte haría que Qt lo añadiera
    // al final de cada título de ventana.
    QApplication::setApplicationName(QStringLiteral("Velandra"));
    CargarTraduccionesQt(app);
    TForm2 ventana(CarpetaDatos(QCoreApplication::applicationDirPath()));
    ventana.show();
    return app.exec();
}

#include "Arranque.h"
#include "CarpetaDatos.h"
#include "ResumenEventos.h"
#include "uPrincipal.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    // El nombre visible sale de aquí; fijarlo aparte haría que Qt lo añadiera
    // al final de cada título de ventana.
    QApplication::setApplicationName(QStringLiteral("Velandra"));
    CargarTraduccionesQt(app);
    const QString carpeta = CarpetaDatos(QCoreApplication::applicationDirPath());
    TForm2 ventana(carpeta);
    // El resumen de eventos de «NO VERI*FACTU», cada tantas horas y al cerrar.
    ResumenEventos resumen(carpeta);
    ventana.show();
    return app.exec();
}

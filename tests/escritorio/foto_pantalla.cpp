// Foto de la pantalla X entera en PNG, para la prueba de escritorio.
// Uso: foto_pantalla <fichero.png>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc < 2)
        return 2;
    QScreen* pantalla = QGuiApplication::primaryScreen();
    if (!pantalla)
        return 1;
    return pantalla->grabWindow(0).save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}

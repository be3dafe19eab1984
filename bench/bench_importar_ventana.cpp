// Importar un fichero en la ventana principal: desde la acción "Capturar
// Datos" hasta los totales mostrados y la ventana repintada. Escribe una línea
// "importada_ms=N" por ronda, y sale con error si la importación no dejó las
// líneas del fichero o no mostró un total.
//
//   bench_importar_ventana FICHERO LINEAS [RONDAS]
//
// La carpeta del programa es una temporal sin Importa/Factura.Ini, así que la
// importación "elige" el fichero en el diálogo de abrir (grabado). Las fechas
// del fichero se leen con el idioma del sistema (LC_ALL).
#include "comun/DialogosPrueba.h"
#include "uPrincipal.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <cstdio>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velandra"));
    if (argc < 3) {
        std::fprintf(stderr, "Uso: %s FICHERO LINEAS [RONDAS]\n", argv[0]);
        return 2;
    }
    const QString fichero = QString::fromLocal8Bit(argv[1]);
    const int lineas = std::atoi(argv[2]);
    const int rondas = argc > 3 ? std::atoi(argv[3]) : 3;

    QTemporaryDir carpeta;
    DialogosGrabados dialogos;
    TForm2 ventana(carpeta.path(), &dialogos);
    ventana.show();
    if (!QTest::qWaitForWindowExposed(&ventana))
        return 1;
    // "Capturar Datos" está oculto, pero su clic es el de siempre.
    auto* capturar = ventana.findChild<QToolButton*>(QStringLiteral("AdvSmoothButton2"));
    auto* total = ventana.findChild<QLineEdit*>(QStringLiteral("eTotal"));

    for (int r = 0; r < rondas; ++r) {
        dialogos.respuestas.enqueue(fichero);
        QElapsedTimer reloj;
        reloj.start();
        capturar->click();
        QApplication::processEvents();
        const double ms = static_cast<double>(reloj.nsecsElapsed()) / 1e6;
        if (ventana.factura().Lineas.Cuantas() != lineas ||
            total->text() == QStringLiteral("0,00") ||
            !dialogos.De(QStringLiteral("error")).isEmpty()) {
            std::fprintf(stderr, "La importación no terminó bien: %d líneas, total %s\n",
                         ventana.factura().Lineas.Cuantas(), qPrintable(total->text()));
            return 1;
        }
        std::printf("importada_ms=%.1f\n", ms);
        std::fflush(stdout);
    }
    return 0;
}

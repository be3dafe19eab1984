// Tiempo desde que arranca el proceso hasta que la ventana principal se ha
// mostrado y pintado por primera vez; entonces sale. Hace lo mismo que
// src/app/main.cpp y escribe en la salida "mostrada_ms=N".
//
// El arranque del proceso es su hora de inicio en /proc/self/stat (campo 22,
// en tics de reloj desde el arranque del sistema: centésimas de segundo).
#include "uPrincipal.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

double SegundosDesdeElArranque() {
    std::ifstream f("/proc/self/stat");
    const std::string stat((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // Tras el nombre del programa, entre paréntesis, van los campos 3 y siguientes.
    std::istringstream campos(stat.substr(stat.rfind(')') + 2));
    std::string campo;
    for (int i = 3; i < 22; ++i)
        campos >> campo;
    unsigned long long inicio = 0;
    campos >> inicio;
    timespec ahora{};
    clock_gettime(CLOCK_BOOTTIME, &ahora);
    return static_cast<double>(ahora.tv_sec) + static_cast<double>(ahora.tv_nsec) / 1e9 -
           static_cast<double>(inicio) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Espera el primer pintado de la ventana y, cuando el bucle de eventos ha
// terminado con él, apunta la hora y sale.
class Vigia : public QObject {
public:
    explicit Vigia(QWidget* ventana) : ventana_(ventana) { ventana_->installEventFilter(this); }

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override {
        if (objeto == ventana_ && evento->type() == QEvent::Paint && !visto_) {
            visto_ = true;
            QTimer::singleShot(0, [] {
                std::printf("mostrada_ms=%.0f\n", SegundosDesdeElArranque() * 1000);
                std::fflush(stdout);
                QCoreApplication::quit();
            });
        }
        return false;
    }

private:
    QWidget* ventana_;
    bool visto_ = false;
};

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velandra"));
    TForm2 ventana;
    Vigia vigia(&ventana);
    ventana.show();
    // Sin pintado en 10 s, algo va mal: sale con error.
    QTimer::singleShot(10000, [] { QCoreApplication::exit(1); });
    return app.exec();
}

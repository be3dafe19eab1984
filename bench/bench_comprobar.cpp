// La comprobación de un fichero de factura, sola, para medir su tiempo y su
// memoria máxima desde fuera (/usr/bin/time, perf):
//
//   bench_comprobar FICHERO [VECES]
//
// Escribe los milisegundos de cada vuelta y los hallazgos de la última.
#include "Comprobacion.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "Uso: bench_comprobar FICHERO [VECES]\n");
        return 2;
    }
    const int veces = args.size() > 2 ? args[2].toInt() : 1;
    ResultadoComprobacion r;
    for (int i = 0; i < veces; ++i) {
        QElapsedTimer reloj;
        reloj.start();
        r = ComprobarFichero(args[1]);
        std::printf("comprobar_ms=%lld\n", static_cast<long long>(reloj.elapsed()));
    }
    for (const Hallazgo& h : r.hallazgos)
        std::printf("%s: %s\n", h.EsError() ? "error" : "aviso", qPrintable(h.mensaje));
    return r.HayErrores() ? 1 : 0;
}

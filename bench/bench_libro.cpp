// El libro de facturas con 100 000 facturas (diez años, 2015-2024): cuánto
// cuesta anotar una, buscar una repetida, listar un trimestre y un año con
// sus sumas, recorrerlo buscando daños y hacer su copia de seguridad.
//
//   bench_libro CARPETA [FACTURAS] [RONDAS]
//
// El libro lleno se guarda en CARPETA/lleno y se rehace solo si falta; cada
// ejecución mide sobre una copia, para que lo anotado al medir no se acumule.
// Escribe una línea "nombre_ms=mediana" por medida (y "_p95_ms" donde cuenta).
#include "LibroFacturas.h"
#include "libro/LibroPrueba.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

#include <unistd.h>

namespace {

const QDate kInicio(2015, 1, 1);

QDate FechaDe(int i, int total) {
    return kInicio.addDays(qint64(i) * 3652 / total);
}

double Percentil(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(p * double(v.size() - 1) + 0.5))];
}

// El tiempo de procesador del proceso: en una máquina cargada dice lo que
// cuesta la operación sin la espera por el procesador.
double MsDeCpu() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

void Medida(const char* nombre, int rondas, const std::function<void(int)>& paso,
            bool p95 = false) {
    std::vector<double> ms, cpu;
    for (int r = 0; r < rondas; ++r) {
        const double cpu0 = MsDeCpu();
        QElapsedTimer t;
        t.start();
        paso(r);
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
        cpu.push_back(MsDeCpu() - cpu0);
    }
    std::printf("%s_ms=%.3f\n%s_cpu_ms=%.3f\n", nombre, Percentil(ms, 0.5), nombre,
                Percentil(cpu, 0.5));
    if (p95)
        std::printf("%s_p95_ms=%.3f\n", nombre, Percentil(ms, 0.95));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "uso: bench_libro CARPETA [FACTURAS] [RONDAS]\n");
        return 2;
    }
    const QDir carpeta(args[1]);
    const int total = args.size() > 2 ? args[2].toInt() : 100000;
    const int rondas = args.size() > 3 ? args[3].toInt() : 50;
    const QString lleno = carpeta.filePath(QStringLiteral("lleno"));
    const QString medida = carpeta.filePath(QStringLiteral("medida"));
    try {
        QDir().mkpath(lleno);
        {
            LibroFacturas libro(lleno);
            const qint64 hay = libro.Sumar({}).Facturas;
            if (hay != total) {
                if (hay != 0) {
                    std::fprintf(stderr, "%s tiene %lld facturas y no %d: bórrelo\n",
                                 qPrintable(libro.Ruta()), hay, total);
                    return 1;
                }
                std::fprintf(stderr, "llenando el libro con %d facturas...\n", total);
                QElapsedTimer t;
                t.start();
                // Por tandas de mil en una transacción, como anota generar
                // muchos ficheros: cada transacción va al disco.
                std::vector<Confirmacion> tanda;
                for (int i = 1; i <= total; ++i) {
                    tanda.push_back({0, AsientoPrueba(QStringLiteral("F"), i, FechaDe(i, total))});
                    if (tanda.size() == 1000 || i == total) {
                        libro.Confirmar(tanda, {});
                        tanda.clear();
                    }
                }
                std::printf("llenar_%d_s=%.1f\n", total, double(t.elapsed()) / 1000);
            }
        }
        QDir(medida).removeRecursively();
        QDir().mkpath(medida);
        if (!QFile::copy(LibroFacturas::RutaLibro(lleno), LibroFacturas::RutaLibro(medida))) {
            std::fprintf(stderr, "no se pudo copiar el libro lleno\n");
            return 1;
        }
        // Que la copia no se esté escribiendo al disco mientras se mide.
        ::sync();
        std::printf("facturas=%d\nlibro_mb=%.1f\n", total,
                    double(QFileInfo(LibroFacturas::RutaLibro(medida)).size()) / 1e6);

        // Lo que hace una acción del programa con el libro cerrado: abrir,
        // anotar y cerrar; el último en cerrar vuelca el registro de escritura
        // y sincroniza el disco.
        Medida(
            "abrir_anotar_cerrar", rondas,
            [&](int r) {
                LibroFacturas otro(medida);
                otro.Anotar(AsientoPrueba(QStringLiteral("M"), r + 1, QDate(2024, 12, 30)));
            },
            true);
        LibroFacturas libro(medida);
        // Anotar una factura nueva en el libro abierto: la transacción entera.
        Medida(
            "anotar", rondas * 4,
            [&](int r) {
                libro.Anotar(AsientoPrueba(QStringLiteral("N"), r + 1, QDate(2024, 12, 30)));
            },
            true);
        // La consulta previa a escribir una factura.
        Medida("buscar_repetida", rondas * 4, [&](int r) {
            libro.Duplicado(QStringLiteral("F"), QString::number(1 + r * 997 % total),
                            QByteArray(64, '0'));
        });
        std::size_t filas = 0;
        Medida(
            "trimestre_con_sumas", rondas,
            [&](int r) {
                FiltroLibro f;
                f.Anio = 2015 + r % 10;
                f.Trimestre = 1 + r % 4;
                filas = libro.Listar(f).size();
                libro.Sumar(f);
            },
            true);
        std::printf("filas_trimestre=%zu\n", filas);
        Medida("anio_con_sumas", std::max(5, rondas / 5), [&](int r) {
            FiltroLibro f;
            f.Anio = 2015 + r % 10;
            filas = libro.Listar(f).size();
            libro.Sumar(f);
        });
        std::printf("filas_anio=%zu\n", filas);
        Medida("sumas_de_todo", std::max(5, rondas / 5), [&](int) { libro.Sumar({}); });
        Medida("comprobar", 3, [&](int) { libro.Comprobar(); });
        Medida("copia_de_seguridad", 3,
               [&](int) { libro.CopiaDeSeguridad(carpeta.filePath(QStringLiteral("copia.db"))); });
    } catch (const ErrorVelandra& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.mensaje()));
        return 1;
    }
    return 0;
}

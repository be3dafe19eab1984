// Los pasos del núcleo por separado, con los mismos ficheros de importación
// que mide scripts/bench.sh de extremo a extremo (bench/generar_importacion.sh).
//
//   Importacion/N    ImportarFichero de un fichero de N líneas (lectura del
//                    INI, líneas publicadas con sus totales)
//   Totales/N        N líneas añadidas y publicadas, cada una con sus totales
//   CalcularTotales/N  el recálculo entero sobre N líneas
//   Documento/N      ConstruirDocumento en memoria
//   Escritura/N      GuardarDocumento del texto ya hecho, en el disco
//   Generar/N        GuardarFactura como velandra-cli: documento y escritura
//                    por trozos a la vez
//   Comprobar/N      la comprobación (esquema y reglas) del documento ya hecho
//   DocumentoComprobado/N  el documento por trozos, comprobado según se
//                    compone y sin escribirlo: lo que cuesta de más generar
#include "ClientePorDefecto.h"
#include "Comprobacion.h"
#include "Documento.h"
#include "Factura.h"
#include "Generacion.h"
#include "Importacion.h"
#include "Totales.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

namespace {

QTemporaryDir* Carpeta() {
    static QTemporaryDir carpeta;
    return &carpeta;
}

const QLocale kEspanol(QLocale::Spanish, QLocale::Spain);

// El fichero de importación de n líneas, hecho una vez con el generador.
QString FicheroImportacion(int n) {
    const QString ruta = Carpeta()->filePath(QStringLiteral("imp%1.ini").arg(n));
    if (!QFile::exists(ruta)) {
        const int salida = QProcess::execute(
            QStringLiteral("bash"), {QStringLiteral(VELANDRA_GENERADOR), QString::number(n), ruta});
        if (salida != 0) {
            std::fprintf(stderr, "No se pudo generar %s\n", qPrintable(ruta));
            std::exit(1);
        }
    }
    return ruta;
}

void Importar(int n, Factura& f) {
    ImportarFichero(FicheroImportacion(n), f, kEspanol);
}

// Una factura importada de n líneas por cada n, hecha una vez.
Factura& Importada(int n) {
    static std::map<int, std::unique_ptr<Factura>> hechas;
    auto& f = hechas[n];
    if (!f) {
        f = std::make_unique<Factura>();
        PonerClientePorDefecto(*f);
        f->Lineas.Abrir();
        Importar(n, *f);
    }
    return *f;
}

void ContarLineas(benchmark::State& estado) {
    estado.SetItemsProcessed(estado.iterations() * estado.range(0));
}

void BM_Importacion(benchmark::State& s) {
    const int n = static_cast<int>(s.range(0));
    FicheroImportacion(n);
    for (auto _ : s) {
        Factura f;
        PonerClientePorDefecto(f);
        f.Lineas.Abrir();
        Importar(n, f);
        benchmark::DoNotOptimize(f.TotalFactura);
    }
    ContarLineas(s);
}

void BM_Totales(benchmark::State& s) {
    const int n = static_cast<int>(s.range(0));
    for (auto _ : s) {
        Factura f;
        Memoria& m = f.Lineas;
        m.Abrir();
        m.Reservar(n);
        for (int i = 1; i <= n; ++i) {
            m.Anadir();
            m.FijarNumero(CampoLinea::Precio, 1 + (i * 37) % 500 + ((i * 13) % 100) / 100.0);
            m.FijarNumero(CampoLinea::Cantidad, 1 + i % 9 + (i % 10) / 10.0);
            m.FijarNumero(CampoLinea::Dto, i % 4 == 0 ? 5 : 0);
            m.FijarNumero(CampoLinea::iva, (i % 7) * 3);
            m.Publicar();
        }
        benchmark::DoNotOptimize(f.TotalFactura);
    }
    ContarLineas(s);
}

void BM_CalcularTotales(benchmark::State& s) {
    Factura& f = Importada(static_cast<int>(s.range(0)));
    for (auto _ : s) {
        CalcularTotales(f);
        benchmark::DoNotOptimize(f.TotalFactura);
    }
    ContarLineas(s);
}

void BM_Documento(benchmark::State& s) {
    Factura& f = Importada(static_cast<int>(s.range(0)));
    for (auto _ : s) {
        const QByteArray texto = ConstruirDocumento(f);
        benchmark::DoNotOptimize(texto.constData());
    }
    ContarLineas(s);
}

void BM_Escritura(benchmark::State& s) {
    const QByteArray texto = ConstruirDocumento(Importada(static_cast<int>(s.range(0))));
    const QString ruta = Carpeta()->filePath(QStringLiteral("escritura.XML"));
    for (auto _ : s) {
        GuardarDocumento(ruta, texto);
        // El fichero anterior se borra fuera de la medida: cada vuelta
        // escribe uno nuevo, como la primera generación.
        s.PauseTiming();
        QFile::remove(ruta);
        s.ResumeTiming();
    }
    s.SetBytesProcessed(s.iterations() * texto.size());
    ContarLineas(s);
}

void BM_Generar(benchmark::State& s) {
    Factura& f = Importada(static_cast<int>(s.range(0)));
    const QString ruta = Carpeta()->filePath(QStringLiteral("generada.XML"));
    for (auto _ : s) {
        GuardarFactura(f, ruta);
        s.PauseTiming();
        QFile::remove(ruta);
        s.ResumeTiming();
    }
    ContarLineas(s);
}

void BM_Comprobar(benchmark::State& s) {
    const QByteArray texto = ConstruirDocumento(Importada(static_cast<int>(s.range(0))));
    for (auto _ : s) {
        const ResultadoComprobacion r = ComprobarTexto(texto);
        if (r.HayErrores()) {
            s.SkipWithError(qPrintable(r.Errores().join(u'\n')));
            break;
        }
    }
    s.SetBytesProcessed(s.iterations() * texto.size());
    ContarLineas(s);
}

void BM_DocumentoComprobado(benchmark::State& s) {
    Factura& f = Importada(static_cast<int>(s.range(0)));
    for (auto _ : s) {
        ComprobadorDocumento comprobador;
        EscribirDocumento(f, [&](QByteArrayView trozo) { comprobador.Dar(trozo); });
        benchmark::DoNotOptimize(comprobador.Terminar().hallazgos.size());
    }
    ContarLineas(s);
}

void Tamanos(benchmark::internal::Benchmark* b) {
    b->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(BM_Importacion)->Apply(Tamanos);
BENCHMARK(BM_Totales)->Apply(Tamanos);
BENCHMARK(BM_CalcularTotales)->Apply(Tamanos);
BENCHMARK(BM_Documento)->Apply(Tamanos);
BENCHMARK(BM_Escritura)->Apply(Tamanos);
BENCHMARK(BM_Generar)->Apply(Tamanos);
BENCHMARK(BM_Comprobar)->Apply(Tamanos);
BENCHMARK(BM_DocumentoComprobado)->Apply(Tamanos);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

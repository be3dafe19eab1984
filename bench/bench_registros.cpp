// Los registros de facturación con su firma: lo que cuesta anotar y firmar
// el registro de una factura (cada uno en su transacción, como lo hará la
// generación) y comprobar un libro con N registros (huellas, cadena, fechas
// y firmas). El libro se llena una vez en la carpeta y se reutiliza.
//
//   bench_registros CARPETA CERTIFICADO.p12 N RONDAS   (contraseña por la entrada)
//
// Escribe "clave=valor" por línea; sale con 1 si algo falla o la
// comprobación encuentra anomalías.
#include "AlmacenRegistros.h"
#include "Certificado.h"
#include "ClaveSecreta.h"
#include "Error.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

SistemaInformatico Sistema() {
    SistemaInformatico s;
    s.nombreRazon = QStringLiteral("Productora de Pruebas S.L.");
    s.nif = QStringLiteral("B15123456");
    s.nombreSistema = QStringLiteral("Velandra");
    s.idSistema = QStringLiteral("VL");
    s.version = QStringLiteral(VELANDRA_VERSION);
    s.numeroInstalacion = QStringLiteral("BANCO-1");
    return s;
}

DatosRegistroAlta Factura(qint64 i) {
    DatosRegistroAlta d;
    d.idEmisor = QStringLiteral("89890001K");
    d.nombreEmisor = QStringLiteral("Suministros de Banco, S.L.");
    d.numSerie = QStringLiteral("B%1").arg(i, 7, 10, QLatin1Char('0'));
    d.fechaExpedicion = QDate(2027, 1, 1).addDays(i % 365);
    d.descripcion = QStringLiteral("Mantenimiento, factura %1").arg(i);
    d.destinatarios.push_back(
        {QStringLiteral("Concello de Lugo"), QStringLiteral("P2702800D"), {}, {}, {}});
    DetalleDesglose x;
    x.tipo = 2100;
    x.base = 10000 + i;
    x.cuota = x.base * 21 / 100;
    d.desglose = {x};
    return d;
}

double Mediana(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double P95(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, v.size() * 95 / 100)];
}

qint64 Cuantos(QSqlDatabase& db) {
    QSqlQuery q(db);
    return q.exec(QStringLiteral("SELECT COUNT(*) FROM registros")) && q.next()
               ? q.value(0).toLongLong()
               : 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() != 5) {
        std::fprintf(stderr, "uso: bench_registros CARPETA CERTIFICADO N RONDAS\n");
        return 2;
    }
    try {
        char linea[256] = {};
        if (std::fgets(linea, sizeof linea, stdin) == nullptr)
            return 1;
        linea[std::strcspn(linea, "\r\n")] = '\0';
        const ClaveSecreta clave(linea, std::strlen(linea));
        const CertificadoFirma certificado = CertificadoFirma::Abrir(a[2], clave);
        const qint64 n = a[3].toLongLong();
        const int rondas = a[4].toInt();
        const SistemaInformatico sistema = Sistema();

        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
        db.setDatabaseName(QDir(a[1]).filePath(QStringLiteral("Facturas.db")));
        if (!db.open())
            throw ErrorVelandra(db.lastError().text());
        QSqlQuery(db).exec(QStringLiteral("PRAGMA journal_mode = WAL"));
        QSqlQuery(db).exec(QStringLiteral("PRAGMA synchronous = NORMAL"));
        PrepararRegistros(db);

        // Llenar hasta N, por lotes (una vez), con momentos de la última hora
        // (cien por segundo: el certificado de prueba es de ayer): los de las
        // rondas, de ahora, van después.
        const QDateTime momento = QDateTime::currentDateTime().addSecs(-3600 - n / 100);
        qint64 hay = Cuantos(db);
        while (hay < n) {
            db.transaction();
            for (int k = 0; k < 1000 && hay < n; ++k, ++hay)
                AnotarRegistroAlta(db, Factura(hay + 1), sistema, certificado,
                                   momento.addSecs(hay / 100));
            db.commit();
        }

        // Anotar y firmar una factura más, cada una en su transacción.
        std::vector<double> anotar;
        QElapsedTimer reloj;
        for (int r = 0; r < rondas; ++r) {
            reloj.start();
            db.transaction();
            AnotarRegistroAlta(db, Factura(hay + 1), sistema, certificado,
                               QDateTime::currentDateTime());
            db.commit();
            anotar.push_back(double(reloj.nsecsElapsed()) / 1e6);
            ++hay;
        }
        std::printf("registros=%lld\n", static_cast<long long>(hay));
        std::printf("anotar_firmar_ms=%.2f\nanotar_firmar_p95_ms=%.2f\n", Mediana(anotar),
                    P95(anotar));

        reloj.start();
        const ComprobacionRegistros c = ComprobarRegistros(db);
        std::printf("comprobar_ms=%lld\n", static_cast<long long>(reloj.elapsed()));
        std::printf("anomalias=%zu\n", c.anomaliasRegistros.size() + c.anomaliasEventos.size());
        if (!c.Correcta()) {
            std::fprintf(stderr, "%s\n", qPrintable(c.Mensajes().mid(0, 5).join(u'\n')));
            return 1;
        }
    } catch (const ErrorVelandra& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.mensaje()));
        return 1;
    }
    return 0;
}

// El libro con anulaciones y con varias rectificativas íntegras de una misma
// factura: la anulada sigue en el libro pero no suma, y la segunda íntegra
// reemplaza a la primera (nada se resta dos veces). Y el número que se
// propone a una rectificativa.

#include "LibroAnulaciones.h"
#include "LibroFacturas.h"
#include "Rectificar.h"
#include "document/RectificativaPrueba.h"
#include "libro/LibroPrueba.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

namespace {

AsientoFactura ConBase(AsientoFactura a, qint64 base) {
    a.IvaPorTipo = {{2100, base, base * 21 / 100}};
    a.BaseImponible = a.TotalBruto = base;
    a.TotalDescuento = 0;
    a.CuotaIva = base * 21 / 100;
    a.TipoIRPF = a.CuotaIRPF = 0;
    a.TotalFactura = a.BaseImponible + a.CuotaIva;
    return a;
}

// A 2024/0012, 100,00 de base, de febrero.
AsientoFactura Rectificada() {
    AsientoFactura a = ConBase(AsientoPrueba(QStringLiteral("A"), 12, QDate(2024, 2, 5)), 10000);
    a.Numero = QStringLiteral("2024/0012");
    return a;
}

AsientoFactura Integra(int numero, const QDate& fecha, qint64 base) {
    AsientoFactura a = ConBase(AsientoPrueba(QStringLiteral("R"), numero, fecha), base);
    a.Rectifica = RectificaLaDeFebrero(MetodoRectificacion::Integra);
    return a;
}

FiltroLibro Anio(int anio, int trimestre = 0) {
    FiltroLibro f;
    f.Anio = anio;
    f.Trimestre = trimestre;
    return f;
}

void Anular(LibroFacturas& libro, const AsientoFactura& a) {
    libro.EnTransaccion(QStringLiteral("anotar la anulación en"), [&](QSqlDatabase& db) {
        const auto f = FacturaEnVigorEnLibro(db, a.Serie, a.Numero);
        QVERIFY(f);
        AnotarAnulacionEnLibro(db, f->id, QDateTime::currentDateTime());
    });
}

} // namespace

class TestLibroAnulaciones : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // 100,00 corregida por R 1 (120,00) y luego otra vez por R 2 (130,00):
    // el año suma 130,00, lo de la última. Cada trimestre lleva lo que
    // cambió en él. El registro de R 2 sustituye lo que R 1 dejaba.
    void dosIntegrasNoRestanDosVeces() {
        QTemporaryDir dir;
        LibroFacturas libro(dir.path());
        libro.Anotar(Rectificada());
        const AsientoFactura r1 = libro.Anotar(Integra(1, QDate(2024, 4, 5), 12000));
        const AsientoFactura r2 = libro.Anotar(Integra(2, QDate(2024, 7, 5), 13000));
        QCOMPARE(libro.Sumar(Anio(2024)).BaseImponible, qint64(13000));
        QCOMPARE(libro.Sumar(Anio(2024)).CuotaIva, qint64(2730));
        QCOMPARE(libro.Sumar(Anio(2024)).TotalFactura, qint64(15730));
        QCOMPARE(libro.Sumar(Anio(2024, 1)).BaseImponible, qint64(10000));
        QCOMPARE(libro.Sumar(Anio(2024, 2)).BaseImponible, qint64(2000));
        QCOMPARE(libro.Sumar(Anio(2024, 3)).BaseImponible, qint64(1000));
        std::vector<IvaAsiento> iva = libro.Sumar(Anio(2024)).IvaPorTipo;
        QCOMPARE(iva.size(), 1u);
        QCOMPARE(iva.front().BaseImponible, qint64(13000));

        // Lo que cada una sustituye, como lo lee su registro.
        libro.EnTransaccion(QStringLiteral("leer"), [&](QSqlDatabase& db) {
            const auto de1 =
                SustituidaEnLibro(db, r1.Sha256, QStringLiteral("A"), QStringLiteral("2024/0012"));
            const auto de2 =
                SustituidaEnLibro(db, r2.Sha256, QStringLiteral("A"), QStringLiteral("2024/0012"));
            QVERIFY(de1 && de2);
            QCOMPARE(de1->base, qint64(10000));
            QCOMPARE(de1->cuota, qint64(2100));
            QCOMPARE(de2->base, qint64(12000));
            QCOMPARE(de2->numero, QStringLiteral("1"));
        });

        // Anulada R 2, vuelve a valer R 1.
        Anular(libro, r2);
        QCOMPARE(libro.Sumar(Anio(2024)).BaseImponible, qint64(12000));
        QCOMPARE(libro.Sumar(Anio(2024, 3)).BaseImponible, qint64(0));
    }

    // La anulada se lista, con su momento, y no cuenta en las sumas ni en
    // el número de facturas; una sola vez, y nunca se quita.
    void anuladaNoSuma() {
        QTemporaryDir dir;
        LibroFacturas libro(dir.path());
        libro.Anotar(ConBase(AsientoPrueba(QStringLiteral("A"), 1, QDate(2024, 2, 1)), 5000));
        const AsientoFactura b =
            libro.Anotar(ConBase(AsientoPrueba(QStringLiteral("A"), 2, QDate(2024, 2, 2)), 7000));
        Anular(libro, b);
        const SumasLibro s = libro.Sumar(Anio(2024));
        QCOMPARE(s.Facturas, qint64(1));
        QCOMPARE(s.BaseImponible, qint64(5000));
        QCOMPARE(s.IvaPorTipo.front().BaseImponible, qint64(5000));
        const std::vector<AsientoFactura> filas = libro.Listar(Anio(2024));
        QCOMPARE(filas.size(), 2u);
        QVERIFY(!filas[0].EstaAnulada());
        QVERIFY(filas[1].EstaAnulada());
        QVERIFY(qAbs(filas[1].Anulada.secsTo(QDateTime::currentDateTime())) < 60);
        QVERIFY(TextoEstadoRectificacion(filas[1]).startsWith(QStringLiteral("Anulada el ")));

        // Dos veces, no: la tabla no lo admite, ni que se borre.
        QVERIFY_THROWS_EXCEPTION(ErrorVelandra, Anular(libro, b));
        libro.EnTransaccion(QStringLiteral("probar"), [&](QSqlDatabase& db) {
            QSqlQuery q(db);
            QVERIFY(!q.exec(QStringLiteral("DELETE FROM anulaciones")));
            QVERIFY(!q.exec(QStringLiteral("UPDATE anulaciones SET anulada = ''")));
        });
        QVERIFY(libro.Listar(Anio(2024))[1].EstaAnulada());
    }

    void siguienteNumero_data() {
        QTest::addColumn<QStringList>("numeros");
        QTest::addColumn<QString>("siguiente");
        QTest::newRow("ninguno") << QStringList{} << QStringLiteral("1");
        QTest::newRow("con ceros")
            << QStringList{"2024/015", "2024/016", "2024/009"} << QStringLiteral("2024/017");
        QTest::newRow("una cifra más") << QStringList{"9", "8"} << QStringLiteral("10");
        QTest::newRow("sin cifras al final") << QStringList{"ABC"} << QStringLiteral("1");
        QTest::newRow("prefijos distintos")
            << QStringList{"B7", "A0008"} << QStringLiteral("A0009");
    }
    void siguienteNumero() {
        QFETCH(QStringList, numeros);
        QFETCH(QString, siguiente);
        QCOMPARE(SiguienteNumero(std::vector<QString>(numeros.begin(), numeros.end())), siguiente);
    }
};

QTEST_GUILESS_MAIN(TestLibroAnulaciones)
#include "TestLibroAnulaciones.moc"

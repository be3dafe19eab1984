// El libro con rectificativas: el enlace entre la rectificativa y la que
// rectifica, leído del propio documento, y las sumas del trimestre según el
// método (la íntegra sustituye, la de diferencias suma lo que lleva).

#include "AnotarEnLibro.h"
#include "Documento.h"
#include "Generacion.h"
#include "LibroFacturas.h"
#include "Rectificar.h"
#include "Totales.h"
#include "document/RectificativaPrueba.h"
#include "libro/LibroPrueba.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <map>

namespace {

// La rectificativa R de la factura A 2024/0012 con esos importes: solo base al 21 %.
AsientoFactura Rectificativa(int numero, const QDate& fecha, MetodoRectificacion metodo,
                             qint64 base) {
    AsientoFactura a = AsientoPrueba(QStringLiteral("R"), numero, fecha);
    a.IvaPorTipo = {{2100, base, base * 21 / 100}};
    a.BaseImponible = a.TotalBruto = base;
    a.TotalDescuento = 0;
    a.CuotaIva = base * 21 / 100;
    a.TipoIRPF = a.CuotaIRPF = 0;
    a.TotalFactura = a.BaseImponible + a.CuotaIva;
    a.Rectifica = RectificaLaDeFebrero(metodo);
    return a;
}

AsientoFactura Rectificada() {
    AsientoFactura a = AsientoPrueba(QStringLiteral("A"), 12, QDate(2024, 2, 5));
    a.Numero = QStringLiteral("2024/0012");
    a.IvaPorTipo = {{2100, 10000, 2100}};
    a.BaseImponible = a.TotalBruto = 10000;
    a.TotalDescuento = 0;
    a.CuotaIva = 2100;
    a.TipoIRPF = a.CuotaIRPF = 0;
    a.TotalFactura = 12100;
    return a;
}

FiltroLibro Trimestre(int anio, int trimestre) {
    FiltroLibro f;
    f.Anio = anio;
    f.Trimestre = trimestre;
    return f;
}

} // namespace

class TestLibroRectificativas : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A 2024/0012 (base 100,00, febrero) debía ser de 90,00: la íntegra lleva 90,00
    // y la de diferencias -10,00. Sea cual sea el método, el año suma 90,00;
    // el trimestre de la rectificada no cambia y el de la rectificativa lleva
    // la diferencia, o todo si las dos son del mismo trimestre.
    void sumasPorMetodo_data() {
        QTest::addColumn<int>("metodo");
        QTest::addColumn<qint64>("base");
        QTest::addColumn<QDate>("fecha");
        QTest::addColumn<qint64>("primero");
        QTest::addColumn<qint64>("segundo");
        const auto integra = int(MetodoRectificacion::Integra);
        const auto diferencias = int(MetodoRectificacion::Diferencias);
        QTest::newRow("íntegra, otro trimestre")
            << integra << qint64(9000) << QDate(2024, 4, 5) << qint64(10000) << qint64(-1000);
        QTest::newRow("diferencias, otro trimestre")
            << diferencias << qint64(-1000) << QDate(2024, 4, 5) << qint64(10000) << qint64(-1000);
        QTest::newRow("íntegra, mismo trimestre")
            << integra << qint64(9000) << QDate(2024, 3, 1) << qint64(9000) << qint64(0);
        QTest::newRow("diferencias, mismo trimestre")
            << diferencias << qint64(-1000) << QDate(2024, 3, 1) << qint64(9000) << qint64(0);
    }
    void sumasPorMetodo() {
        QFETCH(int, metodo);
        QFETCH(qint64, base);
        QFETCH(QDate, fecha);
        QFETCH(qint64, primero);
        QFETCH(qint64, segundo);
        QTemporaryDir dir;
        LibroFacturas libro(dir.path());
        libro.Anotar(Rectificada());
        libro.Anotar(AsientoPrueba(QStringLiteral("A"), 16, QDate(2024, 5, 2))); // otra cualquiera
        const SumasLibro antes = libro.Sumar(Trimestre(2024, 2));
        libro.Anotar(Rectificativa(1, fecha, MetodoRectificacion(metodo), base));

        const SumasLibro anio = libro.Sumar(Trimestre(2024, 0));
        const SumasLibro q1 = libro.Sumar(Trimestre(2024, 1));
        const SumasLibro q2 = libro.Sumar(Trimestre(2024, 2));
        QCOMPARE(q1.BaseImponible, primero);
        QCOMPARE(q2.BaseImponible - antes.BaseImponible, segundo);
        QCOMPARE(anio.BaseImponible - antes.BaseImponible, qint64(9000));
        QCOMPARE(anio.CuotaIva - antes.CuotaIva, qint64(1890));
        QCOMPARE(anio.TotalFactura - antes.TotalFactura, qint64(10890));
        QCOMPARE(q1.TotalFactura, primero + primero * 21 / 100);
        // El IVA por tipo cuadra con la base.
        qint64 base21 = 0;
        for (const IvaAsiento& i : q1.IvaPorTipo)
            base21 += i.BaseImponible;
        QCOMPARE(base21, primero);
        QCOMPARE(q1.Facturas, fecha.month() <= 3 ? 2 : 1);
    }

    // Una íntegra cuya rectificada no está en el libro suma lo que lleva; una
    // rectificativa reemplazada por otra con su serie y número ya no cuenta
    // ni enlaza.
    void sinRectificadaYReemplazada() {
        QTemporaryDir dir;
        LibroFacturas libro(dir.path());
        libro.Anotar(Rectificativa(1, QDate(2024, 4, 5), MetodoRectificacion::Integra, 9000));
        QCOMPARE(libro.Sumar(Trimestre(2024, 2)).BaseImponible, qint64(9000));

        libro.Anotar(Rectificada());
        QCOMPARE(libro.Sumar(Trimestre(2024, 2)).BaseImponible, qint64(-1000));
        // Se vuelve a emitir R 1, ya no rectificativa.
        libro.Anotar(AsientoPrueba(QStringLiteral("R"), 1, QDate(2024, 4, 5), 7));
        QCOMPARE(libro.Sumar(Trimestre(2024, 1)).BaseImponible, qint64(10000));
        for (const AsientoFactura& a : libro.Listar({})) {
            QVERIFY2(a.RectificadaPor.empty(), qPrintable(a.Numero));
            QVERIFY(!a.Rectifica);
        }
    }

    // Del documento escrito al libro: la rectificativa dice a cuál
    // rectifica y cómo, y las dos se ven enlazadas.
    void enlaceDesdeElDocumento() {
        QTemporaryDir dir;
        const auto escribir = [&](const QString& nombre,
                                  const std::function<void(Factura&)>& ajustar) {
            Factura f;
            FacturaJuridica(f);
            ajustar(f);
            for (std::size_t i = 0; i < f.Centros.size(); ++i)
                f.CentrosOcultos[i] = f.Centros[i];
            CalcularTotales(f);
            const QString ruta = QDir(dir.path()).filePath(nombre);
            GuardarDocumento(ruta, ConstruirDocumento(f));
            return ruta;
        };
        Factura original;
        FacturaJuridica(original);
        const QString serie = original.Serie, numero = original.Numero;
        const QDate fecha = original.FechaFactura;
        AnotarFichero(dir.path(), escribir(QStringLiteral("original.XML"), [](Factura&) {}));
        AnotarFichero(dir.path(), escribir(QStringLiteral("rectificativa.XML"), [&](Factura& f) {
                          f.Serie = QStringLiteral("R") + serie;
                          f.FechaFactura = fecha.addDays(40);
                          DatosRectificativa r;
                          r.SerieRectificada = serie;
                          r.NumeroRectificada = numero;
                          r.FechaRectificada = fecha;
                          r.Motivo = QStringLiteral("02");
                          r.Metodo = MetodoRectificacion::Diferencias;
                          std::tie(r.InicioPeriodo, r.FinPeriodo) = TrimestreDe(fecha);
                          f.Rectificativa = r;
                      }));
        LibroFacturas libro(dir.path());
        const std::vector<AsientoFactura> filas = libro.Listar({});
        QCOMPARE(filas.size(), 2u);
        const AsientoFactura& o = filas[0].Serie == serie ? filas[0] : filas[1];
        const AsientoFactura& r = filas[0].Serie == serie ? filas[1] : filas[0];
        QVERIFY(!o.Rectifica);
        QVERIFY(r.Rectifica);
        QCOMPARE(r.Rectifica->SerieRectificada, serie);
        QCOMPARE(r.Rectifica->NumeroRectificada, numero);
        QCOMPARE(r.Rectifica->FechaRectificada, fecha);
        QCOMPARE(r.Rectifica->Motivo, QStringLiteral("02"));
        QCOMPARE(r.Rectifica->Metodo, MetodoRectificacion::Diferencias);
        QCOMPARE(TextoRectificacion(r), QStringLiteral("Rectifica ") + SerieNumero(serie, numero));
        QCOMPARE(TextoRectificacion(o),
                 QStringLiteral("Rectificada por ") + SerieNumero(r.Serie, r.Numero));
        // Buscar enlaza igual que listar.
        QCOMPARE(libro.Buscar(o.Sha256)->RectificadaPor, o.RectificadaPor);
    }

    // La rectificativa se prepara con lo que dice el fichero de la
    // rectificada: comprador, centros y líneas; sin fichero, no cambia nada.
    void prepararDesdeElFichero() {
        QTemporaryDir dir;
        Factura original;
        FacturaJuridica(original);
        for (std::size_t i = 0; i < original.Centros.size(); ++i)
            original.CentrosOcultos[i] = original.Centros[i];
        CalcularTotales(original);
        const QString ruta = QDir(dir.path()).filePath(QStringLiteral("original.XML"));
        GuardarDocumento(ruta, ConstruirDocumento(original));
        const AsientoFactura a = AnotarFichero(dir.path(), ruta);

        PropuestaRectificativa p = ProponerRectificativa(a, QString());
        QCOMPARE(p.serie, a.Serie + QStringLiteral("R"));
        QCOMPARE(p.datos.NumeroRectificada, a.Numero);
        QCOMPARE(p.datos.InicioPeriodo, TrimestreDe(a.FechaFactura).first);
        QCOMPARE(ProponerRectificativa(a, QStringLiteral("RX")).serie, QStringLiteral("RX"));

        Factura f;
        f.Serie = QStringLiteral("Z");
        p.datos.Metodo = MetodoRectificacion::Diferencias;
        const QDate hoy = a.FechaFactura.addDays(20);
        PrepararRectificativa(f, a, p.datos, p.serie, hoy);
        QCOMPARE(f.Serie, p.serie);
        QVERIFY(f.Numero.isEmpty());
        QCOMPARE(f.FechaFactura, hoy);
        QVERIFY(f.Rectificativa);
        QCOMPARE(f.Rectificativa->Metodo, MetodoRectificacion::Diferencias);
        QCOMPARE(f.Cliente.NIF, original.Cliente.NIF);
        QCOMPARE(f.Cliente.Nombre, original.Cliente.Nombre);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(f.Centros[i].Codigo, original.Centros[i].Codigo);
            QCOMPARE(f.CentrosOcultos[i].Codigo, original.Centros[i].Codigo);
        }
        QCOMPARE(f.Lineas.Cuantas(), original.Lineas.Cuantas());
        for (int i = 0; i < f.Lineas.Cuantas(); ++i) {
            const Linea &x = f.Lineas.LineaEn(i), &y = original.Lineas.LineaEn(i);
            QCOMPARE(x.Descripcion, y.Descripcion);
            QCOMPARE(x.Cantidad.value_or(0), y.Cantidad.value_or(0));
            QCOMPARE(x.Precio.value_or(0), y.Precio.value_or(0));
            QCOMPARE(x.Dto.value_or(0), y.Dto.value_or(0));
            QCOMPARE(x.iva.value_or(0), y.iva.value_or(0));
        }
        QCOMPARE(f.TotalFactura, original.TotalFactura);

        // El fichero ya no está: se dice, y la factura queda como estaba.
        QVERIFY(QFile::remove(ruta));
        Factura g;
        g.Serie = QStringLiteral("Z");
        bool lanzo = false;
        try {
            PrepararRectificativa(g, a, p.datos, p.serie, hoy);
        } catch (const ErrorVelandra& e) {
            lanzo = true;
            QVERIFY2(e.mensaje().contains(SerieNumero(a.Serie, a.Numero)), qPrintable(e.mensaje()));
        }
        QVERIFY(lanzo);
        QCOMPARE(g.Serie, QStringLiteral("Z"));
        QVERIFY(!g.Rectificativa);
    }
};

QTEST_GUILESS_MAIN(TestLibroRectificativas)
#include "TestLibroRectificativas.moc"

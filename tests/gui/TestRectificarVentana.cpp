// Rectificar desde "Facturas emitidas": la factura elegida pasa a la ventana
// principal como rectificativa por diferencias, se genera, y en el libro
// aparecen las dos enlazadas y las sumas con la diferencia.
#include "AyudaVentana.h"
#include "LibroFacturas.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>

namespace {

// Cuando la ventana modal con ese nombre esté a la vista, hace con ella lo
// pedido; no espera dentro de otra ventana, para que las que se abren una
// tras otra lleguen cada una a su turno. El reloj muere con `dueno`.
void CuandoSeAbra(QObject* dueno, const QString& nombre, std::function<void(QDialog*)> hacer,
                  bool* visto) {
    auto* reloj = new QTimer(dueno);
    reloj->setInterval(20);
    QObject::connect(reloj, &QTimer::timeout, [=] {
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!d || d->objectName() != nombre || !d->isVisible())
            return;
        reloj->stop();
        reloj->deleteLater();
        *visto = true;
        hacer(d);
    });
    reloj->start();
}

QString Generar(VentanaDePrueba& v, const QString& nombre) {
    const QString ruta = QDir(v.carpeta.path()).filePath(nombre);
    v.dialogos.respuestas.enqueue(ruta);
    QTest::mouseClick(v.Control<QToolButton>(QStringLiteral("AdvSmoothButton3")), Qt::LeftButton);
    return ruta;
}

} // namespace

class TestRectificarVentana : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void porDiferenciasDesdeElLibro() {
        VentanaDePrueba v(RegistroDeTalleres(true));
        EscribirUnaLinea(v, QStringLiteral("Mantenimiento"), QStringLiteral("3"),
                         QStringLiteral("10"));
        Generar(v, QStringLiteral("A-7"));
        QVERIFY2(v.MostradosDe(QStringLiteral("error")).isEmpty(),
                 qPrintable(v.MostradosDe(QStringLiteral("error")).value(0).texto));
        const std::vector<AsientoFactura> antes = LibroFacturas(v.carpeta.path()).Listar({});
        QCOMPARE(antes.size(), 1u);
        const AsientoFactura original = antes.front();

        // Del libro: la elegida, "Rectificar"; en el diálogo, por diferencias.
        bool libroVisto = false, dialogoVisto = false;
        QString seriePropuesta;
        CuandoSeAbra(
            v.ventana.get(), QStringLiteral("FormFacturas"),
            [](QDialog* d) {
                auto* rejilla = d->findChild<QTableView*>(QStringLiteral("DBGrid1"));
                rejilla->selectRow(0);
                auto* boton = d->findChild<QPushButton*>(QStringLiteral("BotonRectificar"));
                QVERIFY(boton->isVisible() && boton->isEnabled());
                QTest::mouseClick(boton, Qt::LeftButton);
            },
            &libroVisto);
        CuandoSeAbra(
            v.ventana.get(), QStringLiteral("FormRectificativa"),
            [&](QDialog* d) {
                seriePropuesta = d->findChild<QLineEdit*>(QStringLiteral("EditSerie"))->text();
                d->findChild<QRadioButton*>(QStringLiteral("RadioDiferencias"))->click();
                QTest::mouseClick(d->findChild<QToolButton*>(QStringLiteral("BotonAceptar")),
                                  Qt::LeftButton);
            },
            &dialogoVisto);
        QTest::mouseClick(v.Control<QToolButton>(QStringLiteral("AdvSmoothButton7")),
                          Qt::LeftButton);
        QVERIFY(libroVisto);
        QVERIFY(dialogoVisto);
        // La serie propia: la de la rectificada con "R".
        QCOMPARE(seriePropuesta, QStringLiteral("AR"));

        // La ventana tiene la rectificativa: el comprador y las líneas de la
        // rectificada, y la franja que lo dice.
        Factura& f = v.ventana->factura();
        QVERIFY(f.Rectificativa);
        QCOMPARE(f.Rectificativa->Metodo, MetodoRectificacion::Diferencias);
        QCOMPARE(f.Rectificativa->SerieRectificada, QStringLiteral("A"));
        QCOMPARE(f.Rectificativa->NumeroRectificada, QStringLiteral("7"));
        QCOMPARE(f.Rectificativa->FechaRectificada, original.FechaFactura);
        QCOMPARE(v.Texto(QStringLiteral("Edit24")), QStringLiteral("AR"));
        // El número propuesto: el primero libre de su serie, que está vacía.
        QCOMPARE(v.Texto(QStringLiteral("Edit25")), QStringLiteral("1"));
        QCOMPARE(f.Cliente.NIF, original.NIFComprador);
        QCOMPARE(f.Lineas.Cuantas(), 1);
        QCOMPARE(f.Lineas.LineaEn(0).Descripcion, QStringLiteral("Mantenimiento"));
        QCOMPARE(f.Lineas.LineaEn(0).Cantidad.value_or(0), 3.0);
        QVERIFY(v.Control(QStringLiteral("PanelRectificativa"))->isVisible());
        QVERIFY(v.Control<QLabel>(QStringLiteral("LabelRectificativa"))
                    ->text()
                    .contains(QStringLiteral("Rectificación por diferencias")));

        // La diferencia: una unidad de menos, 10,00 en negativo.
        f.Lineas.Primero();
        f.Lineas.Editar();
        f.Lineas.FijarNumero(CampoLinea::Cantidad, -1);
        f.Lineas.Publicar();
        v.Casilla(QStringLiteral("Edit25"))->setText(QStringLiteral("1"));
        Generar(v, QStringLiteral("AR-1"));
        QVERIFY2(v.MostradosDe(QStringLiteral("error")).isEmpty(),
                 qPrintable(v.MostradosDe(QStringLiteral("error")).value(0).texto));

        // Hecha la rectificativa, la factura de la ventana vuelve a ser ordinaria.
        QVERIFY(!f.Rectificativa);
        QCOMPARE(v.Texto(QStringLiteral("Edit24")), QStringLiteral("A"));
        QVERIFY(!v.Control(QStringLiteral("PanelRectificativa"))->isVisible());

        // En el libro, las dos enlazadas y la suma con la diferencia.
        LibroFacturas libro(v.carpeta.path());
        const std::vector<AsientoFactura> filas = libro.Listar({});
        QCOMPARE(filas.size(), 2u);
        const auto esLaOriginal = [](const AsientoFactura& a) { return a.Serie == u"A"; };
        const AsientoFactura& o = esLaOriginal(filas[0]) ? filas[0] : filas[1];
        const AsientoFactura& r = esLaOriginal(filas[0]) ? filas[1] : filas[0];
        QCOMPARE(r.Serie, QStringLiteral("AR"));
        QVERIFY(r.Rectifica);
        QCOMPARE(r.Rectifica->Metodo, MetodoRectificacion::Diferencias);
        QCOMPARE(TextoRectificacion(r), QStringLiteral("Rectifica A 7"));
        QCOMPARE(TextoRectificacion(o), QStringLiteral("Rectificada por AR 1"));
        QCOMPARE(r.BaseImponible, qint64(-1000));
        const SumasLibro s = libro.Sumar({});
        QCOMPARE(s.BaseImponible, qint64(2000));
        QCOMPARE(s.Facturas, qint64(2));

        // Y la ventana del libro lo enseña.
        bool otraVez = false;
        QStringList enlaces;
        QString base;
        CuandoSeAbra(
            v.ventana.get(), QStringLiteral("FormFacturas"),
            [&](QDialog* d) {
                auto* rejilla = d->findChild<QTableView*>(QStringLiteral("DBGrid1"));
                for (int fila = 0; fila < rejilla->model()->rowCount(); ++fila)
                    enlaces << rejilla->model()
                                   ->index(fila, rejilla->model()->columnCount() - 1)
                                   .data()
                                   .toString();
                base = d->findChild<QLineEdit*>(QStringLiteral("eBase"))->text();
                d->done(0);
            },
            &otraVez);
        QTest::mouseClick(v.Control<QToolButton>(QStringLiteral("AdvSmoothButton7")),
                          Qt::LeftButton);
        QVERIFY(otraVez);
        enlaces.sort();
        QCOMPARE(enlaces, (QStringList{QStringLiteral("Rectifica A 7"),
                                       QStringLiteral("Rectificada por AR 1")}));
        QCOMPARE(base, QStringLiteral("20,00"));
    }

    // "No es rectificativa" la deja ordinaria, con la serie de antes; cancelar
    // el diálogo no toca la factura de la ventana.
    void quitarYCancelar() {
        VentanaDePrueba v(RegistroDeTalleres(true));
        EscribirUnaLinea(v, QStringLiteral("Mantenimiento"), QStringLiteral("3"),
                         QStringLiteral("10"));
        Generar(v, QStringLiteral("A-7"));
        const AsientoFactura original = LibroFacturas(v.carpeta.path()).Listar({}).at(0);
        Factura& f = v.ventana->factura();

        bool visto = false;
        CuandoSeAbra(
            v.ventana.get(), QStringLiteral("FormRectificativa"), [](QDialog* d) { d->reject(); },
            &visto);
        v.ventana->Rectificar(original);
        QVERIFY(visto);
        QVERIFY(!f.Rectificativa);
        QCOMPARE(v.Texto(QStringLiteral("Edit24")), QStringLiteral("A"));

        visto = false;
        CuandoSeAbra(
            v.ventana.get(), QStringLiteral("FormRectificativa"),
            [](QDialog* d) {
                d->findChild<QLineEdit*>(QStringLiteral("EditSerie"))
                    ->setText(QStringLiteral("RX"));
                QTest::mouseClick(d->findChild<QToolButton*>(QStringLiteral("BotonAceptar")),
                                  Qt::LeftButton);
            },
            &visto);
        v.ventana->Rectificar(original);
        QVERIFY(visto);
        QVERIFY(f.Rectificativa);
        QCOMPARE(f.Rectificativa->Metodo, MetodoRectificacion::Integra);
        QCOMPARE(v.Texto(QStringLiteral("Edit24")), QStringLiteral("RX"));

        QTest::mouseClick(v.Control<QPushButton>(QStringLiteral("BotonQuitarRectificativa")),
                          Qt::LeftButton);
        QVERIFY(!f.Rectificativa);
        QCOMPARE(v.Texto(QStringLiteral("Edit24")), QStringLiteral("A"));
        QVERIFY(!v.Control(QStringLiteral("PanelRectificativa"))->isVisible());
        // Las líneas de la rectificada siguen ahí, para una factura ordinaria.
        QCOMPARE(f.Lineas.Cuantas(), 1);
    }
};

QTEST_MAIN(TestRectificarVentana)
#include "TestRectificarVentana.moc"

// La ventana "Facturas emitidas" sobre un libro de verdad en una carpeta
// temporal: los filtros y las sumas de lo filtrado, ordenar pulsando la
// cabecera, abrir la factura y su PDF, exportar a CSV, la copia de seguridad
// y un libro dañado.
#include "FormatoUsuario.h"
#include "LibroCsv.h"
#include "LibroFacturas.h"
#include "comun/DialogosPrueba.h"
#include "comun/Ficheros.h"
#include "libro/LibroPrueba.h"
#include "uFacturas.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

// Treinta facturas de 2023 y 2024 a dos concellos; la 7 de 2024 se emitió
// dos veces con distinto contenido.
void LlenarLibro(const QString& carpeta) {
    // Series A, i=1..24, in 2024: the month is 1+(i-1)/2, so two per month, and the day is 1+i,
    // for example i=24 gives 25 December. Series B adds six in 2023 on the 10th of even months.
    // The last entry reissues A 7 on 9 April, giving 31 entries in total.
    LibroFacturas libro(carpeta);
    for (int i = 1; i <= 24; ++i)
        libro.Anotar(AsientoPrueba(QStringLiteral("A"), i, QDate(2024, 1 + (i - 1) / 2, 1 + i)));
    for (int i = 1; i <= 6; ++i)
        libro.Anotar(AsientoPrueba(QStringLiteral("B"), i, QDate(2023, 2 * i, 10)));
    libro.Anotar(AsientoPrueba(QStringLiteral("A"), 7, QDate(2024, 4, 9), 1));
}

// Collects the URLs passed to QDesktopServices instead of opening them. It is installed as the
// handler for the file scheme in abrirFacturaYPdf.
class Abiertos : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public Q_SLOTS:
    void Abrir(const QUrl& url) { urls << url; }
};

// Returns a marker text naming the field when it does not exist, so a comparison failure shows
// which field is missing.
QString TextoDe(QWidget& w, const QString& nombre) {
    auto* casilla = w.findChild<QLineEdit*>(nombre);
    return casilla ? casilla->text() : QStringLiteral("<no hay %1>").arg(nombre);
}

// Selects the item whose data equals dato. A failed QVERIFY here marks the test failed and returns
// from this helper only.
void Elegir(QComboBox* lista, const QVariant& dato) {
    const int i = lista->findData(dato);
    QVERIFY(i >= 0);
    lista->setCurrentIndex(i);
}

} // namespace

class TestVentanaFacturas : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Cada filtro muestra las filas del libro y, debajo, sus sumas.
    void filtrosYSumas_data() {
        QTest::addColumn<int>("anio");
        QTest::addColumn<int>("trimestre");
        QTest::addColumn<QString>("nif");
        QTest::addColumn<bool>("reemplazadas");
        QTest::newRow("2024") << 2024 << 0 << QString() << false;
        QTest::newRow("2024, segundo trimestre") << 2024 << 2 << QString() << false;
        QTest::newRow("segundo trimestre con las reemplazadas") << 2024 << 2 << QString() << true;
        QTest::newRow("2023, un comprador") << 2023 << 0 << QStringLiteral("P1500100A") << false;
        QTest::newRow("todos los años") << 0 << 3 << QString() << false;
    }
    void filtrosYSumas() {
        QFETCH(int, anio);
        QFETCH(int, trimestre);
        QFETCH(QString, nif);
        QFETCH(bool, reemplazadas);
        QTemporaryDir dir;
        LlenarLibro(dir.path());
        DialogosGrabados dialogos;
        TFormFacturas w(dir.path(), &dialogos);
        w.show();
        // Abre en el año con facturas más reciente.
        QCOMPARE(w.ComboBox1->currentText(), QStringLiteral("2024"));
        Elegir(w.ComboBox1, anio);
        w.ComboBox2->setCurrentIndex(trimestre);
        // The quarter box is enabled only when a specific year is chosen.
        QCOMPARE(w.ComboBox2->isEnabled(), anio != 0);
        Elegir(w.ComboBox3, nif);
        w.CheckBox1->setChecked(reemplazadas);

        // Expected rows and sums come from the same book through LibroFacturas with an equivalent
        // filter. The window is then compared against them.
        FiltroLibro filtro;
        filtro.Anio = anio;
        filtro.Trimestre = anio ? trimestre : 0;
        filtro.NIFComprador = nif;
        filtro.Reemplazadas = reemplazadas;
        LibroFacturas libro(dir.path());
        const std::vector<AsientoFactura> filas = libro.Listar(filtro);
        const SumasLibro sumas = libro.Sumar(filtro);
        QVERIFY(!filas.empty());
        QCOMPARE(w.DBGrid1->model()->rowCount(), int(filas.size()));
        // Ids are compared as sets, so row order does not matter here.
        QSet<qint64> vistas, esperadas;
        for (const AsientoFactura& a : w.Modelo().Filas())
            vistas << a.Id;
        for (const AsientoFactura& a : filas)
            esperadas << a.Id;
        QCOMPARE(vistas, esperadas);
        QCOMPARE(TextoDe(w, QStringLiteral("eFacturas")), QString::number(sumas.Facturas));
        QCOMPARE(TextoDe(w, QStringLiteral("eBase")), CentimosUsuario(sumas.BaseImponible));
        QCOMPARE(TextoDe(w, QStringLiteral("eIva")), CentimosUsuario(sumas.CuotaIva));
        QCOMPARE(TextoDe(w, QStringLiteral("eIRPF")), CentimosUsuario(sumas.CuotaIRPF));
        QCOMPARE(TextoDe(w, QStringLiteral("eTotal")), CentimosUsuario(sumas.TotalFactura));
        // Each per-rate field is named by its prefix plus TipoATexto of the rate.
        for (const IvaAsiento& i : sumas.IvaPorTipo) {
            const QString tipo = TipoATexto(i.Tipo);
            QCOMPARE(TextoDe(w, QStringLiteral("eBaseIva") + tipo),
                     CentimosUsuario(i.BaseImponible));
            QCOMPARE(TextoDe(w, QStringLiteral("eCuotaIva") + tipo), CentimosUsuario(i.Cuota));
        }
        // Las reemplazadas se ven, pero no suman.
        QCOMPARE(sumas.Facturas < qint64(filas.size()), reemplazadas && trimestre == 2);
        // A hidden state label means the book opened without error.
        QVERIFY(w.LabelEstado->isHidden());
    }

    // Pulsar la cabecera ordena por esa columna; otra vez, al revés.
    void ordenarPorLaCabecera() {
        QTemporaryDir dir;
        LlenarLibro(dir.path());
        DialogosGrabados dialogos;
        TFormFacturas w(dir.path(), &dialogos);
        w.show();
        QHeaderView* cabecera = w.DBGrid1->horizontalHeader();
        const auto totales = [&] {
            QList<qint64> t;
            for (const AsientoFactura& a : w.Modelo().Filas())
                t << a.TotalFactura;
            return t;
        };
        const auto fechas = [&] {
            QList<QDate> t;
            for (const AsientoFactura& a : w.Modelo().Filas())
                t << a.FechaFactura;
            return t;
        };
        const QList<QDate> f = fechas();
        // Rows start sorted by invoice date in ascending order.
        QVERIFY(std::is_sorted(f.begin(), f.end()));
        // Clicks 10 pixels into the Total header section; the second click reverses the order.
        const int x = cabecera->sectionViewportPosition(ModeloFacturas::Total) + 10;
        QTest::mouseClick(cabecera->viewport(), Qt::LeftButton, {}, QPoint(x, 5));
        QList<qint64> t = totales();
        // first < last ensures the totals differ, so the ascending check is not trivially true.
        QVERIFY(t.first() < t.last());
        QVERIFY(std::is_sorted(t.begin(), t.end()));
        QTest::mouseClick(cabecera->viewport(), Qt::LeftButton, {}, QPoint(x, 5));
        t = totales();
        QVERIFY(std::is_sorted(t.rbegin(), t.rend()));
        // The displayed text of the first Total cell must match the first sorted total, so the
        // view and Filas() agree.
        QCOMPARE(w.DBGrid1->model()->data(w.DBGrid1->model()->index(0, ModeloFacturas::Total)),
                 QVariant(CentimosUsuario(t.first())));
    }

    // Abrir la factura (doble clic o botón) y su PDF cuando lo hay.
    void abrirFacturaYPdf() {
        QTemporaryDir dir;
        AsientoFactura a = AsientoPrueba(QStringLiteral("A"), 1, QDate::currentDate());
        a.Ruta = dir.filePath(QStringLiteral("A-1.XML"));
        QVERIFY(Escribir(a.Ruta, "<factura/>"));
        LibroFacturas(dir.path()).Anotar(a);
        Abiertos abiertos;
        // Routes file URLs to Abiertos::Abrir; this is undone at the end of the test.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &abiertos, "Abrir");
        DialogosGrabados dialogos;
        TFormFacturas w(dir.path(), &dialogos);
        w.show();
        auto* abrir = w.findChild<QToolButton*>(QStringLiteral("AdvSmoothButton1"));
        auto* pdf = w.findChild<QToolButton*>(QStringLiteral("AdvSmoothButton2"));
        // Open stays disabled until a row is selected. The PDF button stays disabled until A-1.pdf
        // exists beside the XML.
        QVERIFY(!abrir->isEnabled());
        w.DBGrid1->selectRow(0);
        QVERIFY(abrir->isEnabled());
        QVERIFY(!pdf->isEnabled());
        const QRect celda = w.DBGrid1->visualRect(w.DBGrid1->model()->index(0, 1));
        // Un doble clic de verdad: pulsar y soltar, y volver a pulsar.
        QTest::mouseClick(w.DBGrid1->viewport(), Qt::LeftButton, {}, celda.center());
        QTest::mouseDClick(w.DBGrid1->viewport(), Qt::LeftButton, {}, celda.center());
        QCOMPARE(abiertos.urls, QList<QUrl>{QUrl::fromLocalFile(a.Ruta)});

        // Con su PDF al lado, también se abre.
        const QString rutaPdf = dir.filePath(QStringLiteral("A-1.pdf"));
        QVERIFY(Escribir(rutaPdf, "%PDF-1.4"));
        // Clearing and reselecting makes the window check again whether the PDF exists.
        w.DBGrid1->clearSelection();
        w.DBGrid1->selectRow(0);
        QVERIFY(pdf->isEnabled());
        pdf->click();
        QCOMPARE(abiertos.urls.last(), QUrl::fromLocalFile(rutaPdf));

        // Un fichero que ya no está se dice, sin abrir nada.
        QVERIFY(QFile::remove(a.Ruta));
        // With the XML deleted, open shows one message naming its path, and no URL is added.
        abrir->click();
        QCOMPARE(abiertos.urls.size(), 2);
        QCOMPARE(dialogos.De(QStringLiteral("mensaje")).size(), 1);
        QVERIFY(dialogos.De(QStringLiteral("mensaje"))
                    .first()
                    .texto.contains(QDir::toNativeSeparators(a.Ruta)));
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    }

    // Exportar lo filtrado a CSV y la copia de seguridad: en el fichero
    // elegido, preguntando antes de reemplazar, y diciendo dónde quedó.
    void exportarYCopiar() {
        QTemporaryDir dir;
        LlenarLibro(dir.path());
        DialogosGrabados dialogos;
        TFormFacturas w(dir.path(), &dialogos);
        w.show();
        // Index 1 selects Q1 2024, which holds A 1 to A 6, hence "Se exportaron 6 facturas".
        w.ComboBox2->setCurrentIndex(1);
        const QString csv = dir.filePath(QStringLiteral("primero"));
        // A pre-existing primero.csv forces the replace question. The answers are the name without
        // extension and yes to replacing it.
        QVERIFY(Escribir(csv + QStringLiteral(".csv"), "anterior"));
        dialogos.respuestas << csv << true;
        w.findChild<QToolButton*>(QStringLiteral("AdvSmoothButton3"))->click();
        QCOMPARE(dialogos.Tipos(),
                 (QStringList{QStringLiteral("guardar"), QStringLiteral("pregunta"),
                              QStringLiteral("mensaje")}));
        QCOMPARE(dialogos.mostrados[0].propuesto, QStringLiteral("Facturas emitidas 2024 1T.csv"));
        QCOMPARE(Bytes(csv + QStringLiteral(".csv")), TextoCsv(w.Modelo().Filas()));
        QVERIFY(dialogos.mostrados[2].texto.contains(QStringLiteral("Se exportaron 6 facturas")));

        dialogos.mostrados.clear();
        // Backup: only a save dialog and a message. Copying the backup into another folder's book
        // path and listing it with Reemplazadas gives 31, that is 24 + 6 + 1.
        const QString copia = dir.filePath(QStringLiteral("copia.db"));
        dialogos.respuestas << copia;
        w.findChild<QToolButton*>(QStringLiteral("AdvSmoothButton4"))->click();
        QCOMPARE(dialogos.Tipos(),
                 (QStringList{QStringLiteral("guardar"), QStringLiteral("mensaje")}));
        QVERIFY(dialogos.mostrados[1].texto.endsWith(QDir::toNativeSeparators(copia)));
        QDir().mkpath(dir.filePath(QStringLiteral("restaurada")));
        QVERIFY(QFile::copy(copia,
                            LibroFacturas::RutaLibro(dir.filePath(QStringLiteral("restaurada")))));
        FiltroLibro todas;
        todas.Reemplazadas = true;
        QCOMPARE(LibroFacturas(dir.filePath(QStringLiteral("restaurada"))).Listar(todas).size(),
                 31u);
    }

    // Un libro dañado: la ventana lo dice con su ruta y no lo toca.
    void libroDanado() {
        QTemporaryDir dir;
        const QString db = LibroFacturas::RutaLibro(dir.path());
        // 2500 bytes of text at the book path, so the file cannot be opened as a database.
        QVERIFY(Escribir(db, QByteArray("no soy una base de datos\n").repeated(100)));
        const QByteArray antes = Bytes(db);
        DialogosGrabados dialogos;
        TFormFacturas w(dir.path(), &dialogos);
        w.show();
        QVERIFY(w.LabelEstado->isVisible());
        QVERIFY(w.LabelEstado->text().contains(QDir::toNativeSeparators(db)));
        QVERIFY(w.LabelEstado->text().contains(QStringLiteral("dañado")));
        QCOMPARE(w.DBGrid1->model()->rowCount(), 0);
        // Identical bytes prove the window neither repaired nor overwrote the damaged book.
        QCOMPARE(Bytes(db), antes);
    }
};

// QTEST_MAIN runs the slots. The moc include is needed for the Q_OBJECT classes defined in this
// .cpp.
QTEST_MAIN(TestVentanaFacturas)
#include "TestVentanaFacturas.moc"

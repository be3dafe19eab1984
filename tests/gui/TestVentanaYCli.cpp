// La misma factura desde la ventana ("Capturar Datos" y "Generar Factura") y
// desde velandra-cli generar: el mismo fichero, byte a byte, y la misma fila
// en el libro de facturas (salvo la ruta y la hora de escritura). Las dos
// usan la misma acción del núcleo; esto ve que no se separan.
#include "AyudaVentana.h"
#include "LibroFacturas.h"
#include "comun/Ficheros.h"
#include "comun/ImportacionPrueba.h"

#include <QProcess>
#include <QToolButton>

namespace {

// Lists every entry in the invoice book kept in the given folder. Reemplazadas is set so that
// replaced entries are listed too, which lets the test expect exactly one entry per side.
std::vector<AsientoFactura> Todas(const QString& carpeta) {
    FiltroLibro todas;
    todas.Reemplazadas = true;
    return LibroFacturas(carpeta).Listar(todas);
}

} // namespace

class TestVentanaYCli : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void mismoFicheroYMismaFila_data();
    void mismoFicheroYMismaFila();
};

// Each row holds key=value lines passed to FicheroImportacionPrueba. The empty row uses the import
// file unchanged; the other rows add a second line with a discount and a 10 % rate, or switch to
// series B, number 77 at 4 %.
void TestVentanaYCli::mismoFicheroYMismaFila_data() {
    QTest::addColumn<QStringList>("cambios");
    QTest::newRow("de siempre") << QStringList{};
    QTest::newRow("dos tipos y descuento")
        << QStringList{QStringLiteral("LINEAS=2"),   QStringLiteral("NOMBRE2=Material"),
                       QStringLiteral("PRECIO2=33"), QStringLiteral("CANTIDAD2=3"),
                       QStringLiteral("DTO2=10"),    QStringLiteral("IVA2=10")};
    QTest::newRow("otra serie, al 4 %") << QStringList{
        QStringLiteral("SERIE=B"), QStringLiteral("FACTURA=77"), QStringLiteral("IVA1=4")};
}

void TestVentanaYCli::mismoFicheroYMismaFila() {
    QFETCH(QStringList, cambios);
    const QByteArray registro = RegistroDeTalleres(true);
    const QByteArray importacion = FicheroImportacionPrueba(cambios);

    // La ventana: importar el fichero elegido y generar junto a él.
    VentanaDePrueba v(registro);
    QVERIFY(QDir(v.carpeta.path()).mkpath(QStringLiteral("entrada")));
    v.Escribir(QStringLiteral("entrada/fac.ini"), importacion);
    const QString ini = QDir(v.carpeta.path()).filePath(QStringLiteral("entrada/fac.ini"));
    // The queued path is the answer the test dialogs give when the import asks for a file, so it
    // must be queued before the click on "AdvSmoothButton2".
    v.dialogos.respuestas.enqueue(ini);
    v.Control<QToolButton>(QStringLiteral("AdvSmoothButton2"))->click();
    QTest::mouseClick(v.Control<QToolButton>(QStringLiteral("AdvSmoothButton3")), Qt::LeftButton);
    QVERIFY2(v.MostradosDe(QStringLiteral("error")).isEmpty(), qPrintable(v.Estado()));
    // The window is expected to write the XML beside the imported .ini, with the same base name
    // and an .XML extension.
    const QString deVentana = QDir(v.carpeta.path()).filePath(QStringLiteral("entrada/fac.XML"));
    QVERIFY2(QFileInfo::exists(deVentana), qPrintable(v.Estado()));

    // velandra-cli, con el mismo Registro.Ini en su carpeta.
    QTemporaryDir programa, trabajo;
    const QString cli = programa.filePath(QStringLiteral("velandra-cli"));
    // The CLI binary is copied into its own temporary folder so that it finds the same
    // Registro.Ini there and keeps its invoice book apart from the window's folder.
    QVERIFY(QFile::copy(QStringLiteral(VELANDRA_CLI), cli));
    QVERIFY(Escribir(programa.filePath(QStringLiteral("Registro.Ini")), registro));
    QVERIFY(Escribir(trabajo.filePath(QStringLiteral("fac.ini")), importacion));
    QProcess p;
    p.setWorkingDirectory(trabajo.path());
    p.start(cli, {QStringLiteral("generar"), QStringLiteral("fac.ini")});
    // The wait is capped at 60 seconds; a hung process fails here, before its exit code is read.
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 0);
    const QString deCli = trabajo.filePath(QStringLiteral("fac.XML"));

    // The two generated XML files must match byte for byte.
    QCOMPARE(Bytes(deCli), Bytes(deVentana));

    const std::vector<AsientoFactura> ventana = Todas(v.carpeta.path()),
                                      orden = Todas(programa.path());
    QCOMPARE(ventana.size(), std::size_t(1));
    QCOMPARE(orden.size(), std::size_t(1));
    const AsientoFactura &a = ventana.front(), &b = orden.front();
    // Ruta is expected to differ, so each side is checked against its own output path instead of
    // the other side's.
    QCOMPARE(a.Ruta, deVentana);
    QCOMPARE(b.Ruta, deCli);
    QCOMPARE(a.Sha256, b.Sha256);
    QCOMPARE(a.Serie, b.Serie);
    QCOMPARE(a.Numero, b.Numero);
    QCOMPARE(a.FechaFactura, b.FechaFactura);
    QCOMPARE(a.FechaVencimiento, b.FechaVencimiento);
    QCOMPARE(a.NIFComprador, b.NIFComprador);
    QCOMPARE(a.NombreComprador, b.NombreComprador);
    QCOMPARE(a.OrganoGestor, b.OrganoGestor);
    QCOMPARE(a.OficinaContable, b.OficinaContable);
    QCOMPARE(a.UnidadTramitadora, b.UnidadTramitadora);
    QCOMPARE(a.TotalBruto, b.TotalBruto);
    QCOMPARE(a.TotalDescuento, b.TotalDescuento);
    QCOMPARE(a.BaseImponible, b.BaseImponible);
    QCOMPARE(a.CuotaIva, b.CuotaIva);
    QVERIFY(a.IvaPorTipo == b.IvaPorTipo);
    QCOMPARE(a.TipoIRPF, b.TipoIRPF);
    QCOMPARE(a.CuotaIRPF, b.CuotaIRPF);
    QCOMPARE(a.TotalFactura, b.TotalFactura);
    QVERIFY(a.TotalFactura > 0);
    // Escrita holds the write time, which differs between the two runs, so only its validity is
    // checked.
    QVERIFY(a.Escrita.isValid() && b.Escrita.isValid());
}

QTEST_MAIN(TestVentanaYCli)
#include "TestVentanaYCli.moc"

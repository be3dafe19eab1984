// velandra-cli pdf: el PDF de una factura, leído de vuelta con pdftotext, y
// lo que no se escribe.
#include "cli/PruebaCli.h"
#include "pdf/TextoPdf.h"

class TestCliPdf : public PruebaCli {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { PrepararPrograma(); }
    void init() { VaciarTrabajo(); }

    // El PDF de una factura, de Velandra o firmada, junto a ella o en
    // --salida; lo que dice lo lee pdftotext.
    void pdf_data() {
        QTest::addColumn<QString>("factura"); // relativa a tests/data
        QTest::addColumn<QStringList>("opciones");
        QTest::addColumn<QString>("escrito"); // relativo a la carpeta de trabajo
        QTest::addColumn<QString>("total");
        QTest::newRow("junto a la factura") << "cli/obras.XML" << QStringList{} << "obras.pdf"
                                            << "1.907,47 €";
        QTest::newRow("firmada, --salida sin extensión")
            << "document/firmada.xsig" << QStringList{"--salida", "saida/copia"}
            << "saida/copia.pdf"
            << "257,45 €";
    }
    void pdf() {
        QFETCH(QString, factura);
        QFETCH(QStringList, opciones);
        QFETCH(QString, escrito);
        QFETCH(QString, total);
        const QString nombre = QFileInfo(factura).fileName();
        QVERIFY(QFile::copy(QStringLiteral(VELANDRA_DATOS_PRUEBA "/") + factura, Trabajo(nombre)));
        QDir(trabajo_.path()).mkpath(QStringLiteral("saida"));
        const Resultado r = Ejecutar(QStringList{"pdf", nombre} + opciones);
        QVERIFY2(r.codigo == 0, qPrintable(r.error));
        QCOMPARE(r.error, QString());
        const QString ruta = QDir::cleanPath(Trabajo(escrito));
        QCOMPARE(r.salida, QDir::toNativeSeparators(ruta) + QLatin1Char('\n'));
        QVERIFY(
            RenglonCon(RenglonesPdf(PaginasPdf(ruta)), {QStringLiteral("TOTAL FACTURA"), total}));
        QDir(Trabajo(QStringLiteral("saida"))).removeRecursively();
    }

    // Lo que no es una factura, o una salida que no se debe tocar: el motivo
    // a la salida de error, código 1 y nada escrito ni cambiado.
    void pdfErrores_data() {
        QTest::addColumn<QString>("factura");
        QTest::addColumn<QString>("salida");
        QTest::addColumn<QString>("mensaje");
        QTest::newRow("no es XML") << "obras.ini"
                                   << ""
                                   << "El fichero no es XML válido";
        QTest::newRow("no existe") << "no-existe.XML"
                                   << ""
                                   << "No se puede leer el fichero";
        QTest::newRow("salida encima de la factura") << "obras.XML"
                                                     << "obras.XML"
                                                     << "es el propio fichero de entrada";
        QTest::newRow("salida por un enlace simbólico") << "obras.XML"
                                                        << "enlace.pdf"
                                                        << "es un enlace simbólico";
        QTest::newRow("salida en una carpeta") << "obras.XML"
                                               << "saida"
                                               << "es una carpeta";
    }
    void pdfErrores() {
        QFETCH(QString, factura);
        QFETCH(QString, salida);
        QFETCH(QString, mensaje);
        QVERIFY(CopiarFixture(QStringLiteral("obras.ini")));
        PrepararIntocables(QStringLiteral("pdf"), QStringLiteral("saida.pdf"));
        if (QTest::currentTestFailed())
            return;
        const QStringList antes = FicherosDeTrabajo();
        QStringList argumentos{"pdf", factura};
        if (!salida.isEmpty())
            argumentos << "--salida" << salida;
        NadaEscrito(Ejecutar(argumentos), mensaje, antes);
        QDir(Trabajo(QStringLiteral("saida.pdf"))).removeRecursively();
    }
};

QTEST_GUILESS_MAIN(TestCliPdf)
#include "TestCliPdf.moc"

// velandra-cli pdf: el PDF de una factura, leído de vuelta con pdftotext, y
// lo que no se escribe.
#include "cli/PruebaCli.h"
#include "pdf/TextoPdf.h"

#include <QProcess>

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

    // Una factura que lleva la dirección del QR tributario en
    // AdditionalData/InvoiceAdditionalInformation: su PDF lleva arriba de la
    // primera página «QR tributario:» y el código, que zbarimg lee como esa
    // misma dirección (y, con la de VERI*FACTU, la leyenda). Sin ella, o con
    // otro texto, no hay QR.
    void pdfConQr_data() {
        QTest::addColumn<QString>("adicional"); // vacío: sin AdditionalData
        QTest::addColumn<bool>("conQr");
        QTest::addColumn<bool>("leyenda");
        QTest::newRow("no verifactu, serie con caracteres codificados")
            << QStringLiteral("https://www2.agenciatributaria.gob.es/wlpl/TIKE-CONT/"
                              "ValidarQRNoVerifactu?nif=B15123456&numserie=OB%2F2027%20%26%201&"
                              "fecha=15-01-2027&importe=1907.47")
            << true << false;
        QTest::newRow("verifactu, pruebas")
            << QStringLiteral("https://prewww2.aeat.es/wlpl/TIKE-CONT/ValidarQR?nif=B15123456&"
                              "numserie=OB2027-1&fecha=15-01-2027&importe=1907.47")
            << true << true;
        QTest::newRow("sin dato adicional") << QString() << false << false;
        QTest::newRow("otro texto adicional")
            << QStringLiteral("Entrega en el almacén https://example.com/ValidarQR?nif=1") << false
            << false;
    }
    void pdfConQr() {
        QFETCH(QString, adicional);
        QFETCH(bool, conQr);
        QFETCH(bool, leyenda);
        QByteArray xml = Bytes(QStringLiteral(VELANDRA_DATOS_PRUEBA "/cli/obras.XML"));
        QVERIFY(xml.contains("</PaymentDetails>"));
        if (!adicional.isEmpty())
            xml.replace("</PaymentDetails>",
                        "</PaymentDetails><AdditionalData><InvoiceAdditionalInformation>" +
                            adicional.toHtmlEscaped().toUtf8() +
                            "</InvoiceAdditionalInformation></AdditionalData>");
        QVERIFY(Escribir(Trabajo(QStringLiteral("qr.XML")), xml));
        const Resultado r = Ejecutar({"pdf", "qr.XML"});
        QVERIFY2(r.codigo == 0, qPrintable(r.error));
        const QString pdf = Trabajo(QStringLiteral("qr.pdf"));
        const QStringList renglones = RenglonesPdf(PaginasPdf(pdf));
        QCOMPARE(RenglonCon(renglones, {QStringLiteral("QR tributario:")}), conQr);
        QCOMPARE(RenglonCon(renglones, {QStringLiteral("VERI*FACTU")}), leyenda);
        // El resto de la factura sigue ahí.
        QVERIFY(RenglonCon(renglones, {QStringLiteral("TOTAL FACTURA"), "1.907,47 €"}));

        QProcess ppm;
        ppm.start(QStringLiteral(VELANDRA_PDFTOPPM),
                  {"-png", "-r", "200", "-f", "1", "-l", "1", "-singlefile", pdf,
                   Trabajo(QStringLiteral("pagina"))});
        QVERIFY(ppm.waitForFinished(60000));
        QCOMPARE(ppm.exitCode(), 0);
        QProcess zbar;
        zbar.start(QStringLiteral(VELANDRA_ZBARIMG),
                   {"--quiet", "--raw", Trabajo(QStringLiteral("pagina.png"))});
        QVERIFY(zbar.waitForFinished(60000));
        const QString leido = QString::fromUtf8(zbar.readAllStandardOutput()).trimmed();
        if (conQr) {
            QCOMPARE(zbar.exitCode(), 0);
            QCOMPARE(leido, adicional);
        } else {
            // zbarimg sale con 4 cuando no encuentra ningún código.
            QCOMPARE(zbar.exitCode(), 4);
            QCOMPARE(leido, QString());
        }
    }
};

QTEST_GUILESS_MAIN(TestCliPdf)
#include "TestCliPdf.moc"

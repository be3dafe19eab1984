/*
 * Tests the tax QR in three steps: the address built by UrlQrNoVerifactu, its encoding into a
 * MatrizQr by CodificarQr, and its drawing on a page by DibujarQrTributario. Addresses are
 * compared as exact strings. Matrices and drawn pages are saved as PNG and read back by the
 * external zbarimg, so a test passes only if a real reader recovers the same address.
 */
#include "CodigoQr.h"
#include "MatrizQr.h"
#include "QrTributario.h"
#include "comun/VerificadoresFirma.h"

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

namespace {

// La matriz dibujada a `escala` píxeles por módulo, como la vería un lector.
QImage Imagen(const MatrizQr& m, int escala) {
    // Makes a grayscale image lado·escala pixels on each side, filled white first. Each black
    // module is then painted as an escala×escala block, and the matrix's own quiet zone stays
    // white.
    QImage imagen(m.lado * escala, m.lado * escala, QImage::Format_Grayscale8);
    imagen.fill(Qt::white);
    for (int y = 0; y < m.lado; ++y)
        for (int x = 0; x < m.lado; ++x)
            if (m.Negro(x, y))
                for (int dy = 0; dy < escala; ++dy)
                    for (int dx = 0; dx < escala; ++dx)
                        imagen.setPixel(x * escala + dx, y * escala + dy, qRgb(0, 0, 0));
    return imagen;
}

} // namespace

class TestCodigoQr : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Amounts come in cents and print with two decimals and a sign: 24140 gives 241.40, -5 gives
    // -0.05 and 100000000 gives 1000000.00. The date prints as day-month-year.
    void url_data() {
        QTest::addColumn<QString>("numSerie");
        QTest::addColumn<qint64>("importe");
        QTest::addColumn<QString>("esperada");
        const QString base = QStringLiteral("https://www2.agenciatributaria.gob.es/wlpl/TIKE-CONT/"
                                            "ValidarQRNoVerifactu?nif=89890001K");
        QTest::newRow("sencilla") << "12345678-G33" << qint64(24140)
                                  << base +
                                         "&numserie=12345678-G33&fecha=01-09-2024&importe=241.40";
        // Characters that have a meaning in a query are percent-encoded in numserie: & as %26,
        // space as %20, / as %2F, + as %2B, # as %23 and ? as %3F.
        QTest::newRow("ampersand")
            << "12345678&G33" << qint64(24140)
            << base + "&numserie=12345678%26G33&fecha=01-09-2024&importe=241.40";
        QTest::newRow("barra y espacio")
            << "A 2024/015" << qint64(-5)
            << base + "&numserie=A%202024%2F015&fecha=01-09-2024&importe=-0.05";
        QTest::newRow("más y almohadilla")
            << "F+1#2?" << qint64(100000000)
            << base + "&numserie=F%2B1%232%3F&fecha=01-09-2024&importe=1000000.00";
    }
    void url() {
        QFETCH(QString, numSerie);
        QFETCH(qint64, importe);
        QFETCH(QString, esperada);
        QCOMPARE(
            UrlQrNoVerifactu(QStringLiteral("89890001K"), numSerie, QDate(2024, 9, 1), importe),
            esperada);
    }

    void entornoDePruebas() {
        // The test environment changes only the host; the path and the encoded query stay as in
        // production.
        QCOMPARE(UrlQrNoVerifactu(QStringLiteral("89890001K"), QStringLiteral("12345678&G33"),
                                  QDate(2024, 1, 1), 24140, EntornoQr::Pruebas),
                 QStringLiteral("https://prewww2.aeat.es/wlpl/TIKE-CONT/ValidarQRNoVerifactu?"
                                "nif=89890001K&numserie=12345678%26G33&fecha=01-01-2024&"
                                "importe=241.40"));
    }

    // El QR de la dirección, dibujado y leído por zbarimg: la misma dirección,
    // con su zona blanca de cuatro módulos.
    void leidoDeVuelta_data() {
        QTest::addColumn<QString>("numSerie");
        QTest::newRow("corriente") << "A2027/001";
        QTest::newRow("con caracteres que se codifican") << "B-7 & 8/2027 (x)";
    }
    void leidoDeVuelta() {
        QFETCH(QString, numSerie);
        const QString url =
            UrlQrNoVerifactu(QStringLiteral("B15123456"), numSerie, QDate(2027, 1, 15), 126555);
        const MatrizQr m = CodificarQr(url);
        QVERIFY(!m.Vacia());
        // The matrix carries a margin of four modules. Rows and columns 0 and 3 are checked white,
        // as are the last row and column, and (4,4) must be black as the outer corner of the
        // finder pattern.
        QCOMPARE(m.margen, 4);
        for (int i = 0; i < m.lado; ++i) {
            QVERIFY(!m.Negro(i, 0) && !m.Negro(0, i) && !m.Negro(i, 3) && !m.Negro(3, i));
            QVERIFY(!m.Negro(i, m.lado - 1) && !m.Negro(m.lado - 1, i));
        }
        // La esquina del patrón de posición, justo dentro de la zona blanca.
        QVERIFY(m.Negro(4, 4));

        QTemporaryDir temporal;
        const QString ruta = temporal.filePath(QStringLiteral("qr.png"));
        // Draws six pixels per module. zbarimg with --raw and -q prints only the decoded text,
        // which is trimmed of its newline before the comparison.
        QVERIFY(Imagen(m, 6).save(ruta));
        QProcess zbar;
        zbar.start(QStringLiteral(VELANDRA_ZBARIMG),
                   {QStringLiteral("--raw"), QStringLiteral("-q"), ruta});
        QVERIFY(zbar.waitForFinished(60000));
        QCOMPARE(zbar.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(zbar.readAllStandardOutput()).trimmed(), url);
    }

    // Dibujado en una página a 300 ppp, como en el PDF: el lado pedido (30 a
    // 40 mm), el rótulo encima y lo que lee zbarimg.
    void dibujadoEnLaPagina_data() {
        QTest::addColumn<qreal>("pedido");
        QTest::addColumn<qreal>("lado");
        QTest::newRow("35 mm") << qreal(35) << qreal(35);
        // The requested side is held between 30 and 40 mm: a request of 20 draws 30, and 55 draws
        // 40.
        QTest::newRow("menos de 30, 30") << qreal(20) << qreal(30);
        QTest::newRow("más de 40, 40") << qreal(55) << qreal(40);
    }
    void dibujadoEnLaPagina() {
        QFETCH(qreal, pedido);
        QFETCH(qreal, lado);
        // At 300 dpi this is about 11.81 pixels per mm. The page is 80 mm square, about 944
        // pixels, and the QR is drawn 40 mm across and 5 mm down.
        const qreal ppmm = 300 / 25.4;
        const QString url = UrlQrNoVerifactu(
            QStringLiteral("B15123456"), QStringLiteral("A2027/001"), QDate(2027, 1, 15), 126555);
        QImage pagina(int(80 * ppmm), int(80 * ppmm), QImage::Format_RGB32);
        pagina.fill(Qt::white);
        MedidaQr medida;
        {
            // The painter lives in its own scope so that painting has ended before the pixels are
            // read and saved.
            QPainter p(&pagina);
            medida = DibujarQrTributario(p, 40 * ppmm, 5 * ppmm, ppmm, url, pedido);
        }
        QVERIFY(medida.dibujado);
        // Lo negro del código: su caja mide el lado pedido.
        int izquierda = pagina.width(), derecha = -1, abajo = -1;
        // Scanning starts 8 mm above where a code of the expected side would begin if it ended at
        // the bottom of the reported height, leaving out what lies higher. For 35 mm, that is 43
        // mm above that bottom.
        const int desdeFila = int(5 * ppmm + medida.alto - lado * ppmm - 8 * ppmm);
        for (int y = std::max(0, desdeFila); y < pagina.height(); ++y)
            for (int x = 0; x < pagina.width(); ++x)
                if (qGray(pagina.pixel(x, y)) < 128) {
                    izquierda = std::min(izquierda, x);
                    derecha = std::max(derecha, x);
                    abajo = std::max(abajo, y);
                }
        // The width of the dark box must be within half a millimetre, about 6 pixels, of the
        // expected side, and no dark pixel may lie below the reported height.
        QVERIFY(std::abs((derecha - izquierda + 1) / ppmm - lado) < 0.5);
        QVERIFY(abajo < 5 * ppmm + medida.alto);

        QTemporaryDir temporal;
        const QString ruta = temporal.filePath(QStringLiteral("pagina.png"));
        QVERIFY(pagina.save(ruta));
        QProcess zbar;
        zbar.start(QStringLiteral(VELANDRA_ZBARIMG),
                   {QStringLiteral("--raw"), QStringLiteral("-q"), ruta});
        QVERIFY(zbar.waitForFinished(60000));
        // The whole page is read, so neither the label nor the code's placement may stop zbarimg
        // from finding the same address.
        QCOMPARE(QString::fromUtf8(zbar.readAllStandardOutput()).trimmed(), url);
    }
};

QTEST_MAIN(TestCodigoQr)
#include "TestCodigoQr.moc"

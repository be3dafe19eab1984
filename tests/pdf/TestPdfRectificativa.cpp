// El PDF de una factura rectificativa dice qué factura corrige (serie,
// número y fecha), por qué y cómo, tanto el de la factura que se edita (la
// vista previa) como el de un fichero leído (velandra-cli pdf); lo lee
// pdftotext, que no es nuestro.
#include "Documento.h"
#include "FacturaPdf.h"
#include "document/RectificativaPrueba.h"
#include "pdf/TextoPdf.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Each test fills a Factura with a fixture helper, renders it to a PDF in the temporary folder,
// reads the text back with the pdftotext helpers and looks for labels with their values.
class TestPdfRectificativa : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    // El PDF de la fuente; la ruta, o vacío si falla.
    QString Pdf(const FuenteFactura& fuente) {
        // Every call writes the same file name, and Truncate replaces the previous PDF, so a test
        // sees only the PDF it just made.
        const QString ruta = dir_.filePath(QStringLiteral("factura.pdf"));
        QFile f(ruta);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return {};
        const ResultadoPdf r = EscribirPdf(fuente, f);
        f.close();
        // Any failure, whether opening the file or inside EscribirPdf, ends as an empty path, so
        // callers only test isEmpty(); the error list in the result is dropped.
        return r.Correcto() ? ruta : QString();
    }

private Q_SLOTS:
    // Four rows cross the method (integral or by differences) with the source (the edited invoice
    // or an XML file written from it), so both ways must print the same block; only the total
    // changes with the method, 135,30 € against -36,90 €.
    void diceLoQueRectifica_data() {
        QTest::addColumn<int>("metodo");
        QTest::addColumn<bool>("fichero");
        QTest::addColumn<QString>("textoMetodo");
        QTest::addColumn<QString>("total");
        const QString integra = QStringLiteral("01 · Rectificación íntegra");
        const QString diferencias = QStringLiteral("02 · Rectificación por diferencias");
        QTest::newRow("íntegra, vista previa")
            << int(MetodoRectificacion::Integra) << false << integra << "135,30 €";
        QTest::newRow("íntegra, fichero")
            << int(MetodoRectificacion::Integra) << true << integra << "135,30 €";
        QTest::newRow("diferencias, vista previa")
            << int(MetodoRectificacion::Diferencias) << false << diferencias << "-36,90 €";
        QTest::newRow("diferencias, fichero")
            << int(MetodoRectificacion::Diferencias) << true << diferencias << "-36,90 €";
    }
    void diceLoQueRectifica() {
        QFETCH(int, metodo);
        QFETCH(bool, fichero);
        QFETCH(QString, textoMetodo);
        QFETCH(QString, total);
        Factura f;
        FacturaRectificativa(f, QDate(2024, 3, 5), MetodoRectificacion(metodo));
        QString ruta;
        // The Factura is serialised with ConstruirDocumento and parsed again through
        // FuenteFichero, so this path draws from the file's data, not from the object in memory.
        if (fichero) {
            const QString xml = dir_.filePath(QStringLiteral("rectificativa.XML"));
            QFile x(xml);
            QVERIFY(x.open(QIODevice::WriteOnly | QIODevice::Truncate));
            x.write(ConstruirDocumento(f));
            x.close();
            ruta = Pdf(FuenteFichero(xml));
        } else {
            ruta = Pdf(FuenteDocumento(f));
        }
        QVERIFY(!ruta.isEmpty());
        const QStringList r = RenglonesPdf(PaginasPdf(ruta));
        const QString todo = r.join(u'\n');
        // The whole text goes into each failure message so that a missing or misplaced row can be
        // seen.
        QVERIFY2(RenglonCon(r, {QStringLiteral("FACTURA RECTIFICATIVA")}), qPrintable(todo));
        QVERIFY2(RenglonCon(r, {QStringLiteral("RECTIFICA A LA FACTURA")}), qPrintable(todo));
        QVERIFY2(RenglonCon(r, {QStringLiteral("Factura rectificada"),
                                QStringLiteral("A 2024/0012, de fecha 05/02/2024")}),
                 qPrintable(todo));
        QVERIFY2(RenglonCon(r, {QStringLiteral("Motivo"),
                                QStringLiteral("83 · Base imponible modificada por descuentos y "
                                               "bonificaciones")}),
                 qPrintable(todo));
        // Checking each label against its value keeps a value printed under a different heading
        // from passing.
        QVERIFY2(RenglonCon(r, {QStringLiteral("Método"), textoMetodo}), qPrintable(todo));
        QVERIFY2(
            RenglonCon(r, {QStringLiteral("Periodo"), QStringLiteral("01/01/2024 a 31/03/2024")}),
            qPrintable(todo));
        // El número de la factura es el suyo, no el de la rectificada.
        QVERIFY2(RenglonCon(r, {QStringLiteral("Número"), QStringLiteral("2024/0031")}),
                 qPrintable(todo));
        QVERIFY2(RenglonCon(r, {QStringLiteral("TOTAL FACTURA"), total}), qPrintable(todo));
    }

    // Una ordinaria no habla de rectificar nada.
    void ordinariaSinBloque() {
        Factura f;
        FacturaCorrecta(f, QDate(2024, 3, 5));
        const QString ruta = Pdf(FuenteDocumento(f));
        QVERIFY(!ruta.isEmpty());
        const QString todo = RenglonesPdf(PaginasPdf(ruta)).join(u'\n');
        QVERIFY(todo.contains(QStringLiteral("FACTURA")));
        // "RECTIFIC" covers both "FACTURA RECTIFICATIVA" and "RECTIFICA A LA FACTURA" in one
        // search.
        QVERIFY2(!todo.contains(QStringLiteral("RECTIFIC")), qPrintable(todo));
    }
};

// QTEST_MAIN supplies main(), and the .moc include is needed because the Q_OBJECT class is
// declared in this .cpp.
QTEST_MAIN(TestPdfRectificativa)
#include "TestPdfRectificativa.moc"

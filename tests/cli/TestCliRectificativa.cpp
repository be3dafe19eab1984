// velandra-cli generar con la sección RECTIFICATIVA: la rectificativa de cada
// método, válida con el esquema oficial, anotada sin avisos y con su PDF
// (velandra-cli pdf) diciendo qué corrige; y un error de la sección, que
// nombra la clave y no escribe nada.
#include "cli/PruebaCli.h"
#include "comun/ImportacionPrueba.h"
#include "document/EsquemaFacturae.h"
#include "pdf/TextoPdf.h"

#include <QDate>

namespace {

// La factura de ImportacionPrueba (fechada hoy, A 2024/0031) como
// rectificativa de la A 2024/0012 de hace un mes, con las líneas dadas.
QByteArray Rectificativa(const QString& metodo, const QStringList& lineas,
                         const QStringList& seccion = {}) {
    const QDate rectificada = QDate::currentDate().addMonths(-1);
    QByteArray ini = FicheroImportacionPrueba(lineas);
    ini += "[RECTIFICATIVA]\nSERIE=A\nFACTURA=2024/0012\nFECHA=" +
           rectificada.toString(QStringLiteral("dd/MM/yyyy")).toUtf8() +
           "\nMOTIVO=16\nMETODO=" + metodo.toUtf8() + '\n' + seccion.join(u'\n').toUtf8() + '\n';
    return ini;
}

} // namespace

class TestCliRectificativa : public PruebaCli {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { PrepararPrograma(); }
    void init() { VaciarTrabajo(); }

    void generarYPdf_data() {
        QTest::addColumn<QString>("metodo");
        QTest::addColumn<QStringList>("lineas");
        QTest::addColumn<QString>("codigo");
        QTest::addColumn<QString>("total");
        QTest::newRow("íntegra") << "INTEGRA" << QStringList{} << "01"
                                 << "121.00";
        // Una línea que resta: el TOTAL negativo no es un error ni un aviso.
        QTest::newRow("diferencias")
            << "DIFERENCIAS"
            << QStringList{"NOMBRE1=Mantemento non prestado", "PRECIO1=-40", "CANTIDAD1=1"} << "02"
            << "-48.40";
    }
    void generarYPdf() {
        QFETCH(QString, metodo);
        QFETCH(QStringList, lineas);
        QFETCH(QString, codigo);
        QFETCH(QString, total);
        QVERIFY(Escribir(Trabajo(QStringLiteral("abono.ini")), Rectificativa(metodo, lineas)));
        Resultado r = Ejecutar({"generar", "abono.ini"});
        QVERIFY2(r.codigo == 0, qPrintable(r.error));
        QCOMPARE(r.error, QString()); // ni un aviso
        const QString xml = Trabajo(QStringLiteral("abono.XML"));
        QCOMPARE(r.salida, QDir::toNativeSeparators(xml) + QLatin1Char('\n'));
        const QByteArray texto = Bytes(xml);
        QVERIFY(texto.contains("<InvoiceClass>OR</InvoiceClass>"));
        QVERIFY(texto.contains("<CorrectionMethod>" + codigo.toUtf8() + "</CorrectionMethod>"));
        QVERIFY(texto.contains("<ReasonDescription>Base imponible</ReasonDescription>"));
        QVERIFY(texto.contains("<InvoiceTotal>" + total.toUtf8() + "</InvoiceTotal>"));
        const QString errores = ErroresEsquema(xml);
        QVERIFY2(errores.isEmpty(), qPrintable(errores));
        // «comprobar» la da por buena.
        r = Ejecutar({"comprobar", "abono.XML"});
        QVERIFY2(r.codigo == 0, qPrintable(r.error + r.salida));

        r = Ejecutar({"pdf", "abono.XML"});
        QVERIFY2(r.codigo == 0, qPrintable(r.error));
        const QStringList renglones =
            RenglonesPdf(PaginasPdf(Trabajo(QStringLiteral("abono.pdf"))));
        const QString rectificada =
            QDate::currentDate().addMonths(-1).toString(QStringLiteral("dd/MM/yyyy"));
        QVERIFY2(RenglonCon(renglones, {QStringLiteral("Factura rectificada"),
                                        QStringLiteral("A 2024/0012, de fecha ") + rectificada}),
                 qPrintable(renglones.join(u'\n')));
        QVERIFY2(RenglonCon(renglones,
                            {QStringLiteral("Motivo"), QStringLiteral("16 · Base imponible")}),
                 qPrintable(renglones.join(u'\n')));
    }

    // Un error de la sección nombra su clave, y no se escribe nada.
    void errorDeLaSeccion_data() {
        QTest::addColumn<QString>("metodo");
        QTest::addColumn<QString>("mensaje");
        QTest::newRow("método que no es") << "TOTAL"
                                          << "[RECTIFICATIVA] METODO: «TOTAL» no es un método: "
                                             "INTEGRA o DIFERENCIAS.";
        QTest::newRow("sin método")
            << ""
            << "[RECTIFICATIVA] METODO: falta el método: INTEGRA (las líneas son las de la "
               "factura ya corregida) o DIFERENCIAS (solo lo que cambia).";
    }
    void errorDeLaSeccion() {
        QFETCH(QString, metodo);
        QFETCH(QString, mensaje);
        QVERIFY(Escribir(Trabajo(QStringLiteral("abono.ini")), Rectificativa(metodo, {})));
        const QStringList antes = FicherosDeTrabajo();
        const Resultado r = Ejecutar({"generar", "abono.ini"});
        QCOMPARE(r.codigo, 1);
        QCOMPARE(r.salida, QString());
        QVERIFY2(r.error.contains(mensaje), qPrintable(r.error));
        QCOMPARE(FicherosDeTrabajo(), antes);
    }
};

QTEST_GUILESS_MAIN(TestCliRectificativa)
#include "TestCliRectificativa.moc"

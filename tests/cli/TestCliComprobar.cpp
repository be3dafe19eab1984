// velandra-cli comprobar: una línea por factura, sus errores y avisos, y el
// mismo resultado en --json.
#include "cli/PruebaCli.h"
#include "comun/ImportacionPrueba.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

// Tests the velandra-cli "comprobar" command by running the program through the PruebaCli helpers
// and checking its exit code, standard output and error text. The first test generates a correct
// invoice XML from an import file, then checks the plain-text report, the --json report and the
// usage errors. The second test is data-driven: it rewrites Registro.Ini with a registration mode
// before each check and restores it afterwards. Each test creates its own input files in the work
// folder.
class TestCliComprobar : public PruebaCli {
    Q_OBJECT

private Q_SLOTS:
    // Qt runs this once, before any test function.
    void initTestCase() { PrepararPrograma(); }
    // Qt calls this before every test function and every data row, so files from an earlier row
    // are not relied on.
    void init() { VaciarTrabajo(); }

    // comprobar: una línea por factura correcta, sus errores y avisos si no,
    // y código 1 si alguna tiene errores o no se puede leer.
    void comprobar() {
        QVERIFY(Escribir(Trabajo(QStringLiteral("hoy.ini")), FicheroImportacionPrueba()));
        // The next line expects generar to write hoy.XML next to hoy.ini.
        QCOMPARE(Ejecutar({"generar", Trabajo(QStringLiteral("hoy.ini"))}).codigo, 0);
        const QString buena = Trabajo(QStringLiteral("hoy.XML"));
        const QString conAvisos = kDatos + "sin_vendedor.XML";
        const QString mala = kDatos + "obras.ini"; // no es XML
        const QString firmada = QStringLiteral(VELANDRA_DATOS_PRUEBA "/document/firmada.xsig");

        // Both files pass, so the exit code is 0 and stderr stays empty; a file with only warnings
        // is still reported as correct, with its warnings indented below it.
        Resultado r = Ejecutar({"comprobar", buena, conAvisos});
        QCOMPARE(r.codigo, 0);
        QCOMPARE(r.error, QString());
        QCOMPARE(r.salida, buena + QStringLiteral(": correcta\n") + conAvisos +
                               QStringLiteral(": correcta, con avisos:\n  aviso: La fecha de la "
                                              "factura (01/02/2023) está a más de un año de hoy: "
                                              "compruébela en «Fecha».\n"));

        // One unreadable file or one file with errors is enough for code 1; each failing file
        // prints "path:" and then one indented finding per line.
        r = Ejecutar({"comprobar", buena, mala, firmada});
        QCOMPARE(r.codigo, 1);
        // value() returns an empty string past the end, so short output fails a comparison instead
        // of crashing; SkipEmptyParts drops the empty piece after the final newline.
        const QStringList lineas = r.salida.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lineas.value(0), buena + QStringLiteral(": correcta"));
        QCOMPARE(lineas.value(1), mala + QLatin1Char(':'));
        QVERIFY2(lineas.value(2).startsWith(QStringLiteral("  error: El fichero no es XML válido")),
                 qPrintable(r.salida));
        QCOMPARE(lineas.value(3), firmada + QLatin1Char(':'));
        // Sus errores: sin serie, el centro «López», el NIF del emisor y su
        // firma, que no vale.
        QVERIFY2(lineas.value(4).startsWith(QStringLiteral("  error: Falta la serie")),
                 qPrintable(r.salida));
        QVERIFY2(lineas.value(5).contains(QStringLiteral("«López»")), qPrintable(r.salida));
        QVERIFY2(lineas.value(6).contains(QStringLiteral("«32654321K»")), qPrintable(r.salida));
        QVERIFY2(lineas.value(7).startsWith(QStringLiteral("  error: La firma no es válida: ")),
                 qPrintable(r.salida));

        // With --json, the output is one array with one object per file, in argument order.
        r = Ejecutar({"comprobar", "--json", buena, firmada});
        QCOMPARE(r.codigo, 1);
        const QJsonArray json = QJsonDocument::fromJson(r.salida.toUtf8()).array();
        QCOMPARE(json.size(), 2);
        QCOMPARE(json[0].toObject()[QStringLiteral("fichero")].toString(), buena);
        QVERIFY(json[0].toObject()[QStringLiteral("correcta")].toBool());
        QVERIFY(json[0].toObject()[QStringLiteral("hallazgos")].toArray().isEmpty());
        const QJsonObject f = json[1].toObject();
        QVERIFY(!f[QStringLiteral("correcta")].toBool());
        // Index 1 is the second finding, the «López» centre, after the missing series, which
        // matches the order of the text lines checked above.
        const QJsonObject primero = f[QStringLiteral("hallazgos")].toArray()[1].toObject();
        QCOMPARE(primero[QStringLiteral("gravedad")].toString(), QStringLiteral("error"));
        QCOMPARE(primero[QStringLiteral("campo")].toString(), QStringLiteral("Centro:01"));
        QVERIFY(primero[QStringLiteral("mensaje")].toString().contains(QStringLiteral("«López»")));
        // Index 3 is the fourth finding, the signature, as in the text report.
        const QJsonObject firma = f[QStringLiteral("hallazgos")].toArray()[3].toObject();
        QCOMPARE(firma[QStringLiteral("campo")].toString(), QStringLiteral("Firma"));

        // Both no file and an unknown option count as a usage error: exit code 2 and the usage
        // line on stderr.
        for (const QStringList& uso :
             {QStringList{"comprobar"}, QStringList{"comprobar", "--xml", buena}}) {
            r = Ejecutar(uso);
            QCOMPARE(r.codigo, 2);
            QVERIFY2(r.error.contains(QStringLiteral("velandra-cli comprobar FICHERO...")),
                     qPrintable(r.error));
        }
    }

    // Con un modo de registros elegido en Registro.Ini, las reglas de la
    // Agencia sobre el registro son errores de la factura; sin modo, como
    // siempre: ni se miran.
    void reglasDeLaAgencia_data() {
        QTest::addColumn<QByteArray>("modo");
        QTest::addColumn<QString>("cambio");
        QTest::addColumn<QString>("error");
        // Tomorrow's date in dd/MM/yyyy, as an override line for the import file.
        const QString manana =
            QStringLiteral("FECHA=") + QDate::currentDate().addDays(1).toString(u"dd/MM/yyyy");
        const QString futura = QStringLiteral("es posterior a hoy: la Agencia Tributaria no "
                                              "admite el registro de una factura con fecha futura");
        const QString serie = QStringLiteral("La serie de la factura («A'B») lleva");
        // Three modes times two changes give six rows; the empty mode expects no error text, so
        // those rows expect exit code 0.
        for (const char* modo : {"", "NO VERIFACTU", "VERIFACTU"}) {
            // Checking the first character tells the empty mode apart from a named one.
            const QString nombre = *modo ? QString::fromUtf8(modo) : QStringLiteral("sin modo");
            QTest::newRow(qPrintable(nombre + QStringLiteral(", fecha de mañana")))
                << QByteArray(modo) << manana << (*modo ? futura : QString());
            QTest::newRow(qPrintable(nombre + QStringLiteral(", serie con apóstrofo")))
                << QByteArray(modo) << QStringLiteral("SERIE=A'B") << (*modo ? serie : QString());
        }
    }
    void reglasDeLaAgencia() {
        QFETCH(QByteArray, modo);
        QFETCH(QString, cambio);
        QFETCH(QString, error);
        const QString ini = programa_.filePath(QStringLiteral("Registro.Ini"));
        // The invoice is generated with the base Registro.Ini, without a mode, so only the check
        // below sees the mode.
        QVERIFY(Escribir(ini, kRegistro));
        QVERIFY(Escribir(Trabajo(QStringLiteral("f.ini")), FicheroImportacionPrueba({cambio})));
        QCOMPARE(Ejecutar({"generar", Trabajo(QStringLiteral("f.ini"))}).codigo, 0);
        if (!modo.isEmpty())
            QVERIFY(Escribir(ini, kRegistro + "[VERIFACTU]\nMODO=" + modo + "\n"));
        const Resultado r = Ejecutar({"comprobar", Trabajo(QStringLiteral("f.XML"))});
        // The base file is restored before the assertions, because a failing QCOMPARE returns
        // early and would otherwise leave the mode set for later rows.
        QVERIFY(Escribir(ini, kRegistro));
        // Example: the "VERIFACTU, fecha de mañana" row expects the future-date message, so the
        // exit code must be 1.
        QCOMPARE(r.codigo, error.isEmpty() ? 0 : 1);
        if (error.isEmpty())
            QVERIFY2(!r.salida.contains(QStringLiteral("Agencia Tributaria")),
                     qPrintable(r.salida));
        else
            QVERIFY2(r.salida.contains(QStringLiteral("  error: ")) && r.salida.contains(error),
                     qPrintable(r.salida));
    }
};

QTEST_GUILESS_MAIN(TestCliComprobar)
#include "TestCliComprobar.moc"

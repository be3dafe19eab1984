// velandra-cli comprobar: una línea por factura, sus errores y avisos, y el
// mismo resultado en --json.
#include "cli/PruebaCli.h"
#include "comun/ImportacionPrueba.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

class TestCliComprobar : public PruebaCli {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { PrepararPrograma(); }
    void init() { VaciarTrabajo(); }

    // comprobar: una línea por factura correcta, sus errores y avisos si no,
    // y código 1 si alguna tiene errores o no se puede leer.
    void comprobar() {
        QVERIFY(Escribir(Trabajo(QStringLiteral("hoy.ini")), FicheroImportacionPrueba()));
        QCOMPARE(Ejecutar({"generar", Trabajo(QStringLiteral("hoy.ini"))}).codigo, 0);
        const QString buena = Trabajo(QStringLiteral("hoy.XML"));
        const QString conAvisos = kDatos + "sin_vendedor.XML";
        const QString mala = kDatos + "obras.ini"; // no es XML
        const QString firmada = QStringLiteral(VELANDRA_DATOS_PRUEBA "/document/firmada.xsig");

        Resultado r = Ejecutar({"comprobar", buena, conAvisos});
        QCOMPARE(r.codigo, 0);
        QCOMPARE(r.error, QString());
        QCOMPARE(r.salida, buena + QStringLiteral(": correcta\n") + conAvisos +
                               QStringLiteral(": correcta, con avisos:\n  aviso: La fecha de la "
                                              "factura (01/02/2023) está a más de un año de hoy: "
                                              "compruébela en «Fecha».\n"));

        r = Ejecutar({"comprobar", buena, mala, firmada});
        QCOMPARE(r.codigo, 1);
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

        r = Ejecutar({"comprobar", "--json", buena, firmada});
        QCOMPARE(r.codigo, 1);
        const QJsonArray json = QJsonDocument::fromJson(r.salida.toUtf8()).array();
        QCOMPARE(json.size(), 2);
        QCOMPARE(json[0].toObject()[QStringLiteral("fichero")].toString(), buena);
        QVERIFY(json[0].toObject()[QStringLiteral("correcta")].toBool());
        QVERIFY(json[0].toObject()[QStringLiteral("hallazgos")].toArray().isEmpty());
        const QJsonObject f = json[1].toObject();
        QVERIFY(!f[QStringLiteral("correcta")].toBool());
        const QJsonObject primero = f[QStringLiteral("hallazgos")].toArray()[1].toObject();
        QCOMPARE(primero[QStringLiteral("gravedad")].toString(), QStringLiteral("error"));
        QCOMPARE(primero[QStringLiteral("campo")].toString(), QStringLiteral("Centro:01"));
        QVERIFY(primero[QStringLiteral("mensaje")].toString().contains(QStringLiteral("«López»")));
        const QJsonObject firma = f[QStringLiteral("hallazgos")].toArray()[3].toObject();
        QCOMPARE(firma[QStringLiteral("campo")].toString(), QStringLiteral("Firma"));

        for (const QStringList& uso :
             {QStringList{"comprobar"}, QStringList{"comprobar", "--xml", buena}}) {
            r = Ejecutar(uso);
            QCOMPARE(r.codigo, 2);
            QVERIFY2(r.error.contains(QStringLiteral("velandra-cli comprobar FICHERO...")),
                     qPrintable(r.error));
        }
    }
};

QTEST_GUILESS_MAIN(TestCliComprobar)
#include "TestCliComprobar.moc"

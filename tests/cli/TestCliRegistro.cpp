// El libro de facturas desde velandra-cli: lo que generar anota, lo que
// registro lista y el libro dañado.
#include "cli/PruebaCli.h"
#include "comun/ImportacionPrueba.h"
#include "document/EsquemaFacturae.h"

#include <QCryptographicHash>
#include <QDate>
#include <QMap>
#include <QRegularExpression>

class TestCliRegistro : public PruebaCli {
    Q_OBJECT

    // Las filas de "registro --csv", cada una con
    // sus campos por el título de su columna.
    QList<QMap<QString, QString>> FilasDelLibro(const QStringList& opciones = {}) {
        const Resultado r = Ejecutar(QStringList{"registro", "--csv"} + opciones);
        if (r.codigo != 0)
            return {};
        QString texto = r.salida;
        if (texto.startsWith(QChar(0xFEFF)))
            texto.remove(0, 1);
        QStringList lineas = texto.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        const QStringList titulos = lineas.takeFirst().split(u';');
        QList<QMap<QString, QString>> filas;
        for (const QString& linea : lineas) {
            const QStringList campos = linea.split(u';');
            QMap<QString, QString> fila;
            for (qsizetype i = 0; i < titulos.size(); ++i)
                fila[titulos[i]] = campos.value(i);
            filas << fila;
        }
        return filas;
    }

private Q_SLOTS:
    void initTestCase() { PrepararPrograma(); }
    void init() { VaciarTrabajo(); }

    // Lo que generar escribe queda en el libro y registro lo lista. La misma
    // factura otra vez no avisa; otra con la misma serie y número y otro
    // contenido se dice como aviso nombrando la anterior, se escribe y la
    // reemplaza en el libro.
    void generarAnotaEnElLibro() {
        QVERIFY(Escribir(Trabajo(QStringLiteral("a.ini")), FicheroImportacionPrueba()));
        QVERIFY(Escribir(Trabajo(QStringLiteral("b.ini")), FicheroImportacionPrueba()));
        QVERIFY(Escribir(Trabajo(QStringLiteral("c.ini")),
                         FicheroImportacionPrueba({QStringLiteral("PRECIO1=200")})));
        const QString a = Trabajo(QStringLiteral("a.XML")), b = Trabajo(QStringLiteral("b.XML")),
                      c = Trabajo(QStringLiteral("c.XML"));

        Resultado r = Ejecutar({"generar", "a.ini"});
        QCOMPARE(r.codigo, 0);
        QCOMPARE(r.error, QString());
        QList<QMap<QString, QString>> filas = FilasDelLibro();
        QCOMPARE(filas.size(), 1);
        QCOMPARE(filas[0][QStringLiteral("Serie")], QStringLiteral("A"));
        QCOMPARE(filas[0][QStringLiteral("Número")], QStringLiteral("2024/0031"));
        QCOMPARE(filas[0][QStringLiteral("Total")], QStringLiteral("121,00"));
        QCOMPARE(filas[0][QStringLiteral("Fichero")], a);
        QCOMPARE(filas[0][QStringLiteral("SHA-256")],
                 QString::fromLatin1(
                     QCryptographicHash::hash(Bytes(a), QCryptographicHash::Sha256).toHex()));

        // El mismo documento en otro fichero: sin aviso, el mismo asiento.
        r = Ejecutar({"generar", "b.ini"});
        QCOMPARE(r.codigo, 0);
        QCOMPARE(r.error, QString());
        QCOMPARE(Bytes(b), Bytes(a));
        filas = FilasDelLibro({QStringLiteral("--reemplazadas")});
        QCOMPARE(filas.size(), 1);
        QCOMPARE(filas[0][QStringLiteral("Fichero")], b);

        r = Ejecutar({"generar", "c.ini"});
        QCOMPARE(r.codigo, 0);
        QCOMPARE(r.salida, c + QLatin1Char('\n'));
        QCOMPARE(r.error, QStringLiteral("Aviso: La factura A 2024/0031 ya se emitió el %1: %2\n")
                              .arg(QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")), b));
        filas = FilasDelLibro({QStringLiteral("--reemplazadas")});
        QCOMPARE(filas.size(), 2);
        QMap<QString, QString> estados;
        for (const auto& f : filas)
            estados[f[QStringLiteral("Fichero")]] = f[QStringLiteral("Estado")];
        QCOMPARE(estados, (QMap<QString, QString>{{b, QStringLiteral("Reemplazada")},
                                                  {c, QStringLiteral("En vigor")}}));
        // La tabla y sus sumas cuentan solo la que vale.
        r = Ejecutar({"registro"});
        QCOMPARE(r.codigo, 0);
        QVERIFY2(r.salida.contains(QStringLiteral("Facturas en vigor: 1\n")), qPrintable(r.salida));
        QVERIFY2(r.salida.contains(QRegularExpression(QStringLiteral("\nTotal: +242,00\n"))),
                 qPrintable(r.salida));
    }

    // Un libro dañado no para la factura: se escribe, sale con 0 y un aviso
    // dice que no se anotó y por qué, con las dos rutas; el libro no se toca.
    void libroDanado() {
        const QString libro = programa_.filePath(QStringLiteral("Facturas.db"));
        const QByteArray danado = QByteArray("no soy una base de datos\n").repeated(100);
        QVERIFY(Escribir(libro, danado));
        QVERIFY(Escribir(Trabajo(QStringLiteral("a.ini")), FicheroImportacionPrueba()));
        const QString escrito = Trabajo(QStringLiteral("a.XML"));

        Resultado r = Ejecutar({"generar", "a.ini"});
        QCOMPARE(r.codigo, 0);
        QCOMPARE(r.salida, escrito + QLatin1Char('\n'));
        QVERIFY2(r.error.startsWith(QStringLiteral("Aviso: La factura se escribió en %1 pero no se "
                                                   "anotó en el libro: El libro de facturas %2 "
                                                   "está dañado")
                                        .arg(escrito, libro)),
                 qPrintable(r.error));
        QCOMPARE(r.error.count(u'\n'), 1);
        QCOMPARE(ErroresEsquema(escrito), QString());
        QCOMPARE(Bytes(libro), danado);

        // registro tampoco lo toca: lo dice y sale con 1.
        r = Ejecutar({"registro"});
        QCOMPARE(r.codigo, 1);
        QVERIFY2(r.error.contains(libro), qPrintable(r.error));
        QCOMPARE(Bytes(libro), danado);
    }

    // La misma serie y número otra vez con otro contenido: la firmada y el
    // PDF de la anterior (y la anterior misma, si la nueva va a su fichero)
    // se apartan con ".anterior-N", se dice, y el libro apunta a donde
    // quedaron: ninguna fila nombra un fichero con otra factura.
    void reemisionApartaLosFicherosDeLaAnterior_data() {
        QTest::addColumn<QString>("nueva"); // el fichero de importación de la nueva
        QTest::newRow("en el mismo fichero") << "a.ini";
        QTest::newRow("en otro fichero") << "c.ini";
    }
    void reemisionApartaLosFicherosDeLaAnterior() {
        QFETCH(QString, nueva);
        const bool mismo = nueva == QLatin1String("a.ini");
        QVERIFY(Escribir(Trabajo(QStringLiteral("a.ini")), FicheroImportacionPrueba()));
        const QString a = Trabajo(QStringLiteral("a.XML"));
        QCOMPARE(Ejecutar({"generar", "a.ini"}).codigo, 0);
        const QByteArray anterior = Bytes(a);
        QVERIFY(Escribir(Trabajo(QStringLiteral("a.XSIG")), "firmada de la anterior"));
        QVERIFY(Escribir(Trabajo(QStringLiteral("a.pdf")), "pdf de la anterior"));

        // En el mismo fichero, dos veces: la segunda aparta con el siguiente
        // número libre.
        for (int vez = 1; vez <= (mismo ? 2 : 1); ++vez) {
            QVERIFY(Escribir(
                Trabajo(nueva),
                FicheroImportacionPrueba({QStringLiteral("PRECIO1=%1").arg(vez * 100 + 100)})));
            if (vez == 2) {
                QVERIFY(Escribir(Trabajo(QStringLiteral("a.XSIG")), "firmada 2"));
                QVERIFY(Escribir(Trabajo(QStringLiteral("a.pdf")), "pdf 2"));
            }
            const QByteArray antes = Bytes(a);
            const Resultado r = Ejecutar({"generar", nueva});
            QCOMPARE(r.codigo, 0);
            const QString escrita = Trabajo(QFileInfo(nueva).completeBaseName() + ".XML");
            QCOMPARE(r.salida, escrita + QLatin1Char('\n'));
            const QString n = QStringLiteral(".anterior-%1.").arg(vez);
            const QString firmada = Trabajo("a" + n + "XSIG"), pdf = Trabajo("a" + n + "pdf"),
                          xml = Trabajo("a" + n + "XML");
            QVERIFY2(r.error.contains(QStringLiteral("se han apartado")), qPrintable(r.error));
            QVERIFY2(r.error.contains(Trabajo(QStringLiteral("a.XSIG")) + " → " + firmada),
                     qPrintable(r.error));
            QCOMPARE(Bytes(firmada), QByteArray(vez == 1 ? "firmada de la anterior" : "firmada 2"));
            QCOMPARE(Bytes(pdf), QByteArray(vez == 1 ? "pdf de la anterior" : "pdf 2"));
            QVERIFY(!QFileInfo::exists(Trabajo(QStringLiteral("a.XSIG"))));
            QVERIFY(!QFileInfo::exists(Trabajo(QStringLiteral("a.pdf"))));
            if (mismo)
                QCOMPARE(Bytes(xml), antes); // la anterior, entera, aparte
            else
                QVERIFY(!QFileInfo::exists(xml)); // la anterior sigue en su fichero
            QCOMPARE(Bytes(a), mismo ? Bytes(escrita) : anterior);

            // Cada fila del libro nombra el fichero con su contenido.
            const QList<QMap<QString, QString>> filas =
                FilasDelLibro({QStringLiteral("--reemplazadas")});
            QCOMPARE(filas.size(), vez + 1);
            int enVigor = 0;
            for (const auto& f : filas) {
                const QString fichero = f[QStringLiteral("Fichero")];
                QCOMPARE(QString::fromLatin1(
                             QCryptographicHash::hash(Bytes(fichero), QCryptographicHash::Sha256)
                                 .toHex()),
                         f[QStringLiteral("SHA-256")]);
                if (f[QStringLiteral("Estado")] == QLatin1String("En vigor")) {
                    ++enVigor;
                    QCOMPARE(fichero, escrita);
                }
            }
            QCOMPARE(enVigor, 1);
        }
    }
};

QTEST_GUILESS_MAIN(TestCliRegistro)
#include "TestCliRegistro.moc"

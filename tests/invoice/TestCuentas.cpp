/*
 * Qt Test cases for the bank account helpers: character classification, the two-digit control
 * number built from an 8-character entity-office string and a 10-character account, the IBAN built
 * from a free-form account string, and the filling of a DatosEmisor record. Each *_data table is
 * paired with a slot that fetches one row at a time and compares the result. Expected failures
 * arrive as a thrown ErrorVelandra, and its mensaje() text is compared exactly. The
 * CompletarCuenta cases check the filled fields, and also that a call which throws leaves its
 * outputs untouched.
 */
#include "Cuentas.h"
#include "Error.h"
#include "Factura.h"

#include <QTest>

class TestCuentas : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void letrasYDigitos() {
        // EsLetra accepts ASCII letters of either case, and rejects the non-ASCII code points and
        // the punctuation checked on the next line.
        QVERIFY(EsLetra(QLatin1Char('a')) && EsLetra(QLatin1Char('Z')));
        QVERIFY(!EsLetra(QChar(0x00D1)) && !EsLetra(QChar(0x00E1)) && !EsLetra(QLatin1Char('#')));
        QVERIFY(EsDigito(QLatin1Char('0')) && EsDigito(QLatin1Char('9')));
        // EsDigito rejects a non-ASCII character and a space, so only ASCII 0 to 9 count in these
        // checks.
        QVERIFY(!EsDigito(QChar(0x00BD)) && !EsDigito(QLatin1Char(' ')));
    }

    void calcularDC_data() {
        QTest::addColumn<QString>("entidadOficina");
        QTest::addColumn<QString>("cuenta");
        QTest::addColumn<int>("dc");
        // The expected value is an int, so a control number such as 06 is written as 6. The tens
        // digit comes from the entity-office string and the units digit from the account: in
        // 'cuenta acabada en 1' only the units change, to 5.
        QTest::newRow("ejemplo 1") << "12345678"
                                   << "1234567890" << 6;
        QTest::newRow("ejemplo 2") << "98765432"
                                   << "0000012345" << 88;
        QTest::newRow("ceros") << "00000000"
                               << "0000000000" << 0;
        QTest::newRow("cuenta acabada en 1") << "00000000"
                                             << "0000000001" << 5;
        // Extra characters are ignored. The 9- and 11-character inputs give 6, the same result as
        // 'ejemplo 1', so only the first 8 and the first 10 characters are read.
        QTest::newRow("solo se leen 8 y 10") << "123456789"
                                             << "12345678901" << 6;
    }
    void calcularDC() {
        QFETCH(QString, entidadOficina);
        QFETCH(QString, cuenta);
        QFETCH(int, dc);
        QCOMPARE(CalcularDC(entidadOficina, cuenta), dc);
    }

    void digitoDeControlDiezYOnce() {
        // "00000002": s = 12, 12 mod 11 = 1, 11 - 1 = 10 -> d1 = 1.
        QCOMPARE(CalcularDC(QStringLiteral("00000002"), QStringLiteral("0000000000")) / 10, 1);
        // "00000000": s = 0, 11 - 0 = 11 -> d1 = 0.
        QCOMPARE(CalcularDC(QStringLiteral("00000000"), QStringLiteral("0000000000")) / 10, 0);
    }

    void calcularDCErrores_data() {
        QTest::addColumn<QString>("entidadOficina");
        QTest::addColumn<QString>("cuenta");
        QTest::addColumn<QString>("mensaje");
        QTest::newRow("todo vacío") << ""
                                    << ""
                                    << "'' is not a valid integer value";
        QTest::newRow("letra") << "1234567A"
                               << "1234567890"
                               << "'A' is not a valid integer value";
        // A 3-character account fails with the same empty-value message as empty input, so reading
        // beyond the given characters reports an empty value.
        QTest::newRow("cuenta corta") << "12345678"
                                      << "123"
                                      << "'' is not a valid integer value";
    }
    void calcularDCErrores() {
        QFETCH(QString, entidadOficina);
        QFETCH(QString, cuenta);
        QFETCH(QString, mensaje);
        // QFAIL is reached only if CalcularDC returns normally; an exception of any other type is
        // not caught here.
        try {
            CalcularDC(entidadOficina, cuenta);
            QFAIL("debía fallar");
        } catch (const ErrorVelandra& e) {
            QCOMPARE(e.mensaje(), mensaje);
        }
    }

    void calcularIBAN_data() {
        QTest::addColumn<QString>("cuenta");
        QTest::addColumn<QString>("iban");
        // The output is ES, then two check digits, then the 20 digits. Spaces, dashes and
        // lowercase country letters are normalised, and an existing check pair such as 00 is
        // recomputed.
        QTest::newRow("20 cifras") << "12345678061234567890"
                                   << "ES6812345678061234567890";
        QTest::newRow("ejemplo 2") << "98765432880000012345"
                                   << "ES9798765432880000012345";
        QTest::newRow("recalcula el control") << "ES00 1234 5678 0612 3456 7890"
                                              << "ES6812345678061234567890";
        QTest::newRow("guiones") << "1234-5678-06-1234567890"
                                 << "ES6812345678061234567890";
        QTest::newRow("minúsculas") << "es00 1234 5678 0612 3456 7890"
                                    << "ES6812345678061234567890";
        // Rows with an empty expected IBAN are inputs that CalcularIBAN turns down by returning an
        // empty string instead of throwing: a letter where a check digit belongs, 35 characters in
        // all, or nothing left once blanks and punctuation are removed.
        QTest::newRow("letra en tercera") << "ESX112345678061234567890"
                                          << "";
        QTest::newRow("35 caracteres") << "1234" + QString(27, QLatin1Char(' ')) + "5678"
                                       << "";
        QTest::newRow("solo blancos") << "     "
                                      << "";
        QTest::newRow("vacía") << ""
                               << "";
        QTest::newRow("solo puntuación") << "--.."
                                         << "";
        // A prefix other than ES is kept, and only its check digits are recomputed, to 89 here.
        QTest::newRow("otro país") << "DE00370400440532013000"
                                   << "DE89370400440532013000";
    }
    void calcularIBAN() {
        QFETCH(QString, cuenta);
        QFETCH(QString, iban);
        // The first argument is an empty QString in every row.
        QCOMPARE(CalcularIBAN(QString(), cuenta), iban);
    }

    void completarCuenta() {
        DatosEmisor e;
        e.Entidad = QStringLiteral("1234");
        e.Oficina = QStringLiteral("5678");
        e.Cuenta = QStringLiteral("1234567890");
        QString completa;
        // With DC empty, CompletarCuenta computes it. It writes entity, office, DC and account
        // joined into completa, and sets e.IBAN from that string.
        CompletarCuenta(e, completa);
        QCOMPARE(e.DC, QStringLiteral("06"));
        QCOMPARE(completa, QStringLiteral("12345678061234567890"));
        QCOMPARE(e.IBAN, QStringLiteral("ES6812345678061234567890"));

        // Un DC escrito se respeta aunque sea erróneo.
        e.DC = QStringLiteral("99");
        CompletarCuenta(e, completa);
        QCOMPARE(completa, QStringLiteral("12345678991234567890"));
        // The IBAN is rebuilt from the account carrying the given DC, so it matches a direct
        // CalcularIBAN call on completa.
        QCOMPARE(e.IBAN, CalcularIBAN(QString(), completa));
    }

    void completarCuentaConErrorNoCambiaNada() {
        DatosEmisor e;
        e.IBAN = QStringLiteral("anterior");
        QString completa = QStringLiteral("previa");
        try {
            // Every field is empty, so CalcularDC's empty-value error reaches the caller.
            CompletarCuenta(e, completa);
            QFAIL("debía fallar");
        } catch (const ErrorVelandra& err) {
            QCOMPARE(err.mensaje(), QStringLiteral("'' is not a valid integer value"));
        }
        // After the throw, IBAN, completa and DC keep their earlier values: the failed call leaves
        // every output as it found it.
        QCOMPARE(e.IBAN, QStringLiteral("anterior"));
        QCOMPARE(completa, QStringLiteral("previa"));
        QVERIFY(e.DC.isEmpty());
    }
};

// QTEST_APPLESS_MAIN runs the slots without creating any application object.
QTEST_APPLESS_MAIN(TestCuentas)
#include "TestCuentas.moc"

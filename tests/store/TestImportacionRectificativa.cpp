// La sección RECTIFICATIVA del fichero de importación: lo que hace de la
// factura importada una rectificativa, cada forma admitida de sus claves, y
// el mensaje que nombra la clave de cada dato que falta o no vale.
#include "Error.h"
#include "Importacion.h"
#include "comun/ImportacionPrueba.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// La factura de ImportacionPrueba, del 5 de marzo de 2024, serie A número
// 2024/0031.
QByteArray Fichero(const QStringList& seccion) {
    // Fichero sets the base invoice's FECHA to 05/03/2024, the date that the "FECHA posterior"
    // row's message compares against. An empty list adds no [RECTIFICATIVA] header at all, so the
    // result imports as an ordinary invoice; ordinariaTrasRectificativa relies on that.
    QByteArray ini = FicheroImportacionPrueba({"FECHA=05/03/2024", "VENCIMIENTO=04/04/2024"});
    // A non-empty list is joined with '\n', encoded as UTF-8, and closed with a final newline, so
    // the last key also ends its line.
    if (!seccion.isEmpty())
        ini += "[RECTIFICATIVA]\n" + seccion.join(u'\n').toUtf8() + '\n';
    return ini;
}

// Las claves de una rectificativa buena, con las que se cambien o quiten
// ("CLAVE=" la deja vacía; "-CLAVE" la quita).
QStringList Seccion(const QStringList& cambios = {}) {
    // These defaults pass every check. The rectified FECHA, 05/02/2024, is a month before the
    // invoice. Motive 83 lies in the accepted 80 to 85 range. The period, 01/01 to 31/03/2024, is
    // the first quarter of 2024, which contains that FECHA.
    QStringList claves{"SERIE=A",
                       "FACTURA=2024/0012",
                       "FECHA=05/02/2024",
                       "MOTIVO=83",
                       "METODO=DIFERENCIAS",
                       "INICIOPERIODO=01/01/2024",
                       "FINPERIODO=31/03/2024"};
    // Each change first removes every line whose key matches exactly, case included, and then
    // appends the new line unless it began with '-'. For example, "METODO=02" drops
    // "METODO=DIFERENCIAS" and adds "METODO=02" at the end. "FECHA=" keeps the key with an empty
    // value.
    for (const QString& c : cambios) {
        // For "-X" the key is the text after the dash; otherwise it is the text before the first
        // '='. A change with no '=' uses the whole string as its key.
        const QString clave = c.startsWith(u'-') ? c.mid(1) : c.section(u'=', 0, 0);
        claves.removeIf([&](const QString& k) { return k.section(u'=', 0, 0) == clave; });
        if (!c.startsWith(u'-'))
            claves << c;
    }
    return claves;
}

// A Prueba holds one temporary directory and one Factura for its whole life. Repeated Importar
// calls therefore overwrite the same f.ini and import into the same invoice, which is what lets
// ordinariaTrasRectificativa see a second import replace the first.
struct Prueba {
    QTemporaryDir dir;
    Factura f;

    // Importa como velandra-cli (fechas día/mes/año); el mensaje del error, o
    // vacío.
    QString Importar(const QByteArray& ini) {
        const QString ruta = dir.filePath(QStringLiteral("f.ini"));
        QFile fichero(ruta);
        // A failed open or a short write returns a fixed message that no expected value matches.
        // The test then fails at its QCOMPARE instead of importing a partial file.
        if (!fichero.open(QIODevice::WriteOnly) || fichero.write(ini) != ini.size())
            return QStringLiteral("no se pudo escribir");
        fichero.close();
        try {
            // Only that error type is turned into a message. Any other exception escapes to QTest
            // and fails the test function.
            ImportarFichero(ruta, f, FormaFecha());
        } catch (const ErrorVelandra& e) {
            return e.mensaje();
        }
        // An empty string means the import succeeded, so callers compare against QString() to
        // assert that there was no error.
        return {};
    }
};

} // namespace

class TestImportacionRectificativa : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void seccionCompleta() {
        Prueba p;
        // The full default section must import without error before its fields are checked one by
        // one.
        QCOMPARE(p.Importar(Fichero(Seccion())), QString());
        QVERIFY(p.f.Rectificativa.has_value());
        const DatosRectificativa& r = *p.f.Rectificativa;
        QCOMPARE(r.SerieRectificada, QStringLiteral("A"));
        QCOMPARE(r.NumeroRectificada, QStringLiteral("2024/0012"));
        QCOMPARE(r.FechaRectificada, QDate(2024, 2, 5));
        QCOMPARE(r.Motivo, QStringLiteral("83"));
        QCOMPARE(r.Metodo, MetodoRectificacion::Diferencias);
        QCOMPARE(r.InicioPeriodo, QDate(2024, 1, 1));
        QCOMPARE(r.FinPeriodo, QDate(2024, 3, 31));
        // El resto de la factura, como siempre.
        QCOMPARE(p.f.Numero, QStringLiteral("2024/0031"));
        QCOMPARE(p.f.Lineas.Cuantas(), 1);
    }

    // Las formas que se admiten, y lo que se toma cuando una clave optativa
    // falta: sin serie, sin serie; sin periodo, el trimestre de FECHA.
    void formas_data() {
        QTest::addColumn<QStringList>("cambios");
        QTest::addColumn<QString>("serie");
        QTest::addColumn<QString>("motivo");
        QTest::addColumn<int>("metodo");
        QTest::addColumn<QDate>("inicio");
        QTest::addColumn<QDate>("fin");
        // The method column is stored as int, so the enum class needs no metatype registration to
        // travel through QTest data.
        const int integra = int(MetodoRectificacion::Integra);
        const int diferencias = int(MetodoRectificacion::Diferencias);
        // METODO is matched ignoring case and the accent on the I: "integra" and "Íntegra" both
        // give Integra.
        QTest::newRow("íntegra en minúsculas")
            << QStringList{"METODO=integra"} << "A"
            << "83" << integra << QDate(2024, 1, 1) << QDate(2024, 3, 31);
        QTest::newRow("íntegra con tilde")
            << QStringList{"METODO=Íntegra"} << "A"
            << "83" << integra << QDate(2024, 1, 1) << QDate(2024, 3, 31);
        QTest::newRow("métodos por su código")
            << QStringList{"METODO=02"} << "A"
            << "83" << diferencias << QDate(2024, 1, 1) << QDate(2024, 3, 31);
        // A one-digit motive is stored zero-padded, so "1" becomes "01". The code 01 selects
        // Integra and 02 selects Diferencias.
        QTest::newRow("motivo de una cifra")
            << QStringList{"MOTIVO=1", "METODO=01"} << "A"
            << "01" << integra << QDate(2024, 1, 1) << QDate(2024, 3, 31);
        QTest::newRow("sin serie")
            << QStringList{"-SERIE"} << ""
            << "83" << diferencias << QDate(2024, 1, 1) << QDate(2024, 3, 31);
        // 20/11/2023 falls in the fourth quarter, so the period becomes 1 October to 31 December
        // 2023. Removing one period key and leaving the other empty both count as absent.
        QTest::newRow("sin periodo: el trimestre de FECHA")
            << QStringList{"FECHA=20/11/2023", "-INICIOPERIODO", "FINPERIODO="} << "A"
            << "83" << diferencias << QDate(2023, 10, 1) << QDate(2023, 12, 31);
        // Day and month without leading zeros are accepted. 29/02/2024 is valid because 2024 is a
        // leap year.
        QTest::newRow("periodo de un mes")
            << QStringList{"INICIOPERIODO=1/2/2024", "FINPERIODO=29/02/2024"} << "A"
            << "83" << diferencias << QDate(2024, 2, 1) << QDate(2024, 2, 29);
    }
    void formas() {
        QFETCH(QStringList, cambios);
        QFETCH(QString, serie);
        QFETCH(QString, motivo);
        QFETCH(int, metodo);
        QFETCH(QDate, inicio);
        QFETCH(QDate, fin);
        Prueba p;
        // An empty message must come first. Otherwise Rectificativa may be unset and the field
        // comparisons below would dereference an empty optional.
        QCOMPARE(p.Importar(Fichero(Seccion(cambios))), QString());
        QVERIFY(p.f.Rectificativa.has_value());
        QCOMPARE(p.f.Rectificativa->SerieRectificada, serie);
        QCOMPARE(p.f.Rectificativa->Motivo, motivo);
        QCOMPARE(int(p.f.Rectificativa->Metodo), metodo);
        QCOMPARE(p.f.Rectificativa->InicioPeriodo, inicio);
        QCOMPARE(p.f.Rectificativa->FinPeriodo, fin);
    }

    // Cada dato que falta o no vale para la importación con un mensaje que
    // nombra su clave.
    void errores_data() {
        QTest::addColumn<QStringList>("cambios");
        QTest::addColumn<QString>("mensaje");
        QTest::newRow("sin FACTURA")
            << QStringList{"-FACTURA"}
            << "[RECTIFICATIVA] FACTURA: falta el número de la factura que se rectifica.";
        // The value has 22 characters and the limit is 20. The SERIE row uses 21 letters, A to U,
        // so both fields reject anything past 20.
        QTest::newRow("FACTURA larga")
            << QStringList{"FACTURA=2024/0012-0123456789AB"}
            << "[RECTIFICATIVA] FACTURA: «2024/0012-0123456789AB» pasa de 20 caracteres.";
        QTest::newRow("SERIE larga") << QStringList{"SERIE=ABCDEFGHIJKLMNOPQRSTU"}
                                     << "[RECTIFICATIVA] SERIE: «ABCDEFGHIJKLMNOPQRSTU» pasa de "
                                        "20 caracteres.";
        // With the default SERIE A, FACTURA 2024/0031 equals the importing invoice's own series
        // and number, so it is rejected as rectifying itself.
        QTest::newRow("la misma factura")
            << QStringList{"FACTURA=2024/0031"}
            << "[RECTIFICATIVA] FACTURA: la factura A 2024/0031 no puede rectificarse a sí misma: "
               "FACTURA y SERIE son los de la factura rectificada.";
        QTest::newRow("sin FECHA")
            << QStringList{"FECHA="}
            << "[RECTIFICATIVA] FECHA: falta la fecha de la factura que se rectifica.";
        QTest::newRow("FECHA que no existe")
            << QStringList{"FECHA=30/02/2024"}
            << "[RECTIFICATIVA] FECHA: «30/02/2024» no es una fecha válida (día/mes/año).";
        // One day after the invoice's 05/03/2024 is already rejected, so a rectified invoice dated
        // the same day would pass this check.
        QTest::newRow("FECHA posterior")
            << QStringList{"FECHA=06/03/2024"}
            << "[RECTIFICATIVA] FECHA: la factura rectificada (06/03/2024) es posterior a esta "
               "rectificativa (05/03/2024).";
        QTest::newRow("sin MOTIVO") << QStringList{"-MOTIVO"}
                                    << "[RECTIFICATIVA] MOTIVO: falta el código del motivo (01 a "
                                       "16 u 80 a 85; por ejemplo 16, «Base imponible»).";
        // 17 falls in the gap between the two accepted ranges, 01 to 16 and 80 to 85.
        QTest::newRow("MOTIVO 17")
            << QStringList{"MOTIVO=17"}
            << "[RECTIFICATIVA] MOTIVO: «17» no es un código de motivo (01 a 16 u 80 a 85).";
        QTest::newRow("MOTIVO en palabras")
            << QStringList{"MOTIVO=descuento"}
            << "[RECTIFICATIVA] MOTIVO: «descuento» no es un código de motivo (01 a 16 u 80 a "
               "85).";
        QTest::newRow("sin METODO")
            << QStringList{"METODO="}
            << "[RECTIFICATIVA] METODO: falta el método: INTEGRA (las líneas son las de la "
               "factura ya corregida) o DIFERENCIAS (solo lo que cambia).";
        QTest::newRow("METODO 03") << QStringList{"METODO=03"}
                                   << "[RECTIFICATIVA] METODO: «03» no es un método: INTEGRA o "
                                      "DIFERENCIAS.";
        // Removing FINPERIODO and leaving INICIOPERIODO empty are treated alike. The message names
        // the key that is missing and explains that both period keys go together.
        QTest::newRow("solo INICIOPERIODO")
            << QStringList{"-FINPERIODO"}
            << "[RECTIFICATIVA] FINPERIODO: falta; el periodo lleva sus dos fechas, INICIOPERIODO "
               "y FINPERIODO, o ninguna (y es el trimestre de FECHA).";
        QTest::newRow("solo FINPERIODO")
            << QStringList{"INICIOPERIODO="}
            << "[RECTIFICATIVA] INICIOPERIODO: falta; el periodo lleva sus dos fechas, "
               "INICIOPERIODO y FINPERIODO, o ninguna (y es el trimestre de FECHA).";
        QTest::newRow("INICIOPERIODO que no es fecha")
            << QStringList{"INICIOPERIODO=2024-01-01"}
            << "[RECTIFICATIVA] INICIOPERIODO: «2024-01-01» no es una fecha válida "
               "(día/mes/año).";
        // Only the start is moved, to 01/04/2024, past the default end of 31/03/2024. The error is
        // reported under FINPERIODO.
        QTest::newRow("periodo al revés")
            << QStringList{"INICIOPERIODO=01/04/2024"}
            << "[RECTIFICATIVA] FINPERIODO: el periodo acaba (31/03/2024) antes de empezar "
               "(01/04/2024).";
        // Una sección vacía también dice que es una rectificativa.
        QTest::newRow("sección vacía")
            << QStringList{"-SERIE",  "-FACTURA",       "-FECHA",     "-MOTIVO",
                           "-METODO", "-INICIOPERIODO", "-FINPERIODO"}
            << "[RECTIFICATIVA] FACTURA: falta el número de la factura que se rectifica.";
    }
    void errores() {
        QFETCH(QStringList, cambios);
        QFETCH(QString, mensaje);
        QByteArray ini = Fichero(Seccion(cambios));
        // When every key is removed, Seccion returns an empty list and Fichero writes no header.
        // The header is added here; without it, the "sección vacía" row would import an ordinary
        // invoice and expect an error that never comes.
        if (!ini.contains("[RECTIFICATIVA]\n"))
            ini += "[RECTIFICATIVA]\n";
        Prueba p;
        QCOMPARE(p.Importar(ini), mensaje);
    }

    // Como las lee la ventana, las fechas van en la forma del idioma; la de la
    // sección que no vale se dice igual por su clave, en español.
    void fechaMalaDesdeLaVentana() {
        QTemporaryDir dir;
        const QString ruta = dir.filePath(QStringLiteral("f.ini"));
        QFile fichero(ruta);
        QVERIFY(fichero.open(QIODevice::WriteOnly));
        fichero.write(Fichero(Seccion({"FECHA=05/13/2024"})));
        fichero.close();
        Factura f;
        // The line table is opened before the import so the final check can show that the failed
        // import leaves it open.
        f.Lineas.Abrir();
        PeticionImportacion peticion;
        peticion.carpetaPrograma = dir.path();
        peticion.fichero = ruta;
        // The request's Spanish locale sets the date form. 05/13/2024 fails because 13 is not a
        // month, and the message lacks the day/month/year hint that the other import path adds.
        peticion.idioma = QLocale(QLocale::Spanish, QLocale::Spain);
        try {
            Importar(f, peticion);
            // Reaching this line means no error was thrown, which the test counts as a failure.
            QFAIL("la importación no se paró");
        } catch (const ErrorVelandra& e) {
            QCOMPARE(e.mensaje(),
                     QStringLiteral("[RECTIFICATIVA] FECHA: «05/13/2024» no es una fecha válida."));
        }
        // La tabla queda abierta, como tras cualquier importación que se para.
        QVERIFY(f.Lineas.Abierta());
    }

    // Lo importado es la factura entera: un fichero sin la sección deja una
    // ordinaria, aunque la anterior fuese rectificativa.
    void ordinariaTrasRectificativa() {
        Prueba p;
        // The first import must set Rectificativa so that the second can be seen clearing it on
        // the same Factura.
        QCOMPARE(p.Importar(Fichero(Seccion())), QString());
        QVERIFY(p.f.Rectificativa.has_value());
        // Fichero({}) writes no section. The second import into the same invoice must reset
        // Rectificativa rather than keep the earlier value.
        QCOMPARE(p.Importar(Fichero({})), QString());
        QVERIFY(!p.f.Rectificativa.has_value());
    }
};

// QTEST_GUILESS_MAIN supplies a main with a QCoreApplication and no GUI. The .moc include is
// required because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestImportacionRectificativa)
#include "TestImportacionRectificativa.moc"

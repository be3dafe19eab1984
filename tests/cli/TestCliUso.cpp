// velandra-cli sin orden o con una que no es: --version, --donde, --declaracion y el uso
// incorrecto de cada orden.
#include "cli/PruebaCli.h"

// Each test runs velandra-cli through Ejecutar and checks its exit code, standard output and
// standard error; `initTestCase` prepares the program folder once, and `init` empties the work
// folder before every test.
class TestCliUso : public PruebaCli {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { PrepararPrograma(); }
    void init() { VaciarTrabajo(); }

    void version() {
        const Resultado r = Ejecutar({QStringLiteral("--version")});
        QCOMPARE(r.codigo, 0);
        // The whole output is compared, trailing newline included; the same version number must
        // appear as its own line in the declaration, checked in `declaracion`.
        QCOMPARE(r.salida, QStringLiteral("Ver. 1.0.1.0\n"));
    }

    // Una copia que se puede escribir guarda sus ficheros junto al ejecutable.
    void donde() {
        const Resultado r = Ejecutar({QStringLiteral("--donde")});
        QCOMPARE(r.codigo, 0);
        // The expected folder is `programa_`, the copy prepared in `initTestCase`, followed by a
        // single newline.
        QCOMPARE(r.salida, programa_.path() + QLatin1Char('\n'));
    }

    // La declaración responsable, con el número de instalación de Registro.Ini.
    void declaracion() {
        Resultado r = Ejecutar({QStringLiteral("--declaracion")});
        QCOMPARE(r.codigo, 0);
        QVERIFY(r.salida.startsWith(
            QStringLiteral("DECLARACIÓN RESPONSABLE DEL SISTEMA INFORMÁTICO DE FACTURACIÓN\n")));
        // Every section from 1.a) to 1.l) must be present; the failure message names the missing
        // section.
        for (const char* apartado : {"1.a)", "1.b)", "1.c)", "1.d)", "1.e)", "1.f)", "1.g)", "1.h)",
                                     "1.i)", "1.j)", "1.k)", "1.l)"})
            QVERIFY2(r.salida.contains(QLatin1String(apartado)), apartado);
        QVERIFY(r.salida.contains(QStringLiteral("\nVelandra\n")));
        QVERIFY(r.salida.contains(QStringLiteral("\n1.0.1.0\n")));
        QVERIFY(r.salida.contains(QStringLiteral("urn:oid:2.16.724.1.3.1.1.2.1.9")));
        // With no INSTALACION key in Registro.Ini, the declaration still prints the line, marked
        // as unassigned.
        QVERIFY(r.salida.contains(QStringLiteral("Número de instalación: (sin asignar)")));

        QFile ini(programa_.filePath(QStringLiteral("Registro.Ini")));
        QVERIFY(ini.open(QIODevice::Append));
        // The leading newline makes the appended section start on its own line, even if the file
        // does not end with one.
        ini.write("\n[VERIFACTU]\nINSTALACION=Oficina-7\n");
        ini.close();
        r = Ejecutar({QStringLiteral("--declaracion")});
        QCOMPARE(r.codigo, 0);
        QVERIFY(r.salida.contains(QStringLiteral("Número de instalación: Oficina-7\n")));
    }

    // Every row is a wrong call: an unknown command or option, missing or extra files, a value out
    // of range or badly formed, or a password that cannot be read.
    void usoIncorrecto_data() {
        QTest::addColumn<QStringList>("argumentos");
        QTest::newRow("nada") << QStringList{};
        QTest::newRow("orden desconocida") << QStringList{"enviar", "a.ini"};
        QTest::newRow("sin fichero") << QStringList{"generar"};
        QTest::newRow("dos ficheros con --salida")
            << QStringList{"generar", "a.ini", "b.ini", "--salida", "f.XML"};
        QTest::newRow("formato de fecha sin año")
            << QStringList{"generar", "a.ini", "--formato-fecha", "dd/MM"};
        QTest::newRow("formato de fecha con el mes en letras")
            << QStringList{"generar", "a.ini", "--formato-fecha", "dd/MMM/yyyy"};
        QTest::newRow("formato de fecha sin separador")
            << QStringList{"generar", "a.ini", "--formato-fecha", "ddMMyyyy"};
        QTest::newRow("IRPF fuera de la lista") << QStringList{"generar", "a.ini", "--irpf", "7"};
        QTest::newRow("IRPF con coma") << QStringList{"generar", "a.ini", "--irpf=15,0"};
        QTest::newRow("salida sin valor") << QStringList{"generar", "a.ini", "--salida"};
        QTest::newRow("opción desconocida") << QStringList{"generar", "--firmar", "a.ini"};
        QTest::newRow("versión con más") << QStringList{"--version", "x"};
        QTest::newRow("pdf sin fichero") << QStringList{"pdf"};
        QTest::newRow("pdf con IRPF") << QStringList{"pdf", "obras.ini", "--irpf", "15"};
        QTest::newRow("pdf de dos ficheros") << QStringList{"pdf", "a.XML", "b.XML"};
        QTest::newRow("firmar sin certificado") << QStringList{"firmar", "a.XML", "--clave-stdin"};
        QTest::newRow("firmar sin factura")
            << QStringList{"firmar", "--certificado", "c.p12", "--clave-stdin"};
        QTest::newRow("firmar dos facturas")
            << QStringList{"firmar", "a.XML", "b.XML", "--certificado", "c.p12", "--clave-stdin"};
        QTest::newRow("--clave-stdin con valor")
            << QStringList{"firmar", "a.XML", "--certificado", "c.p12", "--clave-stdin=x"};
        // Sin terminal donde preguntar la contraseña.
        QTest::newRow("firmar sin terminal ni --clave-stdin")
            << QStringList{"firmar", "a.XML", "--certificado", "c.p12"};
        QTest::newRow("verificar sin fichero") << QStringList{"verificar"};
    }
    void usoIncorrecto() {
        QFETCH(QStringList, argumentos);
        // obras.ini exists so that rows naming it, such as pdf with --irpf, fail because of how
        // the command is used, not because the file is missing.
        QVERIFY(CopiarFixture(QStringLiteral("obras.ini")));
        const Resultado r = Ejecutar(argumentos);
        // Code 2 sets wrong use apart from the code 1 returned when a valid command fails.
        QCOMPARE(r.codigo, 2);
        QCOMPARE(r.salida, QString());
        // Whichever command was misused, the usage text on standard error starts with the generar
        // form.
        QVERIFY2(r.error.contains(QStringLiteral("Uso:\n  velandra-cli generar FICHERO.ini")),
                 qPrintable(r.error));
        // Nothing may be written or removed: the work folder must still hold only the copied
        // obras.ini.
        QCOMPARE(FicherosDeTrabajo(), QStringList{"obras.ini"});
    }
};

QTEST_GUILESS_MAIN(TestCliUso)
#include "TestCliUso.moc"

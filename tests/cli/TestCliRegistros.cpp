// velandra-cli registros comprobar / registros exportar, sobre un libro de la
// carpeta del programa con registros firmados hechos por el núcleo: una
// cadena intacta, un byte cambiado y un registro borrado hallados y dichos,
// los eventos que se anotan en «NO VERI*FACTU» y la exportación.
#include "AlmacenRegistros.h"
#include "LibroFacturas.h"
#include "cli/PruebaCliCertificados.h"
#include "registros/AyudaRegistros.h"

#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// Una factura de la cadena: la de las pruebas de los registros, con su número.
DatosRegistroAlta Alta(int i) {
    return FacturaPrueba(QStringLiteral("OB2027-%1").arg(i));
}

} // namespace

class TestCliRegistros : public PruebaCliCertificados {
    Q_OBJECT
    QString p12_;

    QString Base() const { return programa_.filePath(QStringLiteral("Facturas.db")); }

    // Una conexión a Facturas.db del programa que se cierra al acabar `hacer`.
    void ConBase(const std::function<void(QSqlDatabase&)>& hacer) {
        {
            QSqlDatabase db =
                QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("prueba"));
            db.setDatabaseName(Base());
            QVERIFY(db.open());
            hacer(db);
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("prueba"));
    }

    // `n` altas encadenadas, de hace una hora en adelante.
    void Registrar(int n) {
        { LibroFacturas libro(programa_.path()); }
        const CertificadoFirma certificado = CertificadoFirma::Abrir(p12_, ClaveCertificado());
        const QDateTime inicio = QDateTime::currentDateTime().addSecs(-3600);
        ConBase([&](QSqlDatabase& db) {
            PrepararRegistros(db);
            for (int i = 1; i <= n; ++i) {
                QVERIFY(db.transaction());
                AnotarRegistroAlta(db, Alta(i), SistemaPrueba(), certificado, inicio.addSecs(i));
                QVERIFY(db.commit());
            }
        });
    }

    void CambiarSinDisparadores(const QString& sql) {
        ConBase([&](QSqlDatabase& db) {
            for (const char* d : {"registros_sin_cambios", "registros_sin_borrado"})
                QVERIFY(QSqlQuery(db).exec(QStringLiteral("DROP TRIGGER ") + QLatin1String(d)));
            QSqlQuery q(db);
            QVERIFY2(q.exec(sql), qPrintable(q.lastError().text()));
            QCOMPARE(q.numRowsAffected(), 1);
        });
    }

    // Esta compilación lleva los datos del productor: sin ellos el sistema
    // informático no está completo y no se puede anotar ningún evento.
    bool ConProductor() {
        return !Ejecutar({"--declaracion"})
                    .salida.contains(QStringLiteral("(sin indicar en esta compilación)"));
    }

    // Sin los datos del productor: lo hecho se dice, el evento no se anota y
    // se sale con 1 diciendo por qué.
    void SinEventos(const Resultado& r) {
        QCOMPARE(r.codigo, 1);
        QVERIFY2(r.error.contains(QStringLiteral("no están completos")), qPrintable(r.error));
        QVERIFY(!r.salida.contains(QStringLiteral("Anotado en el registro de eventos.")));
    }

    void Modo(const QByteArray& modo) {
        QVERIFY(Escribir(programa_.filePath(QStringLiteral("Registro.Ini")),
                         kRegistro + "[CERTIFICADO]\nFICHERO=" + p12_.toUtf8() +
                             "\n[VERIFACTU]\nINSTALACION=INST-0001\n" + modo));
    }

private Q_SLOTS:
    void initTestCase() {
        PrepararPrograma();
        PrepararCertificados();
        p12_ = certificados_.filePath(QStringLiteral("valido.p12"));
    }

    void init() {
        VaciarTrabajo();
        for (const char* sufijo : {"", "-wal", "-shm", "-journal"})
            QFile::remove(Base() + QLatin1String(sufijo));
        Modo({});
    }

    // Sin modo elegido: la comprobación solo dice; una cadena intacta sale
    // con 0, un byte cambiado en el libro o un registro borrado se nombran y
    // salen con 1.
    void comprobar_data() {
        QTest::addColumn<QString>("cambio");
        QTest::addColumn<QString>("dice");
        QTest::newRow("intacta") << QString() << "Ninguna anomalía";
        QTest::newRow("un byte cambiado")
            << "UPDATE registros SET xml = CAST(replace(CAST(xml AS TEXT), 'Concello de Lugo', "
               "'Concello de Lugx') AS BLOB) WHERE orden = 3"
            << "OB2027-3";
        QTest::newRow("un registro borrado") << "DELETE FROM registros WHERE orden = 2"
                                             << "OB2027-3";
    }
    void comprobar() {
        QFETCH(QString, cambio);
        QFETCH(QString, dice);
        Registrar(5);
        if (!cambio.isEmpty())
            CambiarSinDisparadores(cambio);
        const Resultado r = Ejecutar({"registros", "comprobar"});
        QCOMPARE(r.error, QString());
        QCOMPARE(r.codigo, cambio.isEmpty() ? 0 : 1);
        QVERIFY2(r.salida.contains(QStringLiteral("Registros de facturación comprobados: %1")
                                       .arg(cambio.startsWith(QLatin1String("DELETE")) ? 4 : 5)),
                 qPrintable(r.salida));
        QVERIFY2(r.salida.contains(dice), qPrintable(r.salida));
        if (!cambio.isEmpty())
            QVERIFY2(r.salida.contains(QStringLiteral("Anomalías halladas:")),
                     qPrintable(r.salida));
        // Sin modo «NO VERI*FACTU» no hay eventos que anotar.
        QVERIFY(!r.salida.contains(QLatin1String("registro de eventos")));
    }

    // En «NO VERI*FACTU»: la comprobación y cada anomalía quedan como
    // eventos firmados, que la siguiente comprobación encuentra bien.
    void comprobarAnotaEventos() {
        Modo("MODO=NO VERIFACTU\n");
        Registrar(3);
        CambiarSinDisparadores(QStringLiteral("DELETE FROM registros WHERE orden = 2"));
        Resultado r = Ejecutar({"registros", "comprobar", "--clave-stdin"},
                               QStringLiteral("C.UTF-8"), clave_);
        QVERIFY2(r.salida.contains(QStringLiteral("Anomalías halladas: 2")), qPrintable(r.salida));
        if (!ConProductor()) {
            SinEventos(r);
            ConBase([&](QSqlDatabase& db) {
                QSqlQuery q(db);
                QVERIFY(q.exec(QStringLiteral("SELECT count(*) FROM eventos")) && q.next());
                QCOMPARE(q.value(0).toInt(), 0);
            });
            return;
        }
        QCOMPARE(r.codigo, 1);
        QVERIFY2(r.salida.contains(QLatin1String("Anotado en el registro de eventos.")),
                 qPrintable(r.salida + r.error));
        QStringList tipos;
        ConBase([&](QSqlDatabase& db) {
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("SELECT xml FROM eventos ORDER BY orden")));
            while (q.next()) {
                // El primer TipoEvento es el del evento (el del anterior va detrás).
                static const QRegularExpression tipo(QStringLiteral("TipoEvento>(\\d\\d)<"));
                tipos << tipo.match(QString::fromUtf8(q.value(0).toByteArray())).captured(1);
            }
        });
        // Lanzada la comprobación de registros (03) y de eventos (05), y al
        // menos una anomalía de registros (04).
        QVERIFY2(tipos.size() >= 3 && tipos[0] == QLatin1String("03") &&
                     tipos[1] == QLatin1String("05") && tipos.mid(2).contains(QLatin1String("04")),
                 qPrintable(tipos.join(u',')));
        r = Ejecutar({"registros", "comprobar", "--clave-stdin"}, QStringLiteral("C.UTF-8"),
                     clave_);
        QVERIFY2(r.salida.contains(
                     QStringLiteral("Registros de evento comprobados: %1").arg(tipos.size())),
                 qPrintable(r.salida));
        // Solo la anomalía del registro borrado, ninguna de los eventos.
        QVERIFY2(!r.salida.contains(QLatin1String("evento anterior")), qPrintable(r.salida));

        // Sin terminal ni --clave-stdin no hay dónde pedir la contraseña.
        r = Ejecutar({"registros", "comprobar"});
        QCOMPARE(r.codigo, 2);
        QVERIFY2(r.error.contains(QLatin1String("--clave-stdin")), qPrintable(r.error));
    }

    // La exportación: los ficheros, nombrados a la salida; sin carpeta, nada;
    // en una que no existe, se crea.
    void exportar() {
        Modo("MODO=NO VERIFACTU\n");
        Registrar(3);
        QVERIFY(QDir(trabajo_.path()).mkpath(QStringLiteral("aeat")));
        Resultado r = Ejecutar({"registros", "exportar", "aeat", "--clave-stdin"},
                               QStringLiteral("C.UTF-8"), clave_);
        const bool conProductor = ConProductor();
        if (conProductor)
            QVERIFY2(r.codigo == 0, qPrintable(r.error));
        else
            SinEventos(r);
        const QString primero =
            QDir::toNativeSeparators(Trabajo(QStringLiteral("aeat/registros-0001.xml")));
        QVERIFY2(r.salida.startsWith(primero + QLatin1Char('\n')), qPrintable(r.salida));
        QVERIFY(r.salida.contains(QStringLiteral("Exportados: 3 de alta, 0 de anulación")));
        QCOMPARE(r.salida.contains(QStringLiteral("Anotado en el registro de eventos.")),
                 conProductor);
        const QByteArray xml = Bytes(Trabajo(QStringLiteral("aeat/registros-0001.xml")));
        // Cada registro cierra su RegistroAlta (la apertura lleva su espacio de nombres).
        QCOMPARE(xml.count("RegistroAlta>"), 3);

        r = Ejecutar({"registros", "exportar"});
        QCOMPARE(r.codigo, 2);
        // En una carpeta que aún no está, se crea.
        r = Ejecutar({"registros", "exportar", "nueva", "--clave-stdin"}, QStringLiteral("C.UTF-8"),
                     clave_);
        QVERIFY2(QFileInfo::exists(Trabajo(QStringLiteral("nueva/registros-0001.xml"))),
                 qPrintable(r.error));
    }
};

QTEST_GUILESS_MAIN(TestCliRegistros)
#include "TestCliRegistros.moc"

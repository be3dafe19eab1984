/*
 * Tests how signed invoice records and events are stored in the same SQLite Facturas.db as the
 * invoice book. initTestCase builds one shared chain in cadena_: a thousand altas, one anulación
 * and two events. The read-only tests open their own Conexion to that chain. Each test that alters
 * data works on a copy of it or on a fresh folder under temporal_, so the tests do not depend on
 * one another's order. Alta wraps each record in its own transaction, as generation will. The
 * certificate and the xmllint wrapper schema made in initTestCase are shared by all tests.
 */
#include "AlmacenRegistros.h"
#include "AyudaRegistros.h"
#include "EsquemasRegistros.h"
#include "LibroFacturas.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QTimeZone>

namespace {

// Pads to four digits: 42 gives A2027/0042. The anomaly messages and the exported XML are searched
// for numbers in this form.
QString NumSerie(int i) {
    return QStringLiteral("A2027/%1").arg(i, 4, 10, QLatin1Char('0'));
}

// Una conexión propia a Facturas.db de la carpeta, como la que tendrá el libro.
class Conexion {
public:
    // Each Conexion registers a QSQLITE connection under a unique name taken from the static
    // counter. Several connections can then be open at once, to the same file or to different
    // files, without clashing.
    explicit Conexion(const QString& ruta)
        : nombre_(QStringLiteral("prueba-registros-%1").arg(++cuenta_)) {
        db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), nombre_);
        db_.setDatabaseName(ruta);
        db_.open();
        // Como el libro: sin esperar al disco en cada transacción.
        QSqlQuery(db_).exec(QStringLiteral("PRAGMA synchronous = NORMAL"));
    }
    // The handle is emptied before removeDatabase because Qt warns that the connection is still in
    // use while any QSqlDatabase copy of it is alive.
    ~Conexion() {
        db_.close();
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(nombre_);
    }
    QSqlDatabase& db() { return db_; }

private:
    static inline int cuenta_ = 0;
    QString nombre_;
    QSqlDatabase db_;
};

// Returns only whether the statement ran. The tests use a false result to show that a trigger
// refused the change.
bool Sql(QSqlDatabase& db, const QString& sql) {
    QSqlQuery q(db);
    return q.exec(sql);
}

} // namespace

class TestAlmacenRegistros : public QObject {
    Q_OBJECT

    QTemporaryDir temporal_;
    // Held in a std::optional because it can only be opened in initTestCase, from the generated
    // valid.p12, and not when the test object is built.
    std::optional<CertificadoFirma> certificado_;
    QString envoltorio_;
    QString cadena_; // Facturas.db con la cadena de mil y un registros
    // Fixed at 2027-01-02 09:00, Madrid time. The chain's records are stamped one second apart
    // from it, and every check runs one day later.
    QDateTime inicio_;

    // Creates the subfolder if it is missing and returns its path. One subfolder per test keeps
    // the databases apart inside the single temporary directory.
    QString Carpeta(const QString& nombre) {
        const QString c = temporal_.filePath(nombre);
        QDir().mkpath(c);
        return c;
    }

    // Anota un alta en su propia transacción, como lo hará la generación.
    RegistroAnotado Alta(QSqlDatabase& db, const DatosRegistroAlta& d, const QDateTime& momento) {
        // Throws at once if no transaction can be opened, so AnotarRegistroAlta never runs outside
        // one.
        if (!db.transaction())
            throw ErrorVelandra(db.lastError().text());
        try {
            RegistroAnotado r = AnotarRegistroAlta(db, d, SistemaPrueba(), *certificado_, momento);
            db.commit();
            return r;
        } catch (...) {
            // Any exception rolls the transaction back before being rethrown, so a refused record
            // leaves nothing behind. dentroDeLaTransaccion relies on this.
            db.rollback();
            throw;
        }
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(temporal_.isValid());
        envoltorio_ = EnvoltorioXmllint(temporal_.path());
        const QString carpeta = temporal_.filePath(QStringLiteral("certificados"));
        const QString errores = CrearCertificadosPrueba(carpeta);
        QVERIFY2(errores.isEmpty(), qPrintable(errores));
        certificado_.emplace(
            CertificadoFirma::Abrir(carpeta + QStringLiteral("/valido.p12"), ClaveCertificado()));
        inicio_ = QDateTime(QDate(2027, 1, 2), QTime(9, 0), QTimeZone("Europe/Madrid"));

        // Mil altas y una anulación por las funciones del almacén, en el
        // mismo Facturas.db que el libro de facturas.
        const QString libro = Carpeta(QStringLiteral("cadena"));
        { LibroFacturas creado(libro); }
        // The LibroFacturas is built and destroyed in its own scope only to create the book's
        // Facturas.db and its tables. Only after that is the path taken and a separate connection
        // opened.
        cadena_ = LibroFacturas::RutaLibro(libro);
        Conexion c(cadena_);
        PrepararRegistros(c.db());
        PrepararRegistros(c.db()); // dos veces no cambia nada
        // Record i gets a 21% base of 1000·i and is stamped at inicio_ plus i seconds. For i = 5:
        // base 5000, quota 1050, plus the fixed line of 5050 and 505, totalling 11605. That total
        // appears as 116.05 in the XML that cambiosEncontrados edits.
        for (int i = 1; i <= 1000; ++i)
            Alta(c.db(), FacturaPrueba(NumSerie(i), 1000 * i), inicio_.addSecs(i));
        // The anulación of A2027/0010 and both events go into one transaction. The anulación,
        // stamped at plus 2000 s, comes after every alta, so the chain holds 1001 records and ends
        // with it.
        QVERIFY(c.db().transaction());
        AnotarRegistroAnulacion(c.db(),
                                {QStringLiteral("89890001K"), NumSerie(10), QDate(2027, 1, 15)},
                                SistemaPrueba(), *certificado_, inicio_.addSecs(2000));
        const ObligadoEmision o{QStringLiteral("Suministros Ñandú & Hijos, S.L."),
                                QStringLiteral("89890001K")};
        // The start event is stamped at inicio_ itself. The check event declares 1001 records, the
        // count just written.
        AnotarEvento(c.db(), EventoInicioNoVerifactu(), o, SistemaPrueba(), *certificado_, inicio_);
        AnotarEvento(c.db(), EventoComprobacionRegistros(1001), o, SistemaPrueba(), *certificado_,
                     inicio_.addSecs(3000));
        QVERIFY(c.db().commit());
    }

    // Las tablas conviven con las del libro, con su versión en la misma tabla.
    void convivenConElLibro() {
        Conexion c(cadena_);
        // version_tablas is grouped by part. Ordered by name, the result must be exactly libro and
        // then registros, each at its current version, and nothing else.
        QSqlQuery q(c.db());
        QVERIFY(q.exec(QStringLiteral("SELECT parte, max(version) FROM version_tablas GROUP BY "
                                      "parte ORDER BY parte")));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("libro"));
        QCOMPARE(q.value(1).toInt(), LibroFacturas::VersionEsquema);
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("registros"));
        QCOMPARE(q.value(1).toInt(), VersionRegistrosConocida());
        QVERIFY(!q.next());
        // El libro se sigue abriendo.
        LibroFacturas libro(QFileInfo(cadena_).path());
    }

    void cadenaDeMilComprobadaYExportada() {
        Conexion c(cadena_);
        // Records come back in generation order. The first has an empty previous hash, and each
        // later one carries its predecessor's hash; this is what makes the 1001 records a single
        // chain.
        const std::vector<FilaRegistro> filas = ListarRegistros(c.db());
        QCOMPARE(filas.size(), size_t(1001));
        QCOMPARE(filas.front().numSerie, NumSerie(1));
        QCOMPARE(filas.front().huellaAnterior, QString());
        for (size_t i = 1; i < filas.size(); ++i)
            QCOMPARE(filas[i].huellaAnterior, filas[i - 1].huella);
        QCOMPARE(filas.back().tipo, QStringLiteral("anulacion"));
        // UltimoRegistro is looked up by issuer NIF. It finds the final anulación for the issuer,
        // and nothing for the NIF of the system's producer.
        QCOMPARE(UltimoRegistro(c.db(), QStringLiteral("89890001K"))->huella, filas.back().huella);
        QVERIFY(!UltimoRegistro(c.db(), QStringLiteral("B15123456")));

        const ComprobacionRegistros comprobada = ComprobarRegistros(c.db(), inicio_.addDays(1));
        QVERIFY2(comprobada.Correcta(), qPrintable(comprobada.Mensajes().join(u'\n')));
        QCOMPARE(comprobada.registros, qint64(1001));
        QCOMPARE(comprobada.eventos, qint64(2));

        const QString carpeta = Carpeta(QStringLiteral("exportados"));
        const ResultadoExportacion r = ExportarRegistros(c.db(), carpeta);
        // The 1001 records are split as 1000 in registros-0001.xml and 1 in registros-0002.xml,
        // followed by one file per event: four files in all.
        QCOMPARE(r.ficheros.size(), 4); // mil, uno y los dos eventos
        QCOMPARE(QFileInfo(r.ficheros[0]).fileName(), QStringLiteral("registros-0001.xml"));
        QCOMPARE(QFileInfo(r.ficheros[1]).fileName(), QStringLiteral("registros-0002.xml"));
        QCOMPARE(QFileInfo(r.ficheros[2]).fileName(), QStringLiteral("evento-000001.xml"));
        QCOMPARE(r.resumen.altas, qint64(1000));
        QCOMPARE(r.resumen.anulaciones, qint64(1));
        QCOMPARE(r.resumen.primero->numSerie, NumSerie(1));
        // The summary's last record is A2027/0010, not the thousandth alta, because the final
        // record is the anulación of that invoice.
        QCOMPARE(r.resumen.ultimo->numSerie, NumSerie(10));
        QCOMPARE(r.eventos, qint64(2));
        const QByteArray primero = Bytes(r.ficheros[0]);
        QCOMPARE(primero.count("<sfLR:RegistroFactura>"), qsizetype(1000));
        QCOMPARE(Bytes(r.ficheros[1]).count("<sfLR:RegistroFactura>"), qsizetype(1));
        // En orden de generación.
        QVERIFY(primero.indexOf(NumSerie(1).toLatin1()) < primero.indexOf(NumSerie(2).toLatin1()));
        QVERIFY(primero.indexOf(NumSerie(999).toLatin1()) <
                primero.indexOf(NumSerie(1000).toLatin1()));
        // Each exported file must also pass xmllint, run offline against the official schemas
        // through the wrapper made in initTestCase.
        for (const QString& f : r.ficheros) {
            const QString errores = ErroresXmllint(f, envoltorio_);
            QVERIFY2(errores.isEmpty(), qPrintable(f + QLatin1Char(' ') + errores));
        }
    }

    // Lo que se cambia o se borra en el libro (fuera del programa: sin los
    // disparadores que lo impiden) se encuentra y se nombra.
    void cambiosEncontrados_data() {
        // Each row holds an SQL change made from outside the program, the anomaly type code it
        // must produce, and a fragment of that anomaly's message.
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<QString>("dice");
        // Changes one digit in the signed XML of record 5, whose total is 116.05 as traced in
        // initTestCase. The reported anomaly names that record's hash.
        QTest::newRow("un byte del importe")
            << "UPDATE registros SET xml = CAST(replace(CAST(xml AS TEXT), "
               "'<sf:ImporteTotal>116.05</sf:ImporteTotal>', "
               "'<sf:ImporteTotal>116.06</sf:ImporteTotal>') AS BLOB) WHERE orden = 5"
            << "01"
            << "La huella del registro A2027/0005 de 15-01-2027";
        // Moves the signing time of record 300 by one day, which alters only the signature part of
        // its XML.
        QTest::newRow("un byte de la firma")
            << "UPDATE registros SET xml = CAST(replace(CAST(xml AS TEXT), "
               "'<xades:SigningTime>2027-01-02', '<xades:SigningTime>2027-01-03') AS BLOB) "
               "WHERE orden = 300"
            << "02"
            << "La firma del registro A2027/0300";
        // Lower-cases only the stored hash column and leaves the XML untouched. The check must
        // still tell the column apart from what was signed.
        QTest::newRow("la columna de la huella")
            << "UPDATE registros SET huella = lower(huella) WHERE orden = 42"
            << "03"
            << "A2027/0042";
        // Las columnas de las que salen las sumas y los periodos de una
        // exportación, contra lo firmado.
        QTest::newRow("la columna del importe")
            << "UPDATE registros SET importe_total = '9999.00' WHERE orden = 77"
            << "03"
            << "A2027/0077";
        QTest::newRow("la columna de la cuota")
            << "UPDATE registros SET cuota_total = '0.01' WHERE orden = 78"
            << "03"
            << "A2027/0078";
        QTest::newRow("la columna del momento")
            << "UPDATE registros SET generado = '2027-01-01T00:00:00+01:00' WHERE orden = 79"
            << "03"
            << "A2027/0079";
        // Deleting record 700 leaves a gap: record 701 still carries the hash of a record that is
        // no longer there.
        QTest::newRow("un registro borrado")
            << "DELETE FROM registros WHERE orden = 700"
            << "04"
            << "Falta el registro de la factura A2027/0700 de 15-01-2027";
        // Removing record 1001, the anulación, leaves every remaining link intact. The expected
        // message is that the last records are missing.
        QTest::newRow("el último borrado") << "DELETE FROM registros WHERE orden = 1001"
                                           << "05"
                                           << "Faltan los últimos registros";
        // Events form their own sequence, and removing event 1 must be reported as a missing
        // earlier event.
        QTest::newRow("un evento borrado") << "DELETE FROM eventos WHERE orden = 1"
                                           << "04"
                                           << "Falta el evento anterior";
    }
    void cambiosEncontrados() {
        QFETCH(QString, sql);
        QFETCH(QString, tipo);
        QFETCH(QString, dice);
        // Each row works on its own copy, in a folder named after the data tag, so the shared
        // chain stays intact. Any copy left by an earlier run is removed first because QFile::copy
        // does not overwrite.
        const QString copia = Carpeta(QStringLiteral("cambiado-") + QTest::currentDataTag()) +
                              QStringLiteral("/Facturas.db");
        QFile::remove(copia);
        QVERIFY(QFile::copy(cadena_, copia));
        Conexion c(copia);
        // Desde el programa no se puede.
        QVERIFY(!Sql(c.db(), QStringLiteral("UPDATE registros SET huella = '' WHERE orden = 1")));
        QVERIFY(!Sql(c.db(), QStringLiteral("DELETE FROM eventos")));
        // Dropping the four triggers is what lets the row's SQL reach the data, as a change made
        // outside the program would.
        for (const char* disparador : {"registros_sin_cambios", "registros_sin_borrado",
                                       "eventos_sin_cambios", "eventos_sin_borrado"})
            QVERIFY(Sql(c.db(), QStringLiteral("DROP TRIGGER ") + QLatin1String(disparador)));
        QSqlQuery q(c.db());
        QVERIFY2(q.exec(sql), qPrintable(q.lastError().text()));
        // Exactly one row must match the WHERE clause, so the change touches a single record or
        // event.
        QCOMPARE(q.numRowsAffected(), 1);

        const ComprobacionRegistros r = ComprobarRegistros(c.db(), inicio_.addDays(1));
        QVERIFY(!r.Correcta());
        const QString todo = r.Mensajes().join(u'\n');
        bool hallada = false;
        // The anomaly may appear among either the record anomalies or the event anomalies. One
        // entry in either list with the expected type and containing the fragment is enough;
        // otherwise the full report is printed.
        for (const auto* lista : {&r.anomaliasRegistros, &r.anomaliasEventos})
            for (const AnomaliaHallada& a : *lista)
                hallada = hallada || (a.tipoAnomalia == tipo && a.mensaje.contains(dice));
        QVERIFY2(hallada, qPrintable(todo));
    }

    // La copia de un registro en la cola de envío es la del libro: otra (la
    // que llegaría a la Agencia) se nombra, y no libra al registro firmado de
    // que se compruebe su firma.
    void copiaDeLaColaDistinta() {
        const QString copia = Carpeta(QStringLiteral("cola")) + QStringLiteral("/Facturas.db");
        QFile::remove(copia);
        QVERIFY(QFile::copy(cadena_, copia));
        Conexion c(copia);
        // The queue table is made by hand on a separate copy. Each entry's id is the record's
        // orden, and only the first 200 records are copied.
        QVERIFY(Sql(c.db(), QStringLiteral("CREATE TABLE envio_registros (id INTEGER PRIMARY KEY, "
                                           "xml BLOB NOT NULL)")));
        // Como la guarda la cola: sin la declaración XML ni el salto del final.
        QVERIFY(Sql(c.db(), QStringLiteral("INSERT INTO envio_registros SELECT orden, "
                                           "rtrim(ltrim(substr(CAST(xml AS TEXT), instr(CAST(xml "
                                           "AS TEXT), '?>') + 2), char(10)), char(10)) FROM "
                                           "registros WHERE orden BETWEEN 1 AND 200")));
        // Apart from the stripped declaration and newlines, the queue copies match the book, so
        // the check passes.
        QVERIFY(ComprobarRegistros(c.db(), inicio_.addDays(1)).Correcta());
        // Adding a 1 after every 'ImporteTotal>' in queue entry 80 changes its amount text after
        // both the opening and the closing tag. The book's record stays as it was signed.
        QVERIFY(Sql(c.db(), QStringLiteral("UPDATE envio_registros SET xml = CAST(replace(CAST(xml "
                                           "AS TEXT), 'ImporteTotal>', 'ImporteTotal>1') AS BLOB) "
                                           "WHERE id = 80")));
        const ComprobacionRegistros r = ComprobarRegistros(c.db(), inicio_.addDays(1));
        const QString todo = r.Mensajes().join(u'\n');
        // The report must name the send queue and record A2027/0080. Only the message text is
        // asserted.
        QVERIFY2(todo.contains(QStringLiteral("cola de envío")) &&
                     todo.contains(QStringLiteral("A2027/0080")),
                 qPrintable(todo));
    }

    // Una segunda generación de la misma factura: igual, no hace otro
    // registro; con otro contenido, uno nuevo marcado como subsanación.
    void subsanacion() {
        const QString carpeta = Carpeta(QStringLiteral("subsanacion"));
        Conexion c(carpeta + QStringLiteral("/Facturas.db"));
        PrepararRegistros(c.db());
        const RegistroAnotado primero = Alta(c.db(), FacturaPrueba(), inicio_);
        QVERIFY(primero.nuevo);
        QVERIFY(!primero.registro.subsanacion);
        // The same data a minute later is not new: same orden and same hash. Repeating a
        // generation adds nothing to the chain.
        const RegistroAnotado igual = Alta(c.db(), FacturaPrueba(), inicio_.addSecs(60));
        QVERIFY(!igual.nuevo);
        QCOMPARE(igual.orden, primero.orden);
        QCOMPARE(igual.registro.huella, primero.registro.huella);
        // Same series and number, but with base 200000 instead of 100000. This gives a new record
        // flagged as subsanación, chained to the first, with Subsanacion S in its XML.
        const RegistroAnotado otro =
            Alta(c.db(), FacturaPrueba(QStringLiteral("A2027/001"), 200000), inicio_.addSecs(120));
        QVERIFY(otro.nuevo);
        QVERIFY(otro.registro.subsanacion);
        QVERIFY(otro.xml.contains("<sf:Subsanacion>S</sf:Subsanacion>"));
        QCOMPARE(otro.registro.huellaAnterior, primero.registro.huella);
        QCOMPARE(ListarRegistros(c.db()).size(), size_t(2));
        // Both records together still pass the check.
        QVERIFY(ComprobarRegistros(c.db(), inicio_.addDays(1)).Correcta());
    }

    // El registro va en la transacción de quien llama: si se deshace, no
    // queda; y uno que no se puede hacer no deja nada.
    void dentroDeLaTransaccion() {
        const QString carpeta = Carpeta(QStringLiteral("transaccion"));
        Conexion c(carpeta + QStringLiteral("/Facturas.db"));
        PrepararRegistros(c.db());
        // AnotarRegistroAlta writes inside the caller's transaction: the record is visible within
        // it and gone after rollback.
        QVERIFY(c.db().transaction());
        AnotarRegistroAlta(c.db(), FacturaPrueba(), SistemaPrueba(), *certificado_, inicio_);
        QVERIFY(UltimoRegistro(c.db(), QStringLiteral("89890001K")));
        QVERIFY(c.db().rollback());
        QVERIFY(!UltimoRegistro(c.db(), QStringLiteral("89890001K")));

        // This series number is refused. Alta rolls back, so nothing is listed afterwards.
        DatosRegistroAlta mala = FacturaPrueba(QStringLiteral("A=1"));
        QVERIFY(!Mensaje([&] { Alta(c.db(), mala, inicio_); }).isEmpty());
        QVERIFY(ListarRegistros(c.db()).empty());
        // El primero de verdad empieza la cadena.
        const RegistroAnotado r = Alta(c.db(), FacturaPrueba(), inicio_);
        // The first record actually kept is marked PrimerRegistro S. Neither the rolled-back
        // attempt nor the refused one left a link in the chain.
        QVERIFY(r.xml.contains("<sf:PrimerRegistro>S</sf:PrimerRegistro>"));
    }

    void versionMasNueva() {
        const QString carpeta = Carpeta(QStringLiteral("nueva"));
        Conexion c(carpeta + QStringLiteral("/Facturas.db"));
        PrepararRegistros(c.db());
        // A registros row claiming a later version makes the next PrepararRegistros refuse, with a
        // message about a newer version.
        QVERIFY(Sql(c.db(),
                    QStringLiteral("INSERT INTO version_tablas VALUES ('registros', 99, 'x')")));
        const QString mensaje = Mensaje([&] { PrepararRegistros(c.db()); });
        QVERIFY2(mensaje.contains(u"versión más nueva"), qPrintable(mensaje));
    }

    // Se exporta en una carpeta nueva (se crea) o vacía; en una con otros
    // ficheros o en algo que no es una carpeta, no se escribe nada.
    void exportarSoloEnCarpetaNuevaOVacia_data() {
        QTest::addColumn<QString>("caso");
        QTest::addColumn<QString>("motivo"); // vacío: se exporta
        QTest::newRow("nueva") << "nueva"
                               << "";
        QTest::newRow("vacía") << "vacia"
                               << "";
        QTest::newRow("con otros ficheros") << "ocupada"
                                            << "ya tiene ficheros";
        QTest::newRow("un fichero") << "fichero"
                                    << "no es una carpeta";
    }
    void exportarSoloEnCarpetaNuevaOVacia() {
        QFETCH(QString, caso);
        QFETCH(QString, motivo);
        // Each case has its own path. nueva is left absent, vacia and ocupada are created, and
        // fichero becomes a plain file at that path.
        const QString carpeta = temporal_.filePath(QStringLiteral("exportar-") + caso);
        if (caso == u"vacia" || caso == u"ocupada")
            QVERIFY(QDir().mkpath(carpeta));
        if (caso == u"ocupada")
            QVERIFY(Escribir(carpeta + QStringLiteral("/registros-0001.xml"), "de antes"));
        if (caso == u"fichero")
            QVERIFY(Escribir(carpeta, "no soy una carpeta"));
        Conexion c(cadena_);
        // An empty motivo means the export must succeed, and the folder must then hold exactly the
        // files it reports.
        if (motivo.isEmpty()) {
            const ResultadoExportacion r = ExportarRegistros(c.db(), carpeta);
            QVERIFY(!r.ficheros.isEmpty());
            QCOMPARE(QDir(carpeta).entryList(QDir::Files).size(), r.ficheros.size());
            return;
        }
        // Otherwise the error must give the reason, and an occupied folder must still hold only
        // its earlier file.
        const QString mensaje = Mensaje([&] { ExportarRegistros(c.db(), carpeta); });
        QVERIFY2(mensaje.contains(motivo), qPrintable(mensaje));
        if (caso == u"ocupada")
            QCOMPARE(QDir(carpeta).entryList(QDir::Files), QStringList{"registros-0001.xml"});
    }
};

// A main without a GUI: these tests use SQLite and files but no painting.
QTEST_GUILESS_MAIN(TestAlmacenRegistros)
#include "TestAlmacenRegistros.moc"

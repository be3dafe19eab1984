// «Anular registro» en "Facturas emitidas", con registros en VERI*FACTU y
// facturas generadas de verdad: la pregunta dice qué supone y que el concello
// puede tenerla ya; sin confirmarla no pasa nada; confirmada, la anulación
// queda en la cadena y en la cola, la fila se ve anulada y las sumas no la
// cuentan. Con VELANDRA_CAPTURA=fichero.png guarda la ventana tal como queda.
#include "AccionGenerar.h"
#include "AlmacenRegistros.h"
#include "FormatoUsuario.h"
#include "LibroFacturas.h"
#include "RegistrosAlGenerar.h"
#include "comun/DialogosPrueba.h"
#include "comun/Ficheros.h"
#include "document/FacturasPrueba.h"
#include "libro/LibroPrueba.h"
#include "uFacturas.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QByteArray kRegistroIni = "[VERIFACTU]\nMODO=VERIFACTU\n"
                                "[PRODUCTOR]\nNOMBRE=Programas do Eume SL\nNIF=B15022735\n";

// Builds a valid invoice dated today, sets its series, number and optional rectification, and
// generates it into the book at carpeta/SERIE-NUMERO.XML (for example "A-1.XML").
AsientoFactura Generar(const QString& carpeta, const QString& serie, const QString& numero,
                       const std::optional<DatosRectificativa>& rectifica = {}) {
    Factura f;
    FacturaCorrecta(f, QDate::currentDate());
    f.Serie = serie;
    f.Numero = numero;
    f.Rectificativa = rectifica;
    PeticionGeneracion p;
    p.destino = QDir(carpeta).filePath(serie + u'-' + numero + QStringLiteral(".XML"));
    const ResultadoGeneracion r = GenerarFacturaEnLibro(carpeta, f, p);
    // QVERIFY leaves the function it is in with a plain return, so it is wrapped in a lambda
    // inside this value-returning helper; on failure the test is marked failed and a default
    // AsientoFactura is returned.
    [&] { QVERIFY2(r.errores.isEmpty() && r.asiento, qPrintable(r.errores.join(u'\n'))); }();
    return r.asiento.value_or(AsientoFactura{});
}

// Linear search of the model's rows by series and number; returns the row index, or -1 if the row
// is absent.
int Fila(const TFormFacturas& w, const QString& serie, const QString& numero) {
    const auto& filas = w.Modelo().Filas();
    for (std::size_t i = 0; i < filas.size(); ++i)
        if (filas[i].Serie == serie && filas[i].Numero == numero)
            return int(i);
    return -1;
}

} // namespace

class TestVentanaAnular : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // QTest calls cleanup after every test function, including failed ones, so CerrarLibros runs
    // between tests.
    void cleanup() { CerrarLibros(); }

    // Sin modo elegido no hay registros que anular: se dice, sin preguntar.
    void sinModoNoPregunta() {
        QTemporaryDir dir;
        // No Registro.Ini is written here, so no mode is chosen; the entry goes straight into the
        // book.
        LibroFacturas(dir.path()).Anotar(AsientoPrueba(QStringLiteral("A"), 1, QDate(2024, 2, 1)));
        DialogosGrabados dialogos;
        TFormFacturas w(dir.path(), &dialogos);
        w.show();
        // Index 0 lists all years, so the 2024 entry is shown whatever the current year.
        w.ComboBox1->setCurrentIndex(0); // todos los años
        w.DBGrid1->selectRow(0);
        QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("BotonAnular")), Qt::LeftButton);
        // Only an error is recorded: with no mode the window refuses before asking anything.
        QCOMPARE(dialogos.Tipos(), QStringList{QStringLiteral("error")});
        QVERIFY2(dialogos.mostrados[0].texto.contains(QStringLiteral("modo")),
                 qPrintable(dialogos.mostrados[0].texto));
        QVERIFY(!w.Modelo().Filas()[0].EstaAnulada());
    }

    void anularDesdeElLibro() {
        QTemporaryDir dir;
        QVERIFY(Escribir(dir.filePath(QStringLiteral("Registro.Ini")), kRegistroIni));
        // A 1 is the invoice to annul; A 2 exists only so that R 1 can rectify it in full
        // (Integra), over the quarter that contains A 2's date.
        Generar(dir.path(), QStringLiteral("A"), QStringLiteral("1"));
        const AsientoFactura a2 = Generar(dir.path(), QStringLiteral("A"), QStringLiteral("2"));
        DatosRectificativa r;
        r.SerieRectificada = QStringLiteral("A");
        r.NumeroRectificada = QStringLiteral("2");
        r.FechaRectificada = a2.FechaFactura;
        r.Motivo = QStringLiteral("16");
        r.Metodo = MetodoRectificacion::Integra;
        std::tie(r.InicioPeriodo, r.FinPeriodo) = TrimestreDe(a2.FechaFactura);
        const AsientoFactura r1 = Generar(dir.path(), QStringLiteral("R"), QStringLiteral("1"), r);

        DialogosGrabados dialogos;
        TFormFacturas w(dir.path(), &dialogos);
        w.show();
        auto* anular = w.findChild<QPushButton*>(QStringLiteral("BotonAnular"));
        QVERIFY(anular && anular->isVisible());
        const int filaA1 = Fila(w, QStringLiteral("A"), QStringLiteral("1"));
        QVERIFY(filaA1 >= 0);
        w.DBGrid1->selectRow(filaA1);
        QVERIFY(anular->isEnabled());

        // Sin confirmar, nada.
        dialogos.respuestas.enqueue(false);
        QTest::mouseClick(anular, Qt::LeftButton);
        QCOMPARE(dialogos.Tipos(), QStringList{QStringLiteral("pregunta")});
        const QString pregunta = dialogos.mostrados.front().texto;
        for (const char* parte : {"¿Anular el registro de la factura A 1 del", "no debió expedirse",
                                  "no se puede deshacer", "el concello puede tenerla ya",
                                  "Rectificar", "se enviará a la Agencia Tributaria"})
            QVERIFY2(pregunta.contains(QString::fromUtf8(parte)), parte);
        QVERIFY(!w.Modelo().Filas()[std::size_t(filaA1)].EstaAnulada());

        // Confirmada: anulada en el libro, en la cadena y en la cola.
        dialogos.mostrados.clear();
        dialogos.respuestas.enqueue(true);
        QTest::mouseClick(anular, Qt::LeftButton);
        QCOMPARE(dialogos.Tipos(),
                 (QStringList{QStringLiteral("pregunta"), QStringLiteral("mensaje")}));
        QVERIFY2(dialogos.mostrados[1].texto.contains(QStringLiteral("Factura A 1 anulada")),
                 qPrintable(dialogos.mostrados[1].texto));

        const int ahora = Fila(w, QStringLiteral("A"), QStringLiteral("1"));
        const AsientoFactura& anulada = w.Modelo().Filas()[std::size_t(ahora)];
        QVERIFY(anulada.EstaAnulada());
        // Once annulled, the Rectificacion cell reads "Anulada el " plus today's date in
        // dd/MM/yyyy and is struck out.
        const QModelIndex celda = w.Modelo().index(ahora, ModeloFacturas::Rectificacion);
        QVERIFY2(celda.data().toString().startsWith(
                     QStringLiteral("Anulada el ") +
                     QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"))),
                 qPrintable(celda.data().toString()));
        QVERIFY(celda.data(Qt::FontRole).value<QFont>().strikeOut());
        w.DBGrid1->selectRow(ahora);
        // The button is disabled on a row that is already annulled.
        QVERIFY(!anular->isEnabled());
        // Las sumas: R 1 sustituye a A 2; A 1 no cuenta.
        QCOMPARE(w.findChild<QLineEdit*>(QStringLiteral("eFacturas"))->text(), QStringLiteral("2"));
        QCOMPARE(w.findChild<QLineEdit*>(QStringLiteral("eBase"))->text(),
                 CentimosUsuario(r1.BaseImponible));
        const int filaR1 = Fila(w, QStringLiteral("R"), QStringLiteral("1"));
        QCOMPARE(w.Modelo().index(filaR1, ModeloFacturas::Rectificacion).data().toString(),
                 QStringLiteral("Rectifica A 2"));

        {
            // A named connection ("prueba") avoids clashing with the default one; the block ends
            // db before removeDatabase, which Qt needs with no copies of the connection still
            // alive.
            QSqlDatabase db =
                QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("prueba"));
            db.setDatabaseName(dir.filePath(QStringLiteral("Facturas.db")));
            QVERIFY(db.open());
            const std::vector<FilaRegistro> filas = ListarRegistros(db);
            // Four records: one for each of the three generated invoices, then the annulment last,
            // whose numSerie joins series and number as "A1".
            QCOMPARE(filas.size(), 4u);
            QCOMPARE(filas.back().tipo, QStringLiteral("anulacion"));
            QCOMPARE(filas.back().numSerie, QStringLiteral("A1"));
            // Encadenados y con sus huellas (en VERI*FACTU van sin firmar).
            for (const AnomaliaHallada& a : ComprobarRegistros(db).anomaliasRegistros)
                QVERIFY2(a.tipoAnomalia == u"02", qPrintable(a.mensaje));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("prueba"));

        // Optional: only when VELANDRA_CAPTURA names a file is the window resized, given 200 ms to
        // update and saved as an image.
        const QString captura = qEnvironmentVariable("VELANDRA_CAPTURA");
        if (!captura.isEmpty()) {
            // Ancha para que se vea la columna de la rectificación; las
            // casillas del IVA aparecen al volver al bucle de eventos.
            w.DBGrid1->selectRow(filaR1);
            w.resize(1400, 560);
            QTest::qWait(200);
            QVERIFY(w.grab().save(captura));
        }
    }
};

QTEST_MAIN(TestVentanaAnular)
#include "TestVentanaAnular.moc"

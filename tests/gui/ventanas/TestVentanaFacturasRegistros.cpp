// Los registros de facturación en «Facturas emitidas», sobre un libro de
// verdad con registros firmados: la columna «Registro» de cada factura, la
// línea de la cadena (intacta, un byte cambiado o un registro borrado,
// nombrados) y «Exportar registros...», que escribe lo mismo que
// «velandra-cli registros exportar».
#include "AccionGenerar.h"
#include "AlmacenRegistros.h"
#include "Huella.h"
#include "LibroFacturas.h"
#include "ReglasRegistro.h"
#include "comun/DialogosPrueba.h"
#include "libro/LibroPrueba.h"
#include "registros/AyudaRegistros.h"
#include "uFacturas.h"
#include "uFacturasRegistros.h"

#include <QDirIterator>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QTest>

namespace {

// Cuatro facturas de la serie A de 2026; las tres primeras, con su registro.
void LlenarLibro(const QString& carpeta, const QString& p12) {
    {
        LibroFacturas libro(carpeta);
        for (int i = 1; i <= 4; ++i)
            libro.Anotar(AsientoPrueba(QStringLiteral("A"), i, QDate(2026, 3, i)));
    }
    const CertificadoFirma certificado = CertificadoFirma::Abrir(p12, ClaveCertificado());
    const QDateTime inicio = QDateTime::currentDateTime().addSecs(-3600);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("p"));
        db.setDatabaseName(QDir(carpeta).filePath(QStringLiteral("Facturas.db")));
        QVERIFY(db.open());
        PrepararRegistros(db);
        for (int i = 1; i <= 3; ++i) {
            DatosRegistroAlta d =
                FacturaPrueba(NumSerieRegistro(QStringLiteral("A"), QString::number(i)));
            d.fechaExpedicion = QDate(2026, 3, i);
            QVERIFY(db.transaction());
            AnotarRegistroAlta(db, d, SistemaPrueba(), certificado, inicio.addSecs(i));
            QVERIFY(db.commit());
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("p"));
}

// Un cambio en la tabla de registros, saltándose los disparadores que lo
// impiden (como lo haría quien toca el fichero a mano).
void CambiarSinDisparadores(const QString& carpeta, const QString& sql) {
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("c"));
        db.setDatabaseName(QDir(carpeta).filePath(QStringLiteral("Facturas.db")));
        QVERIFY(db.open());
        for (const char* d : {"registros_sin_cambios", "registros_sin_borrado"})
            QVERIFY(QSqlQuery(db).exec(QStringLiteral("DROP TRIGGER ") + QLatin1String(d)));
        QSqlQuery q(db);
        QVERIFY2(q.exec(sql), qPrintable(q.lastError().text()));
        QCOMPARE(q.numRowsAffected(), 1);
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("c"));
}

// Lo que dice la columna «Registro» de la fila de la factura A número.
QString ColumnaRegistro(const TFormFacturas& w, int numero) {
    const ModeloFacturas& m = w.Modelo();
    for (int fila = 0; fila < m.rowCount(); ++fila)
        if (m.Filas()[std::size_t(fila)].Numero == QString::number(numero))
            return m.data(m.index(fila, ModeloFacturas::Registro), Qt::DisplayRole).toString();
    return QStringLiteral("<no está la %1>").arg(numero);
}

QString Huella(const QString& carpeta, int orden) {
    QString huella;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("h"));
        db.setDatabaseName(QDir(carpeta).filePath(QStringLiteral("Facturas.db")));
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(
                    QStringLiteral("SELECT huella FROM registros WHERE orden = %1").arg(orden)) &&
                q.next())
                huella = q.value(0).toString();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("h"));
    return huella;
}

// Los ficheros de una carpeta, por su nombre, con su contenido.
QMap<QString, QByteArray> Contenidos(const QString& carpeta) {
    QMap<QString, QByteArray> r;
    QDirIterator i(carpeta, QDir::Files);
    while (i.hasNext()) {
        i.next();
        r.insert(i.fileName(), Bytes(i.filePath()));
    }
    return r;
}

} // namespace

class TestVentanaFacturasRegistros : public QObject {
    Q_OBJECT
    QTemporaryDir certificados_;
    QString p12_;

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(certificados_.isValid());
        const QString e = CrearCertificadosPrueba(certificados_.path());
        QVERIFY2(e.isEmpty(), qPrintable(e));
        p12_ = certificados_.filePath(QStringLiteral("valido.p12"));
    }

    void cleanup() { CerrarLibros(); }

    // La columna dice el registro de cada factura; la línea de la cadena,
    // si está intacta o qué registro se cambió o falta.
    void columnaYCadena_data() {
        QTest::addColumn<QString>("cambio");
        QTest::addColumn<QStringList>("dice");
        QTest::newRow("intacta") << QString()
                                 << QStringList{"Cadena de registros intacta: 3 registros de "
                                                "facturación y 0 de evento"};
        QTest::newRow("un byte cambiado")
            << "UPDATE registros SET xml = CAST(replace(CAST(xml AS TEXT), 'Concello de Lugo', "
               "'Concello de Lugx') AS BLOB) WHERE orden = 2"
            << QStringList{"La cadena de registros no está intacta", "A2 de 02-03-2026"};
        QTest::newRow("un registro borrado")
            << "DELETE FROM registros WHERE orden = 2"
            << QStringList{"La cadena de registros no está intacta", "A2", "A3"};
    }
    void columnaYCadena() {
        QFETCH(QString, cambio);
        QFETCH(QStringList, dice);
        QTemporaryDir dir;
        LlenarLibro(dir.path(), p12_);
        const QString huella1 = Huella(dir.path(), 1);
        QCOMPARE(huella1.size(), 64);
        if (!cambio.isEmpty())
            CambiarSinDisparadores(dir.path(), cambio);

        DialogosGrabados dialogos;
        TFormFacturas w(dir.path(), &dialogos);
        w.show();
        QTRY_VERIFY_WITH_TIMEOUT(!w.Registros->Comprobando(), 30000);
        const QString linea = w.Registros->LabelCadena->text();
        for (const QString& d : dice)
            QVERIFY2(linea.contains(d), qPrintable(linea));
        QVERIFY(w.Registros->LabelCadena->isVisible());

        QCOMPARE(ColumnaRegistro(w, 1), QStringLiteral("Alta ") + huella1.left(8));
        QCOMPARE(ColumnaRegistro(w, 4), QStringLiteral("Sin registro"));
        QCOMPARE(ColumnaRegistro(w, 2),
                 cambio.startsWith(QLatin1String("DELETE"))
                     ? QStringLiteral("Sin registro")
                     : QStringLiteral("Alta ") + Huella(dir.path(), 2).left(8));
        QCOMPARE(w.Modelo()
                     .headerData(ModeloFacturas::Registro, Qt::Horizontal, Qt::DisplayRole)
                     .toString(),
                 QStringLiteral("Registro"));
        // Sin nada que decir no se pregunta ni se avisa.
        QCOMPARE(dialogos.Tipos(), QStringList());
    }

    // Sin tablas de registros (un libro de antes): la línea lo dice y el
    // libro no se toca.
    void libroSinRegistros() {
        QTemporaryDir dir;
        {
            LibroFacturas libro(dir.path());
            libro.Anotar(AsientoPrueba(QStringLiteral("A"), 1, QDate(2026, 3, 1)));
        }
        DialogosGrabados dialogos;
        TFormFacturas w(dir.path(), &dialogos);
        QTRY_VERIFY_WITH_TIMEOUT(!w.Registros->Comprobando(), 30000);
        QCOMPARE(w.Registros->LabelCadena->text(),
                 QStringLiteral("Aún no hay registros de facturación en el libro."));
        QCOMPARE(ColumnaRegistro(w, 1), QStringLiteral("Sin registro"));
    }

    // «Exportar registros...» pide la carpeta y escribe los mismos ficheros
    // que velandra-cli registros exportar con el mismo libro; cancelar no
    // escribe nada.
    void exportarComoLaLineaDeOrdenes() {
        QTemporaryDir dir;
        LlenarLibro(dir.path(), p12_);
        const QString cli = dir.filePath(QStringLiteral("velandra-cli"));
        QVERIFY(QFile::copy(QStringLiteral(VELANDRA_CLI), cli));
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("ventana")));
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("orden")));

        DialogosGrabados dialogos;
        TFormFacturas w(dir.path(), &dialogos);
        QTRY_VERIFY_WITH_TIMEOUT(!w.Registros->Comprobando(), 30000);
        w.Registros->BotonExportarRegistros->click(); // cancelado
        QCOMPARE(dialogos.Tipos(), QStringList{QStringLiteral("carpeta")});
        QCOMPARE(Contenidos(dir.filePath(QStringLiteral("ventana"))).size(), 0);

        dialogos.respuestas.enqueue(dir.filePath(QStringLiteral("ventana")));
        w.Registros->BotonExportarRegistros->click();
        QCOMPARE(dialogos.Tipos(),
                 (QStringList{QStringLiteral("carpeta"), QStringLiteral("carpeta"),
                              QStringLiteral("mensaje")}));
        const QString texto = dialogos.De(QStringLiteral("mensaje")).at(0).texto;
        QVERIFY2(texto.contains(QStringLiteral("(3 de alta y 0 de anulación)")), qPrintable(texto));

        QProcess p;
        p.setWorkingDirectory(dir.path());
        p.start(cli,
                {QStringLiteral("registros"), QStringLiteral("exportar"), QStringLiteral("orden")});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);

        const QMap<QString, QByteArray> ventana =
            Contenidos(dir.filePath(QStringLiteral("ventana")));
        QCOMPARE(ventana.keys(), QStringList{QStringLiteral("registros-0001.xml")});
        QCOMPARE(ventana.first().count("RegistroAlta>"), 3);
        QCOMPARE(ventana, Contenidos(dir.filePath(QStringLiteral("orden"))));
    }
};

QTEST_MAIN(TestVentanaFacturasRegistros)
#include "TestVentanaFacturasRegistros.moc"

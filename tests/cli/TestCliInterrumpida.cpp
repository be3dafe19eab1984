// velandra-cli generar muerto (SIGKILL) en momentos repartidos por toda una
// orden de muchos ficheros: al abrir el libro después, toda factura que haya
// en la carpeta está anotada con la huella de sus bytes y nada queda
// pendiente. Y una tanda entera: un libro, una fila por factura.
#include "LibroAbierto.h"
#include "cli/PruebaCli.h"
#include "comun/ImportacionPrueba.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <csignal>

namespace {

// Más que una tanda (64): unas quedan escritas y otras no.
constexpr int kFicheros = 150;

QByteArray Huella(const QString& ruta) {
    QFile f(ruta);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(&f);
    return h.result().toHex();
}

int Pendientes(const QString& libro) {
    int n = -1;
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("pendientes"));
        db.setDatabaseName(libro);
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("SELECT count(*) FROM pendientes")) && q.next())
                n = q.value(0).toInt();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("pendientes"));
    return n;
}

} // namespace

class TestCliInterrumpida : public PruebaCli {
    Q_OBJECT

    QStringList ficheros_;

    void PrepararFicheros() {
        // Lo que dejó a medias una vuelta anterior (un temporal oculto).
        for (const QString& n : QDir(trabajo_.path()).entryList(QDir::Files | QDir::Hidden))
            QFile::remove(Trabajo(n));
        ficheros_.clear();
        for (int i = 1; i <= kFicheros; ++i) {
            const QString nombre = QStringLiteral("f%1.ini").arg(i, 2, 10, QLatin1Char('0'));
            QVERIFY(Escribir(Trabajo(nombre),
                             FicheroImportacionPrueba({QStringLiteral("SERIE=K"),
                                                       QStringLiteral("FACTURA=%1").arg(i)})));
            ficheros_ << nombre;
        }
    }

    QStringList Facturas() const {
        return QDir(trabajo_.path()).entryList({QStringLiteral("*.XML")}, QDir::Files, QDir::Name);
    }

private Q_SLOTS:
    void initTestCase() { PrepararPrograma(); }
    void init() { VaciarTrabajo(); }

    // Una orden entera: una línea por fichero, en orden, y una fila por
    // factura con la huella de su fichero.
    void tandaEntera() {
        PrepararFicheros();
        const Resultado r = Ejecutar(QStringList{QStringLiteral("generar")} + ficheros_);
        QCOMPARE(r.codigo, 0);
        QCOMPARE(r.error, QString());
        const QStringList lineas = r.salida.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lineas.size(), kFicheros);
        for (int i = 0; i < kFicheros; ++i)
            QCOMPARE(
                lineas[i],
                Trabajo(
                    QString(ficheros_[i]).replace(QStringLiteral(".ini"), QStringLiteral(".XML"))));
        CerrarLibros();
        const std::shared_ptr<LibroFacturas> libro = LibroAbierto(programa_.path());
        FiltroLibro todas;
        todas.Reemplazadas = true;
        QCOMPARE(libro->Listar(todas).size(), std::size_t(kFicheros));
        for (const QString& xml : Facturas()) {
            const auto a = libro->Buscar(Huella(Trabajo(xml)));
            QVERIFY2(a, qPrintable(xml));
            QCOMPARE(a->Ruta, Trabajo(xml));
        }
        QCOMPARE(Pendientes(libro->Ruta()), 0);
    }

    // Muerta en cada punto de la escritura de una tanda: tras sincronizar el
    // temporal de la primera, con las pendientes anotadas, tras poner la
    // primera en su sitio, con todas en su sitio y tras anotarlas.
    void muertaEnCadaPunto_data() {
        QTest::addColumn<QString>("punto");
        QTest::addColumn<bool>("alguna"); // queda alguna factura escrita
        QTest::newRow("sincronizada") << QStringLiteral("sincronizada") << false;
        QTest::newRow("pendientes") << QStringLiteral("pendientes") << false;
        QTest::newRow("renombrada") << QStringLiteral("renombrada") << true;
        QTest::newRow("renombradas") << QStringLiteral("renombradas") << true;
        QTest::newRow("anotadas") << QStringLiteral("anotadas") << true;
    }
    void muertaEnCadaPunto() {
        QFETCH(QString, punto);
        QFETCH(bool, alguna);
        PrepararFicheros();
        QProcess p;
        QProcessEnvironment entorno = Entorno(QStringLiteral("C.UTF-8"));
        entorno.insert(QStringLiteral("VELANDRA_PARADA"), punto);
        p.setProcessEnvironment(entorno);
        p.setWorkingDirectory(trabajo_.path());
        p.start(cli_, QStringList{QStringLiteral("generar")} + ficheros_);
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitStatus(), QProcess::CrashExit);

        const QStringList escritas = Facturas();
        QCOMPARE(!escritas.isEmpty(), alguna);
        CerrarLibros();
        const std::shared_ptr<LibroFacturas> libro = LibroAbierto(programa_.path());
        FiltroLibro todas;
        todas.Reemplazadas = true;
        QCOMPARE(libro->Listar(todas).size(), std::size_t(escritas.size()));
        for (const QString& xml : escritas) {
            const auto a = libro->Buscar(Huella(Trabajo(xml)));
            QVERIFY2(a, qPrintable(xml));
            QCOMPARE(a->Ruta, Trabajo(xml));
        }
        QCOMPARE(Pendientes(libro->Ruta()), 0);
        // Los temporales que el libro conocía no quedan tirados (el de una
        // factura muerta antes de anotarse como pendiente sí: nunca fue una
        // factura con nombre).
        if (punto != QLatin1String("sincronizada"))
            QCOMPARE(QDir(trabajo_.path())
                         .entryList({QStringLiteral(".*.XML.*")}, QDir::Files | QDir::Hidden)
                         .size(),
                     0);
    }

    // Muerta en cualquier momento: lo que quede escrito, el libro lo sabe
    // en cuanto se abre. Los momentos se reparten por lo que tarda la orden
    // entera, del arranque al final.
    void muertaEnCualquierMomento() {
        PrepararFicheros();
        QElapsedTimer reloj;
        reloj.start();
        QCOMPARE(Ejecutar(QStringList{QStringLiteral("generar")} + ficheros_).codigo, 0);
        const qint64 entera = std::max<qint64>(reloj.elapsed(), 20);

        constexpr int kVueltas = 12;
        int aMedias = 0;
        for (int vuelta = 0; vuelta < kVueltas; ++vuelta) {
            for (const QString& xml : Facturas())
                QFile::remove(Trabajo(xml));
            for (const char* n : {"Facturas.db", "Facturas.db-wal", "Facturas.db-shm"})
                QFile::remove(programa_.filePath(QLatin1String(n)));

            QProcess p;
            p.setProcessEnvironment(Entorno(QStringLiteral("C.UTF-8")));
            p.setWorkingDirectory(trabajo_.path());
            p.start(cli_, QStringList{QStringLiteral("generar")} + ficheros_);
            QVERIFY(p.waitForStarted());
            QTest::qSleep(int(entera * (vuelta + 1) / (kVueltas + 1)));
            ::kill(pid_t(p.processId()), SIGKILL);
            QVERIFY(p.waitForFinished(60000));

            const QStringList escritas = Facturas();
            if (!escritas.isEmpty() && escritas.size() < kFicheros)
                ++aMedias;
            CerrarLibros();
            const std::shared_ptr<LibroFacturas> libro = LibroAbierto(programa_.path());
            for (const QString& xml : escritas) {
                const auto a = libro->Buscar(Huella(Trabajo(xml)));
                QVERIFY2(
                    a,
                    qPrintable(
                        QStringLiteral("vuelta %1: %2 no está en el libro").arg(vuelta).arg(xml)));
                QCOMPARE(a->Ruta, Trabajo(xml));
            }
            QCOMPARE(Pendientes(libro->Ruta()), 0);
        }
        // Que de verdad se cortó a medias alguna vez.
        QVERIFY2(aMedias > 0, "ninguna vuelta cortó la orden a medias");
    }
};

QTEST_GUILESS_MAIN(TestCliInterrumpida)
#include "TestCliInterrumpida.moc"

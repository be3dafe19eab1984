// El resumen de eventos del modo «NO VERI*FACTU»: cuándo toca
// (ResumenDebido: lo nuevo desde el último resumen, pasado el plazo o al
// cerrar, o lo que dejó sin resumir una sesión anterior) y lo que hace el
// programa mientras corre (ResumenEventos): al cerrar sin certificado
// abierto no pregunta nada y lo aplaza hasta que el usuario abre uno.
#include "AlmacenRegistros.h"
#include "LibroFacturas.h"
#include "RegistrosDelLibro.h"
#include "ResumenEventos.h"
#include "Sesion.h"
#include "comun/Ficheros.h"
#include "registros/AyudaRegistros.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <QTest>
#include <QTimeZone>

namespace {

const ObligadoEmision kObligado{QStringLiteral("Suministros Ñandú & Hijos, S.L."),
                                QStringLiteral("89890001K")};

// El emisor de las facturas de prueba (FacturaPrueba) en «NO VERI*FACTU».
QByteArray RegistroIni(const QString& p12, bool conModo) {
    return "[MISDATOS]\nPERSONA=Jurídica\nNOMBRE=Suministros Ñandú & Hijos, S.L.\n"
           "NIF=89890001K\n[CERTIFICADO]\nFICHERO=" +
           p12.toUtf8() + "\n[VERIFACTU]\nINSTALACION=INST-0001\n" +
           (conModo ? "MODO=NO VERIFACTU\n" : "");
}

// El valor de un elemento del XML de un evento (el primero con ese nombre).
QString Valor(const QByteArray& xml, const QString& elemento) {
    const QRegularExpression e(elemento + QStringLiteral(">([^<]*)<"));
    return e.match(QString::fromUtf8(xml)).captured(1);
}

} // namespace

class TestResumenEventos : public QObject {
    Q_OBJECT
    QTemporaryDir temporal_;
    QString p12_;
    std::shared_ptr<const CertificadoFirma> certificado_;

    // La conexión a Facturas.db de la carpeta mientras dura `hacer`.
    void ConBase(const QString& carpeta, const std::function<void(QSqlDatabase&)>& hacer) {
        ConBaseDeRegistros(LibroFacturas::RutaLibro(carpeta), UsoBase::Escribir, hacer);
    }
    void Alta(QSqlDatabase& db, int i, const QDateTime& momento) {
        QVERIFY(db.transaction());
        AnotarRegistroAlta(db, FacturaPrueba(QStringLiteral("R%1").arg(i), 1000 * i),
                           SistemaPrueba(), *certificado_, momento);
        QVERIFY(db.commit());
    }
    void Evento(QSqlDatabase& db, const DatosEvento& d, const QDateTime& momento) {
        QVERIFY(db.transaction());
        AnotarEvento(db, d, kObligado, SistemaPrueba(), *certificado_, momento);
        QVERIFY(db.commit());
    }
    // Los XML de los resúmenes anotados, en orden.
    QList<QByteArray> Resumenes(const QString& carpeta) {
        QList<QByteArray> r;
        ConBase(carpeta, [&](QSqlDatabase& db) {
            QSqlQuery q(db);
            QVERIFY(
                q.exec(QStringLiteral("SELECT xml FROM eventos WHERE tipo = '10' ORDER BY orden")));
            while (q.next())
                r << q.value(0).toByteArray();
        });
        return r;
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(temporal_.isValid());
        const QString carpeta = temporal_.filePath(QStringLiteral("certificados"));
        const QString errores = CrearCertificadosPrueba(carpeta);
        QVERIFY2(errores.isEmpty(), qPrintable(errores));
        p12_ = carpeta + QStringLiteral("/valido.p12");
        certificado_ = std::make_shared<const CertificadoFirma>(
            CertificadoFirma::Abrir(p12_, ClaveCertificado()));
    }

    // Cuándo toca y qué dice: el periodo desde el resumen anterior.
    void resumenDebido() {
        const QString carpeta = temporal_.filePath(QStringLiteral("debido"));
        QVERIFY(QDir().mkpath(carpeta));
        { LibroFacturas libro(carpeta); }
        const QDateTime t0 = QDateTime::currentDateTime().addSecs(-7200);
        const FirmaEventos firma{certificado_, kObligado, SistemaPrueba()};
        ConBase(carpeta, [&](QSqlDatabase& db) {
            const QString nif = kObligado.nif;
            // Nada anotado: nada que resumir, ni al cerrar.
            QVERIFY(!ResumenDebido(db, nif, t0, 3600, t0));

            Evento(db, EventoInicioNoVerifactu(), t0);
            Alta(db, 1, t0.addSecs(10));
            Alta(db, 2, t0.addSecs(20));
            // Antes del plazo no toca; al cerrar, sí; pasado el plazo, también.
            QVERIFY(!ResumenDebido(db, nif, t0.addSecs(100), 3600));
            QVERIFY(ResumenDebido(db, nif, t0.addSecs(3601), 3600));
            const std::optional<DatosEvento> r =
                ResumenDebido(db, nif, t0.addSecs(100), 3600, t0.addSecs(100));
            QVERIFY(r);
            QCOMPARE(r->tipo, QStringLiteral("10"));
            AnotarEventos(db, firma, {*r}); // valida con el esquema al anotar
        });
        QList<QByteArray> hechos = Resumenes(carpeta);
        QCOMPARE(hechos.size(), 1);
        // El evento de inicio y los dos registros, del primero al último
        // (cuotas: 2,10 + 5,05 y 4,20 + 5,05).
        QCOMPARE(Valor(hechos[0], QStringLiteral("NumeroDeEventos")), QStringLiteral("1"));
        QCOMPARE(Valor(hechos[0], QStringLiteral("NumeroDeRegistrosFacturacionAltaGenerados")),
                 QStringLiteral("2"));
        QCOMPARE(Valor(hechos[0], QStringLiteral("SumaCuotaTotalAlta")), QStringLiteral("16.40"));
        QVERIFY(hechos[0].contains("<sf:NumSerieFactura>R1</sf:NumSerieFactura>"));
        QVERIFY(hechos[0].contains("<sf:NumSerieFactura>R2</sf:NumSerieFactura>"));

        ConBase(carpeta, [&](QSqlDatabase& db) {
            const QString nif = kObligado.nif;
            const QDateTime ahora = QDateTime::currentDateTime();
            // Nada nuevo desde el resumen: nada, ni al cerrar ni pasado el plazo.
            QVERIFY(!ResumenDebido(db, nif, ahora.addSecs(10), 3600, ahora.addSecs(10)));
            QVERIFY(!ResumenDebido(db, nif, ahora.addSecs(7200), 3600));
            Alta(db, 3, ahora.addSecs(5));
            // Lo nuevo es de esta sesión (empezó antes): no se fuerza.
            QVERIFY(!ResumenDebido(db, nif, ahora.addSecs(10), 3600, ahora));
            // Lo dejó una sesión anterior (esta empezó después): sí.
            const std::optional<DatosEvento> r =
                ResumenDebido(db, nif, ahora.addSecs(10), 3600, ahora.addSecs(8));
            QVERIFY(r);
            AnotarEventos(db, firma, {*r});
        });
        hechos = Resumenes(carpeta);
        QCOMPARE(hechos.size(), 2);
        // Solo lo nuevo: el tercer registro y ningún evento (el resumen
        // anterior no cuenta como nuevo).
        QCOMPARE(Valor(hechos[1], QStringLiteral("NumeroDeRegistrosFacturacionAltaGenerados")),
                 QStringLiteral("1"));
        QCOMPARE(Valor(hechos[1], QStringLiteral("NumeroDeEventos")), QStringLiteral("0"));
        QVERIFY(hechos[1].contains("<sf:NumSerieFactura>R3</sf:NumSerieFactura>"));
        QVERIFY(!hechos[1].contains("<sf:NumSerieFactura>R2</sf:NumSerieFactura>"));
        // La cadena de eventos sigue bien.
        ConBase(carpeta, [&](QSqlDatabase& db) {
            const ComprobacionRegistros c = ComprobarRegistros(db);
            QVERIFY2(c.Correcta(), qPrintable(c.Mensajes().join(u'\n')));
        });
    }

    // Mientras el programa corre: al cerrar sin certificado abierto no se
    // pregunta (no hay a quién) y se aplaza; en cuanto el usuario abre uno,
    // sale. Sin modo «NO VERI*FACTU», nada. La sesión siguiente resume lo
    // que dejó la anterior con el primer certificado que se abra.
    void mientrasCorre() {
        const QString carpeta = temporal_.filePath(QStringLiteral("corre"));
        QVERIFY(QDir().mkpath(carpeta));
        QVERIFY(Escribir(QDir(carpeta).filePath(QStringLiteral("Registro.Ini")),
                         RegistroIni(p12_, false)));
        { LibroFacturas libro(carpeta); }
        ConBase(carpeta, [&](QSqlDatabase& db) {
            Evento(db, EventoInicioNoVerifactu(), QDateTime::currentDateTime().addSecs(-60));
            Alta(db, 1, QDateTime::currentDateTime().addSecs(-50));
        });
        const ResumenEventos::Preparar preparar = [](std::shared_ptr<const CertificadoFirma> c) {
            return FirmaEventos{std::move(c), kObligado, SistemaPrueba()};
        };
        {
            // Sin modo: ni con certificado.
            ResumenEventos sinModo(carpeta, nullptr, 3600, preparar);
            Sesion::DelPrograma().Poner(carpeta, p12_, certificado_);
            sinModo.AlCerrar();
            QVERIFY(!sinModo.Aplazado());
            Sesion::DelPrograma().Olvidar();
        }
        QCOMPARE(Resumenes(carpeta).size(), 0);

        QVERIFY(Escribir(QDir(carpeta).filePath(QStringLiteral("Registro.Ini")),
                         RegistroIni(p12_, true)));
        {
            ResumenEventos resumen(carpeta, nullptr, 3600, preparar);
            resumen.AlCerrar();
            QVERIFY(resumen.Aplazado());
            QCOMPARE(Resumenes(carpeta).size(), 0);
            Sesion::DelPrograma().Poner(carpeta, p12_, certificado_);
            QTRY_VERIFY(!resumen.Aplazado());
            QCOMPARE(Resumenes(carpeta).size(), 1);
            // Nada nuevo: al cerrar otra vez no se repite.
            resumen.AlCerrar();
            QCOMPARE(Resumenes(carpeta).size(), 1);
            // Un registro más y se cierra sin certificado: queda para otra vez.
            Sesion::DelPrograma().Olvidar();
            ConBase(carpeta, [&](QSqlDatabase& db) { Alta(db, 2, QDateTime::currentDateTime()); });
            resumen.AlCerrar();
            QVERIFY(resumen.Aplazado());
        }
        QCOMPARE(Resumenes(carpeta).size(), 1);
        QTest::qWait(1100); // la sesión siguiente empieza después
        ResumenEventos siguiente(carpeta, nullptr, 3600, preparar);
        Sesion::DelPrograma().Poner(carpeta, p12_, certificado_);
        QTRY_COMPARE(Resumenes(carpeta).size(), 2);
        QVERIFY(Resumenes(carpeta)[1].contains("<sf:NumSerieFactura>R2</sf:NumSerieFactura>"));
        QVERIFY(!siguiente.Aplazado());
    }
};

QTEST_MAIN(TestResumenEventos)
#include "TestResumenEventos.moc"

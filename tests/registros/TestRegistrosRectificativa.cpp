// Los registros de las rectificativas (R1 a R4, por sustitución o por
// diferencias) y los de anulación sin registro previo: válidos con los
// esquemas de la Agencia (el del programa y xmllint), encadenados, y con la
// huella rehecha como dice la Agencia (los mismos campos que una F1).
#include "AyudaRegistros.h"
#include "EsquemasRegistros.h"
#include "Huella.h"
#include "LectorFacturae.h"
#include "RectificativaRegistro.h"
#include "RegistroFacturacion.h"

#include <QRegularExpression>
#include <QTest>

namespace {

// La factura rectificativa que corrige A2027/001 del 15-01-2027 de FacturaPrueba.
DatosRegistroAlta Rectificativa(const QString& motivo, const QString& metodo, qint64 base21) {
    DatosRegistroAlta d = FacturaPrueba(QStringLiteral("AR2027/001"), base21);
    d.fechaExpedicion = QDate(2027, 2, 10);
    RectificativaLeida r;
    r.serie = QStringLiteral("A2027/");
    r.numero = QStringLiteral("001");
    r.motivo = motivo;
    r.metodo = metodo;
    r.aclaracion = QStringLiteral("Rectifica la factura A2027/ 001 de fecha 15/01/2027.");
    PonerRectificativa(d, r);
    return d;
}

// La huella como la describe la Agencia para un registro de alta.
QString HuellaAgencia(const RegistroHecho& r) {
    return CalcularHuella(CadenaHuella({{"IDEmisorFactura", r.idEmisor},
                                        {"NumSerieFactura", r.numSerie},
                                        {"FechaExpedicionFactura", r.fecha},
                                        {"TipoFactura", r.tipoFactura},
                                        {"CuotaTotal", r.cuotaTotal},
                                        {"ImporteTotal", r.importeTotal},
                                        {"Huella", r.huellaAnterior},
                                        {"FechaHoraHusoGenRegistro", r.fechaHoraHuso}}));
}

} // namespace

class TestRegistrosRectificativa : public QObject {
    Q_OBJECT

    QTemporaryDir temporal_;
    QString envoltorio_;

    QString Errores(const QByteArray& xml, const QString& nombre) {
        return ErroresProgramaYXmllint(xml, temporal_.path(), nombre, envoltorio_);
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(temporal_.isValid());
        envoltorio_ = EnvoltorioXmllint(temporal_.path());
    }

    // Tras la factura, su rectificativa: el tipo de cada motivo (R3 no tiene
    // motivo en Facturae; se pone a mano), S con los importes de la
    // sustituida e I sin ellos, la rectificada con su fecha; encadenada a la
    // F1 y con la huella de la Agencia.
    void tiposYMetodos_data() {
        QTest::addColumn<QString>("motivo");
        QTest::addColumn<QString>("metodo");
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<qint64>("base");
        QTest::newRow("R1 por sustitución") << "16"
                                            << "01"
                                            << "R1" << qint64(90000);
        QTest::newRow("R1 por diferencias") << "83"
                                            << "02"
                                            << "R1" << qint64(-10000);
        QTest::newRow("R2 por diferencias") << "85"
                                            << "02"
                                            << "R2" << qint64(-100000);
        QTest::newRow("R4 por sustitución") << "07"
                                            << "01"
                                            << "R4" << qint64(100000);
        QTest::newRow("R3 por diferencias") << "R3"
                                            << "02"
                                            << "R3" << qint64(-5000);
    }
    void tiposYMetodos() {
        QFETCH(QString, motivo);
        QFETCH(QString, metodo);
        QFETCH(QString, tipo);
        QFETCH(qint64, base);
        const SistemaInformatico s = SistemaPrueba();
        const QDateTime momento(QDate(2027, 2, 10), QTime(10, 0, 0));
        const RegistroHecho original =
            ConstruirRegistroAlta(FacturaPrueba(), std::nullopt, s, momento.addDays(-26));

        DatosRegistroAlta d =
            Rectificativa(motivo == u"R3" ? QStringLiteral("85") : motivo, metodo, base);
        if (motivo == u"R3")
            d.tipoFactura = QStringLiteral("R3");
        QCOMPARE(d.tipoFactura, tipo);
        const bool sustitucion = metodo == u"01";
        QCOMPARE(d.tipoRectificativa, sustitucion ? QStringLiteral("S") : QStringLiteral("I"));
        QCOMPARE(d.facturasRectificadas.size(), 1u);
        QCOMPARE(d.facturasRectificadas[0].numSerie, QStringLiteral("A2027/001"));
        QCOMPARE(d.facturasRectificadas[0].fecha, QDate(2027, 1, 15));
        if (sustitucion)
            d.importeRectificacion = ImporteRectificado{105050, 21505, {}};

        const RegistroHecho r = ConstruirRegistroAlta(d, original.Eslabon(), s, momento);
        QCOMPARE(Errores(r.xml, QStringLiteral("r.xml")), QString());
        QCOMPARE(r.tipoFactura, tipo);
        QCOMPARE(r.huellaAnterior, original.huella);
        QCOMPARE(r.huella, HuellaAgencia(r));
        const auto leido = LeerRegistro(r.xml);
        QVERIFY(leido);
        QCOMPARE(leido->tipoFactura, tipo);
        QCOMPARE(leido->HuellaCalculada(), r.huella);
        QCOMPARE(leido->anterior.huella, original.huella);

        // Sin la sangría, para buscar los bloques enteros.
        const QByteArray xml =
            QString::fromUtf8(r.xml)
                .replace(QRegularExpression(QStringLiteral(">\\s+<")), QStringLiteral("><"))
                .toUtf8();
        QVERIFY(xml.contains("<sf:TipoRectificativa>" + d.tipoRectificativa.toLatin1() +
                             "</sf:TipoRectificativa><sf:FacturasRectificadas>"
                             "<sf:IDFacturaRectificada><sf:IDEmisorFactura>89890001K"
                             "</sf:IDEmisorFactura><sf:NumSerieFactura>A2027/001"
                             "</sf:NumSerieFactura><sf:FechaExpedicionFactura>15-01-2027"
                             "</sf:FechaExpedicionFactura></sf:IDFacturaRectificada>"
                             "</sf:FacturasRectificadas>"));
        QCOMPARE(xml.contains("<sf:ImporteRectificacion><sf:BaseRectificada>1050.50"
                              "</sf:BaseRectificada><sf:CuotaRectificada>215.05"
                              "</sf:CuotaRectificada></sf:ImporteRectificacion>"),
                 sustitucion);
        // Los importes negativos de una por diferencias, tal cual.
        if (base < 0)
            QVERIFY(r.importeTotal.startsWith(u'-'));
    }

    // Lo que la Agencia no admitiría no se registra.
    void rectificativasMalFormadas_data() {
        QTest::addColumn<int>("caso");
        QTest::newRow("sustitución sin importes") << 0;
        QTest::newRow("diferencias con importes") << 1;
        QTest::newRow("R sin tipo de rectificación") << 2;
        QTest::newRow("rectificada sin fecha") << 3;
        QTest::newRow("F1 con tipo de rectificación") << 4;
    }
    void rectificativasMalFormadas() {
        QFETCH(int, caso);
        DatosRegistroAlta d = Rectificativa(
            QStringLiteral("16"), caso == 1 ? QStringLiteral("02") : QStringLiteral("01"), 90000);
        if (caso == 0 || caso == 3)
            d.importeRectificacion.reset();
        if (caso == 1)
            d.importeRectificacion = ImporteRectificado{1, 1, {}};
        if (caso == 2)
            d.tipoRectificativa.clear();
        if (caso == 3) {
            d.importeRectificacion = ImporteRectificado{1, 1, {}};
            d.facturasRectificadas[0].fecha = QDate();
        }
        if (caso == 4)
            d.tipoFactura = QStringLiteral("F1");
        QVERIFY_THROWS_EXCEPTION(
            ErrorVelandra,
            ConstruirRegistroAlta(d, std::nullopt, SistemaPrueba(), QDateTime::currentDateTime()));
    }

    // Un motivo que no es de Facturae no da un tipo R.
    void motivoDesconocido() {
        QVERIFY_THROWS_EXCEPTION(ErrorVelandra,
                                 Rectificativa(QStringLiteral("99"), QStringLiteral("01"), 1000));
        QVERIFY_THROWS_EXCEPTION(ErrorVelandra,
                                 Rectificativa(QStringLiteral("16"), QStringLiteral("03"), 1000));
    }

    // La anulación de una factura sin registro de alta lleva SinRegistroPrevio
    // S; la huella no lo cuenta (la Agencia no lo pone en ella).
    void anulacionSinRegistroPrevio() {
        const SistemaInformatico s = SistemaPrueba();
        const QDateTime momento(QDate(2027, 2, 10), QTime(10, 0, 0));
        DatosRegistroAnulacion datos{QStringLiteral("89890001K"), QStringLiteral("A2027/001"),
                                     QDate(2027, 1, 15)};
        const RegistroHecho con = ConstruirRegistroAnulacion(datos, std::nullopt, s, momento);
        datos.sinRegistroPrevio = true;
        const RegistroHecho sin = ConstruirRegistroAnulacion(datos, std::nullopt, s, momento);
        QCOMPARE(Errores(sin.xml, QStringLiteral("a.xml")), QString());
        QVERIFY(sin.xml.contains("<sf:SinRegistroPrevio>S</sf:SinRegistroPrevio>"));
        QVERIFY(!con.xml.contains("SinRegistroPrevio"));
        QCOMPARE(sin.huella, con.huella);
        QCOMPARE(sin.huella,
                 CalcularHuella(CadenaHuella({{"IDEmisorFacturaAnulada", sin.idEmisor},
                                              {"NumSerieFacturaAnulada", sin.numSerie},
                                              {"FechaExpedicionFacturaAnulada", sin.fecha},
                                              {"Huella", QString()},
                                              {"FechaHoraHusoGenRegistro", sin.fechaHoraHuso}})));
    }
};

QTEST_GUILESS_MAIN(TestRegistrosRectificativa)
#include "TestRegistrosRectificativa.moc"

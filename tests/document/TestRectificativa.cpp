// La factura rectificativa en el documento: la clase "OR" y el bloque
// Corrective con los códigos y textos del esquema oficial, válida contra él
// (xmllint) y para la comprobación del programa por cada método; el lector la
// devuelve entera sin confundir su número con el de la factura; y la
// comprobación rechaza lo que no cuadra en ella.
#include "Comprobacion.h"
#include "Documento.h"
#include "EsquemaFacturae.h"
#include "LectorFacturae.h"
#include "RectificativaPrueba.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <QXmlStreamReader>

namespace {

const QDate kHoy(2024, 3, 10);

OpcionesComprobacion Opciones() {
    OpcionesComprobacion o;
    o.hoy = kHoy;
    return o;
}

QString Lista(const ResultadoComprobacion& r) {
    QStringList l;
    for (const Hallazgo& h : r.hallazgos)
        l << (h.EsError() ? QStringLiteral("error: ") : QStringLiteral("aviso: ")) + h.mensaje;
    return l.join(u'\n');
}

// "Ruta/Elemento=texto" de cada hoja bajo `raiz`, en orden.
QStringList Hojas(const QByteArray& xml, const QString& raiz) {
    QXmlStreamReader r(xml);
    QStringList camino, hojas;
    QString texto;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            camino << r.name().toString();
            texto.clear();
        } else if (r.isCharacters()) {
            texto += r.text();
        } else if (r.isEndElement()) {
            const QString ruta = camino.join(u'/');
            if (ruta.startsWith(raiz + u'/') && !texto.trimmed().isEmpty())
                hojas << ruta.mid(raiz.size() + 1) + u'=' + texto;
            texto.clear();
            camino.removeLast();
        }
    }
    return hojas;
}

// Las enumeraciones de un tipo simple del esquema oficial, leídas del
// fichero: lo que el punto de entrada acepta, sin pasar por el programa.
QStringList EnumeracionEsquema(const QString& tipo) {
    QFile f(QStringLiteral(VELANDRA_ESQUEMAS "/Facturaev3_2_1.xsd"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QXmlStreamReader r(&f);
    QStringList valores;
    bool dentro = false;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement() && r.name() == u"simpleType")
            dentro = r.attributes().value(QStringLiteral("name")) == tipo;
        else if (dentro && r.isStartElement() && r.name() == u"enumeration")
            valores << r.attributes().value(QStringLiteral("value")).toString();
        else if (r.isEndElement() && r.name() == u"simpleType")
            dentro = false;
    }
    return valores;
}

} // namespace

class TestRectificativa : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Una rectificativa por cada método: el bloque Corrective entero y en el
    // orden del esquema, válida para xmllint y sin errores ni avisos para la
    // comprobación, también con el TOTAL negativo de la de diferencias.
    void documentoValido_data() {
        QTest::addColumn<int>("metodo");
        QTest::addColumn<QString>("codigo");
        QTest::addColumn<QString>("descripcion");
        QTest::addColumn<QStringList>("resumen"); // "tasa base cuota"
        QTest::addColumn<QString>("total");
        QTest::newRow("íntegra") << int(MetodoRectificacion::Integra) << "01"
                                 << "Rectificación íntegra"
                                 << QStringList{"21.00 30.00 6.30", "10.00 90.00 9.00"} << "135.30";
        // Las bases negativas van al resumen: la diferencia resta.
        QTest::newRow("diferencias")
            << int(MetodoRectificacion::Diferencias) << "02"
            << "Rectificación por diferencias"
            << QStringList{"21.00 -30.00 -6.30", "10.00 -10.00 -1.00", "4.00 10.00 0.40"}
            << "-36.90";
    }
    void documentoValido() {
        QFETCH(int, metodo);
        QFETCH(QString, codigo);
        QFETCH(QString, descripcion);
        QFETCH(QStringList, resumen);
        QFETCH(QString, total);
        Factura f;
        FacturaRectificativa(f, QDate(2024, 3, 5), MetodoRectificacion(metodo));
        const QByteArray xml = ConstruirDocumento(f);

        const QStringList cabecera =
            Hojas(xml, QStringLiteral("Facturae/Invoices/Invoice/InvoiceHeader"));
        const QStringList esperada{
            "InvoiceNumber=2024/0031",
            "InvoiceSeriesCode=A",
            "InvoiceDocumentType=FC",
            "InvoiceClass=OR",
            "Corrective/InvoiceNumber=2024/0012",
            "Corrective/InvoiceSeriesCode=A",
            "Corrective/ReasonCode=83",
            "Corrective/ReasonDescription=Base imponible modificada por descuentos y "
            "bonificaciones",
            "Corrective/TaxPeriod/StartDate=2024-01-01",
            "Corrective/TaxPeriod/EndDate=2024-03-31",
            "Corrective/CorrectionMethod=" + codigo,
            "Corrective/CorrectionMethodDescription=" + descripcion,
            "Corrective/AdditionalReasonDescription=Rectifica la factura A 2024/0012 de fecha "
            "05/02/2024.",
        };
        QCOMPARE(cabecera, esperada);

        QStringList impuestos;
        const QStringList r = Hojas(xml, QStringLiteral("Facturae/Invoices/Invoice/TaxesOutputs"));
        for (qsizetype i = 0; i + 3 < r.size(); i += 4)
            impuestos << QStringList{r[i + 1].section(u'=', 1), r[i + 2].section(u'=', 1),
                                     r[i + 3].section(u'=', 1)}
                             .join(u' ');
        QCOMPARE(impuestos, resumen);
        QVERIFY(xml.contains("<InvoiceTotal>" + total.toUtf8() + "</InvoiceTotal>"));

        const QString esquema = ErroresEsquemaTexto(xml);
        QVERIFY2(esquema.isEmpty(), qPrintable(esquema));
        const ResultadoComprobacion c = ComprobarTexto(xml, Opciones());
        QVERIFY2(c.hallazgos.empty(), qPrintable(Lista(c)));
    }

    // Una rectificada sin serie no lleva InvoiceSeriesCode en el bloque.
    void rectificadaSinSerie() {
        Factura f;
        FacturaRectificativa(f, QDate(2024, 3, 5), MetodoRectificacion::Integra);
        f.Rectificativa->SerieRectificada.clear();
        const QByteArray xml = ConstruirDocumento(f);
        const QStringList bloque =
            Hojas(xml, QStringLiteral("Facturae/Invoices/Invoice/InvoiceHeader/Corrective"));
        QCOMPARE(bloque.first(), QStringLiteral("InvoiceNumber=2024/0012"));
        QCOMPARE(bloque[1], QStringLiteral("ReasonCode=83"));
        QVERIFY(bloque.contains(
            QStringLiteral("AdditionalReasonDescription=Rectifica la factura 2024/0012 de fecha "
                           "05/02/2024.")));
        const QString esquema = ErroresEsquemaTexto(xml);
        QVERIFY2(esquema.isEmpty(), qPrintable(esquema));
    }

    // Lo que el lector entrega de una rectificativa: el bloque entero, y la
    // serie y el número de la factura, no los de la rectificada que vienen
    // después con los mismos nombres.
    void lectorDevuelveElBloque() {
        Factura f;
        FacturaRectificativa(f, QDate(2024, 3, 5), MetodoRectificacion::Diferencias);
        const QByteArray xml = ConstruirDocumento(f);
        CabeceraLeida leida;
        LectorFacturae::Oyente o;
        o.AlLeerCabecera = [&](const CabeceraLeida& c) { leida = c; };
        LectorFacturae lector(o);
        // A trozos de siete bytes: los textos partidos también se juntan.
        for (qsizetype i = 0; i < xml.size(); i += 7)
            lector.Dar(QByteArrayView(xml).sliced(i, std::min<qsizetype>(7, xml.size() - i)));
        QVERIFY(lector.Terminar().Correcto());
        QCOMPARE(leida.serie, QStringLiteral("A"));
        QCOMPARE(leida.numero, QStringLiteral("2024/0031"));
        QCOMPARE(leida.clase, QStringLiteral("OR"));
        QVERIFY(leida.rectificativa.has_value());
        const RectificativaLeida& r = *leida.rectificativa;
        QCOMPARE(r.serie, QStringLiteral("A"));
        QCOMPARE(r.numero, QStringLiteral("2024/0012"));
        QCOMPARE(r.motivo, QStringLiteral("83"));
        QCOMPARE(r.descripcionMotivo,
                 QStringLiteral("Base imponible modificada por descuentos y bonificaciones"));
        QCOMPARE(r.inicioPeriodo, QDate(2024, 1, 1));
        QCOMPARE(r.finPeriodo, QDate(2024, 3, 31));
        QCOMPARE(r.metodo, QStringLiteral("02"));
        QCOMPARE(r.descripcionMetodo, QStringLiteral("Rectificación por diferencias"));
        QCOMPARE(FechaDeAclaracion(r.aclaracion), QDate(2024, 2, 5));

        // Una ordinaria no lleva bloque.
        Factura o2;
        FacturaCorrecta(o2, QDate(2024, 3, 5));
        CabeceraLeida ordinaria;
        LectorFacturae::Oyente oo;
        oo.AlLeerCabecera = [&](const CabeceraLeida& c) { ordinaria = c; };
        LectorFacturae lector2(oo);
        lector2.Dar(ConstruirDocumento(o2));
        QVERIFY(lector2.Terminar().Correcto());
        QCOMPARE(ordinaria.clase, QStringLiteral("OO"));
        QVERIFY(!ordinaria.rectificativa);
    }

    // Lo que la comprobación no deja pasar (o avisa) en una rectificativa,
    // sobre el documento bueno estropeado a mano como lo haría otro programa.
    void reglas_data() {
        QTest::addColumn<int>("metodo");
        QTest::addColumn<QString>("buscar");
        QTest::addColumn<QString>("poner");
        QTest::addColumn<bool>("error");
        QTest::addColumn<QString>("mensaje");
        const int integra = int(MetodoRectificacion::Integra);
        const int diferencias = int(MetodoRectificacion::Diferencias);
        QTest::newRow("rectificativa sin bloque")
            << integra << "<Corrective>.*</Corrective>"
            << "" << true
            << "La factura es rectificativa pero no dice qué factura rectifica ni por qué "
               "(número, motivo, periodo y método).";
        QTest::newRow("bloque en una ordinaria")
            << integra << "<InvoiceClass>OR<"
            << "<InvoiceClass>OO<" << true
            << "La factura lleva los datos de una rectificativa pero su clase («OO») no es la de "
               "una factura rectificativa.";
        QTest::newRow("descripción de otro motivo")
            << integra << "<ReasonDescription>[^<]*<"
            << "<ReasonDescription>Base imponible<" << true
            << "La descripción del motivo de la rectificación («Base imponible») no es la del "
               "código 83 («Base imponible modificada por descuentos y bonificaciones»).";
        QTest::newRow("descripción de otro método")
            << diferencias << "<CorrectionMethodDescription>[^<]*<"
            << "<CorrectionMethodDescription>Rectificación íntegra<" << true
            << "La descripción del método de la rectificación («Rectificación íntegra») no es la "
               "del código 02 («Rectificación por diferencias»).";
        QTest::newRow("sin número de la rectificada")
            << integra << "<Corrective>\\s*<InvoiceNumber>[^<]*</InvoiceNumber>"
            << "<Corrective>" << true << "Falta el número de la factura rectificada.";
        QTest::newRow("se rectifica a sí misma")
            << integra << "<InvoiceNumber>2024/0012<"
            << "<InvoiceNumber>2024/0031<" << true
            << "La factura A 2024/0031 no puede rectificarse a sí misma: la factura rectificada "
               "ha de ser otra.";
        QTest::newRow("periodo al revés")
            << integra << "<StartDate>2024-01-01<"
            << "<StartDate>2024-04-01<" << true
            << "El periodo de la rectificación empieza (01/04/2024) después de acabar "
               "(31/03/2024).";
        QTest::newRow("rectificada posterior")
            << integra << "de fecha 05/02/2024"
            << "de fecha 06/03/2024" << true
            << "La factura rectificada es del 06/03/2024, posterior a esta rectificativa "
               "(05/03/2024): una factura solo rectifica a otra ya emitida.";
        QTest::newRow("rectificada fuera del periodo")
            << integra << "de fecha 05/02/2024"
            << "de fecha 05/12/2023" << false
            << "La factura rectificada es del 05/12/2023, fuera del periodo de la rectificación "
               "(01/01/2024 a 31/03/2024): el periodo es aquel en que tributó.";
        QTest::newRow("íntegra en negativo")
            << diferencias
            << "<CorrectionMethod>02</CorrectionMethod>(\\s*)<CorrectionMethodDescription>[^<]*<"
            << "<CorrectionMethod>01</CorrectionMethod>\\1<CorrectionMethodDescription>"
               "Rectificación íntegra<"
            << false
            << "El TOTAL de una rectificación íntegra es negativo: en ella las líneas son las de "
               "la factura corregida; para restar, rectifique por diferencias.";
        // Lo que el esquema rechaza dentro del bloque se dice de la rectificada.
        QTest::newRow("motivo que no existe")
            << integra << "<ReasonCode>83<"
            << "<ReasonCode>17<" << true
            << "El motivo de la rectificación («17») no es uno de los códigos de Facturae (01 a "
               "16, 80 a 85).";
        QTest::newRow("número largo de la rectificada")
            << integra << "<InvoiceNumber>2024/0012<"
            << "<InvoiceNumber>2024/0012-0123456789AB<" << true
            << "El número de la factura rectificada pasa de 20 caracteres.";
    }
    void reglas() {
        QFETCH(int, metodo);
        QFETCH(QString, buscar);
        QFETCH(QString, poner);
        QFETCH(bool, error);
        QFETCH(QString, mensaje);
        Factura f;
        FacturaRectificativa(f, QDate(2024, 3, 5), MetodoRectificacion(metodo));
        QString xml = QString::fromUtf8(ConstruirDocumento(f));
        const QString antes = xml;
        xml.replace(QRegularExpression(buscar, QRegularExpression::DotMatchesEverythingOption),
                    poner);
        QVERIFY(xml != antes);
        const ResultadoComprobacion r = ComprobarTexto(xml.toUtf8(), Opciones());
        QVERIFY2((error ? r.Errores() : r.Avisos()).contains(mensaje), qPrintable(Lista(r)));
        if (!error)
            QVERIFY2(!r.HayErrores(), qPrintable(Lista(r)));
    }

    // Los motivos y los métodos del programa son los del esquema oficial, en
    // su orden y letra por letra: cualquier otro texto lo rechaza el punto de
    // entrada.
    void codigosDelEsquema() {
        QStringList codigos, descripciones;
        for (const MotivoRectificacion& m : MotivosRectificacion()) {
            codigos << QString::fromUtf16(m.codigo);
            descripciones << QString::fromUtf16(m.descripcion);
        }
        QCOMPARE(codigos, EnumeracionEsquema(QStringLiteral("ReasonCodeType")));
        QCOMPARE(descripciones, EnumeracionEsquema(QStringLiteral("ReasonDescriptionType")));
        const QStringList metodos = EnumeracionEsquema(QStringLiteral("CorrectionMethodType"));
        const QStringList textos =
            EnumeracionEsquema(QStringLiteral("CorrectionMethodDescriptionType"));
        for (MetodoRectificacion m :
             {MetodoRectificacion::Integra, MetodoRectificacion::Diferencias}) {
            const qsizetype i = metodos.indexOf(CodigoMetodo(m));
            QVERIFY(i >= 0);
            QCOMPARE(DescripcionMetodo(m), textos.value(i));
            QCOMPARE(MetodoDeCodigo(CodigoMetodo(m)), std::optional(m));
        }
        QCOMPARE(DescripcionMotivo(QStringLiteral("17")), QString());
        QCOMPARE(MetodoDeCodigo(QStringLiteral("03")), std::nullopt);
    }

    // El tipo de factura rectificativa de los registros de facturación por
    // cada motivo: R1 para tipos, cuotas y bases mal determinados y el
    // artículo 80 Uno y Dos; R2 para el concurso (80.Tres); R4 el resto.
    void tipoDeRegistro_data() {
        QTest::addColumn<QString>("motivo");
        QTest::addColumn<QString>("tipo");
        for (const char* c :
             {"01", "02", "03", "04", "05", "06", "07", "08", "09", "10", "13", "14", "15", "81"})
            QTest::newRow(c) << c << "R4";
        for (const char* c : {"11", "12", "16", "80", "82", "83", "84"})
            QTest::newRow(c) << c << "R1";
        QTest::newRow("85") << "85"
                            << "R2";
        QTest::newRow("no es un motivo") << "17"
                                         << "";
    }
    void tipoDeRegistro() {
        QFETCH(QString, motivo);
        QFETCH(QString, tipo);
        QCOMPARE(TipoFacturaRegistro(motivo), tipo);
    }

    void tipoRectificativaYTrimestre() {
        QCOMPARE(TipoRectificativaRegistro(MetodoRectificacion::Integra), QStringLiteral("S"));
        QCOMPARE(TipoRectificativaRegistro(MetodoRectificacion::Diferencias), QStringLiteral("I"));
        using Periodo = std::pair<QDate, QDate>;
        QCOMPARE(TrimestreDe(QDate(2024, 2, 29)), Periodo(QDate(2024, 1, 1), QDate(2024, 3, 31)));
        QCOMPARE(TrimestreDe(QDate(2024, 12, 31)),
                 Periodo(QDate(2024, 10, 1), QDate(2024, 12, 31)));
        QCOMPARE(TrimestreDe(QDate(2023, 4, 1)), Periodo(QDate(2023, 4, 1), QDate(2023, 6, 30)));
        // La fecha solo se lee de una aclaración escrita por el programa.
        QCOMPARE(FechaDeAclaracion(QStringLiteral("Se rectifica por error de 05/02/2024.")),
                 QDate());
    }
};

QTEST_GUILESS_MAIN(TestRectificativa)
#include "TestRectificativa.moc"

#include "FacturaPdf.h"
#include "pdf/FacturaObra.h"
#include "pdf/TextoPdf.h"

#include "Documento.h"
#include "Textos.h"
#include "comun/Ficheros.h"
#include "document/FacturasPrueba.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

using namespace obra;

namespace {

// Lo que un contable buscaría en la factura, sacado del XML con un lector
// aparte (QXmlStreamReader), no con el de la vista.
struct Esperado {
    QList<std::pair<QString, QString>> lineas; // descripción e importe
    QStringList nifs, centros, totales;
    QString iban;
};

QString Dinero(const QString& importe) {
    return FormatoVentana(importe.toDouble()) + QStringLiteral(" €");
}

Esperado LeerEsperado(const QString& ruta) {
    Esperado e;
    QFile f(ruta);
    if (!f.open(QIODevice::ReadOnly))
        return e;
    QXmlStreamReader xml(&f);
    QStringList camino;
    QString descripcion;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isEndElement()) {
            camino.removeLast();
            continue;
        }
        if (!xml.isStartElement())
            continue;
        const QString nombre = xml.name().toString();
        camino << nombre;
        const QString padre = camino.size() > 1 ? camino[camino.size() - 2] : QString();
        if (nombre == QLatin1String("TaxIdentificationNumber"))
            e.nifs << xml.readElementText();
        else if (nombre == QLatin1String("CentreCode"))
            e.centros << xml.readElementText();
        else if (nombre == QLatin1String("ItemDescription"))
            descripcion = xml.readElementText();
        else if (nombre == QLatin1String("GrossAmount"))
            e.lineas.append({descripcion, Dinero(xml.readElementText())});
        else if (padre == QLatin1String("InvoiceTotals") &&
                 (nombre == QLatin1String("TotalGrossAmountBeforeTaxes") ||
                  nombre == QLatin1String("TotalTaxOutputs") ||
                  nombre == QLatin1String("TotalTaxesWithheld") ||
                  nombre == QLatin1String("InvoiceTotal")))
            e.totales << Dinero(xml.readElementText());
        else if (nombre == QLatin1String("IBAN"))
            e.iban = xml.readElementText();
        else
            continue;
        camino.removeLast(); // readElementText se comió el final
    }
    return e;
}

// Las palabras del texto aparecen en este orden (con lo que sea entre medias).
bool EnOrden(const QString& todo, const QString& texto) {
    qsizetype desde = 0;
    for (const QString& palabra : texto.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        desde = todo.indexOf(palabra, desde);
        if (desde < 0)
            return false;
        desde += palabra.size();
    }
    return true;
}

} // namespace

class TestFacturaPdf : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    // Escribe el PDF de la fuente; devuelve la ruta, o vacío si falla.
    QString Pdf(const FuenteFactura& fuente, ResultadoPdf* resultado = nullptr) {
        const QString ruta = dir_.filePath(QStringLiteral("factura.pdf"));
        QFile f(ruta);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return {};
        const ResultadoPdf r = EscribirPdf(fuente, f);
        f.close();
        if (resultado)
            *resultado = r;
        return r.Correcto() ? ruta : QString();
    }

    // Cada línea con su importe, los totales, los NIF, los centros y el IBAN.
    void Comprobar(const QString& ruta, const Esperado& e) {
        const QStringList paginas = PaginasPdf(ruta);
        const QStringList r = RenglonesPdf(paginas);
        const QString todo = paginas.join(QLatin1Char('\n')).simplified();

        for (const auto& [descripcion, importe] : e.lineas) {
            // El principio de la descripción, en el renglón de su importe; el
            // resto puede seguir en los renglones de debajo.
            const QString principio = descripcion.left(descripcion.indexOf(QLatin1Char(' '), 20));
            QVERIFY2(RenglonCon(r, {principio, importe}), qPrintable(descripcion + " " + importe));
            QVERIFY2(EnOrden(todo, descripcion), qPrintable(descripcion));
        }
        for (const QString& total : e.totales)
            QVERIFY2(todo.contains(total), qPrintable(total));
        QVERIFY(RenglonCon(r, {QStringLiteral("TOTAL FACTURA"), e.totales.last()}));
        for (const QString& nif : e.nifs)
            QVERIFY2(RenglonCon(r, {QStringLiteral("NIF: ") + nif}), qPrintable(nif));
        for (const QString& centro : e.centros)
            QVERIFY2(todo.count(centro) >= e.centros.count(centro), qPrintable(centro));
        QVERIFY(QString(todo).remove(QLatin1Char(' ')).contains(QStringLiteral("IBAN") + e.iban));
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        QVERIFY2(QFile::exists(QStringLiteral(VELANDRA_PDFTOTEXT)),
                 "falta pdftotext (poppler-utils)");
    }

    // Todo lo que un contable busca en la factura, leído del PDF por poppler.
    void contenido() {
        const QString ruta = Pdf(FuenteObra(true));
        QVERIFY(!ruta.isEmpty());
        const QStringList paginas = PaginasPdf(ruta);
        QCOMPARE(paginas.size(), 1);
        const QStringList r = RenglonesPdf(paginas);
        const QString todo = paginas.join(QLatin1Char('\n'));

        // Cada línea: su descripción y su importe en el mismo renglón.
        QVERIFY(RenglonCon(r, {QStringLiteral("Hormigón HM-20 vertido"), QStringLiteral("12,00"),
                               QStringLiteral("85,50 €"), QStringLiteral("21 %"),
                               QStringLiteral("1.026,00 €")}));
        QVERIFY(RenglonCon(r, {QStringLiteral("Transporte de áridos"), QStringLiteral("3,00"),
                               QStringLiteral("120,00 €"), QStringLiteral("10 %"),
                               QStringLiteral("21 %"), QStringLiteral("324,00 €")}));
        QVERIFY(RenglonCon(
            r, {QStringLiteral("Mantenimiento de zonas verdes"), QStringLiteral("500,00 €")}));
        // La descripción larga se parte en renglones, sin perder palabras; el
        // precio lleva los decimales que trae.
        QVERIFY(RenglonCon(r, {QStringLiteral("Reparación de la cubierta"),
                               QStringLiteral("37,125 €"), QStringLiteral("74,25 €")}));
        QVERIFY(todo.simplified().contains(
            QStringLiteral("limpieza final de la obra con retirada de escombros a vertedero "
                           "autorizado")));
        QVERIFY(!RenglonCon(r, {QStringLiteral("Reparación"), QStringLiteral("autorizado")}));
        QVERIFY(RenglonCon(r, {QStringLiteral("Expediente EXP-2026/33 de 01/02/2026")}));

        // Resumen de impuestos, retención y totales.
        QVERIFY(RenglonCon(r, {QStringLiteral("IVA"), QStringLiteral("21 %"),
                               QStringLiteral("1.350,00 €"), QStringLiteral("283,50 €")}));
        QVERIFY(RenglonCon(r, {QStringLiteral("IVA"), QStringLiteral("10 %"),
                               QStringLiteral("574,25 €"), QStringLiteral("57,43 €")}));
        QVERIFY(RenglonCon(r, {QStringLiteral("Retención IRPF"), QStringLiteral("15 %"),
                               QStringLiteral("1.924,25 €"), QStringLiteral("-288,64 €")}));
        QVERIFY(RenglonCon(r, {QStringLiteral("Base imponible"), QStringLiteral("1.924,25 €")}));
        QVERIFY(RenglonCon(r, {QStringLiteral("IVA"), QStringLiteral("340,93 €")}));
        QVERIFY(
            RenglonCon(r, {QStringLiteral("Retención IRPF (15 %)"), QStringLiteral("-288,64 €")}));
        QVERIFY(RenglonCon(r, {QStringLiteral("TOTAL FACTURA"), QStringLiteral("1.976,54 €")}));

        // Las partes, sus NIF y las tres oficinas DIR3.
        QVERIFY(RenglonCon(r, {QStringLiteral("Construcións Mariño & Fillos S.L.")}));
        QVERIFY(RenglonCon(r, {QStringLiteral("NIF: B15999999")}));
        QVERIFY(RenglonCon(r, {QStringLiteral("CONCELLO DE OLEIROS")}));
        QVERIFY(RenglonCon(r, {QStringLiteral("NIF: P1505800H")}));
        QVERIFY(RenglonCon(r, {QStringLiteral("15173 OLEIROS (A CORUÑA)")}));
        QVERIFY(RenglonCon(r, {QStringLiteral("L01150019"), QStringLiteral("ALCALDIA")}));
        QVERIFY(RenglonCon(
            r, {QStringLiteral("L01150020"), QStringLiteral("SECRETARIA-INTERVENCION")}));
        QVERIFY(RenglonCon(r, {QStringLiteral("L01150021"), QStringLiteral("INTERVENCION")}));
        QVERIFY(todo.indexOf(QStringLiteral("Órgano gestor")) <
                todo.indexOf(QStringLiteral("Unidad tramitadora")));
        QVERIFY(todo.indexOf(QStringLiteral("Unidad tramitadora")) <
                todo.indexOf(QStringLiteral("Oficina contable")));

        // La factura, sus fechas, el pago y la firma.
        QVERIFY(RenglonCon(r, {QStringLiteral("FACTURA")}));
        QVERIFY(RenglonCon(r, {QStringLiteral("Serie"), QStringLiteral("OB")}));
        QVERIFY(RenglonCon(r, {QStringLiteral("Número"), QStringLiteral("16")}));
        QVERIFY(
            RenglonCon(r, {QStringLiteral("Fecha de expedición"), QStringLiteral("05/03/2026")}));
        QVERIFY(
            RenglonCon(r, {QStringLiteral("Fecha de vencimiento"), QStringLiteral("05/04/2026")}));
        QVERIFY(RenglonCon(r, {QStringLiteral("Transferencia bancaria")}));
        QVERIFY(QString(todo)
                    .remove(QLatin1Char(' '))
                    .contains(QStringLiteral("IBANES9121000418450200051332")));
        QVERIFY(RenglonCon(r, {QStringLiteral("Importe"), QStringLiteral("1.976,54 €")}));
        QVERIFY(todo.simplified().contains(
            QStringLiteral("Firmada electrónicamente por MARÍA PÉREZ LÓPEZ (NIF 12345678Z) el "
                           "05/03/2026 a las 10:22:13.")));
        QVERIFY(
            RenglonCon(r, {QStringLiteral("Factura electrónica Facturae 3.2.1 · página 1 de 1")}));
    }

    // Facturas de verdad, leídas de su fichero: una de Velandra (la de
    // referencia de velandra-cli) y otra escrita a mano como la haría otro
    // programa, de una persona física con dos tipos de IVA y retención.
    void desdeFichero_data() {
        QTest::addColumn<QString>("fichero");
        QTest::addColumn<QString>("firma"); // lo que dice de la firma, si la lleva
        QTest::newRow("Velandra") << QStringLiteral(VELANDRA_DATOS_PRUEBA "/cli/obras.XML")
                                  << QString();
        QTest::newRow("otro programa")
            << QStringLiteral(VELANDRA_DATOS_PRUEBA "/pdf/arquitecta.xml") << QString();
        // Sin comprobar la firma (FuenteFichero sin comprobador), el PDF no
        // nombra a ningún firmante: dice que la firma no vale.
        QTest::newRow("firmada") << QStringLiteral(VELANDRA_DATOS_PRUEBA "/document/firmada.xsig")
                                 << QStringLiteral("Firma no válida: no se ha comprobado.");
    }
    void desdeFichero() {
        QFETCH(QString, fichero);
        QFETCH(QString, firma);
        const Esperado e = LeerEsperado(fichero);
        QVERIFY(e.lineas.size() >= 3 && e.nifs.size() == 2 && e.centros.size() == 3 &&
                e.totales.size() == 4 && !e.iban.isEmpty());

        ResultadoPdf resultado;
        const QString ruta = Pdf(FuenteFichero(fichero), &resultado);
        QVERIFY2(!ruta.isEmpty(), qPrintable(resultado.errores.join(QLatin1Char('\n'))));
        Comprobar(ruta, e);
        const QString todo = PaginasPdf(ruta).join(QLatin1Char('\n')).simplified();
        if (firma.isEmpty())
            QVERIFY(!todo.contains(QStringLiteral("Firmada")) &&
                    !todo.contains(QStringLiteral("Firma no válida")));
        else
            QVERIFY2(todo.contains(firma),
                     qPrintable(todo.mid(todo.indexOf(QStringLiteral("Firma")))));
        QVERIFY(!todo.contains(QStringLiteral("XOSÉ FERNÁNDEZ")));
    }

    // La factura que se está editando, como se escribiría: lo que dice el PDF
    // es lo que lleva su documento.
    void desdeLaFactura() {
        Factura f;
        FacturaFisica(f);
        for (int i = 0; i < 3; ++i)
            f.CentrosOcultos[i] = f.Centros[i];
        const QString xml = dir_.filePath(QStringLiteral("factura.xml"));
        QVERIFY(Escribir(xml, ConstruirDocumento(f)));
        const Esperado e = LeerEsperado(xml);
        QVERIFY(e.lineas.size() >= 3 && e.nifs.size() == 2 && e.totales.size() == 4);

        ResultadoPdf resultado;
        const QString ruta = Pdf(FuenteDocumento(f), &resultado);
        QVERIFY2(!ruta.isEmpty(), qPrintable(resultado.errores.join(QLatin1Char('\n'))));
        Comprobar(ruta, e);
    }

    // Las letras van dentro del PDF: DejaVu, de sus ficheros.
    void letras() {
        const QString ruta = Pdf(FuenteObra(true));
        QVERIFY(!ruta.isEmpty());
        const QStringList letras = LetrasPdf(ruta);
        QVERIFY(!letras.isEmpty());
        for (const QString& l : letras) {
            QVERIFY2(l.contains(QStringLiteral("DejaVuSans")), qPrintable(l));
            // Columnas emb, sub, uni: la primera dice si va incrustada.
            QVERIFY2(QRegularExpression(QStringLiteral(" yes (yes|no) (yes|no) \\d+ \\d+$"))
                         .match(l)
                         .hasMatch(),
                     qPrintable(l));
        }
        QVERIFY(letras.filter(QStringLiteral("DejaVuSans-Bold")).size() > 0);
    }

    // Muchas líneas: cada página lleva la cabecera de la tabla y su número
    // "N de M" con M las páginas que tiene el PDF; todas las líneas están, en
    // orden, una vez; los totales no quedan solos en la última página.
    void paginas_data() {
        QTest::addColumn<int>("lineas");
        QTest::addColumn<QString>("larga"); // descripción de la octava línea
        QTest::newRow("1 000 líneas") << 1000 << QString();
        QTest::newRow("sin líneas") << 0 << QString();
        QTest::newRow("una línea más larga que una página")
            << 20 << QString(kLarga + QLatin1Char('\n')).repeated(40);
        for (int n : {42, 43, 44, 45, 46, 47, 48, 49})
            QTest::addRow("%d líneas, en el borde de la primera página", n) << n << QString();
    }
    void paginas() {
        QFETCH(int, lineas);
        QFETCH(QString, larga);
        ResultadoPdf resultado;
        const QString ruta = Pdf(FuenteLarga(lineas, larga), &resultado);
        QVERIFY2(!ruta.isEmpty(), qPrintable(resultado.errores.join(QLatin1Char('\n'))));
        const QStringList paginas = PaginasPdf(ruta);
        const int total = PaginasSegunPdfinfo(ruta);
        QCOMPARE(paginas.size(), total);
        QCOMPARE(resultado.paginas, total);
        if (lineas >= 1000)
            QVERIFY2(total >= 1000 / 60 && total <= 1000 / 30, qPrintable(QString::number(total)));
        if (!larga.isEmpty())
            QVERIFY(total >= 2);

        int siguiente = 1;
        for (int p = 0; p < total; ++p) {
            const QStringList r = paginas[p].split(QLatin1Char('\n'));
            QVERIFY2(RenglonCon(r, {QStringLiteral("Descripción"), QStringLiteral("Cantidad"),
                                    QStringLiteral("Precio"), QStringLiteral("Dto."),
                                    QStringLiteral("IVA"), QStringLiteral("Importe")}),
                     qPrintable(QStringLiteral("página %1 sin cabecera de tabla").arg(p + 1)));
            QVERIFY(RenglonCon(
                r, {QStringLiteral("Factura electrónica Facturae 3.2.1 · página %1 de %2")
                        .arg(p + 1)
                        .arg(total)}));
            if (p > 0)
                QVERIFY(
                    RenglonCon(r, {QStringLiteral("FACTURA OB 16"), QStringLiteral("B15999999")}));
            int enPagina = 0;
            for (const QString& renglon : r) {
                const auto m = QRegularExpression(QStringLiteral("Partida (\\d{4}) de la obra"))
                                   .match(renglon);
                if (!m.hasMatch())
                    continue;
                QCOMPARE(m.captured(1).toInt(), siguiente + (siguiente > 7 && !larga.isEmpty()));
                ++siguiente;
                ++enPagina;
            }
            if (p + 1 == total) {
                QVERIFY(
                    RenglonCon(r, {QStringLiteral("TOTAL FACTURA"), QStringLiteral("1.976,54 €")}));
                if (lineas > 0 && larga.isEmpty())
                    QVERIFY(enPagina > 0);
            }
        }
        QCOMPARE(siguiente - 1, lineas - !larga.isEmpty());
    }

    // Lo que no se pudo leer no llega a dibujarse; lo que cambia entre las
    // dos pasadas se dice.
    void errores() {
        const FuenteFactura mala = [](const LectorFacturae::Oyente&) {
            return LectorFacturae::Resultado{{QStringLiteral("El fichero no es XML.")}};
        };
        QByteArray bytes;
        {
            QBuffer b(&bytes);
            QVERIFY(b.open(QIODevice::WriteOnly));
            const ResultadoPdf r = EscribirPdf(mala, b);
            QCOMPARE(r.errores, QStringList{QStringLiteral("El fichero no es XML.")});
        }
        QVERIFY(bytes.isEmpty());

        int pasadas = 0;
        const FuenteFactura cambiante = [&](const LectorFacturae::Oyente& o) {
            return FuenteLarga(++pasadas == 1 ? 10 : 200)(o);
        };
        QBuffer b(&bytes);
        QVERIFY(b.open(QIODevice::WriteOnly));
        const ResultadoPdf r = EscribirPdf(cambiante, b);
        QCOMPARE(r.errores,
                 QStringList{QStringLiteral("La factura ha cambiado mientras se dibujaba.")});
    }
};

QTEST_MAIN(TestFacturaPdf)
#include "TestFacturaPdf.moc"

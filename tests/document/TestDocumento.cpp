/*
 * Tests ConstruirDocumento, which turns a Factura into Facturae XML text. Most tests build an
 * invoice, produce the document, and flatten it with Aplanar into "path=value" entries. Bajo then
 * keeps only the entries under one path and drops that prefix, so one part of the output can be
 * compared as a plain list. The two full invoices are compared byte by byte with reference files
 * and checked against the schema. The other tests pin down the text framing, the batch header, the
 * centres, the VAT summary, each line, the totals, error messages, escaping and the optional QR
 * address.
 */
#include "Documento.h"
#include "Error.h"
#include "EsquemaFacturae.h"
#include "FacturasPrueba.h"
#include "LectorFacturae.h"
#include "Totales.h"
#include "comun/Ficheros.h"

#include <QFile>
#include <QTest>

namespace {

using Constructor = void (*)(Factura&);

// VELANDRA_DATOS_PRUEBA is joined to "/document/" by literal concatenation, so the macro must
// expand to a string literal.
QString RutaReferencia(const QString& nombre) {
    return QStringLiteral(VELANDRA_DATOS_PRUEBA "/document/") + nombre;
}

// Factura mínima: emisor y comprador de siempre, fechas fijas, sin líneas.
void FacturaSencilla(Factura& f) {
    // Every test that starts from this invoice uses the same buyer and issuer, so expected values
    // such as the buyer NIF P1500100A and the issuer IBAN stay fixed.
    PonerClientePorDefecto(f);
    EmisorJuridico(f.Emisor);
    // Fixed series, number and dates keep the output the same on every run; tests that need other
    // values overwrite them afterwards.
    f.Serie = QStringLiteral("S");
    f.Numero = QStringLiteral("1");
    f.FechaFactura = QDate(2021, 3, 5);
    f.FechaVencimiento = QDate(2021, 4, 5);
    // The document reads the centres from the hidden copies, so these copies are made here as
    // "Generar Factura" would make them; without them the centres would come out empty.
    for (int i = 0; i < 3; ++i)
        f.CentrosOcultos[i] = f.Centros[i];
    // The lines table must be open before AnadirLinea or ConstruirDocumento; on a closed table,
    // generation fails with the closed-dataset message checked in errores.
    f.Lineas.Abrir();
}

} // namespace

// The metatype declaration lets a plain function pointer be a QTest data column, so each row can
// carry its own invoice builder.
Q_DECLARE_METATYPE(Constructor)

class TestDocumento : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Facturas completas comparadas byte a byte con su referencia y validadas
    // con el esquema oficial. VELANDRA_REGENERAR_REFERENCIAS=1 las reescribe
    // (para mirarlas a ojo antes de darlas por buenas).
    void referencias_data() {
        // Each row gives the function that fills the invoice and the reference file it must match
        // exactly.
        QTest::addColumn<Constructor>("construir");
        QTest::addColumn<QString>("fichero");
        QTest::newRow("jurídica a jurídica")
            << Constructor(&FacturaJuridica) << QStringLiteral("juridica.xml");
        QTest::newRow("física a física, IRPF 15")
            << Constructor(&FacturaFisica) << QStringLiteral("fisica.xml");
    }
    void referencias() {
        QFETCH(Constructor, construir);
        QFETCH(QString, fichero);
        Factura f;
        // FacturaJuridica and FacturaFisica fill the whole invoice, including lines and totals.
        construir(f);
        // La generación copia las casillas visibles en las ocultas.
        for (int i = 0; i < 3; ++i)
            f.CentrosOcultos[i] = f.Centros[i];
        // Built after the hidden centres are copied, because the document reads the centres from
        // those copies.
        const QByteArray texto = ConstruirDocumento(f);

        QFile ref(RutaReferencia(fichero));
        // When the variable is set, the reference is overwritten with the new text before being
        // read back, so the byte comparison passes trivially; the schema check below still runs.
        if (qEnvironmentVariableIsSet("VELANDRA_REGENERAR_REFERENCIAS")) {
            QVERIFY(ref.open(QIODevice::WriteOnly));
            ref.write(texto);
            ref.close();
        }
        QVERIFY2(ref.open(QIODevice::ReadOnly), qPrintable(ref.fileName()));
        const QByteArray esperado = ref.readAll();
        // Comparing line by line makes a failure point at the first line that differs instead of
        // printing two whole documents. The size check afterwards catches extra or missing
        // trailing lines.
        if (texto != esperado) {
            const QList<QByteArray> a = texto.split('\n'), b = esperado.split('\n');
            for (qsizetype i = 0; i < qMin(a.size(), b.size()); ++i)
                QCOMPARE(a[i], b[i]);
            QCOMPARE(a.size(), b.size());
        }
        // An empty string means the text is valid against the schema; otherwise the string holds
        // the validator's messages.
        const QString errores = ErroresEsquemaTexto(texto);
        QVERIFY2(errores.isEmpty(), qPrintable(errores));
    }

    // Marco del texto: declaración, raíz con sus dos atributos, sangría de dos
    // blancos, LF, sin BOM, LF final y elementos vacíos como <X/>.
    void marco() {
        Factura f;
        FacturaSencilla(f);
        // With no e-mail, the element must still be written, as the empty form <ElectronicMail/>,
        // with its ten-space indent.
        f.Emisor.Mail.clear();
        const QByteArray t = ConstruirDocumento(f);
        // The prologue must match exactly: the declaration, then the root with only the ds and fe
        // namespaces, then two-space indentation under the root.
        QVERIFY(t.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                             "<fe:Facturae xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\" "
                             "xmlns:fe=\"http://www.facturae.es/Facturae/2014/v3.2.1/Facturae\">\n"
                             "  <FileHeader>\n"
                             "    <SchemaVersion>3.2.1</SchemaVersion>\n"
                             "    <Modality>I</Modality>\n"));
        QVERIFY(t.endsWith("\n  </Invoices>\n</fe:Facturae>\n"));
        // No carriage return anywhere, so line ends are LF only.
        QVERIFY(!t.contains('\r'));
        QVERIFY(t.contains("\n          <ElectronicMail/>\n"));
        // Sin líneas, el resumen del IVA y las líneas quedan vacíos.
        QVERIFY(t.contains("\n      <TaxesOutputs/>\n"));
        QVERIFY(t.contains("\n      <Items/>\n"));
    }

    void cabeceraYPartes_data() {
        QTest::addColumn<QString>("serie");
        QTest::addColumn<double>("total");
        QTest::addColumn<QString>("lote");
        QTest::addColumn<QString>("importe");
        // The expected BatchIdentifier is the NIF P1500100A followed by the series. With no series
        // it is the NIF alone. The invoice number "1" does not appear in it.
        QTest::newRow("serie A") << "A" << 1234.5 << "P1500100AA"
                                 << "1234.50";
        // A zero total is still written with two decimals, as 0.00.
        QTest::newRow("sin serie") << "" << 0.0 << "P1500100A"
                                   << "0.00";
    }
    void cabeceraYPartes() {
        QFETCH(QString, serie);
        QFETCH(double, total);
        QFETCH(QString, lote);
        QFETCH(QString, importe);
        Factura f;
        FacturaSencilla(f);
        f.Serie = serie;
        // The total is set directly on an invoice with no lines. The three batch amounts must echo
        // this stored value, written as 1234.50 with a point, instead of recomputing it.
        f.TotalFactura = total;
        const QStringList p = Aplanar(ConstruirDocumento(f));
        const QStringList b = Bajo(p, QStringLiteral("FileHeader/Batch"));
        QCOMPARE(b, (QStringList{"BatchIdentifier=" + lote, "InvoicesCount=1",
                                 "TotalInvoicesAmount/TotalAmount=" + importe,
                                 "TotalOutstandingAmount/TotalAmount=" + importe,
                                 "TotalExecutableAmount/TotalAmount=" + importe,
                                 "InvoiceCurrencyCode=EUR"}));
    }

    // Los centros salen de las copias ocultas, en el orden 02, 03, 01, con la
    // dirección del comprador y el nombre dos veces; sin "Admón. del estado."
    // no hay centros.
    void centros() {
        Factura f;
        FacturaSencilla(f);
        // The hidden copies get distinct codes and names, and the visible code of the first centre
        // is changed to "visible". An expected G1 then proves that the document reads only the
        // hidden copies.
        f.CentrosOcultos[OrganoGestor] = {QStringLiteral("G1"), QStringLiteral("Gestor"), {}};
        f.CentrosOcultos[OficinaContable] = {QStringLiteral("O1"), QStringLiteral("Oficina"), {}};
        f.CentrosOcultos[UnidadTramitadora] = {QStringLiteral("U1"), QStringLiteral("Unidad"), {}};
        f.Centros[OrganoGestor].Codigo = QStringLiteral("visible");
        const QStringList c = Bajo(Aplanar(ConstruirDocumento(f)),
                                   QStringLiteral("Parties/BuyerParty/AdministrativeCentres"));
        QStringList esperado;
        // Output order is gestor (role 02), unidad (03), then oficina (01), not the index order of
        // the array.
        for (const auto& [codigo, rol, nombre] :
             {std::tuple{"G1", "02", "Gestor"}, {"U1", "03", "Unidad"}, {"O1", "01", "Oficina"}}) {
            const QString a = QStringLiteral("AdministrativeCentre/");
            // Each centre repeats the buyer's address, and its name appears both as Name and as
            // CentreDescription.
            esperado << a + "CentreCode=" + codigo << a + "RoleTypeCode=" + rol
                     << a + "Name=" + nombre << a + "AddressInSpain/Address=" + f.Cliente.Direccion
                     << a + "AddressInSpain/PostCode=" + f.Cliente.CP
                     << a + "AddressInSpain/Town=" + f.Cliente.Poblacion
                     << a + "AddressInSpain/Province=" + f.Cliente.Provincia
                     << a + "AddressInSpain/CountryCode=ESP" << a + "CentreDescription=" + nombre;
        }
        QCOMPARE(c, esperado);

        // With AdmonEstado off, the whole AdministrativeCentres block disappears. The buyer's
        // TaxIdentification is then followed directly by LegalEntity.
        f.AdmonEstado = false;
        const QByteArray t = ConstruirDocumento(f);
        QVERIFY(!t.contains("AdministrativeCentres"));
        QVERIFY(t.contains("<TaxIdentificationNumber>P1500100A</TaxIdentificationNumber>\n"
                           "      </TaxIdentification>\n      <LegalEntity>"));
    }

    // El resumen del IVA por tipos 21, 10, 4 y 0: la base se redondea tras cada
    // suma, el tipo se compara exacto y solo una base positiva da impuesto.
    void resumenIva_data() {
        // Each inner list is cantidad, precio, iva. Each expected string is rate, base and tax
        // amount as written in the summary.
        QTest::addColumn<QList<QList<double>>>("lineas"); // (cantidad, precio, iva)
        QTest::addColumn<QStringList>("impuestos");       // "tasa base cuota"
        // Base for 21 %: 10, then 30, then 35.556 rounded to 35.56. Tax: 35.56 × 0.21 = 7.4676,
        // written as 7.47.
        QTest::newRow("tres al 21 y una al 10")
            << QList<QList<double>>{{1, 10, 21}, {1, 20, 21}, {1, 5.556, 21}, {1, 100, 10}}
            << QStringList{"21.00 35.56 7.47", "10.00 100.00 10.00"};
        // Rounding after each sum keeps the base at 0.00: 0.004 rounds to 0.00 every time. Summing
        // first would give 0.012, or 0.01. A zero base gives no entry, so the summary is empty.
        QTest::newRow("redondeo tras cada suma")
            << QList<QList<double>>{{1, 0.004, 21}, {1, 0.004, 21}, {1, 0.004, 21}}
            << QStringList{};
        // Only 21, 10, 4 and 0 % are summarized, so the 7 % line is dropped and only 10 × 0.04 =
        // 0.40 remains.
        QTest::newRow("7 % fuera del resumen")
            << QList<QList<double>>{{1, 40, 7}, {1, 10, 4}} << QStringList{"4.00 10.00 0.40"};
        QTest::newRow("exenta al 0")
            << QList<QList<double>>{{2, 40, 0}} << QStringList{"0.00 80.00 0.00"};
        // At 21 %, −50 + 20 = −30, a negative base, so that rate gets no entry. Only the 10 %
        // line, 30 × 0.10 = 3.00, is left.
        QTest::newRow("base negativa no cuenta")
            << QList<QList<double>>{{-1, 50, 21}, {1, 20, 21}, {1, 30, 10}}
            << QStringList{"10.00 30.00 3.00"};
        // The rate is compared exactly, so 20.5 matches none of the four rates and nothing is
        // summarized.
        QTest::newRow("20.5 no es 21") << QList<QList<double>>{{1, 100, 20.5}} << QStringList{};
    }
    void resumenIva() {
        QFETCH(QList<QList<double>>, lineas);
        QFETCH(QStringList, impuestos);
        Factura f;
        FacturaSencilla(f);
        for (const auto& l : lineas)
            AnadirLinea(f, {QStringLiteral("x"), l[0], l[1], 0, l[2]});
        const QStringList r =
            Bajo(Aplanar(ConstruirDocumento(f)), QStringLiteral("Invoices/Invoice/TaxesOutputs"));
        QStringList obtenidos;
        // Each tax fills four consecutive entries: type code, rate, base and amount. The loop
        // reads only whole groups of four.
        for (qsizetype i = 0; i + 3 < r.size(); i += 4) {
            QCOMPARE(r[i], QStringLiteral("Tax/TaxTypeCode=01"));
            obtenidos << r[i + 1].section(QLatin1Char('='), 1) + QLatin1Char(' ') +
                             r[i + 2].section(QLatin1Char('='), 1) + QLatin1Char(' ') +
                             r[i + 3].section(QLatin1Char('='), 1);
        }
        // When no tax is expected, TaxesOutputs must have no children at all; this also catches a
        // leftover group of fewer than four entries that the loop would skip.
        if (impuestos.isEmpty())
            QCOMPARE(r, QStringList{});
        QCOMPARE(obtenidos, impuestos);
    }

    // Una línea: importes con dos decimales, coste con el precio sin redondear,
    // descuento, canon (solo la descripción exacta), expediente y su fecha,
    // retención de la línea y exención.
    void linea_data() {
        QTest::addColumn<QString>("descripcion");
        // The values are cantidad, precio, descuento % and iva %. The irpf column is the
        // invoice-wide withholding rate applied to the line.
        QTest::addColumn<QList<double>>("valores"); // cantidad, precio, dto, iva
        QTest::addColumn<QString>("expediente");
        QTest::addColumn<QDate>("fecha");
        QTest::addColumn<QString>("irpf");
        QTest::addColumn<QStringList>("esperado");
        const QString exento =
            QStringLiteral("SpecialTaxableEvent/SpecialTaxableEventReason=Exento de IVA según lo "
                           "indicado en el artículo 8 del Real Decreto Ley 15/2020");
        // The unit price is written rounded, 0.13, but TotalCost uses the unrounded price: 3 ×
        // 0.125 = 0.375, written as 0.38, not 3 × 0.13 = 0.39.
        QTest::newRow("precio 0.125")
            << "a" << QList<double>{3, 0.125, 0, 21} << "" << QDate() << "0"
            << QStringList{"ItemDescription=a",
                           "Quantity=3.00",
                           "UnitOfMeasure=01",
                           "UnitPriceWithoutTax=0.13",
                           "TotalCost=0.38",
                           "GrossAmount=0.38",
                           "TaxesOutputs/Tax/TaxTypeCode=01",
                           "TaxesOutputs/Tax/TaxRate=21.00",
                           "TaxesOutputs/Tax/TaxableBase/TotalAmount=0.38",
                           "TaxesOutputs/Tax/TaxAmount/TotalAmount=0.08"};
        // 2 × 50 = 100, minus 10 % = 90. Withholding is 15 % of 90 = 13.50 and VAT is 10 % of 90 =
        // 9.00. Both are computed on the discounted amount.
        QTest::newRow("descuento e IRPF 15")
            << "b" << QList<double>{2, 50, 10, 10} << "" << QDate() << "15"
            << QStringList{"ItemDescription=b",
                           "Quantity=2.00",
                           "UnitOfMeasure=01",
                           "UnitPriceWithoutTax=50.00",
                           "TotalCost=100.00",
                           "DiscountsAndRebates/Discount/DiscountReason=Dto. General",
                           "DiscountsAndRebates/Discount/DiscountRate=10.00",
                           "DiscountsAndRebates/Discount/DiscountAmount=10.00",
                           "GrossAmount=90.00",
                           "TaxesWithheld/Tax/TaxTypeCode=04",
                           "TaxesWithheld/Tax/TaxRate=15.00",
                           "TaxesWithheld/Tax/TaxableBase/TotalAmount=90.00",
                           "TaxesWithheld/Tax/TaxAmount/TotalAmount=13.50",
                           "TaxesOutputs/Tax/TaxTypeCode=01",
                           "TaxesOutputs/Tax/TaxRate=10.00",
                           "TaxesOutputs/Tax/TaxableBase/TotalAmount=90.00",
                           "TaxesOutputs/Tax/TaxAmount/TotalAmount=9.00"};
        // Only this exact description writes TotalCost and GrossAmount with six decimals; the tax
        // base keeps two.
        QTest::newRow("canon") << "CANON:CUOTA FIJA." << QList<double>{1, 25, 0, 21} << ""
                               << QDate() << "0"
                               << QStringList{"ItemDescription=CANON:CUOTA FIJA.",
                                              "Quantity=1.00",
                                              "UnitOfMeasure=01",
                                              "UnitPriceWithoutTax=25.00",
                                              "TotalCost=25.000000",
                                              "GrossAmount=25.000000",
                                              "TaxesOutputs/Tax/TaxTypeCode=01",
                                              "TaxesOutputs/Tax/TaxRate=21.00",
                                              "TaxesOutputs/Tax/TaxableBase/TotalAmount=25.00",
                                              "TaxesOutputs/Tax/TaxAmount/TotalAmount=5.25"};
        // The match is exact: different case, a missing final dot, or a leading space all fall
        // back to two decimals.
        for (const char* casi : {"canon:cuota fija.", "CANON:CUOTA FIJA", " CANON:CUOTA FIJA."}) {
            QTest::addRow("casi canon «%s»", casi)
                << QString::fromUtf8(casi) << QList<double>{1, 25, 0, 21} << "" << QDate() << "0"
                << QStringList{"ItemDescription=" + QString::fromUtf8(casi),
                               "Quantity=1.00",
                               "UnitOfMeasure=01",
                               "UnitPriceWithoutTax=25.00",
                               "TotalCost=25.00",
                               "GrossAmount=25.00",
                               "TaxesOutputs/Tax/TaxTypeCode=01",
                               "TaxesOutputs/Tax/TaxRate=21.00",
                               "TaxesOutputs/Tax/TaxableBase/TotalAmount=25.00",
                               "TaxesOutputs/Tax/TaxAmount/TotalAmount=5.25"};
        }
        // FileReference and FileDate come before ItemDescription. A 0 % rate adds
        // SpecialTaxableEvent with code 02 and the exemption text.
        QTest::newRow("expediente con fecha, exenta")
            << "c" << QList<double>{1, 80, 0, 0} << "E-1" << QDate(2021, 3, 5) << "0"
            << QStringList{"FileReference=E-1",
                           "FileDate=2021-03-05",
                           "ItemDescription=c",
                           "Quantity=1.00",
                           "UnitOfMeasure=01",
                           "UnitPriceWithoutTax=80.00",
                           "TotalCost=80.00",
                           "GrossAmount=80.00",
                           "TaxesOutputs/Tax/TaxTypeCode=01",
                           "TaxesOutputs/Tax/TaxRate=0.00",
                           "TaxesOutputs/Tax/TaxableBase/TotalAmount=80.00",
                           "TaxesOutputs/Tax/TaxAmount/TotalAmount=0.00",
                           "SpecialTaxableEvent/SpecialTaxableEventCode=02",
                           exento};
        // With no date, FileDate is left out and the reference is written alone.
        QTest::newRow("expediente sin fecha")
            << "d" << QList<double>{1, 1, 0, 21} << "E-2" << QDate() << "0"
            << QStringList{"FileReference=E-2",
                           "ItemDescription=d",
                           "Quantity=1.00",
                           "UnitOfMeasure=01",
                           "UnitPriceWithoutTax=1.00",
                           "TotalCost=1.00",
                           "GrossAmount=1.00",
                           "TaxesOutputs/Tax/TaxTypeCode=01",
                           "TaxesOutputs/Tax/TaxRate=21.00",
                           "TaxesOutputs/Tax/TaxableBase/TotalAmount=1.00",
                           "TaxesOutputs/Tax/TaxAmount/TotalAmount=0.21"};
        // A date without a file reference is not written. A negative quantity keeps its sign in
        // the line: −2 × 7.5 = −15.00 and tax −0.60. The summary, by contrast, drops negative
        // bases.
        QTest::newRow("fecha sin expediente, cantidad negativa")
            << "e" << QList<double>{-2, 7.5, 0, 4} << "" << QDate(2021, 3, 5) << "0"
            << QStringList{"ItemDescription=e",
                           "Quantity=-2.00",
                           "UnitOfMeasure=01",
                           "UnitPriceWithoutTax=7.50",
                           "TotalCost=-15.00",
                           "GrossAmount=-15.00",
                           "TaxesOutputs/Tax/TaxTypeCode=01",
                           "TaxesOutputs/Tax/TaxRate=4.00",
                           "TaxesOutputs/Tax/TaxableBase/TotalAmount=-15.00",
                           "TaxesOutputs/Tax/TaxAmount/TotalAmount=-0.60"};
    }
    void linea() {
        QFETCH(QString, descripcion);
        QFETCH(QList<double>, valores);
        QFETCH(QString, expediente);
        QFETCH(QDate, fecha);
        QFETCH(QString, irpf);
        QFETCH(QStringList, esperado);
        Factura f;
        FacturaSencilla(f);
        // Set before the line is added, so the line is created with this withholding rate.
        f.ItemIRPF = irpf;
        // The initializer is description, quantity, price, discount %, VAT %, file reference and
        // file date.
        AnadirLinea(
            f, {descripcion, valores[0], valores[1], valores[2], valores[3], expediente, fecha});
        const QStringList p = Aplanar(ConstruirDocumento(f));
        QCOMPARE(Bajo(p, QStringLiteral("Invoices/Invoice/Items/InvoiceLine")), esperado);
    }

    // Retención de la factura y totales, de los totales guardados.
    void retencionYTotales() {
        // 100 minus 10 % = 90; VAT 21 % = 18.90; withholding 15 % = 13.50. The total is 90 + 18.90
        // − 13.50 = 95.40, which also appears as the outstanding and executable amounts and the
        // single instalment.
        Factura f;
        FacturaSencilla(f);
        f.ItemIRPF = QStringLiteral("15");
        AnadirLinea(f, {QStringLiteral("a"), 1, 100, 10, 21});
        const QStringList p = Aplanar(ConstruirDocumento(f));
        QCOMPARE(
            Bajo(p, QStringLiteral("Invoices/Invoice/TaxesWithheld")),
            (QStringList{"Tax/TaxTypeCode=04", "Tax/TaxRate=15.00",
                         "Tax/TaxableBase/TotalAmount=90.00", "Tax/TaxAmount/TotalAmount=13.50"}));
        QCOMPARE(Bajo(p, QStringLiteral("Invoices/Invoice/InvoiceTotals")),
                 (QStringList{"TotalGrossAmount=90.00", "TotalGeneralDiscounts=0.00",
                              "TotalGeneralSurcharges=0.00", "TotalGrossAmountBeforeTaxes=90.00",
                              "TotalTaxOutputs=18.90", "TotalTaxesWithheld=13.50",
                              "InvoiceTotal=95.40", "TotalOutstandingAmount=95.40",
                              "TotalExecutableAmount=95.40", "TotalReimbursableExpenses=0.00"}));
        QCOMPARE(
            Bajo(p, QStringLiteral("Invoices/Invoice/PaymentDetails/Installment")),
            (QStringList{"InstallmentDueDate=2021-04-05", "InstallmentAmount=95.40",
                         "PaymentMeans=04", "AccountToBeCredited/IBAN=ES9121000418450200051332"}));

        // Con IRPF 0 no hay retención en ningún sitio; un IBAN vacío sale vacío.
        f.ItemIRPF = QStringLiteral("0");
        // Totals are written from the stored values, so they are recomputed after the withholding
        // changes; otherwise the old 13.50 would still be written.
        CalcularTotales(f);
        f.Emisor.IBAN.clear();
        // An empty due date is written as 1899-12-30, the zero date, not left out.
        f.FechaVencimiento = QDate();
        const QByteArray t = ConstruirDocumento(f);
        QVERIFY(!t.contains("<TaxesWithheld>"));
        // Even with no withholding block, the total withheld element is still written, as 0.00.
        QVERIFY(t.contains("<TotalTaxesWithheld>0.00</TotalTaxesWithheld>"));
        QVERIFY(t.contains("<IBAN/>"));
        QVERIFY(t.contains("<InstallmentDueDate>1899-12-30</InstallmentDueDate>"));
    }

    // Una línea a medio editar se asienta antes de empezar: la cabecera y los
    // totales llevan el mismo importe, y la línea sale en el documento.
    void lineaPendienteSeAsienta() {
        Factura f;
        FacturaSencilla(f);
        AnadirLinea(f, {QStringLiteral("a"), 1, 100, 0, 21});
        // Anadir starts a new line and the Fijar calls fill it without posting it, so the line is
        // pending when generation starts.
        f.Lineas.Anadir();
        f.Lineas.FijarTexto(CampoLinea::Descripcion, QStringLiteral("pendiente"));
        f.Lineas.FijarNumero(CampoLinea::Cantidad, 1);
        f.Lineas.FijarNumero(CampoLinea::Precio, 50);
        // Generation posts the pending line before computing anything. The header and the totals
        // both include it: (100 + 50) × 1.21 = 181.50.
        const QStringList p = Aplanar(ConstruirDocumento(f));
        QVERIFY(!f.Lineas.Pendiente());
        QCOMPARE(f.Lineas.Cuantas(), 2);
        QVERIFY(p.contains("FileHeader/Batch/TotalInvoicesAmount/TotalAmount=181.50"));
        QVERIFY(p.contains("Invoices/Invoice/InvoiceTotals/InvoiceTotal=181.50"));
        QVERIFY(p.contains("Invoices/Invoice/Items/InvoiceLine/ItemDescription=pendiente"));
        // Al terminar, la línea actual es la última.
        QCOMPARE(f.Lineas.Actual(), 1);
    }

    void errores_data() {
        QTest::addColumn<bool>("cerrada");
        QTest::addColumn<QString>("irpf");
        QTest::addColumn<QString>("mensaje");
        // An empty IRPF cannot be read as a number, and generation fails with that conversion
        // message.
        QTest::newRow("sin elemento de IRPF") << false << ""
                                              << "'' is not a valid floating point value";
        QTest::newRow("tabla cerrada")
            << true << "0"
            << "Memoria: Cannot perform this operation on a closed dataset";
        // With the table closed and IRPF empty, the closed-table error is reported, so the table
        // state is checked before the withholding rate.
        QTest::newRow("cerrada gana al IRPF")
            << true << ""
            << "Memoria: Cannot perform this operation on a closed dataset";
    }
    void errores() {
        QFETCH(bool, cerrada);
        QFETCH(QString, irpf);
        QFETCH(QString, mensaje);
        Factura f;
        FacturaSencilla(f);
        AnadirLinea(f, {QStringLiteral("a"), 1, 100, 0, 21});
        f.ItemIRPF = irpf;
        if (cerrada)
            f.Lineas.Cerrar();
        // Generation is expected to fail. Mensaje runs it and gives the text of the error so it
        // can be compared.
        QCOMPARE(Mensaje([&] { ConstruirDocumento(f); }), mensaje);
    }

    // Lo que se teclee, el fichero sigue siendo XML bien formado y válido.
    void textosCualesquiera() {
        Factura f;
        FacturaSencilla(f);
        // The name mixes XML special characters with U+0001, U+FFFE and a lone U+D800, which XML
        // does not allow, plus one character outside the BMP.
        f.Emisor.Nombre = QStringLiteral("A&B <C> \"D\" 'E'") + QChar(0x01) + QChar(0xFFFE) +
                          QChar(0xD800) + QStringLiteral("F") + QString::fromUcs4(U"\U0001F600");
        AnadirLinea(f, {QStringLiteral("x]]>y\ttab"), 1, 1, 0, 21});
        const QByteArray t = ConstruirDocumento(f);
        // &, < and > are escaped, quotes are left as they are, and the three disallowed characters
        // are dropped. The last character is written as its four UTF-8 bytes.
        QVERIFY(t.contains("<CorporateName>A&amp;B &lt;C&gt; \"D\" 'E'F\xF0\x9F\x98\x80"
                           "</CorporateName>"));
        // Escaping > breaks up "]]>", and the tab is kept as it is.
        QVERIFY(t.contains("<ItemDescription>x]]&gt;y\ttab</ItemDescription>"));
        const QStringList p = Aplanar(t);
        // An "ERROR=" entry would mean the text did not flatten as well-formed XML.
        QVERIFY2(!p.join('\n').contains("ERROR="), qPrintable(p.join('\n')));
        const QString errores = ErroresEsquemaTexto(t);
        QVERIFY2(errores.isEmpty(), qPrintable(errores));
    }

    // La dirección del QR tributario va, solo si la factura la tiene, en
    // AdditionalData/InvoiceAdditionalInformation tras el pago: el documento
    // sigue cumpliendo el esquema y el lector la devuelve tal cual. Sin ella,
    // el documento no cambia en nada.
    void direccionQr() {
        Factura f;
        FacturaJuridica(f);
        // Hidden centres are copied as generation does, so the two documents differ only by the QR
        // block.
        for (int i = 0; i < 3; ++i)
            f.CentrosOcultos[i] = f.Centros[i];
        const QByteArray sin = ConstruirDocumento(f);
        QVERIFY(!sin.contains("AdditionalData"));
        // Una serie con & y /: la dirección lleva %26 y %2F, y el XML, &amp;.
        f.UrlQr = QStringLiteral("https://www2.agenciatributaria.gob.es/wlpl/TIKE-CONT/"
                                 "ValidarQRNoVerifactu?nif=B15123456&numserie=A%2F1%26B&"
                                 "fecha=05-03-2021&importe=121.00");
        const QByteArray con = ConstruirDocumento(f);
        const QString errores = ErroresEsquemaTexto(con);
        QVERIFY2(errores.isEmpty(), qPrintable(errores));
        // The block comes right after PaymentDetails, with the same six-space indentation.
        QVERIFY(con.contains("      </PaymentDetails>\n      <AdditionalData>\n"
                             "        <InvoiceAdditionalInformation>https://www2.agenciatributaria"
                             ".gob.es/wlpl/TIKE-CONT/ValidarQRNoVerifactu?nif=B15123456&amp;"));
        // Quitado el bloque, es el documento de siempre.
        QByteArray quitado = con;
        const qsizetype desde = quitado.indexOf("      <AdditionalData>");
        // 18 is the length of "</AdditionalData>" plus its newline. The cut runs from the
        // indentation of the opening tag to the end of that line.
        const qsizetype hasta = quitado.indexOf("</AdditionalData>\n") + 18;
        quitado.remove(desde, hasta - desde);
        // Once the block is removed, the text must equal the document without the address, so the
        // address adds nothing anywhere else.
        QCOMPARE(quitado, sin);

        QString leida;
        LectorFacturae::Oyente oyente;
        // The reader reports the address in the footer it passes to AlTerminar, with &amp; turned
        // back into &.
        oyente.AlTerminar = [&](const PieLeido& pie) { leida = pie.urlQr; };
        LectorFacturae lector(oyente);
        lector.Dar(con);
        QVERIFY(lector.Terminar().Correcto());
        QCOMPARE(leida, f.UrlQr);
        // Clearing the address must give back exactly the earlier document.
        f.UrlQr.clear();
        QCOMPARE(ConstruirDocumento(f), sin);
    }
};

// The test runs without a GUI application object, so no display is needed.
QTEST_GUILESS_MAIN(TestDocumento)
#include "TestDocumento.moc"

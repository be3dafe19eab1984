/*
 * Qt Test suite that builds invoice records (altas and anulaciones) and events, chains them, and
 * checks their fingerprints, amount and timestamp texts, schema validity, rejections, signing and
 * signature verification. Each record or event is built from plain data plus an optional link
 * (Eslabon) to the previous one, so a later record's fingerprint depends on the earlier one's.
 * initTestCase runs once before every other slot and fills the shared state they use: the
 * temporary folder, the xmllint wrapper, the test CA path and the opened signing certificate. The
 * xmlsec1 checks read the file under the same name that the preceding Errores call was given.
 */
#include "AyudaRegistros.h"
#include "DatosFactura.h"
#include "EsquemasRegistros.h"
#include "FirmaRegistros.h"
#include "Huella.h"
#include "RegistroEvento.h"
#include "RegistroFacturacion.h"

#include <QRegularExpression>
#include <QTest>
#include <QTimeZone>

namespace {

// The zone is invalid when the system has no time zone data, which initTestCase checks before any
// test uses it.
const QTimeZone Madrid(QByteArrayLiteral("Europe/Madrid"));

// Splits the text by position: characters 0–9 are the date and 11–18 the time, so
// "2024-01-01T19:20:30" gives 2024-01-01 and 19:20:30. The offset comes from the zone at that
// date, +01:00 in winter and +02:00 in summer.
QDateTime EnMadrid(const QString& texto) {
    return QDateTime(QDate::fromString(texto.left(10), Qt::ISODate),
                     QTime::fromString(texto.mid(11, 8), Qt::ISODate), Madrid);
}

// Un alta con un solo tipo que da esa cuota y ese importe total.
DatosRegistroAlta AltaDeEjemplo(const QString& numSerie, qint64 cuota, qint64 importe) {
    DatosRegistroAlta d;
    d.idEmisor = QStringLiteral("89890001K");
    d.nombreEmisor = QStringLiteral("Certificado uno telemáticas");
    d.numSerie = numSerie;
    d.fechaExpedicion = QDate(2024, 1, 1);
    d.descripcion = QStringLiteral("Ejemplo");
    DetalleDesglose x;
    x.tipo = 2100;
    // The base is the total less the tax, so 12345 and 1235 cents give a base of 11110 cents
    // (111.10).
    x.base = importe - cuota;
    x.cuota = cuota;
    d.desglose = {x};
    return d;
}

} // namespace

class TestRegistros : public QObject {
    Q_OBJECT

    QTemporaryDir temporal_;
    // Wrapper made once in initTestCase and handed to every validation call.
    QString envoltorio_;
    // Optional because the certificate can only be opened after initTestCase has created it; the
    // signing tests dereference it.
    std::optional<CertificadoFirma> certificado_;
    // CA file that the xmlsec1 checks use to verify the certificate chain.
    QString ca_;

    // Valida con el programa y con xmllint; vacío si los dos lo dan por bueno.
    QString Errores(const QByteArray& xml, const QString& nombre) {
        return ErroresProgramaYXmllint(xml, temporal_.path(), nombre, envoltorio_);
    }

private Q_SLOTS:
    // The certificates are written into a subfolder of the temporary folder, and the .p12 file is
    // opened only after CrearCertificadosPrueba reports no errors.
    void initTestCase() {
        QVERIFY(temporal_.isValid());
        QVERIFY(Madrid.isValid());
        envoltorio_ = EnvoltorioXmllint(temporal_.path());
        const QString carpeta = temporal_.filePath(QStringLiteral("certificados"));
        const QString errores = CrearCertificadosPrueba(carpeta);
        QVERIFY2(errores.isEmpty(), qPrintable(errores));
        ca_ = carpeta + QStringLiteral("/ca.pem");
        certificado_.emplace(
            CertificadoFirma::Abrir(carpeta + QStringLiteral("/valido.p12"), ClaveCertificado()));
    }

    // Los tres ejemplos de la Agencia, hechos con las funciones que hacen
    // los registros: mismas huellas, y la cadena pasa de uno a otro.
    void ejemplosDeLaAgencia() {
        const SistemaInformatico s = SistemaPrueba();
        // No previous link, so this is the first record of the chain; 19:20:30 in January in
        // Madrid becomes the +01:00 offset checked next.
        const RegistroHecho primero =
            ConstruirRegistroAlta(AltaDeEjemplo(QStringLiteral("12345678/G33"), 1235, 12345),
                                  std::nullopt, s, EnMadrid(QStringLiteral("2024-01-01T19:20:30")));
        QCOMPARE(primero.fechaHoraHuso, QStringLiteral("2024-01-01T19:20:30+01:00"));
        QCOMPARE(
            primero.huella,
            QStringLiteral("3C464DAF61ACB827C65FDA19F352A4E3BDC2C640E9E9FC4CC058073F38F12F60"));

        // Passing the first record's link puts its fingerprint into this one, so this expected
        // value holds only if the first is right.
        const RegistroHecho segundo = ConstruirRegistroAlta(
            AltaDeEjemplo(QStringLiteral("12345679/G34"), 1235, 12345), primero.Eslabon(), s,
            EnMadrid(QStringLiteral("2024-01-01T19:20:35")));
        QCOMPARE(
            segundo.huella,
            QStringLiteral("F7B94CFD8924EDFF273501B01EE5153E4CE8F259766F88CF6ACB8935802A2B97"));

        // The anulación names the second invoice by issuer, serie and date, and it chains to the
        // second record.
        const RegistroHecho anulacion = ConstruirRegistroAnulacion(
            {QStringLiteral("89890001K"), QStringLiteral("12345679/G34"), QDate(2024, 1, 1)},
            segundo.Eslabon(), s, EnMadrid(QStringLiteral("2024-01-01T19:20:40")));
        QCOMPARE(
            anulacion.huella,
            QStringLiteral("177547C0D57AC74748561D054A9CEC14B4C4EA23D1BEFD6F2E69E3A388F90C68"));

        // Lo escrito se lee de vuelta y da la misma huella.
        for (const RegistroHecho* r : {&primero, &segundo, &anulacion}) {
            // Reading back must give both the stored fingerprint and a recomputed one; only the
            // record built without a predecessor reads as first.
            const auto leido = LeerRegistro(r->xml);
            QVERIFY(leido);
            QCOMPARE(leido->huella, r->huella);
            QCOMPARE(leido->HuellaCalculada(), r->huella);
            QCOMPARE(leido->primero, r == &primero);
        }
    }

    // La cadena de entrada, literal: valores recortados, vacíos con "=".
    void cadenaDeEntrada() {
        // Values are trimmed at both ends and an empty value still gives its "NAME=" pair, so "
        // 89890001K " becomes "NIF=89890001K" and the empty ID becomes "ID=".
        QCOMPARE(CadenaHuella({{"NIF", QStringLiteral(" 89890001K ")},
                               {"ID", QString()},
                               {"IdSistemaInformatico", QStringLiteral("VL")}}),
                 QByteArray("NIF=89890001K&ID=&IdSistemaInformatico=VL"));
        // Only the outer spaces are trimmed: " 12345678 / G33 " keeps its inner spaces as
        // "12345678 / G33".
        QCOMPARE(CadenaHuella({{"NumSerieFactura", QStringLiteral(" 12345678 / G33 ")}}),
                 QByteArray("NumSerieFactura=12345678 / G33"));
        // UTF-8, no Latin-1; 64 cifras hexadecimales en mayúsculas.
        QCOMPARE(CadenaHuella({{"N", QStringLiteral("ñ")}}), QByteArray("N=\xc3\xb1"));
        // Pins the digest of a known input to a fixed 64-digit uppercase hexadecimal text.
        QCOMPARE(
            CalcularHuella("abc"),
            QStringLiteral("BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"));
    }

    // Cents become text with exactly two decimals, a point and no thousands separator, so 24140
    // gives "241.40" and -50 gives "-0.50".
    void importes_data() {
        QTest::addColumn<qint64>("centimos");
        QTest::addColumn<QString>("texto");
        QTest::newRow("cero") << qint64(0) << QStringLiteral("0.00");
        QTest::newRow("céntimos") << qint64(5) << QStringLiteral("0.05");
        QTest::newRow("negativo menor que uno") << qint64(-50) << QStringLiteral("-0.50");
        QTest::newRow("decena de céntimos") << qint64(24140) << QStringLiteral("241.40");
        QTest::newRow("sin miles") << qint64(123456789) << QStringLiteral("1234567.89");
        QTest::newRow("doce cifras")
            << Q_INT64_C(99999999999999) << QStringLiteral("999999999999.99");
        // The smallest qint64 must print without overflowing: -9223372036854775808 cents gives
        // "-92233720368547758.08".
        QTest::newRow("el más negativo")
            << std::numeric_limits<qint64>::min() << QStringLiteral("-92233720368547758.08");
    }
    void importes() {
        QFETCH(qint64, centimos);
        QFETCH(QString, texto);
        QCOMPARE(ImporteRegistro(centimos), texto);
    }

    // The offset is the zone's offset at that instant, written as ±HH:MM; a zone at -3 h 30 min
    // gives "-03:30", and UTC gives "+00:00".
    void fechaHoraHuso_data() {
        QTest::addColumn<QDateTime>("momento");
        QTest::addColumn<QString>("texto");
        QTest::newRow("invierno") << EnMadrid(QStringLiteral("2027-01-15T09:05:07"))
                                  << QStringLiteral("2027-01-15T09:05:07+01:00");
        QTest::newRow("verano") << EnMadrid(QStringLiteral("2027-07-15T23:59:59"))
                                << QStringLiteral("2027-07-15T23:59:59+02:00");
        QTest::newRow("UTC") << QDateTime(QDate(2027, 3, 1), QTime(0, 0), QTimeZone::utc())
                             << QStringLiteral("2027-03-01T00:00:00+00:00");
        QTest::newRow("desfase negativo con minutos")
            << QDateTime(QDate(2027, 3, 1), QTime(8, 0), QTimeZone(-(3 * 3600 + 30 * 60)))
            << QStringLiteral("2027-03-01T08:00:00-03:30");
    }
    void fechaHoraHuso() {
        QFETCH(QDateTime, momento);
        QFETCH(QString, texto);
        QCOMPARE(FechaHoraHuso(momento), texto);
    }

    // Altas (primera, encadenada, subsanación, con exenta y destinatario sin
    // NIF) y anulación: válidas con el esquema para el programa y para
    // xmllint, con lo dicho por la factura.
    void registrosValidos() {
        const SistemaInformatico s = SistemaPrueba();
        DatosRegistroAlta d = FacturaPrueba();
        const RegistroHecho primero = ConstruirRegistroAlta(
            d, std::nullopt, s, EnMadrid(QStringLiteral("2027-01-15T10:00:00")));
        QCOMPARE(primero.cuotaTotal, QStringLiteral("215.05"));    // 210 + 5,05
        QCOMPARE(primero.importeTotal, QStringLiteral("1265.55")); // 1000 + 50,50 + 215,05
        QVERIFY2(Errores(primero.xml, QStringLiteral("primero.xml")).isEmpty(),
                 qPrintable(Errores(primero.xml, QStringLiteral("primero.xml"))));
        // Built with no predecessor, so the record must say it is the first.
        QVERIFY(primero.xml.contains("<sf:PrimerRegistro>S</sf:PrimerRegistro>"));
        // The test invoice's texts hold "&" and "<...>", which must come out escaped in the XML.
        QVERIFY(primero.xml.contains("&amp; Hijos"));
        QVERIFY(primero.xml.contains("&lt;enero&gt;"));
        QVERIFY(!primero.xml.contains("Subsanacion"));

        // The same data is reused with changes: a subsanación, a serie holding "&", an exempt E1
        // line of 19.99 with no calificación, and a foreign recipient with no NIF.
        d.subsanacion = true;
        d.numSerie = QStringLiteral("B-7 & 8/2027");
        DetalleDesglose exenta;
        exenta.calificacion.clear();
        exenta.operacionExenta = QStringLiteral("E1");
        exenta.base = 1999;
        d.desglose.push_back(exenta);
        d.destinatarios = {{QStringLiteral("Comune di Roma"),
                            {},
                            QStringLiteral("IT"),
                            QStringLiteral("02"),
                            QStringLiteral("IT02438750586")}};
        const RegistroHecho segundo = ConstruirRegistroAlta(
            d, primero.Eslabon(), s, EnMadrid(QStringLiteral("2027-01-15T10:00:01")));
        QVERIFY2(Errores(segundo.xml, QStringLiteral("segundo.xml")).isEmpty(),
                 qPrintable(Errores(segundo.xml, QStringLiteral("segundo.xml"))));
        QVERIFY(segundo.xml.contains("<sf:Subsanacion>S</sf:Subsanacion>"));
        QVERIFY(segundo.xml.contains("<sf:Huella>" + primero.huella.toLatin1() + "</sf:Huella>"));
        // The exempt line adds its base with no tax: 1265.55 + 19.99 = 1285.54.
        QCOMPARE(segundo.importeTotal, QStringLiteral("1285.54"));
        const auto leido = LeerRegistro(segundo.xml);
        QVERIFY(leido);
        QCOMPARE(leido->numSerie, QStringLiteral("B-7 & 8/2027"));
        // The previous serie comes from the first record, chained through primero.Eslabon().
        QCOMPARE(leido->anterior.numSerie, QStringLiteral("A2027/001"));
        QVERIFY(leido->subsanacion);
        QCOMPARE(leido->HuellaCalculada(), segundo.huella);

        // Anuls the second invoice by its changed serie, chained to the second record.
        const RegistroHecho anulacion = ConstruirRegistroAnulacion(
            {d.idEmisor, d.numSerie, d.fechaExpedicion}, segundo.Eslabon(), s,
            EnMadrid(QStringLiteral("2027-01-16T08:00:00")));
        QVERIFY2(Errores(anulacion.xml, QStringLiteral("anulacion.xml")).isEmpty(),
                 qPrintable(Errores(anulacion.xml, QStringLiteral("anulacion.xml"))));
    }

    // Each row names the field to spoil, the value to put in it and a fragment the error message
    // must contain.
    void rechazos_data() {
        QTest::addColumn<QString>("campo");
        QTest::addColumn<QString>("valor");
        QTest::addColumn<QString>("dice");
        QTest::newRow("serie vacía") << "numSerie"
                                     << "  "
                                     << "no tiene serie ni número";
        QTest::newRow("serie larga") << "numSerie" << QString(61, QLatin1Char('A')) << "60";
        QTest::newRow("igual") << "numSerie"
                               << "A=1"
                               << "«=»";
        QTest::newRow("comillas") << "numSerie"
                                  << "A\"1"
                                  << "«\"»";
        QTest::newRow("eñe") << "numSerie"
                             << "AÑO-1"
                             << "«Ñ»";
        QTest::newRow("NIF corto") << "nif"
                                   << "1234"
                                   << "9 caracteres";
        QTest::newRow("importe enorme") << "base"
                                        << "1000000000000000"
                                        << "doce cifras";
        QTest::newRow("sin desglose") << "desglose"
                                      << ""
                                      << "desglose";
    }
    // Any field other than numSerie, nif or base falls into the last branch, which empties the
    // desglose.
    void rechazos() {
        QFETCH(QString, campo);
        QFETCH(QString, valor);
        QFETCH(QString, dice);
        DatosRegistroAlta d = FacturaPrueba();
        if (campo == u"numSerie")
            d.numSerie = valor;
        else if (campo == u"nif")
            d.idEmisor = valor;
        else if (campo == u"base")
            d.desglose[0].base = valor.toLongLong();
        else
            d.desglose.clear();
        // Mensaje runs the build and gives back the text that the rejection leaves, which must
        // contain the expected fragment.
        const QString mensaje = Mensaje([&] {
            ConstruirRegistroAlta(d, std::nullopt, SistemaPrueba(), QDateTime::currentDateTime());
        });
        QVERIFY2(mensaje.contains(dice), qPrintable(mensaje));
    }

    // Un registro firmado: válido con el esquema, verificado por el programa
    // y por xmlsec1; un byte cambiado se nota.
    void firmaDeRegistros() {
        const RegistroHecho r =
            ConstruirRegistroAlta(FacturaPrueba(), std::nullopt, SistemaPrueba(),
                                  EnMadrid(QStringLiteral("2027-01-15T10:00:00")));
        const QByteArray firmado = FirmarRegistro(r.xml, *certificado_);
        // The signed output starts with everything before the closing </sf:RegistroAlta>, so the
        // record's content is unchanged and the signature goes inside the root element.
        QVERIFY(firmado.startsWith(r.xml.left(r.xml.lastIndexOf("</sf:RegistroAlta>"))));
        // A fixed policy URN and a fixed base64 value must appear, and no Facturae text may
        // appear.
        QVERIFY(firmado.contains("urn:oid:2.16.724.1.3.1.1.2.1.9"));
        QVERIFY(firmado.contains("G7roucf600+f03r/o0bAOQ6WAs0="));
        QVERIFY(!firmado.contains("facturae"));
        QVERIFY2(Errores(firmado, QStringLiteral("firmado.xml")).isEmpty(),
                 qPrintable(Errores(firmado, QStringLiteral("firmado.xml"))));
        const VerificacionXadesDatos v = VerificarFirmaRegistro(firmado);
        QVERIFY2(v.correcta, qPrintable(v.motivo));
        // The same file that the Errores call above wrote as firmado.xml.
        const QString ruta = temporal_.filePath(QStringLiteral("firmado.xml"));
        const QString xmlsec = ErroresXmlsec1(ruta, ca_);
        QVERIFY2(xmlsec.isEmpty(), qPrintable(xmlsec));
        // La huella leída del registro firmado sigue siendo la suya.
        QCOMPARE(LeerRegistro(firmado)->HuellaCalculada(), r.huella);

        QByteArray cambiado = firmado;
        // A one-cent change in the total must fail verification, with a reason that says something
        // changed.
        cambiado.replace("<sf:ImporteTotal>1265.55<", "<sf:ImporteTotal>1265.56<");
        QVERIFY(cambiado != firmado);
        const VerificacionXadesDatos mal = VerificarFirmaRegistro(cambiado);
        QVERIFY(!mal.correcta);
        QVERIFY2(mal.motivo.contains(u"cambiado"), qPrintable(mal.motivo));

        // Una firma Facturae no vale como firma de registro.
        QByteArray otraPolitica = firmado;
        // Changing only the last digit of the policy URN is enough for verification to fail.
        otraPolitica.replace("urn:oid:2.16.724.1.3.1.1.2.1.9", "urn:oid:2.16.724.1.3.1.1.2.1.8");
        QVERIFY(!VerificarFirmaRegistro(otraPolitica).correcta);
    }

    // Lo que la firma cubre aparte del registro: sus propiedades firmadas y
    // su valor; cualquier cambio se dice con lo que ha cambiado.
    void firmaCambiada_data() {
        // Each pattern captures the first character of one signed part; the test changes that
        // character and expects the given reason.
        QTest::addColumn<QString>("patron");
        QTest::addColumn<QString>("motivo");
        QTest::newRow("la fecha de la firma")
            << "SigningTime>(\\d)"
            << "Las propiedades firmadas han cambiado después de firmar.";
        QTest::newRow("el valor de la firma")
            << "SignatureValue[^>]*>\\s*(\\w)"
            << "El valor de la firma no corresponde a lo firmado.";
        QTest::newRow("el resumen de las propiedades")
            << "SignedProperties\"[^>]*>.*?DigestValue>(\\w)"
            << "Las propiedades firmadas han cambiado después de firmar.";
    }
    void firmaCambiada() {
        QFETCH(QString, patron);
        QFETCH(QString, motivo);
        const RegistroHecho r = ConstruirRegistroAlta(
            FacturaPrueba(), std::nullopt, SistemaPrueba(), QDateTime::currentDateTime());
        const QByteArray firmado = FirmarRegistro(r.xml, *certificado_);
        QVERIFY(VerificarFirmaRegistro(firmado).correcta);
        // The edit is made on the decoded text, and capturedStart counts QString positions, so the
        // change lands on the captured character before the text is encoded back to UTF-8.
        QString texto = QString::fromUtf8(firmado);
        const QRegularExpressionMatch m =
            QRegularExpression(patron, QRegularExpression::DotMatchesEverythingOption).match(texto);
        QVERIFY2(m.hasMatch(), qPrintable(patron));
        const QChar antes = m.captured(1).at(0);
        // '1' becomes '2', 'A' becomes 'B' and anything else becomes '1', so the new character
        // always differs from the old one.
        texto[m.capturedStart(1)] = antes == u'1' ? u'2' : (antes == u'A' ? u'B' : u'1');
        const VerificacionXadesDatos v = VerificarFirmaRegistro(texto.toUtf8());
        QVERIFY(!v.correcta);
        QCOMPARE(v.motivo, motivo);
    }

    // El registro firmado que publica la Agencia: lo verifican el programa y
    // xmlsec1 (su certificado de pruebas ya caducó: xmlsec1 sin comprobar la
    // cadena), y su huella se rehace igual.
    void muestraDeLaAgencia() {
        // The folder comes from a compile-time macro.
        const QString ruta =
            QStringLiteral(VELANDRA_MUESTRAS_VERIFACTU "/ejemploRegistro-firmado-epes-xades4j.xml");
        const QByteArray muestra = Bytes(ruta);
        QVERIFY(!muestra.isEmpty());
        const VerificacionXadesDatos v = VerificarFirmaRegistro(muestra);
        QVERIFY2(v.correcta, qPrintable(v.motivo));
        QCOMPARE(v.nif, QStringLiteral("89890001K"));
        // xmlsec1 runs with --insecure, so it does not check the certificate chain, and it is told
        // to treat the Id attribute of the XAdES SignedProperties element as an ID, so the
        // same-document reference resolves.
        const QString xmlsec = ErroresPrograma(
            QStringLiteral(VELANDRA_XMLSEC1),
            {QStringLiteral("--verify"), QStringLiteral("--insecure"),
             QStringLiteral("--enabled-reference-uris"), QStringLiteral("empty,same-doc"),
             QStringLiteral("--id-attr:Id"),
             QStringLiteral("http://uri.etsi.org/01903/v1.3.2#:SignedProperties"), ruta});
        QVERIFY2(xmlsec.isEmpty(), qPrintable(xmlsec));
        const auto leido = LeerRegistro(muestra);
        QVERIFY(leido);
        QCOMPARE(leido->HuellaCalculada(), leido->huella);
        QCOMPARE(leido->numSerie, QStringLiteral("12345678-G66"));
        QVERIFY(ErroresEsquemaRegistros(muestra).isEmpty());

        QByteArray cambiada = muestra;
        // The sample uses the sum1 prefix; raising CuotaTotal must break the signature and make
        // the recomputed fingerprint differ from the stored one.
        cambiada.replace("<sum1:CuotaTotal>41.4<", "<sum1:CuotaTotal>41.5<");
        QVERIFY(!VerificarFirmaRegistro(cambiada).correcta);
        QVERIFY(LeerRegistro(cambiada)->HuellaCalculada() != LeerRegistro(cambiada)->huella);
    }

    // Lo que dice un Facturae escrito: serie y número juntos, el desglose del
    // IVA y el importe total sin restar la retención (la factura física
    // retiene 36,43 y su InvoiceTotal es 257,45).
    void datosDeUnFacturae_data() {
        // Both files describe the same invoice; the total adds back the withholding: 257.45 +
        // 36.43 = 293.88, so 29388 cents.
        QTest::addColumn<QString>("fichero");
        QTest::addColumn<QString>("numSerie");
        QTest::addColumn<QString>("nif");
        QTest::addColumn<qint64>("cuota");
        QTest::addColumn<qint64>("importe");
        QTest::newRow("física, con retención") << "fisica.xml"
                                               << "7"
                                               << "32654321K" << qint64(5100) << qint64(29388);
        QTest::newRow("firmada") << "firmada.xsig"
                                 << "7"
                                 << "32654321K" << qint64(5100) << qint64(29388);
    }
    void datosDeUnFacturae() {
        QFETCH(QString, fichero);
        QFETCH(QString, numSerie);
        QFETCH(QString, nif);
        QFETCH(qint64, cuota);
        QFETCH(qint64, importe);
        const DatosRegistroAlta d =
            DatosAltaDeFichero(QStringLiteral(VELANDRA_DATOS_PRUEBA "/document/") + fichero);
        QCOMPARE(d.numSerie, numSerie);
        QCOMPARE(d.idEmisor, nif);
        QCOMPARE(d.tipoFactura, QStringLiteral("F1"));
        QVERIFY(!d.descripcion.isEmpty());
        QCOMPARE(d.CuotaTotal(), cuota);
        QCOMPARE(d.ImporteTotal(), importe);
        QCOMPARE(d.destinatarios.size(), size_t(1));
        const RegistroHecho r = ConstruirRegistroAlta(
            d, std::nullopt, SistemaPrueba(), EnMadrid(QStringLiteral("2027-01-15T10:00:00")));
        QVERIFY2(Errores(r.xml, QStringLiteral("de-facturae.xml")).isEmpty(),
                 qPrintable(Errores(r.xml, QStringLiteral("de-facturae.xml"))));

        // A file that does not exist must produce a non-empty error message.
        QVERIFY(!Mensaje([] { DatosAltaDeFichero(QStringLiteral("/no/existe.xml")); }).isEmpty());
    }

    // Una factura cuyo resumen del IVA no cubre toda la base (una línea al 7 %
    // que ningún grupo lleva) no se registra con otros importes.
    void resumenQueNoSuma() {
        // Reading the file must fail with a message that states the base and the VAT that the
        // summary does not add up to.
        const QString mensaje = Mensaje([] {
            DatosAltaDeFichero(QStringLiteral(VELANDRA_DATOS_PRUEBA "/document/juridica.xml"));
        });
        QVERIFY2(mensaje.contains(u"no suma su base imponible (462.50) y su IVA (50.30)"),
                 qPrintable(mensaje));
    }

    // Cada tipo de evento: firmado, válido con el esquema (que exige la
    // firma), con su cadena y su huella.
    void eventos() {
        const SistemaInformatico s = SistemaPrueba();
        const ObligadoEmision o{QStringLiteral("Suministros Ñandú & Hijos, S.L."),
                                QStringLiteral("89890001K")};
        ResumenRegistros resumen;
        resumen.desde = EnMadrid(QStringLiteral("2027-01-01T00:00:00"));
        resumen.hasta = EnMadrid(QStringLiteral("2027-01-31T23:59:59"));
        // The link uses a 64-character fingerprint, the length every fingerprint has; the first
        // and last records of the summary are the same one.
        resumen.primero = EslabonRegistro{o.nif, QStringLiteral("A1"), QStringLiteral("02-01-2027"),
                                          QString(64, QLatin1Char('A'))};
        resumen.ultimo = resumen.primero;
        resumen.altas = 1;
        resumen.sumaCuota = 2100;
        resumen.sumaImporte = 12100;
        // One entry per event builder, including a summary built from an empty ResumenRegistros.
        const QList<DatosEvento> todos = {
            EventoInicioNoVerifactu(),
            EventoComprobacionRegistros(1000),
            EventoComprobacionEventos(12),
            EventoAnomaliaRegistro(QStringLiteral("01"), QStringLiteral("Huella cambiada"),
                                   resumen.primero),
            EventoAnomaliaEvento(QStringLiteral("08"), QString(),
                                 EslabonEvento{QStringLiteral("01"),
                                               QStringLiteral("2027-01-01T00:00:00+01:00"),
                                               QString(64, QLatin1Char('B'))}),
            *EventoExportacion(resumen),
            EventoResumen({{QStringLiteral("01"), 1}, {QStringLiteral("03"), 2}}, resumen),
            EventoResumen({}, ResumenRegistros{}),
        };
        // An export event needs records to cover, so an empty summary gives no event.
        QVERIFY(!EventoExportacion(ResumenRegistros{}));
        // anterior carries the chain from one event to the next, and n both shifts the generation
        // time by one second per event and numbers the files.
        std::optional<EslabonEvento> anterior;
        int n = 0;
        for (const DatosEvento& datos : todos) {
            // n is read here before it is incremented below, so the first event is at +0 s and the
            // second at +1 s.
            const EventoHecho e = ConstruirEvento(
                datos, o, anterior, s, EnMadrid(QStringLiteral("2027-02-01T12:00:00")).addSecs(n));
            // Sin firma no cumple el esquema; firmado, sí.
            QVERIFY(!ErroresEsquemaRegistros(e.xml).isEmpty());
            const QByteArray firmado = FirmarEvento(e.xml, *certificado_);
            const QString nombre = QStringLiteral("evento-%1.xml").arg(++n);
            QVERIFY2(Errores(firmado, nombre).isEmpty(),
                     qPrintable(datos.tipo + QLatin1Char(' ') + Errores(firmado, nombre)));
            // The signature must close inside the Evento element.
            QVERIFY(firmado.indexOf("</ds:Signature>") < firmado.indexOf("</sf:Evento>"));
            const VerificacionXadesDatos v = VerificarFirmaRegistro(firmado);
            QVERIFY2(v.correcta, qPrintable(v.motivo));
            const QString xmlsec = ErroresXmlsec1(temporal_.filePath(nombre), ca_);
            QVERIFY2(xmlsec.isEmpty(), qPrintable(xmlsec));
            const auto leido = LeerEvento(firmado);
            QVERIFY(leido);
            QCOMPARE(leido->tipo, datos.tipo);
            // Only the event built with no previous link reads as first, and its previous
            // fingerprint reads as empty.
            QCOMPARE(leido->primero, !anterior.has_value());
            QCOMPARE(leido->anterior.huella, anterior ? anterior->huella : QString());
            QCOMPARE(leido->HuellaCalculada(), e.huella);
            // The next event chains to this one.
            anterior = e.Eslabon();
        }
        // La cadena de entrada de un evento, literal.
        const EventoHecho e = ConstruirEvento(EventoInicioNoVerifactu(), o, std::nullopt, s,
                                              EnMadrid(QStringLiteral("2027-02-01T12:00:00")));
        // The expected input lists the system's fields, then the issuer's NIF, the event type, an
        // empty previous fingerprint because there is no predecessor, and the time with its +01:00
        // offset.
        QCOMPARE(e.huella,
                 CalcularHuella("NIF=B15123456&ID=&IdSistemaInformatico=VL&Version=1.0.1.0&"
                                "NumeroInstalacion=INST-0001&NIF=89890001K&TipoEvento=01&"
                                "HuellaEvento=&FechaHoraHusoGenEvento=2027-02-01T12:00:00+01:00"));
    }
};

// Creates a QCoreApplication and runs every private slot in order, starting with initTestCase; the
// .moc include is needed because the Q_OBJECT class is declared in this file.
QTEST_GUILESS_MAIN(TestRegistros)
#include "TestRegistros.moc"

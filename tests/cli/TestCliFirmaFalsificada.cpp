// Ficheros firmados falsificados o débiles, hechos a partir de uno bien
// firmado por velandra-cli: con objetos añadidos sin firmar (un IBAN, un
// vencimiento, una forma de pago, una línea), un SigningTime de otro espacio
// de nombres, la referencia a la factura recortada con XPath, dos firmas y
// firmas rehechas por xmlsec1 con certificados que firmar rechaza, SHA-1 y
// fechas imposibles. verificar rechaza cada uno con su motivo, y ni comprobar
// ni el PDF enseñan nada que la firma no cubra ni a un firmante.
//
// Y las salidas que pisarían una entrada o un fichero de Velandra, en cada
// orden que escribe: se rechazan nombrándolo y no cambia nada; y los números
// de una importación que no lo son: generar lo dice con su clave y no escribe.
#include "PruebaCli.h"
#include "comun/ImportacionPrueba.h"
#include "comun/VerificadoresFirma.h"
#include "pdf/TextoPdf.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QScopeGuard>
#include <functional>

namespace {

// Lo que el atacante quiere que se lea: nada de esto puede salir.
const QString kIbanFalso = QStringLiteral("ES7100302053091234567895");
// Item description that the "objeto con una línea" row inserts; the row builds the same text from
// two adjacent literals. It must not appear in the output of verificar or comprobar, or in the
// PDF.
const QString kLineaFalsa = QStringLiteral("SERVIZO INVENTADO");

// An unsigned ds:Object carrying kIbanFalso inside AccountToBeCredited. Inserted just before the
// closing ds:Signature tag, it becomes a sibling of the signed objects that no reference in
// SignedInfo covers.
const QByteArray kObjetoIban = "<ds:Object><AccountToBeCredited><IBAN>ES7100302053091234567895"
                               "</IBAN></AccountToBeCredited></ds:Object>";

} // namespace

// Signs obras.XML once in initTestCase and derives every forged or weak variant from those bytes.
// The variants are either spliced with Insertar or re-signed by xmlsec1 through Refirmar. Each one
// then goes through verificar, comprobar and pdf, and all three must reject it.
class TestCliFirmaFalsificada : public PruebaCli {
    Q_OBJECT

    QTemporaryDir certificados_;
    // Filled only in initTestCase and read-only afterwards: Insertar and Refirmar work on copies.
    // If initTestCase fails it stays empty, so Insertar returns empty and each row's non-empty
    // check fails.
    QByteArray firmada_; // obras.XML firmada por velandra-cli con valido.p12

    // Only builds a path inside the temporary folder and does not check that the file exists.
    QString Cert(const QString& nombre) const { return certificados_.filePath(nombre); }

    // La firma rehecha con xmlsec1 sobre el texto firmado, cambiado antes
    // por `cambiar`, con la clave y el certificado `cert` ("valido",
    // "caducado"...) y SigningTime `momento`. Las propiedades firmadas llevan
    // la huella y el número de serie de ese certificado, como las haría un
    // programa que firmase con él. Vacío si xmlsec1 falla (lo dice).
    QByteArray Refirmar(const QString& cert, const QDateTime& momento,
                        const std::function<void(QString&)>& cambiar = {}) {
        // Drops the PEM armour lines (those starting with "-----") and joins the rest to get the
        // DER bytes. Their SHA-256, in base64, goes into xades:CertDigest the way a signer using
        // this certificate would write it.
        const QByteArray pem = Bytes(Cert(cert + QStringLiteral(".pem")));
        QByteArray base64;
        for (const QByteArray& linea : pem.split('\n'))
            if (!linea.startsWith("-----"))
                base64 += linea.trimmed();
        const QByteArray der = QByteArray::fromBase64(base64);
        // openssl prints "serial=HEX". The text after '=' is parsed as base 16 and written in
        // decimal, the form X509SerialNumber takes; for example "serial=1A" becomes "26". A serial
        // wider than 64 bits makes toULongLong return 0.
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("x509"), QStringLiteral("-in"),
                       Cert(cert + QStringLiteral(".pem")), QStringLiteral("-noout"),
                       QStringLiteral("-serial")});
        openssl.waitForFinished();
        const QString serie = QString::number(QString::fromLatin1(openssl.readAll())
                                                  .trimmed()
                                                  .section(u'=', 1)
                                                  .toULongLong(nullptr, 16));

        // Starts from the bytes velandra-cli signed, so everything except the fields replaced
        // below stays as velandra-cli wrote it.
        QString texto = QString::fromUtf8(firmada_);
        // Each pattern has two capture groups around the value, and the replacement keeps both
        // groups with the new value in between. QVERIFY2 inside the lambda only returns from the
        // lambda: a missing pattern marks the test failed while Refirmar carries on.
        const auto poner = [&](const QString& patron, const QString& valor) {
            QRegularExpression re(patron, QRegularExpression::DotMatchesEverythingOption);
            QVERIFY2(re.match(texto).hasMatch(), qPrintable(patron));
            texto.replace(re, QStringLiteral("\\1") + valor + QStringLiteral("\\2"));
        };
        // toOffsetFromUtc with the time's own offset makes the ISO text carry an explicit offset.
        // For example, 2035-03-01 10:00 local at UTC+1 becomes "2035-03-01T10:00:00+01:00".
        poner(QStringLiteral("(<xades:SigningTime>)[^<]*(<)"),
              momento.toOffsetFromUtc(momento.offsetFromUtc()).toString(Qt::ISODate));
        // The lazy .*? stops at the first DigestValue after CertDigest. Only the certificate
        // digest changes; xmlsec1 recomputes the reference digests when it signs.
        poner(QStringLiteral("(<xades:CertDigest>.*?<ds:DigestValue>)[^<]*(<)"),
              QString::fromLatin1(
                  QCryptographicHash::hash(der, QCryptographicHash::Sha256).toBase64()));
        poner(QStringLiteral("(<ds:X509SerialNumber>)[^<]*(<)"), serie);
        // Emptying X509Certificate and collapsing KeyValue leaves template nodes that xmlsec1
        // --sign fills from the key and certificate it is given. The greedy .* spans from the
        // first KeyValue to the last closing tag.
        poner(QStringLiteral("(<ds:X509Certificate>)[^<]*(<)"), QString());
        texto.replace(QRegularExpression(QStringLiteral("<ds:KeyValue>.*</ds:KeyValue>"),
                                         QRegularExpression::DotMatchesEverythingOption),
                      QStringLiteral("<ds:KeyValue/>"));
        // Runs after the certificate fields and before xmlsec1 signs. A changed transform or
        // algorithm is therefore really signed: the SHA-1 row ends up with an rsa-sha1 signature
        // value, not just a different URI.
        if (cambiar)
            cambiar(texto);
        const QString plantilla = Trabajo(QStringLiteral("plantilla.xml"));
        const QString salida = Trabajo(QStringLiteral("refirmada.XSIG"));
        if (!Escribir(plantilla, texto.toUtf8()))
            return {};
        // --id-attr:Id registers Id as an ID attribute on xades SignedProperties and on KeyInfo,
        // so their "#…" references resolve. --enabled-reference-uris limits references to the
        // empty URI (the whole document) and same-document ones.
        const QString errores =
            ErroresPrograma(QStringLiteral(VELANDRA_XMLSEC1),
                            {QStringLiteral("--sign"), QStringLiteral("--privkey-pem"),
                             Cert(cert + QStringLiteral(".key")) + QLatin1Char(',') +
                                 Cert(cert + QStringLiteral(".pem")),
                             QStringLiteral("--enabled-reference-uris"),
                             QStringLiteral("empty,same-doc"), QStringLiteral("--id-attr:Id"),
                             QStringLiteral("http://uri.etsi.org/01903/v1.3.2#:SignedProperties"),
                             QStringLiteral("--id-attr:Id"), QStringLiteral("KeyInfo"),
                             QStringLiteral("--output"), salida, plantilla});
        // On failure the temporary files stay in the work folder and the caller gets empty bytes.
        // Every caller checks for empty bytes, so a broken xmlsec1 run fails the row instead of
        // testing an unsigned text.
        if (!errores.isEmpty()) {
            qWarning("%s", qPrintable(errores));
            return {};
        }
        // The signed bytes are read before both temporary files are deleted, so the next call
        // starts from a work folder without them.
        const QByteArray bytes = Bytes(salida);
        QFile::remove(plantilla);
        QFile::remove(salida);
        return bytes;
    }

    // La firmada con un trozo antes de `ancla` (la primera vez que sale).
    QByteArray Insertar(const QByteArray& ancla, const QByteArray& trozo) const {
        // Inserting into a copy keeps firmada_ unchanged for the next rows. Only the first
        // occurrence of the anchor is used, and a missing anchor gives empty bytes.
        QByteArray texto = firmada_;
        const qsizetype i = texto.indexOf(ancla);
        return i < 0 ? QByteArray() : texto.insert(i, trozo);
    }

private Q_SLOTS:
    // Runs once before all tests. It needs PrepararPrograma and the test certificates before it
    // can sign the base file every other test starts from.
    void initTestCase() {
        PrepararPrograma();
        if (QTest::currentTestFailed())
            return;
        QVERIFY(certificados_.isValid());
        const QString errores = CrearCertificadosPrueba(certificados_.path());
        QVERIFY2(errores.isEmpty(), qPrintable(errores));
        VaciarTrabajo();
        QVERIFY(CopiarFixture(QStringLiteral("obras.XML")));
        // The password file lives in the certificate folder, not the work folder, so it survives
        // init's VaciarTrabajo. salidasProhibidas feeds it again as standard input.
        const QString clave = Cert(QStringLiteral("clave.txt"));
        QVERIFY(Escribir(clave, QByteArray(ClavePrueba) + '\n'));
        // Signed under C.UTF-8 with the password on standard input, as the firmar rows in the
        // other test do. The untouched obras.XSIG is what firmada_ keeps.
        const Resultado r = Ejecutar({"firmar", "obras.XML", "--certificado",
                                      Cert(QStringLiteral("valido.p12")), "--clave-stdin"},
                                     QStringLiteral("C.UTF-8"), clave);
        QVERIFY2(r.codigo == 0, qPrintable(r.error));
        firmada_ = Bytes(Trabajo(QStringLiteral("obras.XSIG")));
        QVERIFY(firmada_.contains("</ds:Signature>"));
    }
    void init() { VaciarTrabajo(); }

    // Sin tocar, y rehecha por xmlsec1 con el certificado válido, la firma
    // vale: lo que rechaza la tabla de abajo es lo que cada fila cambia.
    void referencias() {
        // The same buena.XSIG path is reused for both texts. That is why pdf is expected to write
        // buena.pdf next to it.
        for (const QByteArray& texto :
             {firmada_, Refirmar(QStringLiteral("valido"), QDateTime::currentDateTime())}) {
            QVERIFY(!texto.isEmpty());
            const QString ruta = Trabajo(QStringLiteral("buena.XSIG"));
            QVERIFY(Escribir(ruta, texto));
            const Resultado v = Ejecutar({"verificar", ruta});
            QVERIFY2(v.codigo == 0, qPrintable(v.salida));
            QVERIFY2(v.salida.contains(QStringLiteral(": firma correcta de PEREZ SOUTO MARIA - "
                                                      "32654321K (NIF 32654321K)")),
                     qPrintable(v.salida));
            QVERIFY(v.salida.contains(QStringLiteral("no se ha juzgado si el certificado es de "
                                                     "confianza")));
            const Resultado p = Ejecutar({"pdf", ruta});
            QVERIFY2(p.codigo == 0, qPrintable(p.error));
            // simplified() collapses whitespace and line breaks, so a phrase split across lines of
            // the page still matches.
            const QString pagina =
                PaginasPdf(Trabajo(QStringLiteral("buena.pdf"))).join(u'\n').simplified();
            QVERIFY2(pagina.contains(QStringLiteral("Firmada electrónicamente por PEREZ SOUTO "
                                                    "MARIA - 32654321K (NIF 32654321K)")),
                     qPrintable(pagina));
        }
    }

    void falsificadas_data() {
        QTest::addColumn<QByteArray>("texto");
        QTest::addColumn<QString>("motivo");    // lo que dice verificar
        QTest::addColumn<QStringList>("nunca"); // lo que ni comprobar ni el PDF enseñan
        // Inserting before this tag places each object inside ds:Signature, after the signed ones.
        const QByteArray cierre = "</ds:Signature>";
        QTest::newRow("objeto con IBAN")
            << Insertar(cierre, kObjetoIban) << "objetos que no están firmados"
            << QStringList{kIbanFalso};
        QTest::newRow("objeto con vencimiento")
            << Insertar(cierre, "<ds:Object><InstallmentDueDate>2031-07-09"
                                "</InstallmentDueDate></ds:Object>")
            << "objetos que no están firmados" << QStringList{QStringLiteral("09/07/2031")};
        QTest::newRow("objeto con forma de pago")
            << Insertar(cierre, "<ds:Object><PaymentMeans>02</PaymentMeans></ds:Object>")
            << "objetos que no están firmados" << QStringList{QStringLiteral("Recibo domiciliado")};
        QTest::newRow("objeto con una línea")
            << Insertar(cierre, "<ds:Object><Items><InvoiceLine><ItemDescription>SERVIZO "
                                "INVENTADO</ItemDescription><Quantity>1</Quantity>"
                                "<UnitPriceWithoutTax>999</UnitPriceWithoutTax>"
                                "</InvoiceLine></Items></ds:Object>")
            << "objetos que no están firmados" << QStringList{kLineaFalsa};
        // Inserted before the first ds:Object, so this foreign QualifyingProperties, with an
        // xades-like SigningTime under another namespace, precedes the real XAdES properties.
        QTest::newRow("SigningTime de otro espacio de nombres")
            << Insertar("<ds:Object",
                        "<ds:Object><o:QualifyingProperties xmlns:o=\"urn:otro\">"
                        "<o:SignedProperties><o:SignedSignatureProperties><o:SigningTime>"
                        "2003-02-01T04:05:06</o:SigningTime></o:SignedSignatureProperties>"
                        "</o:SignedProperties></o:QualifyingProperties></ds:Object>")
            << "objetos que no están firmados" << QStringList{QStringLiteral("01/02/2003")};
        // Copies the whole ds:Signature element, from its opening tag to the end of its closing
        // tag, and inserts the copy in front of the original: two identical signatures. Per the
        // comment in falsificadas, pdf refuses this one because it fails the schema.
        QTest::newRow("segunda firma") << [&] {
            const qsizetype desde = firmada_.indexOf("<ds:Signature");
            const qsizetype hasta = firmada_.indexOf(cierre) + cierre.size();
            QByteArray t = firmada_;
            return t.insert(desde, firmada_.mid(desde, hasta - desde));
        }() << "2 firmas" << QStringList();
        // La referencia a la factura deja fuera el pago; después se cambia el IBAN.
        QTest::newRow("referencia recortada con XPath") <<
            [&] {
                // Re-signs with an XPath transform in place of enveloped-signature, so the
                // reference digest leaves out every IBAN element. A later change to the IBAN
                // therefore keeps the digest valid, and only the transform itself can be rejected.
                QByteArray t = Refirmar(
                    QStringLiteral("valido"), QDateTime::currentDateTime(), [](QString& s) {
                        s.replace(
                            QStringLiteral("<ds:Transform Algorithm=\"http://www.w3.org/"
                                           "2000/09/xmldsig#enveloped-signature\"/>"),
                            QStringLiteral("<ds:Transform Algorithm=\"http://www.w3.org/TR/1999/"
                                           "REC-xpath-19991116\"><ds:XPath>not(ancestor-or-self::"
                                           "ds:Signature) and not(ancestor-or-self::IBAN)"
                                           "</ds:XPath></ds:Transform>"));
                    });
                // Done on the re-signed bytes. The signature value does not change, and the XPath
                // already excludes the IBAN from the digest.
                return t.replace("ES9121000418450200051332", kIbanFalso.toLatin1());
            }() << "transformaciones que no son las de una firma envuelta"
                                                        << QStringList();
        // One minute before now keeps SigningTime earlier than the moment verificar runs. Each of
        // the following rows is then rejected for the certificate or algorithm, not with "es
        // futura".
        const QDateTime ahora = QDateTime::currentDateTime().addSecs(-60);
        QTest::newRow("certificado caducado") << Refirmar(QStringLiteral("caducado"), ahora)
                                              << "caducó el 01/01/2021" << QStringList();
        QTest::newRow("clave de 1024 bits")
            << Refirmar(QStringLiteral("corto"), ahora) << "es de 1024 bits" << QStringList();
        QTest::newRow("sin uso de firma")
            << Refirmar(QStringLiteral("sin_firma"), ahora) << "no permite firmar" << QStringList();
        // Only SignatureMethod names rsa-sha256, so the reference digests stay SHA-256 and just
        // the signature algorithm becomes SHA-1.
        QTest::newRow("SHA-1")
            << Refirmar(QStringLiteral("valido"), ahora,
                        [](QString& s) {
                            s.replace(QStringLiteral("http://www.w3.org/2001/04/xmldsig-more#"
                                                     "rsa-sha256"),
                                      QStringLiteral("http://www.w3.org/2000/09/xmldsig#rsa-sha1"));
                        })
            << "SHA-1, un algoritmo débil" << QStringList();
        QTest::newRow("fecha futura")
            << Refirmar(QStringLiteral("valido"), QDateTime(QDate(2035, 3, 1), QTime(10, 0)))
            << "es futura" << QStringList();
        // A date the expected reason requires to be earlier than the start of valido's validity.
        QTest::newRow("antes que el certificado")
            << Refirmar(QStringLiteral("valido"), QDateTime(QDate(2020, 3, 1), QTime(10, 0)))
            << "es anterior al certificado" << QStringList();
    }
    // One row per forgery. Every row must fail in verificar and comprobar with exit code 1; pdf
    // may refuse or write a page that names no signer.
    void falsificadas() {
        QFETCH(QByteArray, texto);
        QFETCH(QString, motivo);
        QFETCH(QStringList, nunca);
        // Empty means Refirmar or Insertar failed while the data were built.
        QVERIFY(!texto.isEmpty());
        const QString ruta = Trabajo(QStringLiteral("falsa.XSIG"));
        QVERIFY(Escribir(ruta, texto));

        const Resultado v = Ejecutar({"verificar", ruta});
        QCOMPARE(v.codigo, 1);
        QVERIFY2(v.salida.startsWith(ruta + QStringLiteral(": firma no válida: ")),
                 qPrintable(v.salida));
        QVERIFY2(v.salida.contains(motivo), qPrintable(v.salida));

        const Resultado c = Ejecutar({"comprobar", ruta});
        QCOMPARE(c.codigo, 1);
        QVERIFY2(c.salida.contains(QStringLiteral("error: La firma no es válida: ")),
                 qPrintable(c.salida));

        // El PDF dice que la firma no vale y no nombra a nadie; uno que ni
        // cumple el esquema (dos firmas) no se escribe.
        const Resultado p = Ejecutar({"pdf", ruta});
        const QString pdf = Trabajo(QStringLiteral("falsa.pdf"));
        // pdf either refuses (code 1, a message on standard error, no file) or writes a page that
        // states the signature is invalid. No other outcome passes.
        if (p.codigo != 0) {
            QVERIFY2(p.codigo == 1 && !p.error.isEmpty(), qPrintable(p.error));
            QVERIFY(!QFileInfo::exists(pdf));
        } else {
            const QString pagina = PaginasPdf(pdf).join(u'\n').simplified();
            QVERIFY2(pagina.contains(QStringLiteral("Firma no válida")), qPrintable(pagina));
            QVERIFY(!pagina.contains(QStringLiteral("Firmada electrónicamente")));
            QVERIFY(!pagina.contains(QStringLiteral("PEREZ SOUTO")));
            // Lo de la factura firmada sí está; lo añadido, no.
            QVERIFY(pagina.contains(QStringLiteral("04/04/2024")));
            for (const QString& n : nunca)
                QVERIFY2(!pagina.contains(n) && !QString(pagina).remove(u' ').contains(n),
                         qPrintable(n + QStringLiteral(" en el PDF")));
        }
        // Standard output is checked too, so neither command echoes the added content in its
        // messages.
        for (const QString& n : nunca) {
            QVERIFY2(!c.salida.contains(n), qPrintable(n + QStringLiteral(" en comprobar")));
            QVERIFY2(!v.salida.contains(n), qPrintable(n + QStringLiteral(" en verificar")));
        }
    }

    // Ninguna orden escribe sobre lo que lee ni sobre los ficheros de
    // Velandra; lo dice nombrándolo y no cambia nada.
    void salidasProhibidas_data() {
        // Replaced in salidasProhibidas, because the folders exist only once the object is built.
        QTest::addColumn<QStringList>("argumentos"); // %P: carpeta del programa; %C: certificados
        QTest::addColumn<QString>("pisado");         // el fichero que no puede cambiar
        QTest::addColumn<bool>("conCertificado");    // Registro.Ini nombra valido.p12
        const QString p = QStringLiteral("%P/");
        const QString c = QStringLiteral("%C/valido.p12");
        // Ends with "--salida", so each row only appends the target, and --clave-stdin reads the
        // password file.
        const QStringList firmar{"firmar", "obras.XML",     "--certificado",
                                 c,        "--clave-stdin", "--salida"};
        // The target is the very certificate being read.
        QTest::newRow("firmar sobre el certificado") << (firmar + QStringList{c}) << c << false;
        QTest::newRow("firmar sobre la factura")
            << (firmar + QStringList{"obras.XML"}) << QStringLiteral("obras.XML") << false;
        QTest::newRow("firmar sobre Registro.Ini")
            << (firmar + QStringList{p + "Registro.Ini"}) << p + "Registro.Ini" << false;
        QTest::newRow("firmar sobre Facturas.db")
            << (firmar + QStringList{p + "Facturas.db"}) << p + "Facturas.db" << false;
        QTest::newRow("generar sobre la importación")
            << QStringList{"generar", "obras.ini", "--salida", "obras.ini"}
            << QStringLiteral("obras.ini") << false;
        // The argument differs in case from the protected file, and the check on the error message
        // ignores case.
        QTest::newRow("generar sobre Concellos.Ini")
            << QStringList{"generar", "obras.ini", "--salida", p + "concellos.ini"}
            << p + "Concellos.Ini" << false;
        QTest::newRow("generar sobre Facturas.db-wal")
            << QStringList{"generar", "obras.ini", "--salida", p + "Facturas.db-wal"}
            << p + "Facturas.db-wal" << false;
        QTest::newRow("pdf sobre la factura")
            << QStringList{"pdf", "obras.XML", "--salida", "obras.XML"}
            << QStringLiteral("obras.XML") << false;
        QTest::newRow("pdf sobre Facturas.db-journal")
            << QStringList{"pdf", "obras.XML", "--salida", p + "Facturas.db-journal"}
            << p + "Facturas.db-journal" << false;
        QTest::newRow("registro --copia sobre Registro.Ini")
            << QStringList{"registro", "--copia", p + "Registro.Ini"} << p + "Registro.Ini"
            << false;
        QTest::newRow("registro --copia sobre el programa")
            << QStringList{"registro", "--copia", p + "velandra-cli"} << p + "velandra-cli"
            << false;
        QTest::newRow("registro --copia sobre Facturas.db-shm")
            << QStringList{"registro", "--copia", p + "Facturas.db-shm"} << p + "Facturas.db-shm"
            << false;
        // El certificado que Registro.Ini nombra es tan de Velandra como él.
        const QStringList conCertificado[] = {{"generar", "obras.ini", "--salida", c},
                                              {"pdf", "obras.XML", "--salida", c},
                                              {"registro", "--copia", c}};
        // For these rows Registro.Ini names c in [CERTIFICADO] FICHERO, which makes it one of
        // Velandra's files for generar, pdf and registro.
        for (const QStringList& a : conCertificado)
            QTest::newRow(qPrintable(a.first() + QStringLiteral(" sobre el certificado elegido")))
                << a << c << true;
    }

    void salidasProhibidas() {
        QFETCH(QStringList, argumentos);
        QFETCH(QString, pisado);
        QFETCH(bool, conCertificado);
        // Replaces %P before %C; the folder paths are real paths.
        const auto poner = [&](QString s) {
            return s.replace(QStringLiteral("%P"), programa_.path())
                .replace(QStringLiteral("%C"), certificados_.path());
        };
        for (QString& a : argumentos)
            a = poner(a);
        pisado = poner(pisado);
        // Relative names are resolved against the work folder, the working folder of Ejecutar.
        if (QFileInfo(pisado).isRelative())
            pisado = Trabajo(pisado);
        QVERIFY(CopiarFixture(QStringLiteral("obras.XML")));
        QVERIFY(CopiarFixture(QStringLiteral("obras.ini")));
        // Cada fichero de Velandra está, con algo que se notaría si cambiase.
        for (const char* n :
             {"Concellos.Ini", "Facturas.db-wal", "Facturas.db-journal", "Facturas.db-shm"})
            QVERIFY(Escribir(programa_.filePath(QLatin1String(n)), "de Velandra"));
        // Every protected file gets content so that its bytes can be compared afterwards.
        QVERIFY(Escribir(programa_.filePath(QStringLiteral("Facturas.db")), "libro"));
        // For conCertificado rows it appends "[CERTIFICADO]\nFICHERO=<path>\n" to the base
        // register.
        const QByteArray registro =
            conCertificado ? kRegistro + "[CERTIFICADO]\nFICHERO=" + pisado.toUtf8() + "\n"
                           : kRegistro;
        QVERIFY(Escribir(Registro(), registro));
        // Puts back the base register even when a check returns early, so later tests start from
        // it.
        const auto restaurar = qScopeGuard([this] { Escribir(Registro(), kRegistro); });
        const QByteArray antes = Bytes(pisado);
        // An empty snapshot would make the comparison below meaningless, so the target must exist
        // with content.
        QVERIFY(!antes.isEmpty());
        const QStringList ficheros = FicherosDeTrabajo();

        // The password file is standard input for every row; only the firmar rows use
        // --clave-stdin.
        const Resultado r =
            Ejecutar(argumentos, QStringLiteral("C.UTF-8"), Cert(QStringLiteral("clave.txt")));
        QVERIFY2(r.codigo != 0, qPrintable(r.salida));
        QVERIFY2(r.error.contains(QFileInfo(pisado).fileName(), Qt::CaseInsensitive),
                 qPrintable(r.error));
        QVERIFY2(r.error.contains(QStringLiteral("No se pudo escribir")) ||
                     r.error.contains(QStringLiteral("no se escribe")),
                 qPrintable(r.error));
        // Besides the target, no file may appear in or vanish from the work folder, and
        // Registro.Ini must keep the bytes written above.
        QCOMPARE(Bytes(pisado), antes);
        QCOMPARE(FicherosDeTrabajo(), ficheros);
        QCOMPARE(Bytes(Registro()), registro);
        for (const char* n :
             {"Concellos.Ini", "Facturas.db-wal", "Facturas.db-journal", "Facturas.db-shm"})
            QFile::remove(programa_.filePath(QLatin1String(n)));
    }

    // Each row makes one numeric key invalid and gives the message prefix generar must print with
    // that key.
    void numerosQueNoLoSon_data() {
        QTest::addColumn<QString>("clave");
        QTest::addColumn<QString>("valor");
        QTest::addColumn<QString>("mensaje");
        QTest::newRow("miles con punto") << "PRECIO2"
                                         << "1.234,56"
                                         << "PRECIO2: «1.234,56» no es un importe válido.";
        QTest::newRow("punto decimal") << "PRECIO2"
                                       << "19.90"
                                       << "PRECIO2: «19.90» no es un importe válido.";
        QTest::newRow("letras") << "CANTIDAD2"
                                << "abc"
                                << "CANTIDAD2: «abc» no es una cantidad válida.";
        QTest::newRow("NaN") << "DTO2"
                             << "NaN"
                             << "DTO2: «NaN» no es un descuento válido.";
        QTest::newRow("infinito") << "IVA2"
                                  << "inf"
                                  << "IVA2: «inf» no es un tipo de IVA válido.";
    }
    void numerosQueNoLoSon() {
        QFETCH(QString, clave);
        QFETCH(QString, valor);
        QFETCH(QString, mensaje);
        // A valid second line: every number is well formed, so only the row's key can cause the
        // refusal.
        const QStringList base{"LINEAS=2",    "NOMBRE2=Dos", "PRECIO2=5",
                               "CANTIDAD2=1", "DTO2=0",      "IVA2=21"};
        QStringList cambios = base;
        // Drops the key's own line and appends the bad value. For example, "PRECIO2" with "19.90"
        // leaves the five other entries and adds "PRECIO2=19.90".
        cambios.removeIf([&](const QString& c) { return c.startsWith(clave + u'='); });
        cambios << clave + u'=' + valor;
        QVERIFY(
            Escribir(Trabajo(QStringLiteral("numeros.ini")), FicheroImportacionPrueba(cambios)));
        const Resultado r = Ejecutar({"generar", "numeros.ini"});
        QCOMPARE(r.codigo, 1);
        QCOMPARE(r.salida, QString());
        QVERIFY2(r.error.startsWith(mensaje), qPrintable(r.error));
        // Only the input is left in the work folder, so generar wrote no XML.
        QCOMPARE(FicherosDeTrabajo(), QStringList{"numeros.ini"});
        // Con el número bien escrito, la misma factura se escribe.
        QVERIFY(Escribir(Trabajo(QStringLiteral("numeros.ini")), FicheroImportacionPrueba(base)));
        const Resultado bien = Ejecutar({"generar", "numeros.ini"});
        QVERIFY2(bien.codigo == 0, qPrintable(bien.error));
        QVERIFY(QFileInfo::exists(Trabajo(QStringLiteral("numeros.XML"))));
    }

private:
    // The register file in the program folder that salidasProhibidas rewrites and then restores.
    QString Registro() const { return programa_.filePath(QStringLiteral("Registro.Ini")); }
};

// Creates a QCoreApplication, no GUI, and runs every private slot of the class as a test.
QTEST_GUILESS_MAIN(TestCliFirmaFalsificada)
#include "TestCliFirmaFalsificada.moc"

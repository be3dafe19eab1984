// El lector de ficheros Facturae: lo que entrega de un fichero bueno (también
// a trozos de un byte y firmado), y qué dice de los que no se pueden leer,
// sin pasar de su memoria ni salir a la red.
#include "LectorFacturae.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Test data folder, made by pasting the build-supplied path literal with the subfolder at compile
// time; it ends in a slash so file names are appended directly.
const QString kDatos = QStringLiteral(VELANDRA_DATOS_PRUEBA "/document/");

// Returns an empty array when the file or resource cannot be opened, so an unreadable input looks
// the same as an empty one; callers that care check isEmpty first.
QByteArray Bytes(const QString& ruta) {
    QFile f(ruta);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Six fixed decimals make amounts comparable as text, e.g. 21.0 becomes "21.000000"; an absent
// value prints "-", so a missing amount and a zero never compare equal.
QString Importe(const ImporteLeido& v) {
    return v ? QString::number(*v, 'f', 6) : QStringLiteral("-");
}

// Each tax becomes code/rate/base/amount, e.g. "code/21.000000/100.000000/21.000000", and the
// taxes are joined by single spaces in the order the reader delivered them.
QString Impuestos(const std::vector<ImpuestoLeido>& impuestos) {
    QStringList r;
    for (const ImpuestoLeido& i : impuestos)
        r << i.codigo + QLatin1Char('/') + Importe(i.tasa) + QLatin1Char('/') + Importe(i.base) +
                 QLatin1Char('/') + Importe(i.cuota);
    return r.join(u' ');
}

// Todo lo que entrega el lector, en texto y en orden, para comparar lecturas.
struct Lectura {
    // Flattened text of every callback, in arrival order; comparing these lists checks both the
    // values and the order in which the reader reported them.
    QStringList sucesos;
    // The last header, lines and footer are also kept whole, so tests can check fields that the
    // event text leaves out.
    CabeceraLeida cabecera;
    std::vector<LineaLeida> lineas;
    PieLeido pie;
    // Only set when the read ends, by Fichero or PorTrozos.
    LectorFacturae::Resultado resultado;

    // The callbacks capture this, so the Lectura must stay alive and in place for as long as the
    // reader built from them can call back.
    LectorFacturae::Oyente Oyente() {
        LectorFacturae::Oyente o;
        // One header event adds three entries: identity fields, then taxes and withholdings split
        // by '|', then the seven totals.
        o.AlLeerCabecera = [this](const CabeceraLeida& c) {
            cabecera = c;
            QStringList centros;
            for (const CentroLeido& ce : c.centros)
                centros << ce.rol + QLatin1Char(':') + ce.codigo + QLatin1Char(':') + ce.nombre;
            // QString::arg with several strings fills %1 to %9 in order; nine is the most one call
            // takes.
            sucesos << QStringLiteral("cabecera %1|%2|%3|%4|%5|%6|%7|%8|%9")
                           .arg(c.versionEsquema, c.lote, c.emisor.NombreVisible(), c.emisor.nif,
                                c.comprador.NombreVisible(), centros.join(u','), c.serie, c.numero,
                                c.fechaExpedicion.toString(Qt::ISODate))
                    << Impuestos(c.impuestos) + QLatin1Char('|') + Impuestos(c.retenciones)
                    << QStringList{Importe(c.totalBruto), Importe(c.baseImponible),
                                   Importe(c.cuotaIva),   Importe(c.retenido),
                                   Importe(c.total),      Importe(c.pendiente),
                                   Importe(c.ejecutable)}
                           .join(u' ');
        };
        // Each line adds two entries: the main fields, then the withholdings with " exenta"
        // appended when the line is exempt.
        o.AlLeerLinea = [this](const LineaLeida& l) {
            lineas.push_back(l);
            // The integer line number fills %1 in its own call; the following multi-string arg
            // then fills the lowest placeholders left, %2 to %9.
            sucesos << QStringLiteral("linea %1|%2|%3|%4|%5|%6|%7|%8|%9")
                           .arg(l.numero)
                           .arg(l.descripcion, l.expediente, Importe(l.cantidad), Importe(l.precio),
                                Importe(l.coste), Importe(l.dtoImporte), Importe(l.bruto),
                                Impuestos(l.impuestos))
                    << Impuestos(l.retenciones) +
                           (l.exenta ? QStringLiteral(" exenta") : QString());
        };
        o.AlTerminar = [this](const PieLeido& p) {
            pie = p;
            // The four strings fill %1 to %4 and the line count fills %5 in the second call.
            sucesos << QStringLiteral("pie %1|%2|%3|%4|%5")
                           .arg(p.textoVencimiento, Importe(p.importePago), p.medioPago, p.iban)
                           .arg(p.lineas);
        };
        return o;
    }

    // Reads the whole file through the reader's static entry point, which also handles opening and
    // size checks.
    void Fichero(const QString& ruta) { resultado = LectorFacturae::LeerFichero(ruta, Oyente()); }

    // Feeds the text in slices of trozo bytes, the last one shorter: 10 bytes with trozo 4 give
    // slices of 4, 4 and 2. Empty text makes no Dar call at all, only Terminar.
    void PorTrozos(const QByteArray& texto, qsizetype trozo) {
        LectorFacturae lector(Oyente());
        for (qsizetype i = 0; i < texto.size(); i += trozo)
            lector.Dar(QByteArrayView(texto).sliced(i, std::min(trozo, texto.size() - i)));
        resultado = lector.Terminar();
    }
};

// Lo que se escribe en la salida de error mientras vive: nada, que la
// lectura dice lo suyo en sus mensajes y libxml2 no escribe por su cuenta.
class SalidaDeError {
public:
    // The flush has to come before the redirection so text already buffered for stderr goes to the
    // old destination, not into the capture file.
    SalidaDeError() {
        std::fflush(stderr);
        // A duplicate of fd 2 keeps the real stderr open so Terminar can put it back.
        guardada_ = ::dup(2);
        fichero_ = std::tmpfile();
        ::dup2(::fileno(fichero_), 2);
    }
    // In noFacturas this runs before any assertion, so fd 2 is back in place before a failing
    // check can leave the test.
    QByteArray Terminar() {
        // Flushes again so anything the C stream still buffers lands in the capture file before fd
        // 2 is switched back.
        std::fflush(stderr);
        ::dup2(guardada_, 2);
        ::close(guardada_);
        // The file was written through fd 2, which shares its position, so it has to be rewound
        // before reading from the start.
        std::rewind(fichero_);
        QByteArray escrito;
        char bloque[4096];
        for (std::size_t n; (n = std::fread(bloque, 1, sizeof bloque, fichero_)) > 0;)
            escrito.append(bloque, qsizetype(n));
        std::fclose(fichero_);
        return escrito;
    }

private:
    // Copy of the original stderr descriptor; -1 until the constructor runs.
    int guardada_ = -1;
    // Temporary capture file; tmpfile removes it from disk when it is closed.
    std::FILE* fichero_ = nullptr;
};

// Root tag in the 3.2.1 namespace that the malformed inputs start from, so the error they expect
// comes from the construct under test and not from the root element.
const char kCabeceraHostil[] =
    "<fe:Facturae xmlns:fe=\"http://www.facturae.es/Facturae/2014/v3.2.1/Facturae\">";

} // namespace

// Qt Test runs each private slot as a test; a slot ending in _data supplies rows that the slot of
// the same name reads with QFETCH, once per row.
class TestLectorFacturae : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // El esquema que lleva dentro el programa es el oficial, byte a byte.
    void esquemasIncorporadosSonLosOficiales() {
        // Both embedded resources are compared with the files in the schema folder named by the
        // build.
        for (const char* nombre : {"Facturaev3_2_1.xsd", "xmldsig-core-schema.xsd"}) {
            const QByteArray incorporado = Bytes(QStringLiteral(":/esquemas/") + nombre);
            // Checked before comparing, because two unreadable files would both give empty arrays
            // and compare equal.
            QVERIFY2(!incorporado.isEmpty(), nombre);
            QCOMPARE(incorporado, Bytes(QStringLiteral(VELANDRA_ESQUEMAS "/") + nombre));
        }
    }

    void leeUnaFacturaEntera() {
        Lectura l;
        l.Fichero(kDatos + QStringLiteral("juridica.xml"));
        // On failure the message lists every error the reader gave.
        QVERIFY2(l.resultado.Correcto(), qPrintable(l.resultado.errores.join(u'\n')));
        QVERIFY(l.resultado.leido);
        const CabeceraLeida& c = l.cabecera;
        QCOMPARE(c.versionEsquema, QStringLiteral("3.2.1"));
        QCOMPARE(c.emisor.razonSocial, QStringLiteral("Pérez & Hijos <Instalaciones> S.L."));
        QCOMPARE(c.emisor.nif, QStringLiteral("B15123456"));
        QCOMPARE(c.emisor.correo, QStringLiteral("facturas@perezhijos.example"));
        QCOMPARE(c.comprador.tipoPersona, QStringLiteral("J"));
        QCOMPARE(c.centros.size(), std::size_t(3));
        QCOMPARE(c.centros[0].rol, QStringLiteral("02"));
        QCOMPARE(c.centros[0].codigo, QStringLiteral("L01150019"));
        QCOMPARE(c.centros[2].rol, QStringLiteral("01"));
        QCOMPARE(c.serie, QStringLiteral("A"));
        QCOMPARE(c.numero, QStringLiteral("2024/0017"));
        QCOMPARE(c.fechaExpedicion, QDate(2024, 3, 5));
        QCOMPARE(c.impuestos.size(), std::size_t(4));
        QCOMPARE(*c.impuestos[0].tasa, 21.0);
        QVERIFY(c.retenciones.empty());
        // With a single invoice the executable amount equals the total, and the batch total equals
        // it too.
        QCOMPARE(*c.total, *c.ejecutable);
        QCOMPARE(*c.loteTotal, *c.total);

        // Ten lines, matching the footer's own count checked below.
        QCOMPARE(l.lineas.size(), std::size_t(10));
        const LineaLeida& dto = l.lineas[1];
        QCOMPARE(dto.numero, 2);
        QCOMPARE(dto.descripcion, QStringLiteral("Material eléctrico & accesorios <lote 2>"));
        QCOMPARE(*dto.coste, 100.0);
        QCOMPARE(*dto.dtoTasa, 10.0);
        QCOMPARE(*dto.dtoImporte, 10.0);
        QCOMPARE(dto.dtoMotivo, QStringLiteral("Dto. General"));
        QCOMPARE(*dto.bruto, 90.0);
        QCOMPARE(l.lineas[2].expediente, QStringLiteral("EXP-2024/031"));
        QCOMPARE(l.lineas[2].fechaExpediente, QDate(2024, 2, 15));
        QVERIFY(l.lineas[4].exenta);
        QVERIFY(l.lineas[4].motivoExencion.startsWith(QStringLiteral("Exento de IVA")));
        QCOMPARE(*l.lineas[5].impuestos.at(0).tasa, 7.0);
        QCOMPARE(*l.lineas[6].coste, 25.0); // canon: "25.000000"

        QCOMPARE(l.pie.vencimiento, QDate(2024, 4, 4));
        QCOMPARE(l.pie.medioPago, QStringLiteral("04"));
        QCOMPARE(l.pie.iban, QStringLiteral("ES9121000418450200051332"));
        QVERIFY(l.pie.hayIban);
        QCOMPARE(l.pie.plazos, 1);
        QCOMPARE(l.pie.lineas, 10);
        QVERIFY(!l.pie.firma);
        // La cabecera va antes de la primera línea y el pie después de la última.
        QVERIFY(l.sucesos.first().startsWith(QStringLiteral("cabecera")));
        QVERIFY(l.sucesos.last().startsWith(QStringLiteral("pie")));
    }

    // El documento que se está escribiendo llega a trozos de cualquier tamaño.
    void aTrozosLeeLoMismo() {
        // Each fixture is read whole and then in slices of 1, 3 and 4093 bytes; one-byte slices
        // split every tag, name and entity across calls.
        for (const char* nombre : {"juridica.xml", "fisica.xml", "firmada.xsig"}) {
            Lectura entero;
            entero.Fichero(kDatos + QString::fromLatin1(nombre));
            // The whole read only has to produce data; its errors, whatever they are, must match
            // the sliced reads exactly.
            QVERIFY(entero.resultado.leido);
            const QByteArray texto = Bytes(kDatos + QString::fromLatin1(nombre));
            for (qsizetype trozo : {1, 3, 4093}) {
                Lectura aTrozos;
                aTrozos.PorTrozos(texto, trozo);
                // Same events in the same order, and the same error texts, whatever the slice
                // size.
                QCOMPARE(aTrozos.sucesos, entero.sucesos);
                QCOMPARE(aTrozos.resultado.errores, entero.resultado.errores);
            }
        }
    }

    // De un fichero firmado se lee quién firmó y cuándo, del certificado o,
    // si no lo lleva, del nombre del sujeto; la firma no se juzga.
    void firmado() {
        Lectura l;
        l.Fichero(kDatos + QStringLiteral("firmada.xsig"));
        QVERIFY2(l.resultado.Correcto(), qPrintable(l.resultado.errores.join(u'\n')));
        QVERIFY(l.pie.firma);
        QCOMPARE(l.pie.firma->firmante, QStringLiteral("XOSÉ FERNÁNDEZ VÁZQUEZ"));
        QCOMPARE(l.pie.firma->nif, QStringLiteral("32654321K"));
        // QTimeZone(3600) is a fixed +01:00 offset in seconds; the 250 milliseconds must survive
        // the parse.
        QCOMPARE(l.pie.firma->momento,
                 QDateTime(QDate(2022, 1, 10), QTime(9, 30, 15, 250), QTimeZone(3600)));

        QByteArray texto = Bytes(kDatos + QStringLiteral("firmada.xsig"));
        // Locates the certificate element in the raw bytes so it can be swapped for a subject
        // name.
        const qsizetype desde = texto.indexOf("<ds:X509Certificate>");
        // 21 is the length of "</ds:X509Certificate>", so the range ends just past the closing
        // tag.
        const qsizetype hasta = texto.indexOf("</ds:X509Certificate>") + 21;
        // With no certificate, signer and NIF must come from the CN: "PÉREZ SOUTO MARÍA -
        // 12345678Z" is expected to give the name before " - " and the NIF after it.
        texto.replace(desde, hasta - desde,
                      "<ds:X509SubjectName>CN=PÉREZ SOUTO MARÍA - 12345678Z,"
                      "SERIALNUMBER=IDCES-12345678Z,C=ES</ds:X509SubjectName>");
        Lectura soloNombre;
        // A slice as large as the whole text means a single Dar call.
        soloNombre.PorTrozos(texto, texto.size());
        QVERIFY2(soloNombre.resultado.Correcto(),
                 qPrintable(soloNombre.resultado.errores.join(u'\n')));
        QCOMPARE(soloNombre.pie.firma->firmante, QStringLiteral("PÉREZ SOUTO MARÍA"));
        QCOMPARE(soloNombre.pie.firma->nif, QStringLiteral("12345678Z"));
    }

    // Nada de dentro de la firma se lee como factura: ni un ds:Object
    // añadido con un IBAN, un vencimiento, una forma de pago o una línea, ni
    // un SigningTime que no está en las propiedades firmadas, ni un
    // certificado fuera de KeyInfo. Lo leído es lo mismo que sin ellos.
    void firmaConObjetosAnadidos_data() {
        QTest::addColumn<QByteArray>("ancla");
        QTest::addColumn<QByteArray>("anadido");
        // Rows anchored on the closing tag insert their object just before it, so it sits inside
        // the signature after everything else.
        const QByteArray cierre = "</ds:Signature>";
        QTest::newRow("IBAN") << cierre
                              << QByteArray("<ds:Object><AccountToBeCredited><IBAN>"
                                            "ES7100302053091234567895</IBAN>"
                                            "</AccountToBeCredited></ds:Object>");
        QTest::newRow("vencimiento y forma de pago")
            << cierre
            << QByteArray("<ds:Object><InstallmentDueDate>2031-07-09</InstallmentDueDate>"
                          "<PaymentMeans>02</PaymentMeans></ds:Object>");
        QTest::newRow("una línea")
            << cierre
            << QByteArray("<ds:Object><Items><InvoiceLine><ItemDescription>SERVIZO INVENTADO"
                          "</ItemDescription></InvoiceLine></Items></ds:Object>");
        // Inserted before the first existing ds:Object, so the foreign SigningTime is met before
        // the real one.
        QTest::newRow("SigningTime de otro espacio de nombres, antes")
            << QByteArray("<ds:Object>")
            << QByteArray("<ds:Object><o:QualifyingProperties xmlns:o=\"urn:otro\">"
                          "<o:SignedProperties><o:SignedSignatureProperties><o:SigningTime>"
                          "2003-02-01T04:05:06</o:SigningTime></o:SignedSignatureProperties>"
                          "</o:SignedProperties></o:QualifyingProperties></ds:Object>");
        QTest::newRow("SigningTime de XAdES fuera de las propiedades firmadas")
            << QByteArray("<ds:Object>")
            << QByteArray("<ds:Object><xades:SigningTime xmlns:xades=\"http://uri.etsi.org/"
                          "01903/v1.3.2#\">2003-02-01T04:05:06</xades:SigningTime></ds:Object>");
        // Placed before KeyInfo, so a certificate comes earlier in the document than the real one.
        QTest::newRow("otro certificado antes de KeyInfo")
            << QByteArray("<ds:KeyInfo>")
            << QByteArray("<ds:Object><ds:X509Certificate>AAAA</ds:X509Certificate></ds:Object>");
    }
    void firmaConObjetosAnadidos() {
        QFETCH(QByteArray, ancla);
        QFETCH(QByteArray, anadido);
        const QByteArray original = Bytes(kDatos + QStringLiteral("firmada.xsig"));
        QByteArray texto = original;
        QVERIFY(texto.contains(ancla));
        // Insertion goes before the first occurrence of the anchor only.
        texto.insert(texto.indexOf(ancla), anadido);
        Lectura limpia, conObjeto;
        limpia.PorTrozos(original, original.size());
        // The modified text is fed seven bytes at a time and the clean one in one piece, so the
        // comparison also covers slicing.
        conObjeto.PorTrozos(texto, 7);
        QCOMPARE(conObjeto.sucesos, limpia.sucesos);
        QVERIFY(conObjeto.pie.firma && limpia.pie.firma);
        QCOMPARE(conObjeto.pie.firma->momento, limpia.pie.firma->momento);
        QCOMPARE(conObjeto.pie.firma->firmante, limpia.pie.firma->firmante);
        // The expected IBAN is the one in the fixture's invoice data, not the one injected inside
        // the signature.
        QCOMPARE(conObjeto.pie.iban, QStringLiteral("ES7620770024003102575766"));
        QCOMPARE(conObjeto.pie.lineas, limpia.pie.lineas);
    }

    // Lo que no es una factura 3.2.1 se dice claro, sin leer más de la
    // cuenta, sin entregar nada al oyente y sin expandir ni cargar entidades.
    void noFacturas_data() {
        QTest::addColumn<QByteArray>("texto");
        QTest::addColumn<QString>("mensaje");
        const QByteArray cierre = "</fe:Facturae>";
        // Empty input: the reader gets no Dar call, only Terminar.
        QTest::newRow("vacío") << QByteArray() << "El fichero está vacío";
        QTest::newRow("texto") << QByteArray("Hola, esto es una carta.\n")
                               << "no es XML válido: no empieza por una etiqueta XML";
        // 4096 bytes from a fixed arithmetic pattern, the same on every run.
        QByteArray binario(4096, '\0');
        for (int i = 0; i < binario.size(); ++i)
            binario[i] = char((i * 7919) % 256);
        QTest::newRow("binario") << binario << "no es XML válido";
        // Cut off in the middle of a tag name, so the document never closes.
        QTest::newRow("cortado") << QByteArray(kCabeceraHostil) + "<FileHeader><Schema"
                                 << "no es XML válido";
        QTest::newRow("otra raíz") << QByteArray("<html><body/></html>")
                                   << "no una factura Facturae: su elemento principal es «html»";
        QTest::newRow("versión 3.2")
            << QByteArray("<fe:Facturae xmlns:fe=\"http://www.facturae.es/Facturae/2009/v3.2/"
                          "Facturae\"><FileHeader/></fe:Facturae>")
            << "Facturae de la versión 3.2; Velandra lee y comprueba la versión 3.2.1";
        QTest::newRow("versión 3.2.2")
            << QByteArray("<fe:Facturae xmlns:fe=\"http://www.facturae.gob.es/formato/Versiones/"
                          "Facturaev3_2_2.xml\"/>")
            << "de la versión 3.2.2";
        // Each entity repeats the previous one ten times: a is 10 characters, b 100, and so on up
        // to i at 10^9 characters. Only the DOCTYPE message is expected, so rejection has to
        // happen before any expansion.
        QTest::newRow("mil millones de risas")
            << QByteArray("<?xml version=\"1.0\"?>\n<!DOCTYPE fe:Facturae [\n"
                          " <!ENTITY a \"jajajajaja\">\n"
                          " <!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">\n"
                          " <!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">\n"
                          " <!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">\n"
                          " <!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">\n"
                          " <!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">\n"
                          " <!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\">\n"
                          " <!ENTITY h \"&g;&g;&g;&g;&g;&g;&g;&g;&g;&g;\">\n"
                          " <!ENTITY i \"&h;&h;&h;&h;&h;&h;&h;&h;&h;&h;\">\n"
                          "]>\n") +
                   kCabeceraHostil + "<FileHeader><SchemaVersion>&i;</SchemaVersion>" + cierre
            << "declara un DOCTYPE";
        // Both this row and the next expect the same DOCTYPE message, so neither the local file
        // nor the remote DTD is ever fetched.
        QTest::newRow("entidad externa")
            << QByteArray("<!DOCTYPE fe:Facturae [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>") +
                   kCabeceraHostil + "<FileHeader>&x;</FileHeader>" + cierre
            << "declara un DOCTYPE";
        QTest::newRow("DTD de fuera")
            << QByteArray("<!DOCTYPE fe:Facturae SYSTEM \"http://ejemplo.invalid/f.dtd\">") +
                   kCabeceraHostil + cierre
            << "declara un DOCTYPE";
        // No DOCTYPE at all, so &x; refers to nothing declared.
        QTest::newRow("entidad sin declarar")
            << QByteArray(kCabeceraHostil) + "<FileHeader>&x;</FileHeader>" + cierre
            << "usa una entidad que no está declarada";
        // 300 nested elements that never close; the depth message must be among the errors even
        // though the document is also unfinished.
        QByteArray hondo = kCabeceraHostil;
        for (int i = 0; i < 300; ++i)
            hondo += "<a>";
        QTest::newRow("demasiado hondo") << hondo << "anida demasiados elementos";
        // 17 * 1024 * 1024 = 17,825,792 bytes of text in one element, over the limit the message
        // names.
        QTest::newRow("texto enorme")
            << QByteArray(kCabeceraHostil) + "<FileHeader>" + QByteArray(17 * 1024 * 1024, 'x')
            << "tiene un texto de más de 16 MB";
        QByteArray roto = Bytes(kDatos + QStringLiteral("fisica.xml"));
        // One stray non-ASCII byte ahead of the closing tag breaks the UTF-8 encoding of an
        // otherwise valid invoice.
        roto.insert(roto.indexOf("</TaxIdentification>"), "\xCB");
        QTest::newRow("UTF-8 roto") << roto << "no es XML válido";
        // UTF-16 con un sustituto suelto: libxml2 lo diría por su cuenta.
        QTest::newRow("UTF-16 roto") << QByteArray("\xff\xfe<\x00"
                                                   "a\x00>\x00\x00\xd8\x41\x00<\x00/\x00"
                                                   "a\x00>\x00",
                                                   20)
                                     << "no una factura Facturae";
        // Hallazgo del fuzzing: libxml2 da un motivo u otro según dónde caiga
        // el corte del trozo, pero a trozos tampoco se lee.
        QTest::newRow("UTF-8 roto, del fuzzing")
            << Bytes(QStringLiteral(VELANDRA_DATOS_PRUEBA
                                    "/regresiones/fuzz_comprobacion/utf8-roto-segun-el-corte.xml"))
                   .mid(1)
            << "no es XML válido";
        // QByteArray::replace changes every occurrence, adding an empty second Invoice before the
        // list closes.
        QTest::newRow("dos facturas") << Bytes(kDatos + QStringLiteral("juridica.xml"))
                                             .replace("</Invoices>", "<Invoice/></Invoices>")
                                      << "más de una factura";
    }
    void noFacturas() {
        QFETCH(QByteArray, texto);
        QFETCH(QString, mensaje);
        // First pass in 1 MiB slices, 2^20 bytes, so the 17 MiB row takes 17 full slices and a
        // short one; the second pass uses 5-byte slices.
        for (const qsizetype trozo : {qsizetype(1) << 20, qsizetype(5)}) {
            // Large inputs skip the 5-byte pass, which would mean millions of Dar calls.
            if (trozo == 5 && texto.size() > 100000)
                continue;
            Lectura l;
            // Captures stderr only around the read, so nothing from the reader or libxml2 may
            // reach the terminal.
            SalidaDeError salida;
            l.PorTrozos(texto, trozo);
            QCOMPARE(salida.Terminar(), QByteArray());
            QVERIFY(!l.resultado.Correcto());
            QVERIFY2(l.resultado.errores.join(u'\n').contains(mensaje),
                     qPrintable(l.resultado.errores.join(u'\n')));
            // Every error text has a matching failure record.
            QCOMPARE(l.resultado.errores.size(), qsizetype(l.resultado.fallos.size()));
            // Every row but "dos facturas" must also report that nothing was read.
            if (!QTest::currentDataTag() || QByteArray(QTest::currentDataTag()) != "dos facturas")
                QVERIFY(!l.resultado.leido);
        }
    }

    // Ficheros que ni se abren: demasiado grandes (antes de leerlos), que no
    // son ficheros normales (una tubería bloquearía), o que no existen.
    void ficherosQueNoSeLeen() {
        // The directory and everything made in it are removed when the test ends.
        QTemporaryDir dir;
        const QString grande = dir.filePath(QStringLiteral("grande.XML"));
        {
            QFile f(grande);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // One byte over the reader's limit, so the size check fires before any content is
            // read.
            QVERIFY(f.resize(LectorFacturae::TamanoMaximo + 1)); // disperso: no ocupa disco
        }
        const QString tuberia = dir.filePath(QStringLiteral("tuberia.XML"));
        // mkfifo returns 0 on success; the FIFO has a name that looks like an invoice file.
        QCOMPARE(::mkfifo(QFile::encodeName(tuberia).constData(), 0600), 0);

        // Four paths: too big, a FIFO, a directory and a missing file; the last three must be told
        // apart by message.
        const std::pair<QString, QString> casos[] = {
            {grande, QStringLiteral("Velandra no lee facturas de más de 512 MB")},
            {tuberia, QStringLiteral("no es un fichero normal")},
            {dir.path(), QStringLiteral("no es un fichero normal")},
            {dir.filePath(QStringLiteral("no.XML")), QStringLiteral("No existe el fichero")},
        };
        for (const auto& [ruta, mensaje] : casos) {
            Lectura l;
            l.Fichero(ruta);
            QVERIFY2(l.resultado.errores.join(u'\n').contains(mensaje),
                     qPrintable(ruta + QStringLiteral(": ") + l.resultado.errores.join(u'\n')));
            // None of these cases may reach the callbacks.
            QVERIFY(l.sucesos.isEmpty());
        }
    }

    // Lo que el esquema rechaza se dice con el nombre del dato en la ventana.
    void erroresDelEsquema_data() {
        // viejo is a fragment of juridica.xml, nuevo its replacement, campo the field key a
        // failure must carry and mensaje the start of its text.
        QTest::addColumn<QByteArray>("viejo");
        QTest::addColumn<QByteArray>("nuevo");
        QTest::addColumn<QString>("campo");
        QTest::addColumn<QString>("mensaje");
        QTest::newRow("IBAN vacío")
            << QByteArray("<IBAN>ES9121000418450200051332</IBAN>") << QByteArray("<IBAN/>")
            << "IBAN"
            << "Falta el IBAN: complete la «Cuenta Bancaria» de «Forma de Pago».";
        QTest::newRow("fecha") << QByteArray("<IssueDate>2024-03-05</IssueDate>")
                               << QByteArray("<IssueDate>1-01-01</IssueDate>") << "FechaFactura"
                               << "La fecha de la factura («1-01-01») no es una fecha válida: "
                                  "elíjala en «Fecha».";
        QTest::newRow("precio") << QByteArray("<UnitPriceWithoutTax>50.00</UnitPriceWithoutTax>")
                                << QByteArray("<UnitPriceWithoutTax>NaN</UnitPriceWithoutTax>")
                                << "Linea:2"
                                << "La línea 2 tiene un importe no válido (PRECIO): corríjalo en "
                                   "Detalle Factura.";
        QTest::newRow("C.P.") << QByteArray("<PostCode>15001</PostCode>")
                              << QByteArray("<PostCode>1500</PostCode>") << "Emisor:C.P."
                              << "«C.P.» de Mis Datos no es válido («1500»): debe tener cinco "
                                 "cifras.";
        // The fragment includes the role code that follows, so only the centre with role 03
        // changes, from 9 characters to 11.
        QTest::newRow("código DIR3 largo")
            << QByteArray("<CentreCode>L01150019</CentreCode>\n          <RoleTypeCode>03")
            << QByteArray("<CentreCode>L0115001999</CentreCode>\n          <RoleTypeCode>03")
            << "Centro:03"
            << "El código DIR3 de Unidad Tramitadora del cliente tiene un valor no válido "
               "(«L0115001999»): revise los centros del cliente.";
        // Replacing the first "<Items>" puts an empty Items element ahead of the real one.
        QTest::newRow("sin líneas")
            << QByteArray("<Items>") << QByteArray("<Items/><Items>") << "Lineas"
            << "La factura no tiene líneas";
    }
    void erroresDelEsquema() {
        QFETCH(QByteArray, viejo);
        QFETCH(QByteArray, nuevo);
        QFETCH(QString, campo);
        QFETCH(QString, mensaje);
        QByteArray texto = Bytes(kDatos + QStringLiteral("juridica.xml"));
        QVERIFY(texto.contains(viejo));
        // Replaces only the first match by position, unlike QByteArray::replace with a pattern.
        texto.replace(texto.indexOf(viejo), viejo.size(), nuevo);
        Lectura l;
        // Read in one piece, so any failure comes from the altered fragment and not from slicing.
        l.PorTrozos(texto, texto.size());
        bool visto = false;
        for (const LectorFacturae::Fallo& f : l.resultado.fallos) {
            // Every failure, not only the expected one, must point to a line of the file.
            QVERIFY2(f.lineaFichero > 0, qPrintable(f.mensaje));
            // startsWith leaves room for any text the reader adds after the expected message.
            if (f.campo == campo && f.mensaje.startsWith(mensaje))
                visto = true;
        }
        // The expected field and message must turn up among the reported failures.
        QVERIFY2(visto, qPrintable(l.resultado.errores.join(u'\n')));
    }
};

// Runs without a GUI application; the moc include is needed because a class with Q_OBJECT is
// defined in this .cpp.
QTEST_GUILESS_MAIN(TestLectorFacturae)
#include "TestLectorFacturae.moc"

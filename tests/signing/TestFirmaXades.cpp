/*
 * Exercises the invoice signing path from key to verdict: secret keys that wipe their source, NIF
 * extraction from certificate names, opening PKCS#12 files (also on a worker thread), XAdES
 * signing of Facturae invoices and verification by the program's own checker, xmlsec1, xadesjs and
 * the schema. initTestCase generates the test certificates once into a temporary folder that every
 * later slot reads through Cert. Each signing slot copies a sample invoice into the same folder,
 * signs it to the path from NombreSalidaFirma, then inspects, edits or re-verifies that output.
 * Failures are compared by substring of the message captured by Mensaje, and most rejections also
 * check that nothing was written.
 */
#include "Certificado.h"
#include "ClaveSecreta.h"
#include "Error.h"
#include "Firma.h"
#include "FirmaCertificado.h"
#include "FirmaXades.h"
#include "VerificacionFirma.h"
#include "comun/DialogosPrueba.h"
#include "comun/Ficheros.h"
#include "comun/VerificadoresFirma.h"
#include "document/EsquemaFacturae.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <openssl/pkcs12.h>
#include <thread>
#include <vector>

namespace {

// Builds a key from a C string through a private copy, because the ClaveSecreta constructor zeroes
// the buffer it receives (see the clave slot); without the copy the shared ClavePrueba text would
// be overwritten.
ClaveSecreta Clave(const char* texto = ClavePrueba) {
    QByteArray copia(texto);
    return ClaveSecreta(copia.data(), static_cast<std::size_t>(copia.size()));
}

} // namespace

// Fixture whose temporary folder holds the generated certificates and every invoice written by the
// slots; it lives until the last slot ends.
class TestFirmaXades : public QObject {
    Q_OBJECT

    QTemporaryDir temporal_;
    // Set only in initTestCase, so Cert must not be used before it runs.
    QString certificados_;

    // Joins folder and file name, e.g. Cert("ca.pem") gives "<temporary>/certificados/ca.pem".
    QString Cert(const char* nombre) const { return certificados_ + QLatin1Char('/') + nombre; }
    // CA certificate that xmlsec1 uses as trust anchor when checking signed files.
    QString Ca() const { return Cert("ca.pem"); }

    // Copia una factura de prueba en la carpeta temporal.
    QString Factura(const QString& origen, const QString& nombre) const {
        // Removes any earlier file first because QFile::copy does not overwrite an existing
        // target.
        const QString ruta = temporal_.filePath(nombre);
        QFile::remove(ruta);
        // Returns an empty path on a failed copy, so the following signing or writing step fails
        // visibly.
        return QFile::copy(origen, ruta) ? ruta : QString();
    }

    // Sample invoices live under the data folder given at build time by VELANDRA_DATOS_PRUEBA.
    static QString Datos(const char* nombre) {
        return QStringLiteral(VELANDRA_DATOS_PRUEBA "/document/") + QLatin1String(nombre);
    }

private Q_SLOTS:
    // Runs once before every other slot; the certificate builder reports all its problems as one
    // string, empty meaning success.
    void initTestCase() {
        QVERIFY(temporal_.isValid());
        certificados_ = temporal_.filePath(QStringLiteral("certificados"));
        const QString errores = CrearCertificadosPrueba(certificados_);
        QVERIFY2(errores.isEmpty(), qPrintable(errores));
    }

    // Checks the ownership rules of ClaveSecreta: construction copies and zeroes the source,
    // DesdeTexto empties the QString, a move leaves the source empty and Borrar empties the key.
    void clave() {
        char bytes[] = "secreta";
        ClaveSecreta c(bytes, std::strlen(bytes));
        QCOMPARE(QByteArray(c.Datos(), c.Longitud()), QByteArray("secreta"));
        // El origen queda a cero.
        QCOMPARE(QByteArray(bytes, sizeof bytes - 1), QByteArray(sizeof bytes - 1, '\0'));
        QString texto = QStringLiteral("contraseña");
        ClaveSecreta d = ClaveSecreta::DesdeTexto(texto);
        QVERIFY(texto.isEmpty());
        // The key holds UTF-8 bytes, so "contraseña" (10 characters) gives 11 bytes because the ñ
        // takes two.
        QCOMPARE(QByteArray(d.Datos(), d.Longitud()), QStringLiteral("contraseña").toUtf8());
        // After the move only one object holds the bytes; the moved-from one must report Vacia.
        ClaveSecreta e = std::move(d);
        QVERIFY(d.Vacia());
        e.Borrar();
        QVERIFY(e.Vacia());
    }

    // Rows cover a NIF after an "IDCES-" or "VATES-" prefix, after " - " or "NIF " in a common
    // name, a NIE, and two texts that must yield an empty result, including a NIF-like run inside
    // a longer word.
    void nif_data() {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("nif");
        QTest::newRow("serialNumber") << "IDCES-32654321K"
                                      << "32654321K";
        QTest::newRow("CN con guion") << "PEREZ SOUTO MARIA - 32654321K"
                                      << "32654321K";
        QTest::newRow("CN con NIF") << "GARCIA LOPEZ ANXO - NIF 12345678Z"
                                    << "12345678Z";
        QTest::newRow("NIE") << "X1234567L"
                             << "X1234567L";
        QTest::newRow("entidad") << "VATES-B15123456"
                                 << "B15123456";
        QTest::newRow("dentro de otra palabra") << "AB12345678ZC"
                                                << "";
        QTest::newRow("sin NIF") << "Autoridad de Pruebas"
                                 << "";
    }
    void nif() {
        QFETCH(QString, texto);
        QFETCH(QString, nif);
        QCOMPARE(BuscarNif(texto), nif);
    }

    // The error column is a substring expected in the thrown message, not the whole text.
    void abrirCertificado_data() {
        QTest::addColumn<QString>("fichero");
        QTest::addColumn<QByteArray>("clave");
        QTest::addColumn<QString>("error");
        QTest::newRow("contraseña mala")
            << "valido.p12" << QByteArray("contrasena 1") << "La contraseña del certificado";
        QTest::newRow("sin contraseña") << "valido.p12" << QByteArray() << "no es correcta";
        QTest::newRow("no es PKCS#12")
            << "ca.pem" << QByteArray(ClavePrueba) << "no es un certificado PKCS#12";
        QTest::newRow("no existe")
            << "no_existe.p12" << QByteArray(ClavePrueba) << "No se pudo leer el certificado";
    }
    // Opening is expected to throw for every row; Mensaje runs the call and returns the message it
    // raised.
    void abrirCertificado() {
        QFETCH(QString, fichero);
        QFETCH(QByteArray, clave);
        QFETCH(QString, error);
        const QString mensaje = Mensaje(
            [&] { CertificadoFirma::Abrir(Cert(fichero.toUtf8()), Clave(clave.constData())); });
        QVERIFY2(mensaje.contains(error), qPrintable(mensaje));
    }

    // Un .p12 cuyo MAC pide 2 000 000 000 vueltas (los de verdad, unas miles)
    // se rechaza antes de hacer ninguna: abrirlo no deja ocupado al programa.
    void vueltasDesmedidas() {
        // Rebuilds the valid PKCS#12 with only its MAC iteration count changed, then expects the
        // opening to refuse it by that count.
        QFile fichero(Cert("valido.p12"));
        QVERIFY(fichero.open(QIODevice::ReadOnly));
        const QByteArray der = fichero.readAll();
        // d2i_PKCS12 advances the pointer it is given, hence the separate p rather than the
        // QByteArray data itself.
        const unsigned char* p = reinterpret_cast<const unsigned char*>(der.constData());
        PKCS12* p12 = d2i_PKCS12(nullptr, &p, der.size());
        QVERIFY(p12 != nullptr);
        const ASN1_INTEGER* vueltas = nullptr;
        // Only the iteration count is requested; the other outputs stay null.
        PKCS12_get0_mac(nullptr, nullptr, nullptr, &vueltas, p12);
        QVERIFY(vueltas != nullptr);
        // The get0 pointer refers to the structure's own integer, so setting it changes p12 and
        // the re-encoding below carries 2000000000.
        ASN1_INTEGER_set(const_cast<ASN1_INTEGER*>(vueltas), 2000000000);
        unsigned char* salida = nullptr;
        const int largo = i2d_PKCS12(p12, &salida);
        // Freed before the length check so an early QVERIFY return does not keep the structure
        // alive.
        PKCS12_free(p12);
        QVERIFY(largo > 0);
        const QString ruta = temporal_.filePath(QStringLiteral("vueltas.p12"));
        QVERIFY(Escribir(ruta, QByteArray(reinterpret_cast<const char*>(salida), largo)));
        OPENSSL_free(salida);
        // Clave() uses the valid file's password, so the iteration count is the only difference
        // from a file that opens.
        const QString mensaje = Mensaje([&] { CertificadoFirma::Abrir(ruta, Clave()); });
        QVERIFY2(mensaje.contains(QStringLiteral("vueltas")), qPrintable(mensaje));
        // El mismo fichero con sus vueltas de siempre se abre.
        QVERIFY(CertificadoFirma::Abrir(Cert("valido.p12"), Clave()).Datos().bitsClave == 2048);
    }

    // Abrir el certificado con la espera de la ventana (en otro hilo): lo
    // mismo que sin ella; cancelada la espera, nada se abre ni se dice, y
    // la apertura abandonada acaba en su hilo sin tocar nada de quien llamó.
    void aperturaEnOtroHilo() {
        // Records each dialog shown and answers password prompts from a queue.
        DialogosGrabados dialogos;
        std::vector<std::thread> hilos;
        // Builds the runner AbrirCertificadoPidiendoClave receives: it starts the opening job on a
        // new thread and either waits for it, returning true, or leaves it running and returns
        // false as if the user cancelled the wait.
        const auto enHilo = [&](bool cancelar) {
            // cancelar is captured by value because enHilo's parameter ends when enHilo returns;
            // hilos is captured by reference so every started thread can be joined at the end.
            return [&, cancelar](const std::function<void()>& abrir) {
                hilos.emplace_back(abrir);
                if (!cancelar)
                    hilos.back().join();
                return !cancelar;
            };
        };
        // One correct password queued: the first call needs exactly one prompt.
        dialogos.respuestas.enqueue(QString::fromUtf8(ClavePrueba));
        const auto abierto =
            AbrirCertificadoPidiendoClave(Cert("valido.p12"), dialogos, enHilo(false));
        QVERIFY(abierto.has_value());
        QCOMPARE(abierto->Datos().titular, QStringLiteral("PEREZ SOUTO MARIA - 32654321K"));

        // Una contraseña mala en el hilo se dice y se vuelve a pedir.
        dialogos.respuestas.enqueue(QStringLiteral("mala"));
        dialogos.respuestas.enqueue(QString::fromUtf8(ClavePrueba));
        QVERIFY(AbrirCertificadoPidiendoClave(Cert("valido.p12"), dialogos, enHilo(false)));
        // Four entries: the prompt from the first call, then the bad password's prompt, its error
        // and the second prompt of this call.
        QCOMPARE(dialogos.Tipos(), (QStringList{"clave", "clave", "error", "clave"}));

        // Clears the record so the cancelled call's dialogs are counted alone.
        dialogos.mostrados.clear();
        dialogos.respuestas.enqueue(QString::fromUtf8(ClavePrueba));
        QVERIFY(!AbrirCertificadoPidiendoClave(Cert("valido.p12"), dialogos, enHilo(true)));
        // Only the prompt appears; the abandoned thread must show neither success nor error.
        QCOMPARE(dialogos.Tipos(), QStringList{"clave"});
        // Threads left running after cancellation are joined here; destroying a joinable
        // std::thread would call std::terminate.
        for (std::thread& h : hilos)
            if (h.joinable())
                h.join();
    }

    // Reads the fields extracted from the valid certificate generated in initTestCase.
    void datosCertificado() {
        const CertificadoFirma c = CertificadoFirma::Abrir(Cert("valido.p12"), Clave());
        const DatosCertificado& d = c.Datos();
        QCOMPARE(d.titular, QStringLiteral("PEREZ SOUTO MARIA - 32654321K"));
        QCOMPARE(d.nif, QStringLiteral("32654321K"));
        QCOMPARE(d.emisor, QStringLiteral("Autoridad de Pruebas de Velandra"));
        // Generated validity must reach more than a year ahead, so the check does not start
        // failing soon.
        QVERIFY(d.validoHasta > QDateTime::currentDateTimeUtc().addYears(1));
        QVERIFY(d.usoFirma);
        QCOMPARE(d.bitsClave, 2048);
        // An empty MotivoRechazo means the certificate is usable at the given moment.
        QVERIFY(c.MotivoRechazo(QDateTime::currentDateTime()).isEmpty());
        // Pasada su fecha de caducidad, el mismo certificado ya no sirve.
        QVERIFY(c.MotivoRechazo(d.validoHasta.addDays(1)).contains(QStringLiteral("caducó")));
    }

    // Los certificados que no sirven: nada se escribe y el mensaje dice por qué.
    void rechazos_data() {
        // Each certificate opens, but signing with it must throw the reason given in the error
        // column.
        QTest::addColumn<QString>("fichero");
        QTest::addColumn<QString>("error");
        QTest::newRow("caducado") << "caducado.p12"
                                  << "caducó el 01/01/2021";
        QTest::newRow("sin uso de firma") << "sin_firma.p12"
                                          << "no permite firmar";
        QTest::newRow("1024 bits") << "corto.p12"
                                   << "es de 1024 bits";
    }
    // The refusal comes from FirmarXades rather than from opening, and no output file may exist
    // afterwards.
    void rechazos() {
        QFETCH(QString, fichero);
        QFETCH(QString, error);
        const CertificadoFirma c = CertificadoFirma::Abrir(Cert(fichero.toUtf8()), Clave());
        const QString entrada = Factura(Datos("fisica.xml"), QStringLiteral("rechazo.xml"));
        const QString salida = NombreSalidaFirma(entrada);
        const QString mensaje = Mensaje([&] { FirmarXades(entrada, salida, c); });
        QVERIFY2(mensaje.contains(error), qPrintable(mensaje));
        QVERIFY(!QFileInfo::exists(salida));
    }

    // Cada fichero firmado: lo acepta el verificador propio, xmlsec1 y
    // xadesjs, y sigue cumpliendo el esquema oficial; con un importe cambiado,
    // los tres lo rechazan.
    void firmaYVerifica_data() {
        // Each row signs one sample invoice and runs all verifiers on the result.
        QTest::addColumn<QString>("origen");
        // Bytes appended after the invoice's root element before signing.
        QTest::addColumn<QByteArray>("anadido");
        // Expected substring in the joined warnings; empty means no warnings at all.
        QTest::addColumn<QString>("aviso");
        QTest::newRow("persona física, su NIF") << Datos("fisica.xml") << QByteArray() << "";
        // The signer's NIF 32654321K differs from the issuer's B15123456, which must raise this
        // warning.
        QTest::newRow("entidad, otro NIF") << Datos("juridica.xml") << QByteArray()
                                           << "el emisor de la factura tiene el NIF "
                                              "B15123456";
        // Con algo tras la raíz la factura se escribe desde el árbol.
        QTest::newRow("comentario tras la raíz")
            << Datos("fisica.xml") << QByteArray("<!-- fin -->\n") << "";
    }
    void firmaYVerifica() {
        QFETCH(QString, origen);
        QFETCH(QByteArray, anadido);
        QFETCH(QString, aviso);
        // A name with a space and an ñ checks that non-ASCII paths survive signing and
        // verification.
        const QString entrada = Factura(origen, QStringLiteral("Factura 1 ñ.xml"));
        // Rewrites the copy with the extra bytes; with an empty addition the content is unchanged.
        QVERIFY(Escribir(entrada, Bytes(entrada) + anadido));
        const QString salida = NombreSalidaFirma(entrada);
        QFile::remove(salida);
        const CertificadoFirma c = CertificadoFirma::Abrir(Cert("valido.p12"), Clave());
        // The signing time is passed in, a minute back, so the verifier's reported moment can be
        // compared exactly.
        const QDateTime momento = QDateTime::currentDateTime().addSecs(-60);
        QStringList avisados;
        const auto resultado = FirmarXades(
            entrada, salida, c,
            [&](const QStringList& avisos) {
                avisados = avisos;
                return true;
            },
            momento);
        QVERIFY(resultado.has_value());
        QCOMPARE(resultado->salida, salida);
        QCOMPARE(avisados.join(QLatin1Char('\n')).contains(aviso), true);
        // An empty aviso is contained in any text, so this line separates "no warning" from "some
        // warning".
        QCOMPARE(avisados.isEmpty(), aviso.isEmpty());

        // La factura sin firmar sigue ahí, igual, y la firmada es ella con la firma.
        const QByteArray firmado = Bytes(salida);
        QVERIFY(firmado.contains("<ds:Signature "));
        // Without trailing content the output must begin with the input bytes up to the last
        // closing "</fe:" tag, i.e. the signature is inserted and the rest left as it was.
        if (anadido.isEmpty())
            QVERIFY(firmado.startsWith(Bytes(entrada).left(Bytes(entrada).lastIndexOf("</fe:"))));

        const VerificacionFirma propia = VerificarFirma(salida);
        QVERIFY2(propia.correcta, qPrintable(propia.motivo));
        QCOMPARE(propia.firmante, QStringLiteral("PEREZ SOUTO MARIA - 32654321K"));
        QCOMPARE(propia.nif, QStringLiteral("32654321K"));
        // The stored time keeps whole seconds only: 10:00:05.347 is expected back as 10:00:05.000.
        QCOMPARE(propia.momento, momento.addMSecs(-momento.time().msec()));
        // An empty string from each checker means it accepted the file.
        QString errores = ErroresXmlsec1(salida, Ca());
        QVERIFY2(errores.isEmpty(), qPrintable(errores));
        errores = ErroresXadesjs(salida);
        QVERIFY2(errores.isEmpty(), qPrintable(errores));
        errores = ErroresEsquema(salida);
        QVERIFY2(errores.isEmpty(), qPrintable(errores));

        // Un importe cambiado: los tres lo rechazan.
        const QString cambiada = temporal_.filePath(QStringLiteral("cambiada.XSIG"));
        QVERIFY(Escribir(cambiada, firmado));
        // Puts a 1 before the first InvoiceTotal value, e.g. 100.00 becomes 1100.00.
        QVERIFY(Cambiar(cambiada, "<InvoiceTotal>", "<InvoiceTotal>1"));
        const VerificacionFirma mala = VerificarFirma(cambiada);
        QVERIFY(!mala.correcta);
        QVERIFY2(mala.motivo.contains(QStringLiteral("La factura ha cambiado")),
                 qPrintable(mala.motivo));
        QVERIFY(!ErroresXmlsec1(cambiada, Ca()).isEmpty());
        QVERIFY(!ErroresXadesjs(cambiada).isEmpty());

        // Lo que se acaba de firmar y no verifica no se deja: se borra y se
        // dice por qué; lo que verifica se queda.
        ComprobarFirmaEscrita(salida);
        QVERIFY(QFileInfo::exists(salida));
        try {
            ComprobarFirmaEscrita(cambiada);
            // Reached only if no ErrorVelandra was thrown.
            QFAIL("una firma que no verifica pasó por buena");
        } catch (const ErrorVelandra& e) {
            QVERIFY2(e.mensaje().contains(QStringLiteral("La factura ha cambiado")),
                     qPrintable(e.mensaje()));
        }
        // The rejected file must have been deleted.
        QVERIFY(!QFileInfo::exists(cambiada));
    }

    // Un byte cambiado en cualquier parte de lo firmado hace fallar la
    // comprobación, y el mensaje dice qué ya no coincide.
    void manipulaciones_data() {
        // Each row replaces the text antes by despues in a valid signed file and expects the named
        // check to fail.
        QTest::addColumn<QByteArray>("antes");
        QTest::addColumn<QByteArray>("despues");
        QTest::addColumn<QString>("motivo");
        QTest::newRow("nombre del emisor")
            << QByteArray("<Name>") << QByteArray("<Name>X") << "La factura ha cambiado";
        // Turns the first digit of the signing year from 2 to 1.
        QTest::newRow("fecha de la firma")
            << QByteArray("<xades:SigningTime>2") << QByteArray("<xades:SigningTime>1")
            << "Las propiedades firmadas";
        QTest::newRow("huella de la política")
            << QByteArray("Ohixl6upD6av8N7pEvDABhEL6hM=")
            << QByteArray("Ohixl6upD6av8N7pEvDABhEL6hN=") << "Las propiedades firmadas";
        QTest::newRow("papel del firmante")
            << QByteArray(">emisor<") << QByteArray(">receptor<") << "Las propiedades firmadas";
        // Changes the RSA public exponent shown in KeyInfo.
        QTest::newRow("clave en KeyInfo")
            << QByteArray("<ds:Exponent>\nAQAB") << QByteArray("<ds:Exponent>\nAQAC")
            << "Los datos del certificado";
        // Prefixes extra characters to the signature value.
        QTest::newRow("valor de la firma")
            << QByteArray("-SignatureValue\">") << QByteArray("-SignatureValue\">AAAA")
            << "El valor de la firma";
        // Adds an exclusive canonicalization transform after the enveloped one on the invoice
        // reference.
        QTest::newRow("transformaciones de la factura")
            << QByteArray("enveloped-signature\"/>")
            << QByteArray("enveloped-signature\"/><ds:Transform "
                          "Algorithm=\"http://www.w3.org/2001/10/xml-exc-c14n#\"/>")
            << "La factura ha cambiado";
        // Renames the invoice reference's Id inside SignedInfo, which only the signature value
        // covers.
        QTest::newRow("SignedInfo") << QByteArray("-Reference-Factura\"")
                                    << QByteArray("-Reference-Otra\"") << "El valor de la firma";
    }
    void manipulaciones() {
        QFETCH(QByteArray, antes);
        QFETCH(QByteArray, despues);
        QFETCH(QString, motivo);
        const QString entrada = Factura(Datos("fisica.xml"), QStringLiteral("manipulada.xml"));
        const QString salida = NombreSalidaFirma(entrada);
        QFile::remove(salida);
        const CertificadoFirma c = CertificadoFirma::Abrir(Cert("valido.p12"), Clave());
        // Signed afresh per row, and verified before tampering, so any failure comes from the edit
        // alone.
        QVERIFY(FirmarXades(entrada, salida, c).has_value());
        QVERIFY(VerificarFirma(salida).correcta);
        QVERIFY(Cambiar(salida, antes, despues));
        const VerificacionFirma r = VerificarFirma(salida);
        QVERIFY(!r.correcta);
        QVERIFY2(r.motivo.contains(motivo), qPrintable(r.motivo));
    }

    // Una firma de otra forma (la factura con un filtro XPath en lugar de la
    // transformación envuelta), hecha por xmlsec1 sobre la de este programa:
    // xmlsec1 la da por buena, pero no es la forma de una firma de factura
    // (un XPath puede dejar fuera parte de la factura) y no se admite, ni
    // antes ni después de cambiarle un importe.
    void otraFormaDeFirma() {
        // Signs normally, then turns the output into an xmlsec1 template whose invoice reference
        // uses an XPath filter.
        const QString entrada = Factura(Datos("fisica.xml"), QStringLiteral("xpath.xml"));
        const QString salida = NombreSalidaFirma(entrada);
        QFile::remove(salida);
        const CertificadoFirma c = CertificadoFirma::Abrir(Cert("valido.p12"), Clave());
        QVERIFY(FirmarXades(entrada, salida, c).has_value());
        // La plantilla para xmlsec1: la firma con otra transformación y KeyInfo
        // vacío, que xmlsec1 rellena con el certificado de la clave.
        QString texto = QString::fromUtf8(Bytes(salida));
        // Replaces the enveloped-signature transform by an XPath filter that excludes the
        // Signature element.
        texto.replace(QStringLiteral("<ds:Transform Algorithm=\"http://www.w3.org/2000/09/"
                                     "xmldsig#enveloped-signature\"/>"),
                      QStringLiteral("<ds:Transform "
                                     "Algorithm=\"http://www.w3.org/TR/1999/REC-xpath-19991116\">"
                                     "<ds:XPath>not(ancestor-or-self::ds:Signature)</ds:XPath>"
                                     "</ds:Transform>"));
        // Empties the certificate and the key value so xmlsec1 fills them from the key pair it
        // signs with.
        texto.replace(QRegularExpression(QStringLiteral("<ds:X509Certificate>[^<]*<")),
                      QStringLiteral("<ds:X509Certificate><"));
        // The key value spans several lines, so the dot must also match line breaks.
        texto.replace(QRegularExpression(QStringLiteral("<ds:KeyValue>.*</ds:KeyValue>"),
                                         QRegularExpression::DotMatchesEverythingOption),
                      QStringLiteral("<ds:KeyValue/>"));
        const QString plantilla = temporal_.filePath(QStringLiteral("plantilla.xml"));
        QVERIFY(Escribir(plantilla, texto.toUtf8()));
        const QString otra = temporal_.filePath(QStringLiteral("xpath.XSIG"));
        // xmlsec1 signs with the PEM key and certificate; the Id attributes of SignedProperties
        // and KeyInfo are declared so their same-document references resolve.
        const QString errores =
            ErroresPrograma(QStringLiteral(VELANDRA_XMLSEC1),
                            {QStringLiteral("--sign"), QStringLiteral("--privkey-pem"),
                             Cert("valido.key") + QLatin1Char(',') + Cert("valido.pem"),
                             QStringLiteral("--enabled-reference-uris"),
                             QStringLiteral("empty,same-doc"), QStringLiteral("--id-attr:Id"),
                             QStringLiteral("http://uri.etsi.org/01903/v1.3.2#:SignedProperties"),
                             QStringLiteral("--id-attr:Id"), QStringLiteral("KeyInfo"),
                             QStringLiteral("--output"), otra, plantilla});
        QVERIFY2(errores.isEmpty(), qPrintable(errores));
        // Confirms the XPath transform survived into xmlsec1's output.
        QVERIFY(Bytes(otra).contains("REC-xpath-19991116"));
        const QString deXmlsec1 = ErroresXmlsec1(otra, Ca());
        QVERIFY2(deXmlsec1.isEmpty(), qPrintable(deXmlsec1));
        const VerificacionFirma xpath = VerificarFirma(otra);
        QVERIFY(!xpath.correcta);
        // The file is recognised as signed but refused for its form, with no signer or time
        // reported.
        QVERIFY(xpath.firmada);
        QVERIFY2(xpath.motivo.contains(QStringLiteral("transformaciones que no son las de una "
                                                      "firma envuelta")),
                 qPrintable(xpath.motivo));
        QVERIFY(xpath.firmante.isEmpty() && !xpath.momento.isValid());
        // After an amount change the transformation check still gives the reason.
        QVERIFY(Cambiar(otra, "<InvoiceTotal>", "<InvoiceTotal>1"));
        const VerificacionFirma mal = VerificarFirma(otra);
        QVERIFY(!mal.correcta);
        QVERIFY2(mal.motivo.contains(QStringLiteral("transformaciones")), qPrintable(mal.motivo));
    }

    // Con un aviso y la respuesta "no", no se firma nada.
    void avisoDetiene() {
        const QString entrada = Factura(Datos("juridica.xml"), QStringLiteral("aviso.xml"));
        const QString salida = NombreSalidaFirma(entrada);
        QFile::remove(salida);
        const CertificadoFirma c = CertificadoFirma::Abrir(Cert("valido.p12"), Clave());
        // The juridica invoice raises the NIF warning; answering false makes FirmarXades return an
        // empty result.
        QVERIFY(!FirmarXades(entrada, salida, c, [](const QStringList&) { return false; }));
        QVERIFY(!QFileInfo::exists(salida));
    }

    // Lo que no se firma: el mensaje lo dice y nada se escribe.
    void entradasYSalidasMalas_data() {
        QTest::addColumn<QByteArray>("contenido");
        QTest::addColumn<QString>("salida"); // vacío: la de siempre
        QTest::addColumn<QString>("error");
        // A valid invoice, used by the rows that test only the output path.
        const QByteArray factura = Bytes(Datos("fisica.xml"));
        QTest::newRow("no es XML") << QByteArray("hola") << ""
                                   << "no es un XML bien formado";
        QTest::newRow("otro XML") << QByteArray("<?xml version=\"1.0\"?><a/>") << ""
                                  << "no es una factura Facturae 3.2.1";
        // A DOCTYPE with an internal entity must be refused by name.
        QTest::newRow("con DOCTYPE")
            << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>") << ""
            << "DOCTYPE";
        // "=" makes the output path the input itself.
        QTest::newRow("salida igual a la entrada") << factura << "="
                                                   << "no puede escribirse";
        QTest::newRow("salida carpeta") << factura << "carpeta"
                                        << "no es un fichero normal";
        // The output path is a symbolic link to otro.txt, whose contents must remain unchanged.
        QTest::newRow("salida enlace") << factura << "enlace"
                                       << "es un enlace simbólico";
    }
    void entradasYSalidasMalas() {
        QFETCH(QByteArray, contenido);
        QFETCH(QString, salida);
        QFETCH(QString, error);
        const QString entrada = temporal_.filePath(QStringLiteral("mala.xml"));
        QVERIFY(Escribir(entrada, contenido));
        // Default output path, removed so a leftover from an earlier row cannot pass the final
        // check.
        QString destino = NombreSalidaFirma(entrada);
        QFile::remove(destino);
        const QString otro = temporal_.filePath(QStringLiteral("otro.txt"));
        QVERIFY(Escribir(otro, "no tocar"));
        // Chooses the output for the row; the folder and link are created inside the QVERIFY calls
        // along with the assignment.
        if (salida == QLatin1String("="))
            destino = entrada;
        else if (salida == QLatin1String("carpeta"))
            QVERIFY(QDir().mkpath(destino = temporal_.filePath(QStringLiteral("carpeta.XSIG"))));
        else if (salida == QLatin1String("enlace"))
            QVERIFY(QFile::link(otro, destino = temporal_.filePath(QStringLiteral("enlace.XSIG"))));
        const CertificadoFirma c = CertificadoFirma::Abrir(Cert("valido.p12"), Clave());
        const QString mensaje = Mensaje([&] { FirmarXades(entrada, destino, c); });
        QVERIFY2(mensaje.contains(error), qPrintable(mensaje));
        // The input must be left byte for byte as written.
        QCOMPARE(Bytes(entrada), contenido);
        QCOMPARE(Bytes(otro), QByteArray("no tocar"));
        // Only for the default output; in the other rows the path exists by design.
        if (salida.isEmpty())
            QVERIFY(!QFileInfo::exists(destino));
    }

    // Una factura firmada no se vuelve a firmar; una sin firmar no verifica.
    void yaFirmada() {
        const QString entrada = Factura(Datos("fisica.xml"), QStringLiteral("dos.xml"));
        const QString salida = NombreSalidaFirma(entrada);
        QFile::remove(salida);
        const CertificadoFirma c = CertificadoFirma::Abrir(Cert("valido.p12"), Clave());
        QVERIFY(FirmarXades(entrada, salida, c).has_value());
        // The unsigned input must be reported as carrying no signature.
        QVERIFY(VerificarFirma(entrada).motivo.contains(QStringLiteral("no lleva firma")));
        const QString otra = temporal_.filePath(QStringLiteral("dos-otra.XSIG"));
        // Signing the already signed output must be refused, whatever the new path.
        const QString mensaje = Mensaje([&] { FirmarXades(salida, otra, c); });
        QVERIFY2(mensaje.contains(QStringLiteral("ya está firmada")), qPrintable(mensaje));
    }
};

// Runs the slots without a GUI application; the moc include is needed because the Q_OBJECT class
// lives in this .cpp file.
QTEST_GUILESS_MAIN(TestFirmaXades)
#include "TestFirmaXades.moc"

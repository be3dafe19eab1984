// Firmar con el certificado del proveedor desde las ventanas: elegirlo y verlo
// en "Certificado de firma", y firmar con él tras "Generar Factura" y con
// "Firmar Factura", con la contraseña del diálogo de prueba.
#include "AlmacenRegistros.h"
#include "FirmaRegistros.h"
#include "LibroFacturas.h"
#include "Registro.h"
#include "RegistrosAlGenerar.h"
#include "VerificacionFirma.h"
#include "comun/VerificadoresFirma.h"
#include "document/EsquemaFacturae.h"
#include "gui/AyudaVentana.h"
#include "uCertificado.h"

#include <QLabel>
#include <QSqlDatabase>
#include <QToolButton>

namespace {

// Reads the whole file as UTF-8 text. If the file cannot be opened it returns an empty string, so
// the later checks that expect "[CERTIFICADO]" fail instead of crashing.
QString Leido(const QString& ruta) {
    QFile f(ruta);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

// Qt Test runs each private slot as a test case. initTestCase runs once before the others, so
// certificados_ already holds the generated test certificates when every later slot calls Cert.
class TestVentanaCertificado : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void elegirVerGuardarYQuitar();
    void cerrarSinGuardarPregunta();
    void certificadoQueNoSirve_data();
    void certificadoQueNoSirve();
    void generarFirmaConElCertificado();
    void noVerifactuPideLaClaveUnaVez();
    void noVerifactuSinClaveNoGenera();
    void firmarFacturaConElCertificado();
    void cancelarLaContrasena();
    void registroIlegibleAlFirmar();
    void seAbreDesdeLaVentanaPrincipal();

private:
    // Builds the absolute path of a certificate inside the temporary certificates folder. The file
    // need not exist: "no_existe.p12" is passed on purpose to test saving a missing file.
    QString Cert(const char* nombre) const { return QDir(certificados_.path()).filePath(nombre); }
    // Registry text made of RegistroDeTalleres(true) followed by a [CERTIFICADO] section whose
    // FICHERO key holds the full path of the named certificate, using the same CRLF line endings.
    QByteArray RegistroConCertificado(const char* nombre) const {
        return RegistroDeTalleres(true) + "[CERTIFICADO]\r\nFICHERO=" + Cert(nombre).toUtf8() +
               "\r\n";
    }
    // Extends the registry for valido.p12 with a [VERIFACTU] section in NO VERIFACTU mode and a
    // [PRODUCTOR] section. With this registry, generating an invoice also writes a signed billing
    // record to the book, as noVerifactuPideLaClaveUnaVez checks.
    QByteArray RegistroNoVerifactu() const {
        return RegistroConCertificado("valido.p12") +
               "[VERIFACTU]\r\nMODO=NO VERIFACTU\r\n[PRODUCTOR]\r\nNOMBRE=Programas do Eume "
               "SL\r\nNIF=B15022735\r\n";
    }
    // Lives as long as the test object, so the certificates created in initTestCase stay available
    // to every slot and are removed only at the end.
    QTemporaryDir certificados_;
};

// If the temporary folder or the certificates cannot be created, the run stops here, and the
// returned error text is printed.
void TestVentanaCertificado::initTestCase() {
    QVERIFY(certificados_.isValid());
    const QString errores = CrearCertificadosPrueba(certificados_.path());
    QVERIFY2(errores.isEmpty(), qPrintable(errores));
}

void TestVentanaCertificado::elegirVerGuardarYQuitar() {
    QTemporaryDir carpeta;
    DialogosGrabados dialogos;
    TFormCertificado ventana(carpeta.path(), &dialogos);
    ventana.show();
    auto* fichero = ventana.findChild<QLineEdit*>(QStringLiteral("EditFichero"));
    auto* estado = ventana.findChild<QLabel*>(QStringLiteral("EtiquetaEstado"));
    QVERIFY(fichero->text().isEmpty());
    QCOMPARE(estado->text(),
             QStringLiteral("Sin certificado, las facturas se firman con AutoFirma."));

    // Elegido el fichero, se pide la contraseña; una equivocada se dice y se
    // vuelve a pedir.
    dialogos.respuestas << Cert("valido.p12") << QStringLiteral("no es esta")
                        << QString::fromUtf8(ClavePrueba);
    // The queued answers are consumed in the order the dialogs appear: the path for the open
    // dialog, then the wrong password, then the right one. The wrong password produces an error
    // and a second password prompt, which gives the sequence abrir, clave, error, clave.
    QTest::mouseClick(ventana.findChild<QToolButton*>(QStringLiteral("BotonElegir")),
                      Qt::LeftButton);
    QCOMPARE(dialogos.Tipos(), (QStringList{"abrir", "clave", "error", "clave"}));
    QCOMPARE(dialogos.De(QStringLiteral("abrir")).at(0).filtros.value(0),
             QStringLiteral("Certificados (*.p12 *.pfx)"));
    QVERIFY(dialogos.De(QStringLiteral("error"))
                .at(0)
                .texto.contains(QStringLiteral("La contraseña del certificado")));
    // Holder and NIF are filled from the certificate only after the correct password has opened
    // it.
    QCOMPARE(ventana.findChild<QLineEdit*>(QStringLiteral("EditTitular"))->text(),
             QStringLiteral("PEREZ SOUTO MARIA - 32654321K"));
    QCOMPARE(ventana.findChild<QLineEdit*>(QStringLiteral("EditNif"))->text(),
             QStringLiteral("32654321K"));
    QVERIFY(!ventana.findChild<QLineEdit*>(QStringLiteral("EditCaducidad"))->text().isEmpty());
    // QVERIFY2 prints the actual label text if it does not start as expected.
    QVERIFY2(estado->text().startsWith(QStringLiteral("Sirve para firmar hasta el ")),
             qPrintable(estado->text()));

    // Guardar escribe la ruta entera y nunca la contraseña.
    QTest::mouseClick(ventana.findChild<QToolButton*>(QStringLiteral("BotonGuardar")),
                      Qt::LeftButton);
    // The stored value is the full path. Reading the ini file directly proves the section exists
    // and that the password was not written.
    QCOMPARE(LeerCertificadoFirma(carpeta.path()), Cert("valido.p12"));
    const QString ini = Leido(RutaRegistro(carpeta.path()));
    QVERIFY(ini.contains(QStringLiteral("[CERTIFICADO]")));
    QVERIFY(!ini.contains(QString::fromUtf8(ClavePrueba)));

    // Un fichero que no existe no se guarda.
    fichero->setText(Cert("no_existe.p12"));
    // Saving a path that does not exist shows an error containing "no existe" and leaves the
    // earlier saved path unchanged, as the next comparison checks.
    QTest::mouseClick(ventana.findChild<QToolButton*>(QStringLiteral("BotonGuardar")),
                      Qt::LeftButton);
    QVERIFY(
        dialogos.De(QStringLiteral("error")).last().texto.contains(QStringLiteral("no existe")));
    QCOMPARE(LeerCertificadoFirma(carpeta.path()), Cert("valido.p12"));

    // Quitarlo vuelve a AutoFirma.
    QTest::mouseClick(ventana.findChild<QToolButton*>(QStringLiteral("BotonQuitar")),
                      Qt::LeftButton);
    // Removing the certificate clears the stored path, so the label goes back to the
    // no-certificate message.
    QCOMPARE(LeerCertificadoFirma(carpeta.path()), QString());
    QCOMPARE(estado->text(),
             QStringLiteral("Sin certificado, las facturas se firman con AutoFirma."));
}

// Both blocks share one folder and one dialog recorder. Each window is scoped so that it is
// destroyed before the next one is built.
void TestVentanaCertificado::cerrarSinGuardarPregunta() {
    QTemporaryDir carpeta;
    DialogosGrabados dialogos;
    {
        // Elegido y cerrado diciendo que no: nada guardado.
        TFormCertificado ventana(carpeta.path(), &dialogos);
        ventana.show();
        ventana.findChild<QLineEdit*>(QStringLiteral("EditFichero"))->setText(Cert("valido.p12"));
        // A false answer refuses the unsaved-changes question that reject raises because the file
        // field was edited. Afterwards the window closes and nothing is stored.
        dialogos.respuestas << false;
        ventana.reject();
        QCOMPARE(dialogos.Tipos(), QStringList{"pregunta"});
        QVERIFY(!ventana.isVisible());
        QCOMPARE(LeerCertificadoFirma(carpeta.path()), QString());
    }
    {
        // Diciendo que sí, se guarda al cerrar; sin cambios, no se pregunta.
        dialogos.mostrados.clear();
        TFormCertificado ventana(carpeta.path(), &dialogos);
        ventana.show();
        ventana.findChild<QLineEdit*>(QStringLiteral("EditFichero"))->setText(Cert("valido.p12"));
        // A true answer to the same question makes the close button save before closing.
        dialogos.respuestas << true;
        QTest::mouseClick(ventana.findChild<QToolButton*>(QStringLiteral("BotonCerrar")),
                          Qt::LeftButton);
        QVERIFY(!ventana.isVisible());
        QCOMPARE(LeerCertificadoFirma(carpeta.path()), Cert("valido.p12"));
        // The same window is shown again after saving, so there are no pending changes. The
        // recorder was cleared, so an empty list proves that reject asked nothing.
        ventana.show();
        dialogos.mostrados.clear();
        ventana.reject();
        QVERIFY(dialogos.mostrados.isEmpty());
    }
}

// Each row pairs a certificate file with a fragment that must appear both in the state label and
// in the error shown on saving.
void TestVentanaCertificado::certificadoQueNoSirve_data() {
    QTest::addColumn<QString>("nombre");
    QTest::addColumn<QString>("dice");
    QTest::newRow("caducado") << "caducado.p12"
                              << "caducó el";
    QTest::newRow("sin uso de firma") << "sin_firma.p12"
                                      << "no permite firmar";
    QTest::newRow("clave corta") << "corto.p12"
                                 << "1024 bits";
}

void TestVentanaCertificado::certificadoQueNoSirve() {
    QFETCH(QString, nombre);
    QFETCH(QString, dice);
    QTemporaryDir carpeta;
    DialogosGrabados dialogos;
    TFormCertificado ventana(carpeta.path(), &dialogos);
    ventana.show();
    // The temporary QByteArray from toUtf8 lives until the end of the full expression, so the
    // pointer passed to Cert stays valid.
    dialogos.respuestas << Cert(nombre.toUtf8().constData()) << QString::fromUtf8(ClavePrueba);
    QTest::mouseClick(ventana.findChild<QToolButton*>(QStringLiteral("BotonElegir")),
                      Qt::LeftButton);
    // Se ve de quién es y por qué no sirve.
    QCOMPARE(ventana.findChild<QLineEdit*>(QStringLiteral("EditNif"))->text(),
             QStringLiteral("32654321K"));
    const QString estado = ventana.findChild<QLabel*>(QStringLiteral("EtiquetaEstado"))->text();
    QVERIFY2(estado.contains(dice), qPrintable(estado));
    // Y no se puede guardar como certificado de firma: se dice por qué.
    QTest::mouseClick(ventana.findChild<QToolButton*>(QStringLiteral("BotonGuardar")),
                      Qt::LeftButton);
    const auto errores = dialogos.De(QStringLiteral("error"));
    QVERIFY(!errores.isEmpty());
    QVERIFY2(errores.last().texto.contains(dice), qPrintable(errores.last().texto));
    QCOMPARE(LeerCertificadoFirma(carpeta.path()), QString());
    // Cerrar sin guardarlo pregunta; decir que sí tampoco lo guarda.
    dialogos.respuestas << true;
    // Answering yes to the close question tries to save. Saving fails for an unusable certificate,
    // so the window stays visible and nothing is stored.
    ventana.reject();
    QVERIFY(ventana.isVisible());
    QCOMPARE(LeerCertificadoFirma(carpeta.path()), QString());
}

void TestVentanaCertificado::generarFirmaConElCertificado() {
    VentanaDePrueba v(RegistroConCertificado("valido.p12"));
    EscribirUnaLinea(v, QStringLiteral("Mantenimiento"), QStringLiteral("3"), QStringLiteral("10"));
    const QString elegido = QDir(v.carpeta.path()).filePath(QStringLiteral("fac 1"));
    // El nombre, la contraseña y el sí al aviso del NIF del certificado, que
    // no es el del emisor.
    v.dialogos.respuestas << elegido << QString::fromUtf8(ClavePrueba) << true;
    // Clicking AdvSmoothButton3 opens the save dialog, then the password prompt, then a question
    // whose text names the issuer NIF B15000003. That NIF differs from the certificate's
    // 32654321K, and the queued true answers yes.
    QTest::mouseClick(v.Control<QToolButton>(QStringLiteral("AdvSmoothButton3")), Qt::LeftButton);

    QCOMPARE(v.dialogos.Tipos(), (QStringList{"guardar", "clave", "pregunta"}));
    QVERIFY(v.MostradosDe(QStringLiteral("pregunta"))
                .at(0)
                .texto.contains(QStringLiteral("B15000003")));
    // The chosen name gets two extensions, for example "fac 1" gives "fac 1.XML" for the invoice
    // and "fac 1.XSIG" for the signed copy.
    const QString escrito = elegido + QStringLiteral(".XML");
    const QString firmado = elegido + QStringLiteral(".XSIG");
    // The signature is checked three ways: by the program's own verifier, against the schema, and
    // by xmlsec1 against ca.pem.
    const VerificacionFirma verificada = VerificarFirma(firmado);
    QVERIFY2(verificada.correcta, qPrintable(verificada.motivo));
    QCOMPARE(verificada.nif, QStringLiteral("32654321K"));
    QCOMPARE(ErroresEsquema(firmado), QString());
    QCOMPARE(ErroresXmlsec1(firmado, Cert("ca.pem")), QString());
    QCOMPARE(v.Estado(),
             QStringLiteral("Factura guardada en %1 y firmada en %2.")
                 .arg(QDir::toNativeSeparators(escrito), QDir::toNativeSeparators(firmado)));
    // La firma queda en el libro, con la factura, a la hora que dice la
    // firma (como en velandra-cli firmar), después de escrita la factura.
    const auto asientos = LibroFacturas(v.carpeta.path()).Listar({});
    // Exactly one book entry, pointing to the absolute path of the signed file.
    QCOMPARE(asientos.size(), std::size_t(1));
    QCOMPARE(asientos.front().RutaFirmada, QFileInfo(firmado).absoluteFilePath());
    // The signing time in the book equals the time read from the signature. Escrita may be at most
    // one second after Firmada, which allows for rounding to whole seconds.
    QCOMPARE(asientos.front().Firmada, verificada.momento);
    QVERIFY(asientos.front().Escrita <= asientos.front().Firmada.addSecs(1));
    // Sin modo elegido, sin registro: se dice al pie.
    QCOMPARE(v.Control<QLabel>(QStringLiteral("LineaRegistros"))->text(), MensajeSinRegistro());
}

// En NO VERI*FACTU la contraseña se pide una vez: firma el registro de la
// factura, en el libro y encadenado, y la factura.
void TestVentanaCertificado::noVerifactuPideLaClaveUnaVez() {
    VentanaDePrueba v(RegistroNoVerifactu());
    EscribirUnaLinea(v, QStringLiteral("Mantenimiento"), QStringLiteral("3"), QStringLiteral("10"));
    const QString elegido = QDir(v.carpeta.path()).filePath(QStringLiteral("fac 5"));
    // Only one "clave" appears in the dialog sequence, which proves that a single password serves
    // both the billing record and the invoice.
    v.dialogos.respuestas << elegido << QString::fromUtf8(ClavePrueba) << true;
    QTest::mouseClick(v.Control<QToolButton>(QStringLiteral("AdvSmoothButton3")), Qt::LeftButton);

    QCOMPARE(v.dialogos.Tipos(), (QStringList{"guardar", "clave", "pregunta"}));
    QVERIFY(VerificarFirma(elegido + QStringLiteral(".XSIG")).correcta);
    QCOMPARE(v.Control<QLabel>(QStringLiteral("LineaRegistros"))->text(),
             QStringLiteral("Registro de facturación hecho y firmado."));
    {
        // The named connection "prueba" avoids clashing with any default connection. The inner
        // block destroys db before removeDatabase, which Qt needs to release the connection.
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("prueba"));
        db.setDatabaseName(QDir(v.carpeta.path()).filePath(QStringLiteral("Facturas.db")));
        QVERIFY(db.open());
        // The book holds one record. The rows collected by RecorrerRegistros carry its XML, whose
        // signature must verify, and ComprobarRegistros must find the chain correct.
        const std::vector<FilaRegistro> filas = ListarRegistros(db);
        QCOMPARE(filas.size(), std::size_t(1));
        std::vector<FilaRegistro> conXml;
        RecorrerRegistros(db, {}, true, [&](const FilaRegistro& f) { conXml.push_back(f); });
        QCOMPARE(conXml.size(), std::size_t(1));
        QVERIFY(VerificarFirmaRegistro(conXml.front().xml).correcta);
        const ComprobacionRegistros c = ComprobarRegistros(db);
        QVERIFY2(c.Correcta(), qPrintable(c.Mensajes().join(u'\n')));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("prueba"));
}

// Cancelar la contraseña en NO VERI*FACTU no deja una factura sin registro:
// no se escribe y se dice por qué.
void TestVentanaCertificado::noVerifactuSinClaveNoGenera() {
    VentanaDePrueba v(RegistroNoVerifactu());
    EscribirUnaLinea(v, QStringLiteral("Mantenimiento"), QStringLiteral("3"), QStringLiteral("10"));
    const QString elegido = QDir(v.carpeta.path()).filePath(QStringLiteral("fac 6"));
    // An empty QVariant answer cancels the password dialog.
    v.dialogos.respuestas << elegido << QVariant();
    QTest::mouseClick(v.Control<QToolButton>(QStringLiteral("AdvSmoothButton3")), Qt::LeftButton);
    // In this mode, cancelling means no XML is written, exactly one error mentions NO VERI*FACTU,
    // and the status says the invoice was not saved.
    QVERIFY(!QFileInfo::exists(elegido + QStringLiteral(".XML")));
    QCOMPARE(v.MostradosDe(QStringLiteral("error")).size(), 1);
    QVERIFY(v.MostradosDe(QStringLiteral("error"))
                .at(0)
                .texto.contains(QStringLiteral("NO VERI*FACTU")));
    QCOMPARE(v.Estado(), QStringLiteral("No se ha guardado la factura."));
}

void TestVentanaCertificado::firmarFacturaConElCertificado() {
    // Primero una factura sin firmar, generada sin certificado ni AutoFirma.
    VentanaDePrueba v(RegistroDeTalleres(true));
    EscribirUnaLinea(v, QStringLiteral("Mantenimiento"), QStringLiteral("3"), QStringLiteral("10"));
    const QString elegido = QDir(v.carpeta.path()).filePath(QStringLiteral("fac 2"));
    v.dialogos.respuestas << elegido;
    // Without a [CERTIFICADO] section, only the file name is asked, and the invoice is written
    // unsigned.
    QTest::mouseClick(v.Control<QToolButton>(QStringLiteral("AdvSmoothButton3")), Qt::LeftButton);
    const QString escrito = elegido + QStringLiteral(".XML");
    QVERIFY(QFileInfo::exists(escrito));
    QVERIFY(!QFileInfo::exists(elegido + QStringLiteral(".XSIG")));

    // Con el certificado guardado, "Firmar Factura" firma con él.
    GuardarCertificadoFirma(v.carpeta.path(), Cert("valido.p12"));
    // Clearing the recorder means Tipos shows only the dialogs of the signing that follows.
    v.dialogos.mostrados.clear();
    v.dialogos.respuestas << escrito << QString::fromUtf8(ClavePrueba) << true;
    // AdvSmoothButton1 asks for the XML to open, then the password, then the NIF question, and
    // writes the .XSIG next to the XML.
    QTest::mouseClick(v.Control<QToolButton>(QStringLiteral("AdvSmoothButton1")), Qt::LeftButton);
    QCOMPARE(v.dialogos.Tipos(), (QStringList{"abrir", "clave", "pregunta"}));
    const QString firmado = elegido + QStringLiteral(".XSIG");
    QVERIFY(VerificarFirma(firmado).correcta);
    QCOMPARE(v.Estado(),
             QStringLiteral("Factura firmada en %1.").arg(QDir::toNativeSeparators(firmado)));

    // Firmada ya, no se firma otra vez encima: se dice por qué.
    v.dialogos.respuestas << firmado << QString::fromUtf8(ClavePrueba);
    // Choosing the already signed .XSIG gives an error and a status starting "No se ha firmado",
    // so nothing is signed over it.
    QTest::mouseClick(v.Control<QToolButton>(QStringLiteral("AdvSmoothButton1")), Qt::LeftButton);
    QVERIFY(!v.MostradosDe(QStringLiteral("error")).isEmpty());
    QVERIFY(v.Estado().startsWith(QStringLiteral("No se ha firmado")));
}

void TestVentanaCertificado::cancelarLaContrasena() {
    VentanaDePrueba v(RegistroConCertificado("valido.p12"));
    EscribirUnaLinea(v, QStringLiteral("Mantenimiento"), QStringLiteral("3"), QStringLiteral("10"));
    const QString elegido = QDir(v.carpeta.path()).filePath(QStringLiteral("fac 3"));
    v.dialogos.respuestas << elegido << QVariant(); // cancela la contraseña
    // The password is cancelled after the name was given, so the XML remains but no .XSIG is
    // written, and the status says it was not signed.
    QTest::mouseClick(v.Control<QToolButton>(QStringLiteral("AdvSmoothButton3")), Qt::LeftButton);
    QVERIFY(QFileInfo::exists(elegido + QStringLiteral(".XML")));
    QVERIFY(!QFileInfo::exists(elegido + QStringLiteral(".XSIG")));
    QCOMPARE(v.Estado(), QStringLiteral("Factura guardada en %1; no se ha firmado.")
                             .arg(QDir::toNativeSeparators(elegido + QStringLiteral(".XML"))));
}

void TestVentanaCertificado::registroIlegibleAlFirmar() {
    // Registro.Ini crece más allá de lo que se lee mientras la ventana está
    // abierta: la factura se escribe igual y se dice que no se firmó.
    VentanaDePrueba v(RegistroConCertificado("valido.p12"));
    EscribirUnaLinea(v, QStringLiteral("Mantenimiento"), QStringLiteral("3"), QStringLiteral("10"));
    // Appending LimiteRegistro bytes of ';' after the window has opened makes the registry
    // unreadable at signing time. The invoice is still written, and exactly one error is shown.
    v.Escribir(QStringLiteral("Registro.Ini"),
               RegistroConCertificado("valido.p12") + QByteArray(LimiteRegistro, ';'));
    const QString elegido = QDir(v.carpeta.path()).filePath(QStringLiteral("fac 4"));
    v.dialogos.respuestas << elegido;
    QTest::mouseClick(v.Control<QToolButton>(QStringLiteral("AdvSmoothButton3")), Qt::LeftButton);
    const QString escrito = elegido + QStringLiteral(".XML");
    QVERIFY(QFileInfo::exists(escrito));
    QCOMPARE(v.MostradosDe(QStringLiteral("error")).size(), 1);
    QCOMPARE(v.Estado(), QStringLiteral("Factura guardada en %1; no se ha firmado.")
                             .arg(QDir::toNativeSeparators(escrito)));
}

void TestVentanaCertificado::seAbreDesdeLaVentanaPrincipal() {
    VentanaDePrueba v(RegistroConCertificado("valido.p12"));
    // The main-window button must be visible, carry the accessible name "Certificado de firma" and
    // the shortcut Ctrl+Shift+F.
    QToolButton* boton = v.Control<QToolButton>(QStringLiteral("AdvSmoothButton9"));
    QVERIFY(boton->isVisible());
    QCOMPARE(boton->accessibleName(), QStringLiteral("Certificado de firma"));
    bool vista = false;
    QString mostrado;
    // The callback runs while the dialog named FormCertificado is open and captures its file
    // field; vista records that it opened.
    AlAbrirse(
        QStringLiteral("FormCertificado"),
        [&mostrado](QDialog* d) {
            mostrado = d->findChild<QLineEdit*>(QStringLiteral("EditFichero"))->text();
        },
        &vista);
    QCOMPARE(boton->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+F")));
    QTest::mouseClick(boton, Qt::LeftButton);
    QVERIFY(vista);
    // The field shows the stored path with native separators.
    QCOMPARE(mostrado, QDir::toNativeSeparators(Cert("valido.p12")));
}

// QTEST_MAIN creates the application and runs the slots. The moc include is needed because the
// Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(TestVentanaCertificado)
#include "TestVentanaCertificado.moc"

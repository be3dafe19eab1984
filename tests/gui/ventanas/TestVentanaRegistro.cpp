/*
 * Drives the TFormRegistro window through QTest as a user would, then checks both the widgets and
 * the Registro.Ini text it writes. Controls are found by object name, and the test clicks radio
 * buttons and the save or close buttons and types into line edits. Each test gets its own
 * QTemporaryDir as the program folder and a DialogosGrabados whose mostrados list shows which
 * messages the window raised; an empty list means none were raised. Stored data is seeded before
 * the window is constructed, either as raw INI text or through GuardarCertificadoFirma and
 * GuardarModoRegistros. Only dejarVerifactu changes the shared "today" through FijarHoyRegistros,
 * and it sets it back before it ends.
 */
#include "Registro.h"
#include "comun/DialogosPrueba.h"
#include "comun/Ficheros.h"
#include "uRegistro.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

// Returns an empty string when the file cannot be opened, which covers a file that was never
// written. It turns CRLF into LF so the expected texts can use plain "\n" whatever line endings
// the writer used, for example "CP=15001\r\n" becomes "CP=15001\n".
QString LeerTexto(const QString& ruta) {
    QFile f(ruta);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll()).replace(QLatin1String("\r\n"), QLatin1String("\n"));
}

} // namespace

// Each private slot is one test. Every test builds its window on the stack, so the window is
// destroyed when the slot returns.
class TestVentanaRegistro : public QObject {
    Q_OBJECT

    QLineEdit* Casilla(QWidget& w, const char* nombre) {
        // Returns null when no QLineEdit with that object name exists. Callers dereference the
        // result directly, except the loop in guardarPersonaFisica, which checks it first.
        return w.findChild<QLineEdit*>(QLatin1String(nombre));
    }
    // Same lookup as Casilla, for any widget type, for example Control<QRadioButton>(w,
    // "RadioButton4").
    template <class T> T* Control(QWidget& w, const char* nombre) {
        return w.findChild<T*>(QLatin1String(nombre));
    }

private Q_SLOTS:
    // Guardar como persona física escribe MISDATOS en su orden y cierra.
    void guardarPersonaFisica() {
        QTemporaryDir dir;
        DialogosGrabados dialogos;
        TFormRegistro w(dir.path(), &dialogos);
        w.show();
        QTest::mouseClick(Control<QRadioButton>(w, "RadioButton4"), Qt::LeftButton);
        QVERIFY(Control<QRadioButton>(w, "RadioButton4")->isChecked());
        const char* datos[][2] = {
            {"Edit18", "Xoán"},    {"Edit19", "Pérez"},        {"Edit20", "Souto"},
            {"Edit2", "Rúa A, 1"}, {"Edit3", "15001"},         {"Edit4", "A Coruña"},
            {"Edit5", "A Coruña"}, {"Edit6", "12345678Z"},     {"Edit28", "xp@example.com"},
            {"Edit17", "ES12"},    {"Edit13", "2080123"},      {"Edit14", "0001xx"},
            {"Edit15", "123"},     {"Edit16", "123456789012"},
        };
        for (const auto& [nombre, valor] : datos) {
            QLineEdit* casilla = Casilla(w, nombre);
            QVERIFY2(casilla && casilla->isVisible(), nombre);
            // QTest solo teclea Latin-1 de un byte: los acentos entran como texto pegado.
            const QString texto = QString::fromUtf8(valor);
            // A string whose bytes are all ASCII decodes the same as UTF-8 and as Latin-1, so only
            // such values are typed key by key. "Xoán" or "A Coruña" decode differently and are
            // inserted as a whole instead.
            if (texto == QString::fromLatin1(valor))
                QTest::keyClicks(casilla, texto);
            else
                casilla->insert(texto);
        }
        // AdvSmoothButton1 is the save button in every test. A successful save hides the window
        // and leaves it with QDialog::Accepted.
        QTest::mouseClick(Control<QToolButton>(w, "AdvSmoothButton1"), Qt::LeftButton);
        QVERIFY(!w.isVisible());
        QCOMPARE(w.result(), int(QDialog::Accepted));
        QVERIFY(dialogos.mostrados.isEmpty());
        // Las casillas del banco se quedan en 4, 4, 2 y 10 caracteres; el IBAN
        // escrito antes que la cuenta lo rehace la cuenta.
        QCOMPARE(LeerTexto(RutaRegistro(dir.path())),
                 QStringLiteral("[MISDATOS]\nENTIDAD=2080\nOFICINA=0001\nDC=12\n"
                                "CUENTA=1234567890\nIBAN=ES6020800001121234567890\n"
                                "PERSONA=F\nNOMBRE=Xoán\n"
                                "APELLIDO1=Pérez\nAPELLIDO2=Souto\nDIRECCION=Rúa A, 1\nCP=15001\n"
                                "POBLACION=A Coruña\nPROVINCIA=A Coruña\nNIF=12345678Z\n"
                                "CONTACTO=\nMAIL=xp@example.com\n"));
    }

    // Si no se puede escribir, se dice y la ventana sigue abierta con lo tecleado.
    void guardarFalla() {
        QTemporaryDir dir;
        // La "carpeta del programa" es un fichero: Registro.Ini no se puede crear.
        const QString carpeta = dir.filePath(QStringLiteral("no-es-carpeta"));
        // Creates a regular file where the program folder should be, so nothing can be created
        // beneath it.
        QVERIFY(Escribir(carpeta, "x"));
        DialogosGrabados dialogos;
        TFormRegistro w(carpeta, &dialogos);
        w.show();
        QTest::keyClicks(Casilla(w, "Edit1"), QStringLiteral("Empresa SL"));
        QTest::mouseClick(Control<QToolButton>(w, "AdvSmoothButton1"), Qt::LeftButton);
        QVERIFY(w.isVisible());
        // Exactly one message was raised, and it was of type "error".
        QCOMPARE(dialogos.Tipos(), QStringList{QStringLiteral("error")});
        QVERIFY2(dialogos.mostrados[0].texto.startsWith(QLatin1String("Unable to write to ")),
                 qPrintable(dialogos.mostrados[0].texto));
        QVERIFY(dialogos.mostrados[0].texto.endsWith(QLatin1String("Registro.Ini")));
        QCOMPARE(Casilla(w, "Edit1")->text(), QStringLiteral("Empresa SL"));
    }

    // Cerrar no escribe nada.
    void cerrarSinGuardar() {
        QTemporaryDir dir;
        DialogosGrabados dialogos;
        TFormRegistro w(dir.path(), &dialogos);
        w.show();
        QTest::keyClicks(Casilla(w, "Edit1"), QStringLiteral("Empresa SL"));
        QTest::mouseClick(Control<QToolButton>(w, "AdvSmoothButton3"), Qt::LeftButton);
        QVERIFY(!w.isVisible());
        QVERIFY(!QFile::exists(RutaRegistro(dir.path())));
    }

    // Carga con la regla del tipo de persona.
    void cargar_data() {
        // Each row gives the PERSONA value to store, the layout expected after loading, the texts
        // expected in Edit1, Edit18, Edit2 and Edit26, and the TipoPersona the window must report.
        QTest::addColumn<QByteArray>("persona");
        QTest::addColumn<bool>("fisica");
        QTest::addColumn<QString>("edit1");
        QTest::addColumn<QString>("edit18");
        QTest::addColumn<QString>("edit2");
        QTest::addColumn<QString>("contacto");
        QTest::addColumn<QChar>("tipo");
        QTest::newRow("Jx: jurídica") << QByteArray("Jx") << false << "NOMBRE1"
                                      << ""
                                      << "DIR1"
                                      << "CONTACTO1" << QChar('J');
        // Lowercase "j" is not read as jurídica: TipoPersona stays a null QChar, neither the name
        // nor the address is shown, and only the bank fields load.
        QTest::newRow("j minúscula: solo el banco") << QByteArray("j") << false << ""
                                                    << ""
                                                    << ""
                                                    << "" << QChar();
        QTest::newRow("F: física, sin contacto") << QByteArray("F") << true << ""
                                                 << "NOMBRE1"
                                                 << "DIR1"
                                                 << "" << QChar('F');
    }
    void cargar() {
        QFETCH(QByteArray, persona);
        QFETCH(bool, fisica);
        QFETCH(QString, edit1);
        QFETCH(QString, edit18);
        QFETCH(QString, edit2);
        QFETCH(QString, contacto);
        QFETCH(QChar, tipo);
        QTemporaryDir dir;
        // The stored IBAN check digits (ES12) deliberately disagree with the stored account, so
        // the test can see that the window rebuilds the IBAN from the account fields.
        Escribir(RutaRegistro(dir.path()),
                 "[MISDATOS]\nENTIDAD=2080\nOFICINA=0001\nDC=12\nCUENTA=1234567890\n"
                 "IBAN=ES1220800001121234567890\nPERSONA=" +
                     persona +
                     "\nNOMBRE=NOMBRE1\nAPELLIDO1=AP1\nAPELLIDO2=AP2\nDIRECCION=DIR1\n"
                     "CP=15001\nPOBLACION=POB\nPROVINCIA=PROV\nNIF=NIF1\n"
                     "CONTACTO=CONTACTO1\nMAIL=M@X\n");
        DialogosGrabados dialogos;
        TFormRegistro w(dir.path(), &dialogos);
        w.show();
        QCOMPARE(w.TipoPersona, tipo);
        QCOMPARE(Casilla(w, "Edit13")->text(), QStringLiteral("2080"));
        // El IBAN guardado no cuadra con la cuenta: se ve el de la cuenta.
        QCOMPARE(Casilla(w, "Edit17")->text(), QStringLiteral("ES6020800001121234567890"));
        QCOMPARE(Control<QRadioButton>(w, "RadioButton4")->isChecked(), fisica);
        QCOMPARE(Control<QRadioButton>(w, "RadioButton3")->isChecked(), !fisica);
        QCOMPARE(Casilla(w, "Edit1")->text(), edit1);
        QCOMPARE(Casilla(w, "Edit18")->text(), edit18);
        // APELLIDO1 only reaches Edit19 in the physical-person layout; for the other two rows
        // Edit19 stays empty.
        QCOMPARE(Casilla(w, "Edit19")->text(), fisica ? QStringLiteral("AP1") : QString());
        QCOMPARE(Casilla(w, "Edit2")->text(), edit2);
        QCOMPARE(Casilla(w, "Edit26")->text(), contacto);
        // Disposición: física con nombre y apellidos, sin contacto; si no, jurídica.
        QCOMPARE(Casilla(w, "Edit1")->isVisible(), !fisica);
        QCOMPARE(Casilla(w, "Edit18")->isVisible(), fisica);
        QCOMPARE(Casilla(w, "Edit20")->isVisible(), fisica);
        QCOMPARE(Casilla(w, "Edit26")->isVisible(), !fisica);
        QCOMPARE(Control<QLabel>(w, "Label19")->isVisible(), fisica);
        QCOMPARE(Control<QLabel>(w, "Label1")->text(),
                 fisica ? QStringLiteral("Nombre") : QStringLiteral("R.Social"));
    }

    // El IBAN sigue a la cuenta mientras se escribe, y es el que se guarda;
    // sin dígitos de control, se calculan en cuanto la cuenta está entera.
    void ibanSigueALaCuenta() {
        QTemporaryDir dir;
        DialogosGrabados dialogos;
        TFormRegistro w(dir.path(), &dialogos);
        w.show();
        QTest::keyClicks(Casilla(w, "Edit1"), QStringLiteral("Empresa SL"));
        for (const auto& [casilla, texto] :
             {std::pair{"Edit13", "1234"}, {"Edit14", "5678"}, {"Edit16", "1234567890"}}) {
            // Each field is given focus before typing, as a user tabbing through the form would
            // do.
            Casilla(w, casilla)->setFocus(Qt::TabFocusReason);
            QTest::keyClicks(Casilla(w, casilla), QLatin1String(texto));
        }
        // DC was left empty; once the entity 1234, office 5678 and the ten-digit account are
        // complete, the window fills it with "06".
        QCOMPARE(Casilla(w, "Edit15")->text(), QStringLiteral("06"));
        // The IBAN is "ES", two check digits, and then the 20 digits 1234 5678 06 1234567890 in
        // field order.
        QCOMPARE(Casilla(w, "Edit17")->text(), QStringLiteral("ES6812345678061234567890"));
        // Otros dígitos de control, otro IBAN.
        Casilla(w, "Edit15")->setFocus(Qt::TabFocusReason);
        // Selecting all first makes "99" replace "06" rather than being appended to it.
        Casilla(w, "Edit15")->selectAll();
        QTest::keyClicks(Casilla(w, "Edit15"), QStringLiteral("99"));
        QCOMPARE(Casilla(w, "Edit17")->text(), QStringLiteral("ES2512345678991234567890"));
        QTest::mouseClick(Control<QToolButton>(w, "AdvSmoothButton1"), Qt::LeftButton);
        const QString guardado = LeerTexto(RutaRegistro(dir.path()));
        // The saved DC and IBAN are the ones showing after the edit, not the values computed
        // first.
        QVERIFY2(guardado.contains(QStringLiteral("\nDC=99\n")), qPrintable(guardado));
        QVERIFY2(guardado.contains(QStringLiteral("\nIBAN=ES2512345678991234567890\n")),
                 qPrintable(guardado));
    }

    // Cambiar de tipo vacía el contacto en las dos direcciones y no toca los nombres.
    void cambiarTipo() {
        QTemporaryDir dir;
        DialogosGrabados dialogos;
        TFormRegistro w(dir.path(), &dialogos);
        w.show();
        auto* juridica = Control<QRadioButton>(w, "RadioButton3");
        auto* fisica = Control<QRadioButton>(w, "RadioButton4");
        QTest::keyClicks(Casilla(w, "Edit1"), QStringLiteral("Empresa SL"));
        QTest::keyClicks(Casilla(w, "Edit26"), QStringLiteral("Ana"));
        // Pulsar el tipo ya elegido no hace nada.
        QTest::mouseClick(juridica, Qt::LeftButton);
        QCOMPARE(Casilla(w, "Edit26")->text(), QStringLiteral("Ana"));
        // Switching to physical person both hides Edit26 and clears it.
        QTest::mouseClick(fisica, Qt::LeftButton);
        QVERIFY(!Casilla(w, "Edit26")->isVisible());
        QCOMPARE(Casilla(w, "Edit26")->text(), QString());
        // Switching back restores the business-name layout with Edit1 untouched, but the contact
        // that was cleared stays empty.
        QTest::mouseClick(juridica, Qt::LeftButton);
        QVERIFY(Casilla(w, "Edit1")->isVisible());
        QCOMPARE(Casilla(w, "Edit1")->text(), QStringLiteral("Empresa SL"));
        QVERIFY(Casilla(w, "Edit26")->isVisible());
        QCOMPARE(Casilla(w, "Edit26")->text(), QString());
    }

    // El modo de los registros: sin elegir no se escribe; «NO VERI*FACTU» sin
    // certificado se rechaza con el motivo y no se guarda nada; con él, o
    // VERI*FACTU con su entorno, se guarda junto a los datos.
    void elegirModo_data() {
        QTest::addColumn<QString>("radio");
        QTest::addColumn<bool>("conCertificado");
        QTest::addColumn<int>("entorno"); // índice de ComboEntorno
        QTest::addColumn<bool>("guardado");
        QTest::addColumn<QString>("seccion");
        // The entorno column only matters for RadioVerifactu rows. Index 0 is saved as PRODUCCION
        // and index 1 as PRUEBAS.
        QTest::newRow("no verifactu sin certificado")
            << "RadioNoVerifactu" << false << 0 << false << QString();
        QTest::newRow("no verifactu con certificado")
            << "RadioNoVerifactu" << true << 0 << true
            << QStringLiteral("[VERIFACTU]\nMODO=NO VERIFACTU\n");
        QTest::newRow("verifactu pruebas") << "RadioVerifactu" << false << 1 << true
                                           << QStringLiteral("[VERIFACTU]\nMODO=VERIFACTU\n"
                                                             "ENTORNO=PRUEBAS\n");
        QTest::newRow("verifactu producción") << "RadioVerifactu" << false << 0 << true
                                              << QStringLiteral("[VERIFACTU]\nMODO=VERIFACTU\n"
                                                                "ENTORNO=PRODUCCION\n");
    }
    void elegirModo() {
        QFETCH(QString, radio);
        QFETCH(bool, conCertificado);
        QFETCH(int, entorno);
        QFETCH(bool, guardado);
        QFETCH(QString, seccion);
        QTemporaryDir dir;
        // Records a signing-certificate path in the program folder before the window is built.
        if (conCertificado) {
            const QString p12 = dir.filePath(QStringLiteral("firma.p12"));
            QVERIFY(Escribir(p12, "x"));
            GuardarCertificadoFirma(dir.path(), p12);
        }
        // Snapshot of Registro.Ini before the window opens, so a rejected save can be checked byte
        // for byte against it.
        const QByteArray antes = Bytes(RutaRegistro(dir.path()));
        DialogosGrabados dialogos;
        TFormRegistro w(dir.path(), &dialogos);
        w.show();
        auto* combo = Control<QComboBox>(w, "ComboEntorno");
        auto* explicacion = Control<QLabel>(w, "LabelModo");
        QVERIFY(combo && explicacion);
        // Nada marcado al principio, y se dice que aún no hay modo.
        QVERIFY(!Control<QRadioButton>(w, "RadioNoVerifactu")->isChecked());
        QVERIFY(!Control<QRadioButton>(w, "RadioVerifactu")->isChecked());
        QVERIFY(explicacion->text().startsWith(QStringLiteral("Aún no ha elegido modo")));
        // The environment combo stays disabled until VERI*FACTU is chosen.
        QVERIFY(!combo->isEnabled());

        QTest::keyClicks(Casilla(w, "Edit1"), QStringLiteral("Empresa SL"));
        QTest::mouseClick(Control<QRadioButton>(w, qPrintable(radio)), Qt::LeftButton);
        QVERIFY(Control<QRadioButton>(w, qPrintable(radio))->isChecked());
        const bool verifactu = radio == QLatin1String("RadioVerifactu");
        QCOMPARE(combo->isEnabled(), verifactu);
        QVERIFY(explicacion->text().startsWith(verifactu ? QLatin1String("VERI*FACTU:")
                                                         : QLatin1String("NO VERI*FACTU:")));
        // The combo is only set for VERI*FACTU, since it is disabled in the other mode.
        if (verifactu)
            combo->setCurrentIndex(entorno);
        QTest::mouseClick(Control<QToolButton>(w, "AdvSmoothButton1"), Qt::LeftButton);

        const QString texto = LeerTexto(RutaRegistro(dir.path()));
        if (!guardado) {
            QVERIFY(w.isVisible());
            QCOMPARE(dialogos.Tipos(), QStringList{QStringLiteral("error")});
            QVERIFY2(dialogos.mostrados[0].texto.contains(QStringLiteral("«Certificado de firma»")),
                     qPrintable(dialogos.mostrados[0].texto));
            // A rejected save leaves the file exactly as it was and keeps what was typed in the
            // window.
            QCOMPARE(Bytes(RutaRegistro(dir.path())), antes);
            QCOMPARE(Casilla(w, "Edit1")->text(), QStringLiteral("Empresa SL"));
            return;
        }
        QVERIFY(!w.isVisible());
        QVERIFY(dialogos.mostrados.isEmpty());
        QVERIFY2(texto.contains(QLatin1String("NOMBRE=Empresa SL\n")), qPrintable(texto));
        // The [VERIFACTU] section is written after the personal data, so it ends the file.
        QVERIFY2(texto.endsWith(seccion), qPrintable(texto));

        // Al volver a abrir, el modo guardado está marcado.
        TFormRegistro otra(dir.path(), &dialogos);
        otra.show();
        QVERIFY(Control<QRadioButton>(otra, qPrintable(radio))->isChecked());
        // With NO VERI*FACTU saved, the reopened combo shows index 0 and stays disabled.
        QCOMPARE(Control<QComboBox>(otra, "ComboEntorno")->currentIndex(), verifactu ? entorno : 0);
        QCOMPARE(Control<QComboBox>(otra, "ComboEntorno")->isEnabled(), verifactu);
    }

    // De VERI*FACTU a NO VERI*FACTU no es inmediato: la ventana dice que se
    // deja al acabar el año, guarda el fin pedido (FIN) sin cambiar MODO, lo
    // recuerda al volver a abrirla, y desde el 1 de enero dice que ya se
    // dejó. Volver a marcar VERI*FACTU lo anula. "Hoy" es una fecha fijada.
    void dejarVerifactu() {
        QTemporaryDir dir;
        const QString p12 = dir.filePath(QStringLiteral("firma.p12"));
        QVERIFY(Escribir(p12, "x"));
        GuardarCertificadoFirma(dir.path(), p12);
        // With today fixed at 15 June 2026, the end of the year is 31-12-2026 and the switch takes
        // effect on 1 January 2027.
        FijarHoyRegistros(QDate(2026, 6, 15));
        // Starts from a stored VERI*FACTU mode in the production environment.
        GuardarModoRegistros(dir.path(), {ModoRegistros::Verifactu, EntornoRegistros::Produccion});
        DialogosGrabados dialogos;
        {
            TFormRegistro w(dir.path(), &dialogos);
            w.show();
            QVERIFY(Control<QRadioButton>(w, "RadioVerifactu")->isChecked());
            QTest::keyClicks(Casilla(w, "Edit1"), QStringLiteral("Empresa SL"));
            QTest::mouseClick(Control<QRadioButton>(w, "RadioNoVerifactu"), Qt::LeftButton);
            const QString dicho = Control<QLabel>(w, "LabelModo")->text();
            QVERIFY2(dicho.startsWith(QStringLiteral("VERI*FACTU solo se deja al acabar el "
                                                     "año")),
                     qPrintable(dicho));
            QVERIFY2(dicho.contains(QStringLiteral("Hasta el 31-12-2026")), qPrintable(dicho));
            QVERIFY2(dicho.contains(QStringLiteral("desde el 1 de enero de 2027 trabaja en NO "
                                                   "VERI*FACTU (registros firmados")),
                     qPrintable(dicho));
            QTest::mouseClick(Control<QToolButton>(w, "AdvSmoothButton1"), Qt::LeftButton);
            QVERIFY(!w.isVisible());
        }
        QVERIFY(dialogos.mostrados.isEmpty());
        QString texto = LeerTexto(RutaRegistro(dir.path()));
        QVERIFY2(texto.contains(QLatin1String("MODO=VERIFACTU\n")), qPrintable(texto));
        QVERIFY2(texto.contains(QLatin1String("FIN=31-12-2026\n")), qPrintable(texto));
        // Before the end date, LeerModoRegistros still reports VERI*FACTU.
        QCOMPARE(int(LeerModoRegistros(dir.path()).Modo), int(ModoRegistros::Verifactu));

        // Al volver a abrirla: NO VERI*FACTU marcado y lo pedido, dicho.
        {
            TFormRegistro w(dir.path(), &dialogos);
            w.show();
            // The reopened window marks NO VERI*FACTU because a FIN date is stored, even though
            // MODO still says VERIFACTU.
            QVERIFY(Control<QRadioButton>(w, "RadioNoVerifactu")->isChecked());
            QVERIFY(Control<QLabel>(w, "LabelModo")
                        ->text()
                        .startsWith(QStringLiteral("Ya pidió dejar VERI*FACTU. Hasta el "
                                                   "31-12-2026")));
        }
        // Desde el 1 de enero, ya NO VERI*FACTU.
        FijarHoyRegistros(QDate(2027, 1, 2));
        // With today set to 2 January 2027, after the stored FIN date, the same file is read as NO
        // VERI*FACTU without being rewritten.
        QCOMPARE(int(LeerModoRegistros(dir.path()).Modo), int(ModoRegistros::NoVerifactu));
        {
            TFormRegistro w(dir.path(), &dialogos);
            w.show();
            QVERIFY(Control<QRadioButton>(w, "RadioNoVerifactu")->isChecked());
            const QString dicho = Control<QLabel>(w, "LabelModo")->text();
            QVERIFY2(dicho.startsWith(QStringLiteral("Dejó VERI*FACTU el 31-12-2026: desde el 1 "
                                                     "de enero de 2027 trabaja en NO "
                                                     "VERI*FACTU.")),
                     qPrintable(dicho));
        }
        // Antes del fin, marcar VERI*FACTU otra vez lo anula.
        FijarHoyRegistros(QDate(2026, 9, 1));
        {
            TFormRegistro w(dir.path(), &dialogos);
            w.show();
            QTest::mouseClick(Control<QRadioButton>(w, "RadioVerifactu"), Qt::LeftButton);
            QTest::mouseClick(Control<QToolButton>(w, "AdvSmoothButton1"), Qt::LeftButton);
            QVERIFY(!w.isVisible());
        }
        texto = LeerTexto(RutaRegistro(dir.path()));
        QVERIFY2(!texto.contains(QLatin1String("FIN=")), qPrintable(texto));
        QVERIFY(!LeerModoRegistros(dir.path()).FinVerifactu.isValid());
        // Resets the fixed "today" to a null QDate once the test's checks are done.
        FijarHoyRegistros(QDate());
    }
};

// QTEST_MAIN supplies main() for this test class, and the .moc include is needed because a
// Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestVentanaRegistro)
#include "TestVentanaRegistro.moc"

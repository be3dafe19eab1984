// La ventana principal: estado al abrir, el emisor de Registro.Ini con sus dos
// disposiciones, Intro como tabulador, el IBAN que sigue a la cuenta, el
// primer arranque y el registro aplicado, Validar, Salir y cerrar, la lista
// del IRPF, el teclado y el botón de elegir concello.
#include "AyudaVentana.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QUrl>

namespace {

// Collects the URLs that QDesktopServices hands over once this object is registered as the handler
// for a scheme, so a test can see what would have been opened without starting a browser.
class CapturaUrl : public QObject {
    Q_OBJECT
public:
    // Every URL received, in arrival order; tests compare the whole list, so a second request or a
    // different address fails the comparison.
    QList<QUrl> pedidas;
public Q_SLOTS:
    // setUrlHandler finds this method by its name, "Abrir", so it must stay a slot with this name
    // and signature or the URL never reaches the list.
    void Abrir(const QUrl& url) { pedidas << url; }
};

// A registry for a legal-person issuer whose stored IBAN does not match its account parts, so a
// test can tell whether the window trusts the stored IBAN or recomputes it from entity, office,
// check digits and account.
const QByteArray CuentaGuardada = "[MISDATOS]\r\nPERSONA=J\r\nNOMBRE=TALLERES SL\r\n"
                                  "ENTIDAD=1234\r\nOFICINA=5678\r\nDC=06\r\n"
                                  "CUENTA=1234567890\r\nIBAN=ES0000000000000000000000\r\n";

} // namespace

// Each private slot runs as a separate Qt Test case on a fresh VentanaDePrueba; a slot ending in
// _data supplies the rows that the slot of the same name without the suffix runs once each.
class TestPrincipal : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void estadoAlAbrir();
    void emisorDelRegistro_data();
    void emisorDelRegistro();
    void cambioDeTipoDePersona();
    void introPasaAlSiguiente_data();
    void introPasaAlSiguiente();
    void casillaDelIban();
    void ibanSigueALaCuenta();
    void primerArranqueOfreceElRegistro();
    void registroGuardadoSeAplica();
    void validar();
    void validarSinNavegador();
    void salir();
    void cerrarConLineasSinGenerar();
    void irpfSoloSusElementos();
    void teclado();
    void elegirConcello();
};

// With no registry file, checks the window as it first appears: title, fixed size, no maximize
// button, today's dates, the default buyer, what is hidden and the input limits.
void TestPrincipal::estadoAlAbrir() {
    VentanaDePrueba v;
    TForm2& w = *v.ventana;
    QCOMPARE(w.windowTitle(), QStringLiteral("Generación de Velandra. Ver. 1.0.1.0"));
    QCOMPARE(w.size(), QSize(991, 741));
    QVERIFY(!(w.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(w.windowFlags() & Qt::WindowMinimizeButtonHint);
    QCOMPARE(v.Control<QDateEdit>(QStringLiteral("FechaFactura"))->date(), QDate::currentDate());
    QCOMPARE(v.Control<QDateEdit>(QStringLiteral("FechaVencimiento"))->date(),
             QDate::currentDate());
    QCOMPARE(v.Control<QLabel>(QStringLiteral("PieSMDBGrid1"))->text(),
             QStringLiteral("Doble-Click para eliminar registro"));

    // El comprador de arranque y sus centros.
    QCOMPARE(v.Texto(QStringLiteral("Edit12")), QStringLiteral("A CORUÑA"));
    QCOMPARE(v.Texto(QStringLiteral("Edit33")), QStringLiteral("ALCALDIA"));
    QCOMPARE(v.Texto(QStringLiteral("Edit21")), QStringLiteral("SECRETARIA-INTERVENCION"));
    QCOMPARE(v.Texto(QStringLiteral("Edit23")), QStringLiteral("SECRETARIA-INTERVENCION"));
    // Default buyer fields and office codes come filled in and cannot be edited; only the buyer
    // contact (Edit27) stays writable, which the next check confirms.
    for (const char* nombre :
         {"Edit8", "Edit7", "Edit9", "Edit10", "Edit11", "Edit34", "Edit22", "Edit35"}) {
        QVERIFY2(!v.Texto(QLatin1String(nombre)).isEmpty(), nombre);
        QVERIFY2(v.Casilla(QLatin1String(nombre))->isReadOnly(), nombre);
    }
    QVERIFY(!v.Casilla(QStringLiteral("Edit27"))->isReadOnly());

    // Lo oculto.
    auto* admon = v.Control<QCheckBox>(QStringLiteral("CheckBox1"));
    // The hidden checkbox and the hidden legal-person radio button are both expected to be
    // checked, so hiding them still leaves their choice in force.
    QVERIFY(admon->isHidden() && admon->isChecked());
    QCOMPARE(admon->toolTip(), QStringLiteral("Botón Derecho para ver valores."));
    auto* juridica = v.Control<QRadioButton>(QStringLiteral("RadioButton5"));
    QVERIFY(juridica->isHidden() && juridica->isChecked());
    QVERIFY(v.Control<QRadioButton>(QStringLiteral("RadioButton6"))->isHidden());
    QVERIFY(v.Control<QToolButton>(QStringLiteral("AdvSmoothButton2"))->isHidden());

    // Límites de lo que se escribe.
    const QList<std::pair<const char*, int>> limites = {
        {"Edit13", 4}, {"Edit14", 4}, {"Edit15", 2}, {"Edit16", 10}, {"DBEdit1", 20}};
    for (const auto& [nombre, limite] : limites)
        QCOMPARE(v.Casilla(QLatin1String(nombre))->maxLength(), limite);

    // Botones de imagen: sin texto, con su pista (y su atajo detrás).
    const QList<std::pair<const char*, const char*>> botones = {
        {"AdvSmoothButton3", "Generar Factura"},
        {"AdvSmoothButton1", "Firmar Factura"},
        {"AdvSmoothButton5", "Validar"},
        {"AdvSmoothButton6", "Contacto"},
        {"AdvSmoothButton4", "Salir / Cerrar Aplicación"}};
    // Icon-only buttons carry no visible text, so each tooltip must begin with the action followed
    // by " (" for the shortcut, and the accessible name must be exactly the action.
    for (const auto& [nombre, pista] : botones) {
        auto* boton = v.Control<QToolButton>(QLatin1String(nombre));
        QVERIFY(boton->isVisible());
        QVERIFY2(boton->toolTip().startsWith(QString::fromUtf8(pista) + QStringLiteral(" (")),
                 nombre);
        QCOMPARE(boton->accessibleName(), QString::fromUtf8(pista));
        QVERIFY(!boton->icon().isNull());
    }
    // "Contacto" y "Salir" al borde derecho, Salir el último.
    QVERIFY(v.Control<QToolButton>(QStringLiteral("AdvSmoothButton4"))->x() >
            v.Control<QToolButton>(QStringLiteral("AdvSmoothButton6"))->x());
    // "Contacto" must sit in the right half of the window, and Salir further right than it.
    QVERIFY(v.Control<QToolButton>(QStringLiteral("AdvSmoothButton6"))->x() > w.width() / 2);
}

// Each row gives a registry and the issuer expected from it: whether it is a natural person, the
// name in the field for that person type, the contact and the address.
void TestPrincipal::emisorDelRegistro_data() {
    QTest::addColumn<QByteArray>("registro");
    QTest::addColumn<bool>("fisica");
    QTest::addColumn<QString>("nombre"); // en la casilla de su tipo
    QTest::addColumn<QString>("contacto");
    QTest::addColumn<QString>("direccion");

    const QByteArray banco = "ENTIDAD=2080\r\nOFICINA=0123\r\nDC=45\r\nCUENTA=0123456789\r\n"
                             "IBAN=ES0020800123450123456789\r\n";
    const QByteArray datos = "NOMBRE=XOAN\r\nAPELLIDO1=PEREZ\r\nAPELLIDO2=VARELA\r\n"
                             "DIRECCION=RUA NOVA, 3\r\nCONTACTO=MARIA\r\n";
    // A natural person keeps no contact: CONTACTO is in the file but the expected contact is
    // empty.
    QTest::newRow("física con contacto")
        << QByteArray("[MISDATOS]\r\nPERSONA=F\r\n" + banco + datos) << true << "XOAN"
        << ""
        << "RUA NOVA, 3";
    // "Juridica" is read as a legal person from its first letter alone, so the contact is kept.
    QTest::newRow("jurídica, cuenta solo la primera letra")
        << QByteArray("[MISDATOS]\r\nPERSONA=Juridica\r\n" + banco + datos) << false << "XOAN"
        << "MARIA"
        << "RUA NOVA, 3";
    // A lowercase "j" counts as neither person type: only the bank data is expected to load, and
    // name, contact and address stay empty.
    QTest::newRow("j minúscula: solo el banco")
        << QByteArray("[MISDATOS]\r\nPERSONA=j\r\n" + banco + datos) << false << ""
        << ""
        << "";
    // No registry at all: legal person by default, every field empty.
    QTest::newRow("sin fichero") << QByteArray() << false << ""
                                 << ""
                                 << "";
}

void TestPrincipal::emisorDelRegistro() {
    QFETCH(QByteArray, registro);
    QFETCH(bool, fisica);
    QFETCH(QString, nombre);
    QFETCH(QString, contacto);
    QFETCH(QString, direccion);
    VentanaDePrueba v(registro);

    QCOMPARE(v.Control<QRadioButton>(QStringLiteral("RadioButton4"))->isChecked(), fisica);
    QCOMPARE(v.Control<QRadioButton>(QStringLiteral("RadioButton3"))->isChecked(), !fisica);
    // Natural persons show their first name in Edit18 and legal persons show the company name in
    // Edit1, so the expected name is checked in whichever field its type uses.
    QCOMPARE(v.Texto(fisica ? QStringLiteral("Edit18") : QStringLiteral("Edit1")), nombre);
    QCOMPARE(v.Texto(QStringLiteral("Edit2")), direccion);
    QCOMPARE(v.Texto(QStringLiteral("Edit26")), contacto);
    // The contact field and its label are shown only for legal persons, and the surname fields
    // only for natural persons; Label1 switches its text to match.
    QCOMPARE(v.Casilla(QStringLiteral("Edit26"))->isVisible(), !fisica);
    QCOMPARE(v.Control<QLabel>(QStringLiteral("Label26"))->isVisible(), !fisica);
    for (const char* apellido : {"Edit18", "Edit19", "Edit20", "Label19", "Label20"})
        QCOMPARE(v.Control(QLatin1String(apellido))->isVisible(), fisica);
    QCOMPARE(v.Casilla(QStringLiteral("Edit1"))->isVisible(), !fisica);
    QCOMPARE(v.Control<QLabel>(QStringLiteral("Label1"))->text(),
             fisica ? QStringLiteral("Nombre") : QStringLiteral("R.Social"));
    if (fisica) {
        QCOMPARE(v.Texto(QStringLiteral("Edit19")), QStringLiteral("PEREZ"));
        QCOMPARE(v.Texto(QStringLiteral("Edit20")), QStringLiteral("VARELA"));
    }
    // El banco se lee siempre que hay fichero; el IBAN es el de la cuenta leída.
    QCOMPARE(v.Texto(QStringLiteral("Edit13")),
             registro.isEmpty() ? QString() : QStringLiteral("2080"));
    QCOMPARE(v.Texto(QStringLiteral("Edit17")),
             registro.isEmpty() ? QString() : QStringLiteral("ES2820800123450123456789"));
}

// Switching the issuer type hides the fields of the other type and empties the contact, but each
// type's name fields keep their text and the invoice keeps the company name.
void TestPrincipal::cambioDeTipoDePersona() {
    VentanaDePrueba v("[MISDATOS]\r\nPERSONA=J\r\nNOMBRE=TALLERES SL\r\nCONTACTO=ANA\r\n");
    auto* fisica = v.Control<QRadioButton>(QStringLiteral("RadioButton4"));
    auto* juridica = v.Control<QRadioButton>(QStringLiteral("RadioButton3"));
    QTest::mouseClick(fisica, Qt::LeftButton);
    QVERIFY(v.Casilla(QStringLiteral("Edit18"))->isVisible());
    QVERIFY(!v.Casilla(QStringLiteral("Edit26"))->isVisible());
    QCOMPARE(v.Texto(QStringLiteral("Edit26")), QString());
    v.Casilla(QStringLiteral("Edit18"))->setText(QStringLiteral("LUIS"));
    // Volver a jurídica enseña la razón social de antes y el contacto vacío.
    QTest::mouseClick(juridica, Qt::LeftButton);
    QVERIFY(v.Casilla(QStringLiteral("Edit1"))->isVisible());
    QCOMPARE(v.Texto(QStringLiteral("Edit1")), QStringLiteral("TALLERES SL"));
    QVERIFY(v.Casilla(QStringLiteral("Edit26"))->isVisible());
    QCOMPARE(v.Texto(QStringLiteral("Edit26")), QString());
    QCOMPARE(v.Texto(QStringLiteral("Edit18")), QStringLiteral("LUIS"));
    QCOMPARE(v.ventana->factura().Emisor.Nombre, QStringLiteral("TALLERES SL"));
    // Pulsar el ya elegido no hace nada.
    v.Casilla(QStringLiteral("Edit26"))->setText(QStringLiteral("PEPE"));
    // Clicking the button that is already checked must leave the window untouched, so the contact
    // typed while in legal-person mode survives.
    QTest::mouseClick(juridica, Qt::LeftButton);
    QCOMPARE(v.Texto(QStringLiteral("Edit26")), QStringLiteral("PEPE"));
}

// Each row is a field to press Return in and the field that should get focus next; the registry
// changes which fields are visible.
void TestPrincipal::introPasaAlSiguiente_data() {
    QTest::addColumn<QByteArray>("registro");
    QTest::addColumn<QString>("desde");
    QTest::addColumn<QString>("hasta");
    QTest::newRow("código postal a población") << QByteArray() << "Edit3"
                                               << "Edit4";
    // Las del comprador no son paradas: Intro salta a la siguiente que se escribe.
    QTest::newRow("casilla de solo lectura") << QByteArray() << "Edit8"
                                             << "Edit27";
    QTest::newRow("NIF a contacto") << QByteArray() << "Edit6"
                                    << "Edit26";
    // With a natural-person issuer the contact field is hidden, so Return from the NIF skips it
    // and lands on Edit28.
    QTest::newRow("se salta el contacto oculto")
        << QByteArray("[MISDATOS]\r\nPERSONA=F\r\n") << "Edit6"
        << "Edit28";
    QTest::newRow("de la cuenta a la oficina") << QByteArray() << "Edit13"
                                               << "Edit14";
}

// Presses Return in a field and checks where focus goes; the text is set first so the test can
// show Return was not typed into the field.
void TestPrincipal::introPasaAlSiguiente() {
    QFETCH(QByteArray, registro);
    QFETCH(QString, desde);
    QFETCH(QString, hasta);
    VentanaDePrueba v(registro);
    QLineEdit* origen = v.Casilla(desde);
    origen->setFocus(Qt::TabFocusReason);
    origen->setText(QStringLiteral("15"));
    Tecla(Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), v.Control(hasta));
    // Intro no llega a la casilla: su texto sigue igual.
    QCOMPARE(origen->text(), QStringLiteral("15"));
}

// Entering the IBAN field with no account shows one error about missing digits and changes
// nothing; then typing the account with Return between parts fills the check digits and the IBAN.
void TestPrincipal::casillaDelIban() {
    VentanaDePrueba v;
    // Sin cuenta: el error de conversión y nada cambia.
    v.Casilla(QStringLiteral("Edit17"))->setText(QStringLiteral("ES99"));
    v.Casilla(QStringLiteral("Edit17"))->setFocus(Qt::TabFocusReason);
    QCOMPARE(v.MostradosDe(QStringLiteral("error")).size(), 1);
    QCOMPARE(v.MostradosDe(QStringLiteral("error")).at(0).texto,
             QStringLiteral("No se pueden calcular los dígitos de control: a la cuenta bancaria "
                            "le faltan cifras (4 de entidad, 4 de oficina y 10 de cuenta) o "
                            "lleva algo que no es una cifra."));
    QCOMPARE(v.Texto(QStringLiteral("Edit17")), QStringLiteral("ES99"));
    QCOMPARE(v.Texto(QStringLiteral("Edit15")), QString());

    // Return moves 13→14→15→16→17; the check-digit field is left empty on purpose, and entering
    // Edit17 fills it with "06".
    v.Casilla(QStringLiteral("Edit13"))->setFocus(Qt::TabFocusReason);
    Teclear(QStringLiteral("1234"));
    Tecla(Qt::Key_Return);
    Teclear(QStringLiteral("5678"));
    Tecla(Qt::Key_Return);
    Tecla(Qt::Key_Return); // DC vacío
    Teclear(QStringLiteral("1234567890"));
    Tecla(Qt::Key_Return); // entra en la casilla del IBAN
    QCOMPARE(QApplication::focusWidget(), v.Control(QStringLiteral("Edit17")));
    QCOMPARE(v.Texto(QStringLiteral("Edit15")), QStringLiteral("06"));
    QCOMPARE(v.Texto(QStringLiteral("Edit17")), QStringLiteral("ES6812345678061234567890"));
    // CuentaCompleta joins the four parts into 20 digits: 1234 + 5678 + 06 + 1234567890 gives
    // 12345678061234567890.
    QCOMPARE(v.ventana->factura().CuentaCompleta, QStringLiteral("12345678061234567890"));
    // Still one error: the second entry into the IBAN field, with a full account, adds no new
    // message.
    QCOMPARE(v.MostradosDe(QStringLiteral("error")).size(), 1);
}

// Validar opens the validation web page; the https handler is installed only around the click and
// removed right after, so it cannot catch URLs in other tests, such as validarSinNavegador, which
// needs no handler.
void TestPrincipal::validar() {
    VentanaDePrueba v;
    CapturaUrl captura;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &captura, "Abrir");
    QTest::mouseClick(v.Control<QToolButton>(QStringLiteral("AdvSmoothButton5")), Qt::LeftButton);
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QCOMPARE(captura.pedidas, QList<QUrl>{QUrl(QStringLiteral(
                                  "https://face.gob.es/es/facturas/validar-visualizar-facturas"))});
    // Opening the page must not show any dialog.
    QVERIFY(v.dialogos.mostrados.isEmpty());
}

// Each enqueued answer is taken by the next question dialog, so it must be queued before the
// click. "No" keeps the window and what was typed; "yes" hides the window.
void TestPrincipal::salir() {
    VentanaDePrueba v;
    v.Casilla(QStringLiteral("Edit24"))->setText(QStringLiteral("A"));
    auto* boton = v.Control<QToolButton>(QStringLiteral("AdvSmoothButton4"));
    v.dialogos.respuestas.enqueue(false);
    QTest::mouseClick(boton, Qt::LeftButton);
    const auto preguntas = v.MostradosDe(QStringLiteral("pregunta"));
    QCOMPARE(preguntas.size(), 1);
    QCOMPARE(preguntas.at(0).titulo, QStringLiteral("Velandra"));
    QCOMPARE(preguntas.at(0).texto, QStringLiteral("¿Desea Abandonar la Aplicación?"));
    QCOMPARE(preguntas.at(0).icono, Dialogos::Icono::Pregunta);
    QVERIFY(v.ventana->isVisible());
    QCOMPARE(v.Texto(QStringLiteral("Edit24")), QStringLiteral("A"));

    v.dialogos.respuestas.enqueue(true);
    QTest::mouseClick(boton, Qt::LeftButton);
    QVERIFY(!v.ventana->isVisible());

    // Cerrar por la barra de título no pregunta.
    VentanaDePrueba otra;
    QVERIFY(otra.ventana->close());
    QVERIFY(otra.dialogos.mostrados.isEmpty());
}

// The stored IBAN is dropped at load time in favour of one computed from the account, and every
// later change to an account part recomputes it.
void TestPrincipal::ibanSigueALaCuenta() {
    // Lo guardado no cuadra con la cuenta: al cargar manda la cuenta.
    VentanaDePrueba v(CuentaGuardada);
    QCOMPARE(v.Texto(QStringLiteral("Edit17")), QStringLiteral("ES6812345678061234567890"));

    // Cada cambio de una parte de la cuenta, sin pasar por la casilla del IBAN.
    Reescribir(v, "Edit13", QStringLiteral("9876"));
    Reescribir(v, "Edit14", QStringLiteral("5432"));
    Reescribir(v, "Edit15", QStringLiteral("88"));
    Reescribir(v, "Edit16", QStringLiteral("0000012345"));
    QCOMPARE(v.Texto(QStringLiteral("Edit17")), QStringLiteral("ES9798765432880000012345"));
    QCOMPARE(v.ventana->factura().CuentaCompleta, QStringLiteral("98765432880000012345"));

    // Corregir los dígitos de control cambia el IBAN al momento.
    Reescribir(v, "Edit15", QStringLiteral("11"));
    QCOMPARE(v.Texto(QStringLiteral("Edit17")), QStringLiteral("ES2198765432110000012345"));
    // Borrados, el IBAN lleva los que corresponden, y la casilla queda como
    // la deja el usuario hasta que toca otra parte de la cuenta.
    Reescribir(v, "Edit15", QString());
    QCOMPARE(v.Texto(QStringLiteral("Edit15")), QString());
    QCOMPARE(v.Texto(QStringLiteral("Edit17")), QStringLiteral("ES9798765432880000012345"));
    Reescribir(v, "Edit16", QStringLiteral("0000012345"));
    QCOMPARE(v.Texto(QStringLiteral("Edit15")), QStringLiteral("88"));
    // Entrar en la casilla sigue haciendo lo suyo.
    v.Casilla(QStringLiteral("Edit17"))->setFocus(Qt::TabFocusReason);
    QCOMPARE(v.Texto(QStringLiteral("Edit17")), QStringLiteral("ES9798765432880000012345"));
    QVERIFY(v.MostradosDe(QStringLiteral("error")).isEmpty());
}

// With no registry, the window shows a notice line and a button in place of a dialog; the button
// opens the registration form, which the callback fills and saves.
void TestPrincipal::primerArranqueOfreceElRegistro() {
    VentanaDePrueba v; // sin Registro.Ini
    auto* aviso = v.Control(QStringLiteral("AvisoRegistro"));
    QVERIFY(aviso->isVisible());
    QVERIFY(v.dialogos.mostrados.isEmpty()); // una línea en la ventana, no un diálogo
    auto* boton = v.Control<QPushButton>(QStringLiteral("BotonRegistro"));
    QVERIFY(boton->isVisible());

    bool vista = false;
    // AlAbrirse is set up before the click that opens the form; the callback types the data and
    // presses save, and sets vista so the test knows the form really opened.
    AlAbrirse(
        QStringLiteral("FormRegistro"),
        [](QDialog* d) {
            d->findChild<QLineEdit*>(QStringLiteral("Edit1"))
                ->setText(QStringLiteral("TALLERES SL"));
            for (const auto& [casilla, texto] :
                 {std::pair{"Edit13", "1234"}, {"Edit14", "5678"}, {"Edit16", "1234567890"}}) {
                auto* c = d->findChild<QLineEdit*>(QLatin1String(casilla));
                c->setFocus(Qt::TabFocusReason);
                QTest::keyClicks(c, QLatin1String(texto));
            }
            QTest::mouseClick(d->findChild<QToolButton*>(QStringLiteral("AdvSmoothButton1")),
                              Qt::LeftButton);
        },
        &vista);
    QTest::mouseClick(boton, Qt::LeftButton);
    QVERIFY(vista);
    // Lo guardado está ya en la ventana, y el aviso se va.
    QCOMPARE(v.Texto(QStringLiteral("Edit1")), QStringLiteral("TALLERES SL"));
    QCOMPARE(v.Texto(QStringLiteral("Edit15")), QStringLiteral("06"));
    QCOMPARE(v.Texto(QStringLiteral("Edit17")), QStringLiteral("ES6812345678061234567890"));
    QCOMPARE(v.ventana->factura().Emisor.Nombre, QStringLiteral("TALLERES SL"));
    QVERIFY(!aviso->isVisible());
}

// Changing the registry from "Contacto" → "Datos de Registro" updates the issuer in the open
// window without losing other invoice fields, and hides the first-run notice.
void TestPrincipal::registroGuardadoSeAplica() {
    VentanaDePrueba v(CuentaGuardada);
    // Lo escrito en la factura fuera del emisor no se pierde.
    v.Casilla(QStringLiteral("Edit24"))->setText(QStringLiteral("A"));

    // Desde "Contacto" y "Datos de Registro", como siempre.
    bool acerca = false, registro = false;
    // The inner AlAbrirse is set up inside the about dialog's callback, so it is ready before that
    // dialog's AdvSmoothButton1 opens the registration form.
    AlAbrirse(
        QStringLiteral("FormAcercaDe"),
        [&](QDialog* d) {
            AlAbrirse(
                QStringLiteral("FormRegistro"),
                [](QDialog* r) {
                    r->findChild<QRadioButton*>(QStringLiteral("RadioButton4"))->click();
                    r->findChild<QLineEdit*>(QStringLiteral("Edit18"))
                        ->setText(QStringLiteral("ROSA"));
                    auto* dc = r->findChild<QLineEdit*>(QStringLiteral("Edit15"));
                    dc->setFocus(Qt::TabFocusReason);
                    // Selecting all first makes "99" replace the stored check digits instead of
                    // being added to them.
                    dc->selectAll();
                    QTest::keyClicks(dc, QStringLiteral("99"));
                    QTest::mouseClick(
                        r->findChild<QToolButton*>(QStringLiteral("AdvSmoothButton1")),
                        Qt::LeftButton);
                },
                &registro);
            QTest::mouseClick(d->findChild<QToolButton*>(QStringLiteral("AdvSmoothButton1")),
                              Qt::LeftButton);
        },
        &acerca);
    QTest::mouseClick(v.Control<QToolButton>(QStringLiteral("AdvSmoothButton6")), Qt::LeftButton);
    QVERIFY(acerca && registro);
    QVERIFY(v.Control<QRadioButton>(QStringLiteral("RadioButton4"))->isChecked());
    QCOMPARE(v.Texto(QStringLiteral("Edit18")), QStringLiteral("ROSA"));
    QCOMPARE(v.Texto(QStringLiteral("Edit15")), QStringLiteral("99"));
    // With the check digits changed from 06 to 99, the IBAN check digits go from 68 to 25.
    QCOMPARE(v.Texto(QStringLiteral("Edit17")), QStringLiteral("ES2512345678991234567890"));
    QCOMPARE(v.ventana->factura().Emisor.TipoPersona, QChar(u'F'));
    QCOMPARE(v.Texto(QStringLiteral("Edit24")), QStringLiteral("A"));
    // Con MISDATOS no hay aviso de primer arranque.
    QVERIFY(!v.Control(QStringLiteral("AvisoRegistro"))->isVisible());
}

// Under the offscreen platform the URL cannot be opened, so one message must name the browser and
// give the address for the user to open by hand.
void TestPrincipal::validarSinNavegador() {
    // Sin navegador (la plataforma offscreen no sabe abrir direcciones): se
    // dice, con la dirección para abrirla a mano.
    VentanaDePrueba v;
    QTest::mouseClick(v.Control<QToolButton>(QStringLiteral("AdvSmoothButton5")), Qt::LeftButton);
    const auto mensajes = v.MostradosDe(QStringLiteral("mensaje"));
    QCOMPARE(mensajes.size(), 1);
    QCOMPARE(mensajes.at(0).titulo, QStringLiteral("Velandra"));
    QVERIFY2(mensajes.at(0).texto.contains(
                 QStringLiteral("https://face.gob.es/es/facturas/validar-visualizar-facturas")),
             qPrintable(mensajes.at(0).texto));
    QVERIFY(mensajes.at(0).texto.contains(QStringLiteral("navegador")));
}

// Closing the window asks the same question as Salir when there are lines not yet generated; "no"
// makes close() return false and keeps the line.
void TestPrincipal::cerrarConLineasSinGenerar() {
    VentanaDePrueba v;
    EscribirLineaEjemplo(v);
    QCOMPARE(v.ventana->factura().Lineas.Cuantas(), 1);
    // La barra de título (o Alt+F4) pregunta como "Salir / Cerrar Aplicación".
    v.dialogos.respuestas.enqueue(false);
    QVERIFY(!v.ventana->close());
    QVERIFY(v.ventana->isVisible());
    const auto preguntas = v.MostradosDe(QStringLiteral("pregunta"));
    QCOMPARE(preguntas.size(), 1);
    QCOMPARE(preguntas.at(0).texto, QStringLiteral("¿Desea Abandonar la Aplicación?"));
    QCOMPARE(v.ventana->factura().Lineas.Cuantas(), 1);

    // Una línea a medio escribir también cuenta.
    VentanaDePrueba otra;
    otra.Rejilla()->setFocus();
    Teclear(QStringLiteral("Poda"));
    otra.dialogos.respuestas.enqueue(true);
    QVERIFY(otra.ventana->close());
    QCOMPARE(otra.MostradosDe(QStringLiteral("pregunta")).size(), 1);

    // Generada la factura, se cierra sin preguntar.
    VentanaDePrueba generada(RegistroDeTalleres(true));
    EscribirLineaEjemplo(generada);
    generada.Casilla(QStringLiteral("Edit24"))->setText(QStringLiteral("A"));
    generada.Casilla(QStringLiteral("Edit25"))->setText(QStringLiteral("1"));
    generada.dialogos.respuestas.enqueue(
        QDir(generada.carpeta.path()).filePath(QStringLiteral("f.XML")));
    QTest::mouseClick(generada.Control<QToolButton>(QStringLiteral("AdvSmoothButton3")),
                      Qt::LeftButton);
    QVERIFY(QFile::exists(QDir(generada.carpeta.path()).filePath(QStringLiteral("f.XML"))));
    QVERIFY(generada.ventana->close());
    QVERIFY(generada.MostradosDe(QStringLiteral("pregunta")).isEmpty());
}

// Only picking an item from the IRPF list changes the withholding. Both values fit a base of
// 27,00: 15 % gives 4,05 and 18 % gives 4,86.
void TestPrincipal::irpfSoloSusElementos() {
    VentanaDePrueba v;
    EscribirLineaEjemplo(v);
    auto* lista = v.Control<QComboBox>(QStringLiteral("ComboBox1"));
    ElegirTasa(lista, 1);
    // QTRY_COMPARE retries until the amount shows up, allowing for an update that does not happen
    // straight away.
    QTRY_COMPARE(v.Texto(QStringLiteral("eIRPF")), QStringLiteral("4,05"));

    // Esconder la ventana con la lista abierta no es cerrarla: un total
    // escrito a mano se queda.
    Reescribir(v, "eTotal", QStringLiteral("999"));
    v.Casilla(QStringLiteral("Edit24"))->setFocus(Qt::TabFocusReason);
    QCOMPARE(v.Texto(QStringLiteral("eTotal")), QStringLiteral("999,00"));
    lista->showPopup();
    // A hide event sent to the list while its popup is open must not count as a choice; the 50 ms
    // wait lets any pending handling run before the manual total is checked.
    QHideEvent escondida;
    QCoreApplication::sendEvent(lista, &escondida);
    QTest::qWait(50);
    QCOMPARE(v.Texto(QStringLiteral("eTotal")), QStringLiteral("999,00"));

    // Un texto que no es ningún elemento no entra: la casilla vuelve al elegido.
    for (const QString& escrito : {QStringLiteral("7"), QStringLiteral("1")}) {
        lista->setFocus(Qt::TabFocusReason);
        lista->lineEdit()->selectAll();
        Teclear(escrito);
        v.Casilla(QStringLiteral("Edit24"))->setFocus(Qt::TabFocusReason);
        QCOMPARE(lista->currentText(), QStringLiteral("15"));
    }
    // Lo que se ve es lo que se retiene.
    ElegirTasa(lista, 2);
    QTRY_COMPARE(v.Texto(QStringLiteral("eIRPF")), QStringLiteral("4,86"));
    QCOMPARE(lista->currentText(), QStringLiteral("18"));
}

// Checks the keyboard: leaving the grid with Ctrl+Tab, Insert, the button shortcuts with their
// tooltips and names, and that window shortcuts work while a text field has focus.
void TestPrincipal::teclado() {
    VentanaDePrueba v;
    EscribirLineaEjemplo(v);
    QTableView* rejilla = v.Rejilla();
    rejilla->setFocus();
    // Ctrl+Tab y Ctrl+Mayús+Tab salen de la rejilla, sin tocar las líneas.
    Tecla(Qt::Key_Tab, Qt::ControlModifier);
    QWidget* foco = QApplication::focusWidget();
    QVERIFY(foco && foco != rejilla && !rejilla->isAncestorOf(foco));
    QCOMPARE(foco, v.Control(QStringLiteral("DBEdit1")));
    rejilla->setFocus();
    Tecla(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    foco = QApplication::focusWidget();
    QVERIFY(foco && foco != rejilla && !rejilla->isAncestorOf(foco));
    QCOMPARE(v.ventana->factura().Lineas.Cuantas(), 1);
    QCOMPARE(v.ventana->factura().Lineas.LineaEn(0).Descripcion, QStringLiteral("Servicio"));

    // Insert deja el cursor en la descripción de la línea nueva.
    rejilla->setFocus();
    // Insert starts from column 2 but the new line must put the cursor in column 0, the
    // description.
    rejilla->setCurrentIndex(rejilla->model()->index(0, 2));
    Tecla(Qt::Key_Insert);
    QCOMPARE(rejilla->currentIndex().column(), 0);
    Teclear(QStringLiteral("Nueva"));
    Tecla(Qt::Key_Return);
    QCOMPARE(v.ventana->factura().Lineas.LineaActual().Descripcion, QStringLiteral("Nueva"));

    // Los botones dicen su atajo en la pista y su acción como nombre accesible.
    const QList<std::tuple<const char*, const char*, QKeySequence>> botones = {
        {"AdvSmoothButton3", "Generar Factura", QKeySequence(QStringLiteral("Ctrl+G"))},
        {"AdvSmoothButton1", "Firmar Factura", QKeySequence(QStringLiteral("Ctrl+F"))},
        {"AdvSmoothButton9", "Certificado de firma", QKeySequence(QStringLiteral("Ctrl+Shift+F"))},
        {"AdvSmoothButton7", "Facturas emitidas", QKeySequence(QStringLiteral("Ctrl+E"))},
        {"AdvSmoothButton4", "Salir / Cerrar Aplicación", QKeySequence(QStringLiteral("Ctrl+Q"))}};
    // For each button the icon drawn at 32×32 must have at least one pixel that is not fully
    // transparent; the scan stops at the first such pixel.
    for (const auto& [nombre, pista, atajo] : botones) {
        auto* boton = v.Control<QToolButton>(QLatin1String(nombre));
        // Un botón solo con imagen tiene que enseñar algo.
        const QImage icono = boton->icon().pixmap(32, 32).toImage();
        bool pintado = false;
        for (int y = 0; y < icono.height() && !pintado; ++y)
            for (int x = 0; x < icono.width() && !pintado; ++x)
                pintado = qAlpha(icono.pixel(x, y)) > 0;
        QVERIFY2(pintado, nombre);
        QCOMPARE(boton->shortcut(), atajo);
        QVERIFY2(boton->toolTip().startsWith(QString::fromUtf8(pista)), nombre);
        // The tooltip must contain the shortcut in the platform's own text, e.g. "Ctrl+E".
        QVERIFY2(boton->toolTip().contains(atajo.toString(QKeySequence::NativeText)), nombre);
        QCOMPARE(boton->accessibleName(), QString::fromUtf8(pista));
    }
    // Los atajos de la barra valen con el cursor en una casilla de texto, que
    // sin más se quedaría Ctrl+E ("al final de la línea").
    v.Casilla(QStringLiteral("Edit24"))->setFocus();
    // El atajo pulsa el botón con un temporizador: la ventana que abre se
    // busca y se cierra desde otro.
    QString abierta;
    // The dialog opened by the shortcut runs its own loop, so Tecla does not return while it is
    // open; this timer checks every 20 ms for an active modal dialog, records its name and closes
    // it.
    QTimer vigia;
    connect(&vigia, &QTimer::timeout, [&abierta] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            abierta = d->objectName();
            d->done(0);
        }
    });
    vigia.start(20);
    Tecla(Qt::Key_E, Qt::ControlModifier);
    QTRY_COMPARE(abierta, QStringLiteral("FormFacturas"));
    vigia.stop();
    // The shortcut for the next step needs the main window active again once the dialog is closed.
    v.ventana->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(v.ventana.get()));
    v.Rejilla()->setFocus();
    // Ctrl+Q pregunta como el botón.
    v.dialogos.respuestas.enqueue(false);
    Tecla(Qt::Key_Q, Qt::ControlModifier);
    QTRY_COMPARE(v.MostradosDe(QStringLiteral("pregunta")).size(), 1);
    QVERIFY(v.ventana->isVisible());
}

// Writes a Concellos.Ini with one council and its three offices, picks it in the selection form,
// and checks that its offices reach both the window and the invoice.
void TestPrincipal::elegirConcello() {
    VentanaDePrueba v;
    v.Escribir(QStringLiteral("Concellos.Ini"),
               "[REGISTRO]\r\nCUANTOS=1\r\n[CONCELLOS]\r\n1=CONCELLO DE PROBA\r\n"
               "[CONCELLO DE PROBA]\r\nNOMBRE=CONCELLO DE PROBA\r\nDIRECCION=RUA MAIOR, 1\r\n"
               "CP=15100\r\nPOBLACION=CARBALLO\r\nNIF=P1501900E\r\n"
               "NOMBRE_ORGANO=ALCALDIA\r\nORGANO=L01150190\r\nNombre_Oficina=INTERVENCION\r\n"
               "Oficina=L01150191\r\nNombre_Unidad=TESORERIA\r\nUnidad=L01150192\r\n");
    auto* boton = v.Control<QToolButton>(QStringLiteral("BotonConcello"));
    QVERIFY(boton->isVisible());
    QCOMPARE(boton->accessibleName(), QStringLiteral("Elegir concello"));
    QVERIFY(boton->toolTip().startsWith(QStringLiteral("Elegir concello")));
    bool vista = false;
    // The callback opens the list, picks the only entry, waits for the form to show that entry's
    // organ code and accepts; vista proves the form opened.
    AlAbrirse(
        QStringLiteral("FormAdmon"),
        [](QDialog* d) {
            auto* lista = d->findChild<QComboBox*>(QStringLiteral("ComboBox1"));
            lista->showPopup();
            lista->setCurrentIndex(0);
            lista->hidePopup();
            QTRY_COMPARE(d->findChild<QLineEdit*>(QStringLiteral("Edit1"))->text(),
                         QStringLiteral("L01150190"));
            QTest::mouseClick(d->findChild<QToolButton*>(QStringLiteral("AdvSmoothButton1")),
                              Qt::LeftButton);
        },
        &vista);
    QTest::mouseClick(boton, Qt::LeftButton);
    QVERIFY(vista);
    QCOMPARE(v.Texto(QStringLiteral("Edit8")), QStringLiteral("CONCELLO DE PROBA"));
    // Los centros del concello elegido son los que se ven y los que lleva la factura.
    QCOMPARE(v.Texto(QStringLiteral("Edit34")), QStringLiteral("L01150190"));
    QCOMPARE(v.Texto(QStringLiteral("Edit21")), QStringLiteral("INTERVENCION"));
    QCOMPARE(v.Texto(QStringLiteral("Edit35")), QStringLiteral("L01150192"));
    // The processing unit code must reach the invoice's hidden centres as well as field Edit35.
    QCOMPARE(v.ventana->factura().CentrosOcultos[UnidadTramitadora].Codigo,
             QStringLiteral("L01150192"));
    // La casilla oculta sigue como estaba.
    QVERIFY(v.Control<QCheckBox>(QStringLiteral("CheckBox1"))->isHidden());
}

QTEST_MAIN(TestPrincipal)
#include "TestPrincipal.moc"

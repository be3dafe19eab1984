// La ventana principal: estado al abrir, el emisor de Registro.Ini con sus dos
// disposiciones, Intro como tabulador, el IBAN, Validar y Salir.
#include "AyudaVentana.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDesktopServices>
#include <QLabel>
#include <QRadioButton>
#include <QToolButton>
#include <QUrl>

namespace {

class CapturaUrl : public QObject {
    Q_OBJECT
public:
    QList<QUrl> pedidas;
public Q_SLOTS:
    void Abrir(const QUrl& url) { pedidas << url; }
};

} // namespace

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
    void validar();
    void salir();
};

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
    for (const char* nombre :
         {"Edit8", "Edit7", "Edit9", "Edit10", "Edit11", "Edit34", "Edit22", "Edit35"}) {
        QVERIFY2(!v.Texto(QLatin1String(nombre)).isEmpty(), nombre);
        QVERIFY2(v.Casilla(QLatin1String(nombre))->isReadOnly(), nombre);
    }
    QVERIFY(!v.Casilla(QStringLiteral("Edit27"))->isReadOnly());

    // Lo oculto.
    auto* admon = v.Control<QCheckBox>(QStringLiteral("CheckBox1"));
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

    // Botones de imagen: sin texto, con su pista.
    const QList<std::pair<const char*, const char*>> botones = {
        {"AdvSmoothButton3", "Generar Factura"},
        {"AdvSmoothButton1", "Firmar Factura"},
        {"AdvSmoothButton5", "Validar"},
        {"AdvSmoothButton6", "Contacto"},
        {"AdvSmoothButton4", "Salir / Cerrar Aplicación"}};
    for (const auto& [nombre, pista] : botones) {
        auto* boton = v.Control<QToolButton>(QLatin1String(nombre));
        QVERIFY(boton->isVisible());
        QCOMPARE(boton->toolTip(), QString::fromUtf8(pista));
        QCOMPARE(boton->accessibleName(), QString::fromUtf8(pista));
        QVERIFY(!boton->icon().isNull());
    }
    // "Contacto" y "Salir" al borde derecho, Salir el último.
    QVERIFY(v.Control<QToolButton>(QStringLiteral("AdvSmoothButton4"))->x() >
            v.Control<QToolButton>(QStringLiteral("AdvSmoothButton6"))->x());
    QVERIFY(v.Control<QToolButton>(QStringLiteral("AdvSmoothButton6"))->x() > w.width() / 2);
}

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
    QTest::newRow("física con contacto")
        << QByteArray("[MISDATOS]\r\nPERSONA=F\r\n" + banco + datos) << true << "XOAN"
        << ""
        << "RUA NOVA, 3";
    QTest::newRow("jurídica, cuenta solo la primera letra")
        << QByteArray("[MISDATOS]\r\nPERSONA=Juridica\r\n" + banco + datos) << false << "XOAN"
        << "MARIA"
        << "RUA NOVA, 3";
    QTest::newRow("j minúscula: solo el banco")
        << QByteArray("[MISDATOS]\r\nPERSONA=j\r\n" + banco + datos) << false << ""
        << ""
        << "";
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
    QCOMPARE(v.Texto(fisica ? QStringLiteral("Edit18") : QStringLiteral("Edit1")), nombre);
    QCOMPARE(v.Texto(QStringLiteral("Edit2")), direccion);
    QCOMPARE(v.Texto(QStringLiteral("Edit26")), contacto);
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
    // El banco se lee siempre que hay fichero.
    QCOMPARE(v.Texto(QStringLiteral("Edit13")),
             registro.isEmpty() ? QString() : QStringLiteral("2080"));
    QCOMPARE(v.Texto(QStringLiteral("Edit17")),
             registro.isEmpty() ? QString() : QStringLiteral("ES0020800123450123456789"));
}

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
    QTest::mouseClick(juridica, Qt::LeftButton);
    QCOMPARE(v.Texto(QStringLiteral("Edit26")), QStringLiteral("PEPE"));
}

void TestPrincipal::introPasaAlSiguiente_data() {
    QTest::addColumn<QByteArray>("registro");
    QTest::addColumn<QString>("desde");
    QTest::addColumn<QString>("hasta");
    QTest::newRow("código postal a población") << QByteArray() << "Edit3"
                                               << "Edit4";
    QTest::newRow("casilla de solo lectura") << QByteArray() << "Edit8"
                                             << "Edit7";
    QTest::newRow("NIF a contacto") << QByteArray() << "Edit6"
                                    << "Edit26";
    QTest::newRow("se salta el contacto oculto")
        << QByteArray("[MISDATOS]\r\nPERSONA=F\r\n") << "Edit6"
        << "Edit28";
    QTest::newRow("de la cuenta a la oficina") << QByteArray() << "Edit13"
                                               << "Edit14";
}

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

void TestPrincipal::casillaDelIban() {
    VentanaDePrueba v;
    // Sin cuenta: el error de conversión y nada cambia.
    v.Casilla(QStringLiteral("Edit17"))->setText(QStringLiteral("ES99"));
    v.Casilla(QStringLiteral("Edit17"))->setFocus(Qt::TabFocusReason);
    QCOMPARE(v.MostradosDe(QStringLiteral("error")).size(), 1);
    QCOMPARE(v.MostradosDe(QStringLiteral("error")).at(0).texto,
             QStringLiteral("'' is not a valid integer value"));
    QCOMPARE(v.Texto(QStringLiteral("Edit17")), QStringLiteral("ES99"));
    QCOMPARE(v.Texto(QStringLiteral("Edit15")), QString());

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
    QCOMPARE(v.ventana->factura().CuentaCompleta, QStringLiteral("12345678061234567890"));
    QCOMPARE(v.MostradosDe(QStringLiteral("error")).size(), 1);
}

void TestPrincipal::validar() {
    VentanaDePrueba v;
    CapturaUrl captura;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &captura, "Abrir");
    QTest::mouseClick(v.Control<QToolButton>(QStringLiteral("AdvSmoothButton5")), Qt::LeftButton);
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QCOMPARE(captura.pedidas, QList<QUrl>{QUrl(QStringLiteral(
                                  "https://face.gob.es/es/facturas/validar-visualizar-facturas"))});
    QVERIFY(v.dialogos.mostrados.isEmpty());
}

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

QTEST_MAIN(TestPrincipal)
#include "TestPrincipal.moc"

// Lo que la ventana principal hacía distinto de lo que el usuario espera: los
// dígitos de control de una cuenta a medio escribir, las fechas tecleadas, el
// concello elegido con el teclado, Tab en las fechas, Intro en los tipos de
// persona, el doble clic en toda la rejilla, la lista del I.R.P.F. cerrada al
// minimizar y los errores de conversión en español.
#include "AyudaVentana.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QRadioButton>
#include <QToolButton>

namespace {

// True when focus sits on the control itself or on any widget inside it, since a QDateEdit or
// QComboBox hands focus to its inner QLineEdit; with no focused widget at all it returns false.
bool FocoEn(QWidget* control) {
    QWidget* foco = QApplication::focusWidget();
    return foco && (foco == control || control->isAncestorOf(foco));
}

// Two concellos, listed under CONCELLOS with CUANTOS=2, each with its buyer and three centres; the
// second one, CONCELLO DE OUTRA, is the one every keyboard path in concelloConElTeclado must end
// on, told apart by its NIF, town and centre codes.
const QByteArray Concellos =
    "[REGISTRO]\r\nCUANTOS=2\r\n[CONCELLOS]\r\n1=CONCELLO DE PROBA\r\n2=CONCELLO DE OUTRA\r\n"
    "[CONCELLO DE PROBA]\r\nNOMBRE=CONCELLO DE PROBA\r\nDIRECCION=RUA MAIOR, 1\r\n"
    "CP=15100\r\nPOBLACION=CARBALLO\r\nNIF=P1501900C\r\n"
    "NOMBRE_ORGANO=ALCALDIA\r\nORGANO=L01150190\r\nNombre_Oficina=INTERVENCION\r\n"
    "Oficina=L01150191\r\nNombre_Unidad=TESORERIA\r\nUnidad=L01150192\r\n"
    "[CONCELLO DE OUTRA]\r\nNOMBRE=CONCELLO DE OUTRA\r\nDIRECCION=PRAZA, 2\r\n"
    "CP=15200\r\nPOBLACION=NOIA\r\nNIF=P1505700C\r\n"
    "NOMBRE_ORGANO=ALCALDIA OUTRA\r\nORGANO=L01150570\r\nNombre_Oficina=INTERVENCION OUTRA\r\n"
    "Oficina=L01150571\r\nNombre_Unidad=TESORERIA OUTRA\r\nUnidad=L01150572\r\n";

} // namespace

// Each slot builds its own VentanaDePrueba, so nothing typed or saved in one slot is seen by the
// next.
class TestDesviosVentana : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cuentaAMedioEscribir();
    void fechaTecleada_data();
    void fechaTecleada();
    void fechaQueNoEs();
    void concelloConElTeclado_data();
    void concelloConElTeclado();
    void tabSaleDeLaFecha_data();
    void tabSaleDeLaFecha();
    void introRecorreLosTipos();
    void dobleClicEnTodaLaRejilla_data();
    void dobleClicEnTodaLaRejilla();
    void listaIrpfCerradaAlMinimizar();
    void erroresDeConversionEnEspanol();
};

// The four bank parts are Edit13 entity, Edit14 office, Edit15 control digits and Edit16 account;
// Edit17 is the IBAN built from them.
void TestDesviosVentana::cuentaAMedioEscribir() {
    // Una cuenta guardada entera; se vacía DC y se escribe otra parte a parte.
    VentanaDePrueba v("[MISDATOS]\r\nPERSONA=J\r\nNOMBRE=TALLERES SL\r\nENTIDAD=9876\r\n"
                      "OFICINA=5432\r\nDC=88\r\nCUENTA=0000012345\r\n");
    // ES97 plus entity 9876, office 5432, DC 88 and account 0000012345, as read from MISDATOS.
    QCOMPARE(v.Texto(QStringLiteral("Edit17")), QStringLiteral("ES9798765432880000012345"));
    // DC is emptied first so the window treats it as its own to compute; a DC the user types is
    // kept, as checked further down.
    Reescribir(v, "Edit15", QString());
    Reescribir(v, "Edit13", QStringLiteral("1234"));
    // Con la entidad nueva y lo demás de antes, los que corresponden a eso.
    const QString intermedio = v.Texto(QStringLiteral("Edit15"));
    Reescribir(v, "Edit14", QStringLiteral("5678"));
    Reescribir(v, "Edit16", QStringLiteral("1234567890"));
    // The DC after only the entity changed must differ from the final 06, proving it is recomputed
    // after each part and not only once at the end.
    QVERIFY(intermedio != QStringLiteral("06"));
    QCOMPARE(v.Texto(QStringLiteral("Edit15")), QStringLiteral("06"));
    QCOMPARE(v.Texto(QStringLiteral("Edit17")), QStringLiteral("ES6812345678061234567890"));
    // CuentaCompleta holds the 20 digits without country and IBAN check: 1234 5678 06 1234567890.
    QCOMPARE(v.ventana->factura().CuentaCompleta, QStringLiteral("12345678061234567890"));

    // A medio escribir la cuenta no hay dígitos que valgan; completa, vuelven.
    Reescribir(v, "Edit16", QStringLiteral("12345"));
    // A five-digit account is incomplete, so no control digits are shown rather than wrong ones.
    QCOMPARE(v.Texto(QStringLiteral("Edit15")), QString());
    Reescribir(v, "Edit16", QStringLiteral("0000012345"));
    // Entity 1234, office 5678 and account 0000012345 give 08, unlike the 06 of account
    // 1234567890.
    QCOMPARE(v.Texto(QStringLiteral("Edit15")), QStringLiteral("08"));

    // Unos tecleados por el usuario no se tocan.
    Reescribir(v, "Edit15", QStringLiteral("11"));
    Reescribir(v, "Edit16", QStringLiteral("1234567890"));
    // The typed 11 survives the account change, even though it no longer matches.
    QCOMPARE(v.Texto(QStringLiteral("Edit15")), QStringLiteral("11"));

    // Vaciadas las cuatro partes, el IBAN de antes se va con ellas.
    for (const char* parte : {"Edit13", "Edit14", "Edit15", "Edit16"})
        Reescribir(v, parte, QString());
    QCOMPARE(v.Texto(QStringLiteral("Edit17")), QString());
    // None of these partial states may raise an error dialog.
    QVERIFY(v.MostradosDe(QStringLiteral("error")).isEmpty());
}

void TestDesviosVentana::fechaTecleada_data() {
    QTest::addColumn<QString>("casilla");
    QTest::addColumn<QDate>("antes");
    // How focus reaches the date before typing: clicking its day, Return from the field before, or
    // Tab.
    QTest::addColumn<QString>("llegada"); // "clic", "intro" o "tab"
    QTest::addColumn<QString>("tecleado");
    QTest::addColumn<QDate>("esperada");
    QTest::newRow("clic en el día") << "FechaFactura" << QDate(2026, 12, 13) << "clic"
                                    << "15/01/2024" << QDate(2024, 1, 15);
    QTest::newRow("con Intro") << "FechaFactura" << QDate(2026, 12, 13) << "intro"
                               << "15/01/2024" << QDate(2024, 1, 15);
    // Eight bare digits are read as day, month and four-digit year.
    QTest::newRow("sin separadores") << "FechaVencimiento" << QDate(2027, 2, 13) << "clic"
                                     << "30042027" << QDate(2027, 4, 30);
    // Hyphens work as separators and the two-digit year 25 becomes 2025.
    QTest::newRow("año de dos cifras") << "FechaVencimiento" << QDate(2027, 2, 13) << "tab"
                                       << "1-3-25" << QDate(2025, 3, 1);
    // A lone day keeps the month and year already shown: 13/12/2026 with 5 typed becomes
    // 05/12/2026.
    QTest::newRow("solo el día") << "FechaFactura" << QDate(2026, 12, 13) << "tab"
                                 << "5" << QDate(2026, 12, 5);
    // An invalid QDate skips setDate, leaving the expediente date empty before typing.
    QTest::newRow("expediente vacío") << "RzDBDateTimeEdit1" << QDate() << "clic"
                                      << "15/01/2024" << QDate(2024, 1, 15);
    QTest::newRow("expediente con fecha") << "RzDBDateTimeEdit1" << QDate(2026, 12, 13) << "tab"
                                          << "30042027" << QDate(2027, 4, 30);
}

void TestDesviosVentana::fechaTecleada() {
    QFETCH(QString, casilla);
    QFETCH(QDate, antes);
    QFETCH(QString, llegada);
    QFETCH(QString, tecleado);
    QFETCH(QDate, esperada);
    VentanaDePrueba v;
    const bool expediente = casilla == QStringLiteral("RzDBDateTimeEdit1");
    // The expediente date belongs to a grid line, so a sample line must exist first.
    if (expediente)
        EscribirLineaEjemplo(v);
    auto* fecha = v.Control<QDateEdit>(casilla);
    if (antes.isValid())
        fecha->setDate(antes);
    if (llegada == QStringLiteral("clic")) {
        // En el día: donde QDateEdit escribía parte a parte.
        QLineEdit* texto = fecha->findChild<QLineEdit*>();
        // x = 6 lands in the day section at the left of the text.
        QTest::mouseClick(texto, Qt::LeftButton, {}, QPoint(6, texto->height() / 2));
        QVERIFY(FocoEn(fecha));
    } else if (llegada == QStringLiteral("intro")) {
        // El número de factura va justo antes de la fecha.
        v.Casilla(QStringLiteral("Edit25"))->setFocus(Qt::TabFocusReason);
        // Return on Edit25 must move focus on to the invoice date.
        Tecla(Qt::Key_Return);
        QVERIFY(FocoEn(fecha));
    } else {
        fecha->setFocus(Qt::TabFocusReason);
    }
    Teclear(tecleado);
    // Mientras se escribe se ve lo tecleado.
    QCOMPARE(fecha->findChild<QLineEdit*>()->text(), tecleado);
    // Leaving with Tab is what turns the typed text into the date.
    Tecla(Qt::Key_Tab);
    QCOMPARE(fecha->date(), esperada);
    QVERIFY(!FocoEn(fecha));
    // La del expediente pasa a su línea al momento; las otras, con la próxima acción.
    if (expediente)
        QCOMPARE(v.ventana->factura().Lineas.LineaActual().FECHA_EXPEDIENTE, esperada);
    QVERIFY(v.MostradosDe(QStringLiteral("error")).isEmpty());
}

// Three inputs that are not dates: 31 February, month 13 and a bare 123; each must be reported and
// leave 13/12/2026 in place.
void TestDesviosVentana::fechaQueNoEs() {
    VentanaDePrueba v;
    auto* fecha = v.Control<QDateEdit>(QStringLiteral("FechaFactura"));
    fecha->setDate(QDate(2026, 12, 13));
    for (const QString& mala :
         {QStringLiteral("31/02/2024"), QStringLiteral("15/13/2024"), QStringLiteral("123")}) {
        fecha->setFocus(Qt::TabFocusReason);
        Teclear(mala);
        Tecla(Qt::Key_Tab);
        // Se dice, y la casilla sigue con la suya.
        QTRY_VERIFY(!v.MostradosDe(QStringLiteral("error")).isEmpty());
        const QString dicho = v.MostradosDe(QStringLiteral("error")).constLast().texto;
        QVERIFY2(dicho.contains(QStringLiteral("«%1» no es una fecha").arg(mala)),
                 qPrintable(dicho));
        QCOMPARE(fecha->date(), QDate(2026, 12, 13));
        QCOMPARE(fecha->findChild<QLineEdit*>()->text(), QStringLiteral("13/12/2026"));
        // Clearing is what makes the next round's QTRY wait for a new message instead of passing
        // on this one.
        v.dialogos.mostrados.clear();
    }
}

void TestDesviosVentana::concelloConElTeclado_data() {
    QTest::addColumn<QString>("forma");
    QTest::newRow("flecha abajo") << "flecha";
    QTest::newRow("nombre tecleado") << "nombre";
    QTest::newRow("nombre tecleado en minúsculas") << "minusculas";
}

// The dialog is opened from BotonConcello; the lambda copies forma and drives the list inside the
// dialog before accepting with AdvSmoothButton1.
void TestDesviosVentana::concelloConElTeclado() {
    QFETCH(QString, forma);
    VentanaDePrueba v;
    v.Escribir(QStringLiteral("Concellos.Ini"), Concellos);
    bool vista = false;
    AlAbrirse(
        QStringLiteral("FormAdmon"),
        [forma](QDialog* d) {
            auto* lista = d->findChild<QComboBox*>(QStringLiteral("ComboBox1"));
            lista->setFocus(Qt::TabFocusReason);
            if (forma == QStringLiteral("flecha")) {
                // Sin abrir la lista: la primera flecha da el primero; la segunda, el otro.
                QTest::keyClick(lista, Qt::Key_Down);
                QTest::keyClick(lista, Qt::Key_Down);
            } else {
                // Selecting all makes the typed name replace the list's current text instead of
                // adding to it.
                lista->lineEdit()->selectAll();
                // Lowercase typing must still match the uppercase section name.
                QTest::keyClicks(lista, forma == QStringLiteral("nombre")
                                            ? QStringLiteral("CONCELLO DE OUTRA")
                                            : QStringLiteral("concello de outra"));
            }
            QTest::mouseClick(d->findChild<QToolButton*>(QStringLiteral("AdvSmoothButton1")),
                              Qt::LeftButton);
        },
        &vista);
    QTest::mouseClick(v.Control<QToolButton>(QStringLiteral("BotonConcello")), Qt::LeftButton);
    QVERIFY(vista);
    // Every path must fill the buyer and centres from the CONCELLO DE OUTRA section: Edit33 the
    // organ name, Edit34 its code, Edit35 the unit code.
    QCOMPARE(v.Texto(QStringLiteral("Edit8")), QStringLiteral("CONCELLO DE OUTRA"));
    QCOMPARE(v.Texto(QStringLiteral("Edit11")), QStringLiteral("P1505700C"));
    QCOMPARE(v.Texto(QStringLiteral("Edit10")), QStringLiteral("NOIA"));
    QCOMPARE(v.Texto(QStringLiteral("Edit33")), QStringLiteral("ALCALDIA OUTRA"));
    QCOMPARE(v.Texto(QStringLiteral("Edit34")), QStringLiteral("L01150570"));
    QCOMPARE(v.Texto(QStringLiteral("Edit35")), QStringLiteral("L01150572"));
}

// Expected Tab order: FechaFactura to FechaVencimiento to eBase; the expediente date goes to Edit1
// whether it is empty or not.
void TestDesviosVentana::tabSaleDeLaFecha_data() {
    QTest::addColumn<QString>("casilla");
    QTest::addColumn<QString>("siguiente");
    QTest::addColumn<bool>("vacia");
    QTest::newRow("fecha") << "FechaFactura"
                           << "FechaVencimiento" << false;
    QTest::newRow("vencimiento") << "FechaVencimiento"
                                 << "eBase" << false;
    QTest::newRow("expediente vacía") << "RzDBDateTimeEdit1"
                                      << "Edit1" << true;
    QTest::newRow("expediente con fecha") << "RzDBDateTimeEdit1"
                                          << "Edit1" << false;
}

void TestDesviosVentana::tabSaleDeLaFecha() {
    QFETCH(QString, casilla);
    QFETCH(QString, siguiente);
    QFETCH(bool, vacia);
    VentanaDePrueba v;
    auto* fecha = v.Control<QDateEdit>(casilla);
    if (casilla == QStringLiteral("RzDBDateTimeEdit1")) {
        EscribirLineaEjemplo(v);
        if (!vacia)
            fecha->setDate(QDate(2026, 12, 13));
    }
    // Se entra con Tab desde el anterior, como el usuario.
    fecha->setFocus(Qt::TabFocusReason);
    QVERIFY(FocoEn(fecha));
    Tecla(Qt::Key_Tab);
    QVERIFY2(FocoEn(v.Control(siguiente)), qPrintable(QApplication::focusWidget()->objectName()));
    // Y Mayús+Tab vuelve a ella de una vez.
    Tecla(Qt::Key_Backtab);
    QVERIFY(FocoEn(fecha));
}

// From Edit28, Return moves focus to the legal-person button, then the natural-person one, then
// out of both; focusing a radio button must not check it.
void TestDesviosVentana::introRecorreLosTipos() {
    VentanaDePrueba v;
    auto* juridica = v.Control<QRadioButton>(QStringLiteral("RadioButton3"));
    auto* fisica = v.Control<QRadioButton>(QStringLiteral("RadioButton4"));
    QVERIFY(juridica->isChecked());
    v.Casilla(QStringLiteral("Edit28"))->setFocus(Qt::TabFocusReason);
    Tecla(Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), juridica);
    Tecla(Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), fisica);
    // Pasar por él no lo marca.
    QVERIFY(juridica->isChecked());
    Tecla(Qt::Key_Return);
    QVERIFY(QApplication::focusWidget() != fisica && QApplication::focusWidget() != juridica);
}

// Every place a double click on the grid must work, including the header past the last column and
// the label under the grid.
void TestDesviosVentana::dobleClicEnTodaLaRejilla_data() {
    QTest::addColumn<QString>("donde");
    QTest::newRow("celda") << "celda";
    QTest::newRow("cabecera") << "cabecera";
    QTest::newRow("cabecera sin columna") << "cabecera-fin";
    QTest::newRow("indicador de línea") << "indicador";
    QTest::newRow("pie") << "pie";
}

void TestDesviosVentana::dobleClicEnTodaLaRejilla() {
    QFETCH(QString, donde);
    VentanaDePrueba v;
    EscribirLineaEjemplo(v);
    QTableView* r = v.Rejilla();
    QWidget* destino = r->viewport();
    // Default target: the centre of row 0, column 2 of the one sample line.
    QPoint punto = r->visualRect(r->model()->index(0, 2)).center();
    if (donde == QStringLiteral("cabecera")) {
        destino = r->horizontalHeader()->viewport();
        punto = QPoint(r->horizontalHeader()->sectionViewportPosition(1) + 5, 5);
    } else if (donde == QStringLiteral("cabecera-fin")) {
        destino = r->horizontalHeader()->viewport();
        // Near the header's right edge, beyond the last section, where no column is hit.
        punto = QPoint(destino->width() - 2, 5);
    } else if (donde == QStringLiteral("indicador")) {
        destino = r->verticalHeader()->viewport();
        punto = QPoint(5, 5);
    } else if (donde == QStringLiteral("pie")) {
        destino = v.Control<QLabel>(QStringLiteral("PieSMDBGrid1"));
        punto = QPoint(5, 5);
    }
    // Answers yes to the delete question, so the line count must drop to 0.
    v.dialogos.respuestas.enqueue(true);
    QTest::mouseDClick(destino, Qt::LeftButton, {}, punto);
    const auto preguntas = v.MostradosDe(QStringLiteral("pregunta"));
    QCOMPARE(preguntas.size(), 1);
    QCOMPARE(preguntas.at(0).texto, QStringLiteral("¿Desea Eliminar linea?"));
    QCOMPARE(v.ventana->factura().Lineas.Cuantas(), 0);
}

// Picking entry 1 of the I.R.P.F. list while the popup is open changes eIRPF from 0,00 to 4,05 and
// the total to 28,62, even though the list closes through minimising rather than a click.
void TestDesviosVentana::listaIrpfCerradaAlMinimizar() {
    VentanaDePrueba v;
    EscribirLineaEjemplo(v);
    QCOMPARE(v.Texto(QStringLiteral("eIRPF")), QStringLiteral("0,00"));
    auto* lista = v.Control<QComboBox>(QStringLiteral("ComboBox1"));
    lista->showPopup();
    QTRY_VERIFY(lista->view()->isVisible());
    lista->view()->setCurrentIndex(lista->model()->index(1, 0));
    lista->setCurrentIndex(1);
    // Minimizar la ventana cierra la lista (Qt cierra las emergentes).
    v.ventana->showMinimized();
    // Closing the popup window directly does what Qt does with popups on minimise.
    lista->view()->window()->close();
    QTRY_VERIFY(!lista->view()->isVisible());
    // QTRY because the recalculation follows the popup closing.
    QTRY_COMPARE(v.Texto(QStringLiteral("eIRPF")), QStringLiteral("4,05"));
    QCOMPARE(v.Texto(QStringLiteral("eTotal")), QStringLiteral("28,62"));
}

// Typing abc as the quantity of a new line must give a Spanish message, keep the editor open on
// column 1 with abc, then take 2 and move on to column 2.
void TestDesviosVentana::erroresDeConversionEnEspanol() {
    VentanaDePrueba v;
    QTableView* r = v.Rejilla();
    r->setFocus();
    EscribirCeldas({QStringLiteral("Tornillos"), QStringLiteral("abc")});
    QTRY_COMPARE(v.MostradosDe(QStringLiteral("error")).size(), 1);
    const QString dicho = v.MostradosDe(QStringLiteral("error")).at(0).texto;
    QVERIFY2(dicho.startsWith(QStringLiteral("«abc» no es un número")), qPrintable(dicho));
    // Excludes any text containing "valid", as an English validation message would.
    QVERIFY(!dicho.contains(QStringLiteral("valid")));
    // Rechazado, pero lo escrito sigue a la vista en su celda para corregirlo.
    QCOMPARE(r->currentIndex().column(), 1);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    QVERIFY(editor && r->isAncestorOf(editor));
    QCOMPARE(editor->text(), QStringLiteral("abc"));
    // Se corrige escribiendo encima.
    EscribirCeldas({QStringLiteral("2")});
    QCOMPARE(v.ventana->factura().Lineas.LineaActual().Cantidad, std::optional<double>(2));
    QCOMPARE(r->currentIndex().column(), 2);

    // El de la cuenta incompleta al entrar en el IBAN, también en español.
    v.Casilla(QStringLiteral("Edit17"))->setFocus(Qt::TabFocusReason);
    QCOMPARE(v.MostradosDe(QStringLiteral("error")).size(), 2);
    const QString cuenta = v.MostradosDe(QStringLiteral("error")).at(1).texto;
    QVERIFY2(!cuenta.contains(QStringLiteral("valid")), qPrintable(cuenta));
}

// QTEST_MAIN supplies main, creating the QApplication and running each private slot, with its
// _data rows, in turn.
QTEST_MAIN(TestDesviosVentana)
#include "TestDesviosVentana.moc"

// El concello como comprador entero: la ventana "Datos Administración" edita
// el comprador y sus centros, los guarda, renombra y quita; aceptar llena la
// ventana principal, que recuerda el concello y el I.R.P.F. entre sesiones;
// los códigos que no valen se dicen donde se teclean; y las trampas que
// quedaban en la ventana principal.
#include "AyudaVentana.h"
#include "Concellos.h"
#include "Registro.h"
#include "uAdmon.h"

#include <QPushButton>
#include <QToolButton>

namespace {

// Looks up a line edit by object name anywhere under w. It aborts the run with qFatal instead of
// returning null, so a renamed control fails at once with its name.
QLineEdit* En(QWidget* w, const char* nombre) {
    auto* casilla = w->findChild<QLineEdit*>(QLatin1String(nombre));
    if (!casilla)
        qFatal("No existe la casilla %s", nombre);
    return casilla;
}

// Nombre, N.I.F., dirección, C.P., población, provincia y los seis de los
// centros (nombre y código de cada uno).
const char* const Casillas[] = {"eNombre",    "eNIF",       "eDireccion", "eCP",
                                "ePoblacion", "eProvincia", "Edit6",      "Edit1",
                                "Edit5",      "Edit2",      "Edit4",      "Edit3"};
// Matches Casillas by position: index 6 "ALCALDÍA" goes to Edit6 as the first centre's name, and
// index 7 "L01150584" goes to Edit1 as its code.
const QStringList Oleiros = {"CONCELLO DE OLEIROS",
                             "P1505800A",
                             "PRAZA DE GALICIA, 1",
                             "15173",
                             "OLEIROS",
                             "A CORUÑA",
                             "ALCALDÍA",
                             "L01150584",
                             "INTERVENCIÓN",
                             "L01150585",
                             "TESOURERÍA",
                             "L01150586"};

// Fills the twelve boxes in Casillas order, so valores must hold at least twelve entries.
void Llenar(QWidget* w, const QStringList& valores) {
    for (int i = 0; i < 12; ++i)
        En(w, Casillas[i])->setText(valores[i]);
}

// Reads back in the same order, so Leer(w) equals Oleiros right after Llenar(w, Oleiros).
QStringList Leer(QWidget* w) {
    QStringList valores;
    for (const char* nombre : Casillas)
        valores << En(w, nombre)->text();
    return valores;
}

// Returns null if the combo is missing; callers use the result directly.
QComboBox* Lista(QWidget* w) {
    return w->findChild<QComboBox*>(QStringLiteral("ComboBox1"));
}

// A missing or unreadable file gives an empty string, so contains checks fail and !contains checks
// pass.
QString Fichero(const QString& ruta) {
    QFile f(ruta);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

class TestCompradorConcello : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void guardarElegirRenombrarQuitar();
    void provinciaLeida_data();
    void provinciaLeida();
    void aceptarYRecordar();
    void concelloRecordadoQueYaNoEsta();
    void avisosDondeSeTeclea_data();
    void avisosDondeSeTeclea();
    void avisoDelEmisor();
    void compradorSoloDeLectura();
    void serieYNumeroRotulados();
};

// Three windows open one after another on the same folder. Each block destroys its window before
// the file is read, so each step sees what the previous one saved. The shared dialogos consumes
// queued answers in order.
void TestCompradorConcello::guardarElegirRenombrarQuitar() {
    QTemporaryDir dir;
    DialogosGrabados dialogos;
    {
        TFormAdmon w(dir.path(), &dialogos);
        w.show();
        Llenar(&w, Oleiros);
        QVERIFY(w.Problemas().isEmpty());
        // The save button asks for a name; the queued "oleiros" answers that prompt, and it comes
        // back upper-cased as the section name.
        dialogos.respuestas.enqueue(QStringLiteral("oleiros"));
        QTest::mouseClick(w.findChild<QToolButton*>(QStringLiteral("AdvSmoothButton2")),
                          Qt::LeftButton);
        QCOMPARE(dialogos.Tipos(), QStringList{QStringLiteral("texto")});
        QCOMPARE(w.ConcelloSeleccionado, QStringLiteral("OLEIROS"));
    }
    // Todo en la sección del concello, con las claves de siempre.
    const QString ini = Fichero(RutaConcellos(dir.path()));
    // Unidad is checked with its mixed-case key, the same spelling aceptarYRecordar writes by
    // hand.
    for (const QString& clave :
         {QStringLiteral("NOMBRE=CONCELLO DE OLEIROS"), QStringLiteral("NIF=P1505800A"),
          QStringLiteral("DIRECCION=PRAZA DE GALICIA, 1"), QStringLiteral("CP=15173"),
          QStringLiteral("POBLACION=OLEIROS"), QStringLiteral("PROVINCIA=A CORUÑA"),
          QStringLiteral("ORGANO=L01150584"), QStringLiteral("Unidad=L01150586")})
        QVERIFY2(ini.contains(clave), qPrintable(clave));

    // Elegido con el ratón, llena la ventana entera.
    {
        TFormAdmon w(dir.path(), &dialogos);
        w.show();
        // A fresh window starts with all twelve boxes empty even though one concello is saved;
        // nothing is chosen until the user picks one.
        QCOMPARE(Leer(&w), QStringList(12));
        Lista(&w)->showPopup();
        QTRY_VERIFY(Lista(&w)->view()->isVisible());
        QAbstractItemView* vista = Lista(&w)->view();
        // Clicks the centre of the first row of the open popup, as a user would.
        QTest::mouseClick(vista->viewport(), Qt::LeftButton, {},
                          vista->visualRect(vista->model()->index(0, 0)).center());
        QTRY_COMPARE(Leer(&w), Oleiros);

        // Renombrar mueve la sección entera y su sitio en la lista.
        dialogos.respuestas.enqueue(QStringLiteral("Concello de Oleiros"));
        // The rename prompt takes the queued name, which comes back upper-cased. The list still
        // holds one entry, now under the new name.
        QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("BotonRenombrar")),
                          Qt::LeftButton);
        QCOMPARE(Lista(&w)->count(), 1);
        QCOMPARE(Lista(&w)->itemText(0), QStringLiteral("CONCELLO DE OLEIROS"));
        QCOMPARE(w.ConcelloSeleccionado, QStringLiteral("CONCELLO DE OLEIROS"));
    }
    const QString renombrado = Fichero(RutaConcellos(dir.path()));
    QVERIFY(renombrado.contains(QStringLiteral("[CONCELLO DE OLEIROS]")));
    QVERIFY(!renombrado.contains(QStringLiteral("[OLEIROS]")));
    QVERIFY(renombrado.contains(QStringLiteral("ORGANO=L01150584")));

    // Con el teclado (flecha con la lista cerrada), y quitarlo tras confirmar.
    {
        TFormAdmon w(dir.path(), &dialogos);
        w.show();
        Lista(&w)->setFocus();
        // Down arrow on the closed combo chooses the first entry and fills the boxes at once, so a
        // plain QCOMPARE is enough here.
        QTest::keyClick(Lista(&w), Qt::Key_Down);
        QCOMPARE(Leer(&w), Oleiros);
        // Declining the confirmation leaves the entry in place; the next click accepts and removes
        // it.
        dialogos.respuestas.enqueue(false);
        QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("BotonQuitar")), Qt::LeftButton);
        QCOMPARE(Lista(&w)->count(), 1);
        dialogos.respuestas.enqueue(true);
        QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("BotonQuitar")), Qt::LeftButton);
        QCOMPARE(Lista(&w)->count(), 0);
        QVERIFY(w.ConcelloSeleccionado.isEmpty());
    }
    const QString quitado = Fichero(RutaConcellos(dir.path()));
    QVERIFY(!quitado.contains(QStringLiteral("OLEIROS")));
    // Both the raw file and CargarConcellos reading the same folder agree that nothing is left.
    QVERIFY(CargarConcellos(dir.path()).isEmpty());
}

// With no PROVINCIA key in the section, the box shows "A CORUÑA"; with one, it shows that value.
void TestCompradorConcello::provinciaLeida_data() {
    QTest::addColumn<QByteArray>("seccion");
    QTest::addColumn<QString>("provincia");
    QTest::newRow("sin PROVINCIA, la de siempre") << QByteArray("NOMBRE=X\r\n") << "A CORUÑA";
    QTest::newRow("con la suya") << QByteArray("NOMBRE=X\r\nPROVINCIA=LUGO\r\n") << "LUGO";
}

void TestCompradorConcello::provinciaLeida() {
    QFETCH(QByteArray, seccion);
    QFETCH(QString, provincia);
    QTemporaryDir dir;
    QFile f(RutaConcellos(dir.path()));
    QVERIFY(f.open(QIODevice::WriteOnly));
    // Writes the minimal layout the loader reads: a count under REGISTRO, the index from number to
    // section name under CONCELLOS, and the [UNO] section whose body is seccion.
    f.write("[REGISTRO]\r\nCUANTOS=1\r\n[CONCELLOS]\r\n1=UNO\r\n[UNO]\r\n" + seccion);
    f.close();
    DialogosGrabados dialogos;
    TFormAdmon w(dir.path(), &dialogos);
    w.show();
    Lista(&w)->setFocus();
    QTest::keyClick(Lista(&w), Qt::Key_Down);
    QCOMPARE(En(&w, "eProvincia")->text(), provincia);
}

void TestCompradorConcello::aceptarYRecordar() {
    QTemporaryDir dir;
    {
        QFile f(RutaConcellos(dir.path()));
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Written as UTF-8 because several values contain accented letters.
        f.write(
            QStringLiteral("[REGISTRO]\r\nCUANTOS=1\r\n[CONCELLOS]\r\n1=OLEIROS\r\n[OLEIROS]\r\n"
                           "NOMBRE=CONCELLO DE OLEIROS\r\nNIF=P1505800A\r\n"
                           "DIRECCION=PRAZA DE GALICIA, 1\r\nCP=15173\r\nPOBLACION=OLEIROS\r\n"
                           "PROVINCIA=A CORUÑA\r\nNOMBRE_ORGANO=ALCALDÍA\r\nORGANO=L01150584\r\n"
                           "Nombre_Oficina=INTERVENCIÓN\r\nOficina=L01150585\r\n"
                           "Nombre_Unidad=TESOURERÍA\r\nUnidad=L01150586\r\n")
                .toUtf8());
    }
    DialogosGrabados dialogos;
    {
        auto ventana = std::make_unique<TForm2>(dir.path(), &dialogos);
        ventana->show();
        QVERIFY(QTest::qWaitForWindowActive(ventana.get()));
        bool vista = false;
        // This must be set up before the click, because the click opens a modal dialog and does
        // not return until it closes. The zero-delay timer then runs inside the dialog's own event
        // loop.
        AlAbrirse(
            QStringLiteral("FormAdmon"),
            [](QDialog* d) {
                Lista(d)->setFocus();
                QTest::keyClick(Lista(d), Qt::Key_Down);
                QTest::mouseClick(d->findChild<QToolButton*>(QStringLiteral("AdvSmoothButton1")),
                                  Qt::LeftButton);
            },
            &vista);
        QTest::mouseClick(ventana->findChild<QToolButton*>(QStringLiteral("BotonConcello")),
                          Qt::LeftButton);
        // vista is false if some other modal window opened instead of FormAdmon.
        QVERIFY(vista);
        QCOMPARE(En(ventana.get(), "Edit8")->text(), QStringLiteral("CONCELLO DE OLEIROS"));
        QCOMPARE(En(ventana.get(), "Edit11")->text(), QStringLiteral("P1505800A"));
        QCOMPARE(En(ventana.get(), "Edit34")->text(), QStringLiteral("L01150584"));
        // Picks the second entry of the rate list, which the window is expected to turn into
        // ItemIRPF "15".
        ElegirTasa(ventana->findChild<QComboBox*>(QStringLiteral("ComboBox1")), 1);
        QTRY_COMPARE(ventana->factura().ItemIRPF, QStringLiteral("15"));
    }
    // Once the window is destroyed, the chosen concello and rate are read back from the folder.
    QCOMPARE(LeerConcelloElegido(dir.path()), QStringLiteral("OLEIROS"));
    QCOMPARE(LeerTipoIRPF(dir.path()), QStringLiteral("15"));

    // Otra sesión: el mismo concello, sus centros y el mismo I.R.P.F.
    TForm2 otra(dir.path(), &dialogos);
    otra.show();
    QVERIFY(QTest::qWaitForWindowActive(&otra));
    QCOMPARE(En(&otra, "Edit8")->text(), QStringLiteral("CONCELLO DE OLEIROS"));
    QCOMPARE(En(&otra, "Edit7")->text(), QStringLiteral("PRAZA DE GALICIA, 1"));
    QCOMPARE(En(&otra, "Edit11")->text(), QStringLiteral("P1505800A"));
    QCOMPARE(En(&otra, "Edit35")->text(), QStringLiteral("L01150586"));
    QCOMPARE(otra.factura().CentrosOcultos[OficinaContable].Codigo, QStringLiteral("L01150585"));
    QCOMPARE(otra.findChild<QComboBox*>(QStringLiteral("ComboBox1"))->currentText(),
             QStringLiteral("15"));
    QCOMPARE(otra.factura().ItemIRPF, QStringLiteral("15"));
    // No message is expected, unlike the case where the remembered concello is gone.
    QVERIFY(dialogos.De(QStringLiteral("mensaje")).isEmpty());
}

void TestCompradorConcello::concelloRecordadoQueYaNoEsta() {
    // Registro.Ini remembers BOIRO, but the temporary folder has no concellos file listing it.
    VentanaDePrueba v("[MISDATOS]\r\nPERSONA=J\r\n[VENTANA]\r\nCONCELLO=BOIRO\r\n");
    // No se cae al concello de siempre sin decirlo.
    const auto mensajes = v.MostradosDe(QStringLiteral("mensaje"));
    QCOMPARE(mensajes.size(), 1);
    QVERIFY2(mensajes.at(0).texto.contains(QStringLiteral("«BOIRO»")),
             qPrintable(mensajes.at(0).texto));
    // The message also names the fallback buyer now shown in Edit8.
    QVERIFY(mensajes.at(0).texto.contains(v.Texto(QStringLiteral("Edit8"))));
    QVERIFY(v.Estado().contains(QStringLiteral("«BOIRO»")));
}

// An empty dice means the text is accepted. Otherwise dice is a fragment expected in both the
// warning label and the box's tooltip; "99001" is rejected with the same "cinco cifras" text as a
// short code.
void TestCompradorConcello::avisosDondeSeTeclea_data() {
    QTest::addColumn<QString>("casilla");
    QTest::addColumn<QString>("texto");
    QTest::addColumn<QString>("dice"); // vacío: vale
    QTest::newRow("CIF con control malo") << "eNIF"
                                          << "B15999999"
                                          << "sería «B15999998»";
    QTest::newRow("CIF de ayuntamiento malo") << "eNIF"
                                              << "P1505800H"
                                              << "sería «P1505800A»";
    QTest::newRow("CIF bueno") << "eNIF"
                               << "p1505800a"
                               << "";
    QTest::newRow("NIF de persona") << "eNIF"
                                    << "12345678Z"
                                    << "";
    QTest::newRow("NIF de persona malo") << "eNIF"
                                         << "12345678A"
                                         << "sería «12345678Z»";
    QTest::newRow("NIE") << "eNIF"
                         << "X1234567L"
                         << "";
    QTest::newRow("sin forma") << "eNIF"
                               << "ABC"
                               << "no tiene la forma";
    QTest::newRow("C.P. corto") << "eCP"
                                << "1500"
                                << "cinco cifras";
    QTest::newRow("C.P. sin provincia") << "eCP"
                                        << "99001"
                                        << "cinco cifras";
    QTest::newRow("C.P. bueno") << "eCP"
                                << "15001"
                                << "";
    QTest::newRow("DIR3 corto") << "Edit1"
                                << "L0115"
                                << "DIR3";
    QTest::newRow("DIR3 en minúsculas") << "Edit3"
                                        << "l01150584"
                                        << "DIR3";
    QTest::newRow("DIR3 bueno") << "Edit2"
                                << "L01150585"
                                << "";
}

void TestCompradorConcello::avisosDondeSeTeclea() {
    QFETCH(QString, casilla);
    QFETCH(QString, texto);
    QFETCH(QString, dice);
    QTemporaryDir dir;
    DialogosGrabados dialogos;
    TFormAdmon w(dir.path(), &dialogos);
    w.show();
    // En takes a C string, so the column value is converted to Latin-1.
    QLineEdit* c = En(&w, casilla.toLatin1().constData());
    // Types character by character, as a user would, so the check runs while typing.
    QTest::keyClicks(c, texto);
    auto* aviso = w.findChild<QLabel*>(QStringLiteral("AvisoConcello"));
    // Label visibility and tooltip presence must both follow whether dice is empty.
    QCOMPARE(aviso->isVisible(), !dice.isEmpty());
    QCOMPARE(c->toolTip().isEmpty(), dice.isEmpty());
    if (!dice.isEmpty()) {
        QVERIFY2(aviso->text().contains(dice), qPrintable(aviso->text()));
        QVERIFY(c->toolTip().contains(dice));
        // Guardar lo dice antes; sin querer, no se guarda nada.
        dialogos.respuestas.enqueue(false);
        QTest::mouseClick(w.findChild<QToolButton*>(QStringLiteral("AdvSmoothButton2")),
                          Qt::LeftButton);
        QCOMPARE(dialogos.Tipos(), QStringList{QStringLiteral("pregunta")});
        QVERIFY(dialogos.mostrados[0].texto.contains(dice));
        QVERIFY(!QFile::exists(RutaConcellos(dir.path())));
    }
}

void TestCompradorConcello::avisoDelEmisor() {
    VentanaDePrueba v;
    auto* aviso = v.Control<QLabel>(QStringLiteral("AvisoMisDatos"));
    QVERIFY(!aviso->isVisible());
    // A wrong emitter N.I.F. shows the warning, and the tooltip offers «B15000003», the value the
    // next step sets.
    QTest::keyClicks(v.Casilla(QStringLiteral("Edit6")), QStringLiteral("B15000000"));
    QVERIFY(aviso->isVisible());
    QVERIFY(aviso->text().contains(QStringLiteral("N.I.F.")));
    QVERIFY(v.Casilla(QStringLiteral("Edit6"))->toolTip().contains(QStringLiteral("«B15000003»")));
    // Setting the suggested value with setText is enough to hide the warning again.
    v.Casilla(QStringLiteral("Edit6"))->setText(QStringLiteral("B15000003"));
    QVERIFY(!aviso->isVisible());
}

void TestCompradorConcello::compradorSoloDeLectura() {
    VentanaDePrueba v;
    // El comprador se ve, dice dónde se cambia y el tabulador no se para en él.
    for (const char* nombre :
         {"Edit8", "Edit7", "Edit9", "Edit10", "Edit12", "Edit11", "Edit33", "Edit34"}) {
        QLineEdit* c = v.Casilla(QLatin1String(nombre));
        QVERIFY(c->isReadOnly());
        QVERIFY2(!(c->focusPolicy() & Qt::TabFocus), nombre);
        QVERIFY2(c->toolTip().contains(QStringLiteral("Elegir concello")), nombre);
    }
    v.Control(QStringLiteral("BotonConcello"))->setFocus(Qt::TabFocusReason);
    // Tab from BotonConcello must pass over every buyer box and land on Edit27.
    Tecla(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), v.Control(QStringLiteral("Edit27")));
    // Intro tampoco se para en ellos.
    v.Control(QStringLiteral("BotonConcello"))->setFocus(Qt::TabFocusReason);
    // Return moves focus the same way as Tab, skipping the buyer boxes.
    Tecla(Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), v.Control(QStringLiteral("Edit27")));
}

void TestCompradorConcello::serieYNumeroRotulados() {
    VentanaDePrueba v;
    auto* serie = v.Control<QLabel>(QStringLiteral("LabelSerie"));
    auto* numero = v.Control<QLabel>(QStringLiteral("LabelNumero"));
    QCOMPARE(serie->text(), QStringLiteral("Serie"));
    QCOMPARE(numero->text(), QStringLiteral("Número"));
    QVERIFY(serie->isVisible() && numero->isVisible());
    // The accessible names match the visible labels.
    QCOMPARE(v.Casilla(QStringLiteral("Edit24"))->accessibleName(), QStringLiteral("Serie"));
    QCOMPARE(v.Casilla(QStringLiteral("Edit25"))->accessibleName(), QStringLiteral("Número"));
    // Cada rótulo, a la izquierda de su casilla.
    QVERIFY(serie->geometry().right() <= v.Casilla(QStringLiteral("Edit24"))->geometry().left());
    QVERIFY(numero->geometry().right() <= v.Casilla(QStringLiteral("Edit25"))->geometry().left());
}

QTEST_MAIN(TestCompradorConcello)
#include "TestCompradorConcello.moc"

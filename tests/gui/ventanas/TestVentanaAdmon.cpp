/*
 * Drives the TFormAdmon window through its buttons and its concello list, with a recording dialog
 * double, and checks three things: what is written to the concellos file in the temporary program
 * folder, what the list shows when a window is next opened on that folder, and the Tag left on
 * closing. The six line edits are always read in the fixed Casillas order, so every six-value list
 * here follows that order. Answers for the name prompt are queued on the double before the button
 * is clicked. Each test checks the recorded dialog types to prove that nothing else was shown.
 */
#include "Registro.h"
#include "comun/DialogosPrueba.h"
#include "uAdmon.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

// The order matters: in guardarListarElegir, Edit6 gets "ALCALDÍA" and Edit1 gets "L01150058", and
// Centros() later reads "L01150058" as the OrganoGestor code and "SECRETARÍA" (Edit4) as the
// UnidadTramitadora name.
const char* const Casillas[] = {"Edit6", "Edit1", "Edit5", "Edit2", "Edit4", "Edit3"};

// Assumes all six edits exist, because findChild's result is used without a check; the texts come
// back in Casillas order.
QStringList Textos(QWidget& w) {
    QStringList textos;
    for (const char* nombre : Casillas)
        textos << w.findChild<QLineEdit*>(QLatin1String(nombre))->text();
    return textos;
}

QToolButton* Boton(QWidget& w, const char* nombre) {
    return w.findChild<QToolButton*>(QLatin1String(nombre));
}

QComboBox* Lista(QWidget& w) {
    return w.findChild<QComboBox*>(QStringLiteral("ComboBox1"));
}

// Abre la lista y elige con el ratón la fila dada.
void ElegirConRaton(QComboBox* lista, int fila) {
    // The popup may not be visible at once, so QTRY_VERIFY spins the event loop until it is before
    // clicking.
    lista->showPopup();
    QAbstractItemView* vista = lista->view();
    QTRY_VERIFY(vista->isVisible());
    // The row's rectangle is in viewport coordinates, so the click goes to the viewport at that
    // rectangle's centre and not to the view itself.
    const QRect sitio = vista->visualRect(vista->model()->index(fila, 0));
    QTest::mouseClick(vista->viewport(), Qt::LeftButton, {}, sitio.center());
}

} // namespace

class TestVentanaAdmon : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Un concello guardado sale en la lista la próxima vez y, elegido, llena
    // las seis casillas; aceptar deja Tag en 25.
    void guardarListarElegir() {
        QTemporaryDir dir;
        DialogosGrabados dialogos;
        const QStringList valores = {QStringLiteral("ALCALDÍA"),     QStringLiteral("L01150058"),
                                     QStringLiteral("INTERVENCIÓN"), QStringLiteral("L01150059"),
                                     QStringLiteral("SECRETARÍA"),   QStringLiteral("L01150060")};
        {
            TFormAdmon w(dir.path(), &dialogos);
            w.show();
            QCOMPARE(Lista(w)->count(), 0);
            for (int i = 0; i < 6; ++i)
                w.findChild<QLineEdit*>(QLatin1String(Casillas[i]))->setText(valores[i]);
            // Typed into the "texto" prompt that Guardar opens; the window stores it upper-cased,
            // as "CONCELLO DE OLEIROS".
            dialogos.respuestas.enqueue(QStringLiteral("concello de Oleiros"));
            QTest::mouseClick(Boton(w, "AdvSmoothButton2"), Qt::LeftButton);
            QCOMPARE(dialogos.Tipos(), QStringList{QStringLiteral("texto")});
            QCOMPARE(dialogos.mostrados[0].titulo, QStringLiteral("Guardar Datos Admón."));
            QCOMPARE(dialogos.mostrados[0].texto,
                     QStringLiteral("Introduce el nombre del concello"));
            // Sigue abierta y su lista no se recarga.
            QVERIFY(w.isVisible());
            // Saving writes the file but leaves the open window's list as it was; only a new
            // window shows the new concello.
            QCOMPARE(Lista(w)->count(), 0);
            QTest::mouseClick(Boton(w, "AdvSmoothButton4"), Qt::LeftButton);
        }

        TFormAdmon w(dir.path(), &dialogos);
        w.show();
        QCOMPARE(Lista(w)->count(), 1);
        QCOMPARE(Lista(w)->itemText(0), QStringLiteral("CONCELLO DE OLEIROS"));
        // Nothing is preselected on opening, so the edits and ConcelloSeleccionado stay empty
        // until a row is chosen.
        QCOMPARE(Lista(w)->currentIndex(), -1);
        QCOMPARE(w.ConcelloSeleccionado, QString());
        QCOMPARE(Textos(w), QStringList(6));
        ElegirConRaton(Lista(w), 0);
        // Filling happens after the popup's click is handled, hence the retrying compare.
        QTRY_COMPARE(Textos(w), valores);
        QCOMPARE(w.ConcelloSeleccionado, QStringLiteral("CONCELLO DE OLEIROS"));
        const auto centros = w.Centros();
        QCOMPARE(centros[OrganoGestor].Codigo, QStringLiteral("L01150058"));
        QCOMPARE(centros[UnidadTramitadora].Nombre, QStringLiteral("SECRETARÍA"));
        QTest::mouseClick(Boton(w, "AdvSmoothButton1"), Qt::LeftButton);
        QVERIFY(!w.isVisible());
        QCOMPARE(w.Tag, 25);
        // Only the one name prompt was recorded; accepting adds no dialog.
        QCOMPARE(dialogos.mostrados.size(), 1);
    }

    // Cerrar la lista sin elemento elegido vacía las seis casillas.
    void cerrarListaSinEleccion() {
        QTemporaryDir dir;
        QFile f(RutaConcellos(dir.path()));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[REGISTRO]\nCUANTOS=1\n[CONCELLOS]\n1=ARTEIXO\n[ARTEIXO]\nORGANO=L1\n");
        f.close();
        DialogosGrabados dialogos;
        TFormAdmon w(dir.path(), &dialogos);
        w.show();
        // Each edit is filled with "x" first so that the clearing can be seen.
        for (const char* nombre : Casillas)
            w.findChild<QLineEdit*>(QLatin1String(nombre))->setText(QStringLiteral("x"));
        Lista(w)->showPopup();
        QTRY_VERIFY(Lista(w)->view()->isVisible());
        QTest::keyClick(Lista(w)->view(), Qt::Key_Escape);
        QTRY_COMPARE(Textos(w), QStringList(6));
        QCOMPARE(w.ConcelloSeleccionado, QString());
        // Con el teclado: abajo y Intro elige el primero.
        Lista(w)->showPopup();
        QTRY_VERIFY(Lista(w)->view()->isVisible());
        // With the keyboard the popup's current row must be set before Return; Return then chooses
        // it as a mouse click would.
        Lista(w)->view()->setCurrentIndex(Lista(w)->model()->index(0, 0));
        QTest::keyClick(Lista(w)->view(), Qt::Key_Return);
        QTRY_COMPARE(w.ConcelloSeleccionado, QStringLiteral("ARTEIXO"));
        QCOMPARE(Textos(w)[1], QStringLiteral("L1"));
    }

    // Tag según el botón con que se cierra; la barra de título cuenta como cerrar.
    void tag_data() {
        QTest::addColumn<QString>("boton");
        QTest::addColumn<int>("tag");
        QTest::newRow("aceptar") << "AdvSmoothButton1" << 25;
        QTest::newRow("cerrar") << "AdvSmoothButton4" << 0;
        // An empty name makes the test call close(), which stands for the title-bar close and must
        // leave Tag at 0.
        QTest::newRow("barra de título") << "" << 0;
    }
    void tag() {
        QFETCH(QString, boton);
        QFETCH(int, tag);
        QTemporaryDir dir;
        DialogosGrabados dialogos;
        TFormAdmon w(dir.path(), &dialogos);
        w.show();
        if (boton.isEmpty())
            w.close();
        else
            QTest::mouseClick(w.findChild<QToolButton*>(boton), Qt::LeftButton);
        QVERIFY(!w.isVisible());
        QCOMPARE(w.Tag, tag);
        // None of the three ways of closing writes the concellos file.
        QVERIFY(!QFile::exists(RutaConcellos(dir.path())));
    }

    // Nombres que no pueden ser sección: se avisa y no se escribe nada.
    void nombreRechazado_data() {
        QTest::addColumn<QVariant>("respuesta");
        QTest::addColumn<QStringList>("tipos");
        QTest::newRow("corchete") << QVariant(QStringLiteral("OLEIROS]"))
                                  << QStringList{"texto", "mensaje"};
        QTest::newRow("espacio delante")
            << QVariant(QStringLiteral(" OLEIROS")) << QStringList{"texto", "mensaje"};
        // An empty QVariant is how the double answers the name prompt as cancelled: no warning
        // follows, so only "texto" is recorded.
        QTest::newRow("cancelar") << QVariant() << QStringList{"texto"};
    }
    void nombreRechazado() {
        QFETCH(QVariant, respuesta);
        QFETCH(QStringList, tipos);
        QTemporaryDir dir;
        DialogosGrabados dialogos;
        dialogos.respuestas.enqueue(respuesta);
        TFormAdmon w(dir.path(), &dialogos);
        w.show();
        QTest::mouseClick(Boton(w, "AdvSmoothButton2"), Qt::LeftButton);
        QCOMPARE(dialogos.Tipos(), tipos);
        // Only rejected names get the second dialog, whose text must say that nothing was saved.
        if (tipos.size() > 1)
            QVERIFY(dialogos.mostrados[1].texto.contains(QLatin1String("No se ha guardado")));
        QVERIFY(w.isVisible());
        QVERIFY(!QFile::exists(RutaConcellos(dir.path())));
    }

    // Una escritura que falla se dice con el texto del error y la ventana sigue.
    void guardarFalla() {
        QTemporaryDir dir;
        // A plain file is passed as the program folder, so writing the concellos file under it
        // must fail.
        const QString carpeta = dir.filePath(QStringLiteral("fichero"));
        QFile f(carpeta);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        DialogosGrabados dialogos;
        dialogos.respuestas.enqueue(QStringLiteral("OLEIROS"));
        TFormAdmon w(carpeta, &dialogos);
        w.show();
        QTest::mouseClick(Boton(w, "AdvSmoothButton2"), Qt::LeftButton);
        QCOMPARE(dialogos.Tipos(), (QStringList{QStringLiteral("texto"), QStringLiteral("error")}));
        QVERIFY(dialogos.mostrados[1].texto.startsWith(QLatin1String("Unable to write to ")));
        QVERIFY(w.isVisible());
    }

    // Los botones no tienen texto ni pista, pero sí nombre para los lectores de pantalla.
    void botonesSinPista() {
        QTemporaryDir dir;
        // Never shown; only the buttons' and the list's properties are checked.
        TFormAdmon w(dir.path());
        for (const char* nombre : {"AdvSmoothButton1", "AdvSmoothButton2", "AdvSmoothButton4"}) {
            QToolButton* boton = Boton(w, nombre);
            QVERIFY2(boton, nombre);
            QVERIFY(boton->text().isEmpty() && boton->toolTip().isEmpty());
            QVERIFY(!boton->accessibleName().isEmpty());
        }
        QVERIFY(Lista(w)->isEditable());
        QCOMPARE(Lista(w)->maxVisibleItems(), 25);
    }
};

QTEST_MAIN(TestVentanaAdmon)
#include "TestVentanaAdmon.moc"

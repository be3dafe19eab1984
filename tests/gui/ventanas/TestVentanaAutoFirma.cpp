/*
 * Tests the AutoFirma settings window, built on a program folder, a list of folders of desktop
 * entries and a recording dialog double. The helpers write fake .desktop files and a small
 * executable script into temporary folders, so each test decides what detection can find.
 * Detection runs only when the window is shown and no folder is saved; its result shows in the
 * message box and in the pre-filled fields. The tests then check these fields, the message lines,
 * the recorded dialogs and the exact text that Guardar writes to the registry file.
 */
#include "Registro.h"
#include "comun/DialogosPrueba.h"
#include "uAutoFirma.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

namespace {

// Entradas de escritorio de prueba: "nombre" (Exec de un programa que no es
// AutoFirma), "nombre|sinexec" o "nombre|Exec=...".
void PonerEntradas(const QString& carpeta, const QStringList& entradas) {
    // Files are numbered app1.desktop, app2.desktop… in list order, so "{entrada}" in deteccion
    // always means the first entry. "nombre|sinexec" matches neither branch and writes no Exec
    // line. "AutoFirma 1.8.3|Exec=env LANG=es_ES …" copies that Exec line as given.
    int n = 0;
    for (const QString& entrada : entradas) {
        const QStringList partes = entrada.split(QLatin1Char('|'));
        QFile f(QDir(carpeta).filePath(QStringLiteral("app%1.desktop").arg(++n)));
        QVERIFY(f.open(QIODevice::WriteOnly));
        QByteArray texto = "[Desktop Entry]\nType=Application\nName=" + partes[0].toUtf8() + "\n";
        if (partes.size() < 2)
            texto += "Exec=/no/existe/otro\n";
        else if (partes[1].startsWith(QLatin1String("Exec=")))
            texto += partes[1].toUtf8() + "\n";
        f.write(texto);
    }
}

// Un programa que se puede ejecutar, como el que instala AutoFirma.
QString InstalarPrograma(const QString& carpeta) {
    // Returns an empty path if the file can't be created; otherwise it writes a shell script that
    // exits 0 and sets the owner's execute bit so it can be run.
    const QString ruta = QDir(carpeta).filePath(QStringLiteral("autofirma"));
    QFile f(ruta);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write("#!/bin/sh\nexit 0\n");
    f.close();
    f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    return ruta;
}

QString LeerTexto(const QString& ruta) {
    QFile f(ruta);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    // CRLF is folded to LF so the exact-text comparisons of the registry file hold whatever line
    // endings were written; an unreadable file gives an empty string.
    return QString::fromUtf8(f.readAll()).replace(QLatin1String("\r\n"), QLatin1String("\n"));
}

// The four lines of the "not detected" message as split on '\n'; the trailing spaces belong to the
// expected lines.
const QStringList NoDetectada = {
    QStringLiteral("NO SE HA DETECTADO AUTOFIRMA "),
    QStringLiteral("Velandra NECESITA AUTOFIRMA PARA FIRMAR "),
    QStringLiteral("ELECTRONICAMENTE "),
    QStringLiteral("LAS FACTURAS GENERADAS."),
};

} // namespace

class TestVentanaAutoFirma : public QObject {
    Q_OBJECT

    template <class T> T* Control(QWidget& w, const char* nombre) {
        // A missing control ends the whole run with qFatal and its name, rather than a null
        // pointer being used later.
        T* control = w.findChild<T*>(QLatin1String(nombre));
        if (!control)
            qFatal("Falta el control %s", nombre);
        return control;
    }

private Q_SLOTS:
    // Con carpeta guardada no se busca nada ni se muestra mensaje.
    void conCarpetaGuardada() {
        QTemporaryDir programa, aplicaciones;
        PonerEntradas(aplicaciones.path(), {QStringLiteral("AutoFirma")});
        QFile f(RutaRegistro(programa.path()));
        QVERIFY(f.open(QIODevice::WriteOnly));
        // COMANDO difiere solo en mayúsculas: no elige nada.
        f.write("[AUTOFIRMA]\nRUTAPROGRAMA=/carpeta/que/no/existe\nPROGRAMA=AutoFirma.exe\n"
                "COMANDO=sign -gui\nFIRMA=-format XADES\n");
        f.close();
        DialogosGrabados dialogos;
        TFormAutoFirma w(programa.path(), {aplicaciones.path()}, &dialogos);
        w.show();
        QCOMPARE(Control<QLineEdit>(w, "Edit29")->text(), QStringLiteral("/carpeta/que/no/existe"));
        QCOMPARE(Control<QLineEdit>(w, "Edit30")->text(), QStringLiteral("AutoFirma.exe"));
        QCOMPARE(Control<QComboBox>(w, "ComboBox1")->currentIndex(), -1);
        QCOMPARE(Control<QComboBox>(w, "ComboBox2")->currentText(),
                 QStringLiteral("-format XADES"));
        QVERIFY(!Control<QTextEdit>(w, "RichEdit1")->isVisible());
        QCOMPARE(Control<QListWidget>(w, "ListBox1")->count(), 0);
        QVERIFY(!Control<QListWidget>(w, "ListBox1")->isVisible());
    }

    // Sin carpeta guardada, la búsqueda dice si AutoFirma está instalado.
    void deteccion_data() {
        QTest::addColumn<QStringList>("entradas");
        QTest::addColumn<QStringList>("lineas");
        const QString indica = QStringLiteral("Indica ruta de instalación de AutoFirma");
        // The name is matched in lower case; the quoted Exec path with a space is reported without
        // its quotes and without "%u".
        QTest::newRow("en minúsculas, sin su programa")
            << QStringList{QStringLiteral("cliente autofirma|Exec=\"/no/existe/auto firma\" %u")}
            << QStringList{indica, QStringLiteral("AutoFirma aparece como instalado ({entrada}), "
                                                  "pero su programa /no/existe/auto firma no "
                                                  "existe.")};
        QTest::newRow("otros programas")
            << QStringList{QStringLiteral("Firefox"), QStringLiteral("Auto Firma")} << NoDetectada;
        QTest::newRow("sin Exec no cuenta")
            << QStringList{QStringLiteral("AutoFirma|sinexec")} << NoDetectada;
        QTest::newRow("ninguna entrada") << QStringList{} << NoDetectada;
    }
    void deteccion() {
        QFETCH(QStringList, entradas);
        QFETCH(QStringList, lineas);
        QTemporaryDir programa, aplicaciones;
        PonerEntradas(aplicaciones.path(), entradas);
        for (QString& linea : lineas)
            linea.replace(QStringLiteral("{entrada}"),
                          QDir(aplicaciones.path()).filePath(QStringLiteral("app1.desktop")));
        DialogosGrabados dialogos;
        TFormAutoFirma w(programa.path(), {aplicaciones.path()}, &dialogos);
        auto* mensaje = Control<QTextEdit>(w, "RichEdit1");
        // Hidden before show() and visible after: detection happens when the window is shown.
        QVERIFY(mensaje->isHidden());
        w.show();
        QVERIFY(mensaje->isVisible());
        QCOMPARE(mensaje->toPlainText().split(QLatin1Char('\n')), lineas);
        QCOMPARE(Control<QLineEdit>(w, "Edit29")->text(), QString());
        QCOMPARE(Control<QComboBox>(w, "ComboBox1")->currentIndex(), -1);
        QCOMPARE(Control<QComboBox>(w, "ComboBox2")->currentIndex(), -1);
        QVERIFY(!Control<QListWidget>(w, "ListBox1")->isVisible());
        QVERIFY(dialogos.mostrados.isEmpty());
    }

    // AutoFirma instalada con su programa: la ventana se llena sola con la
    // carpeta, el programa, la orden y el formato de siempre; basta guardar.
    void detectadaBastaGuardar() {
        QTemporaryDir programa, aplicaciones, instalacion;
        const QString autofirma = InstalarPrograma(instalacion.path());
        QVERIFY(!autofirma.isEmpty());
        PonerEntradas(aplicaciones.path(),
                      {QStringLiteral("LibreOffice Writer"),
                       QStringLiteral("AutoFirma 1.8.3|Exec=env LANG=es_ES %1 %u").arg(autofirma)});
        DialogosGrabados dialogos;
        TFormAutoFirma w(programa.path(), {aplicaciones.path()}, &dialogos);
        w.show();
        // The window must be active for focusWidget to mean anything; the Guardar button holds the
        // initial focus, so Space saves.
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QCOMPARE(Control<QTextEdit>(w, "RichEdit1")->toPlainText().split(QLatin1Char('\n')),
                 (QStringList{QStringLiteral("Indica ruta de instalación de AutoFirma"),
                              QStringLiteral("Detectado %1: pulse Guardar Cambios para usarlo.")
                                  .arg(autofirma)}));
        QCOMPARE(Control<QLineEdit>(w, "Edit29")->text(), instalacion.path());
        QCOMPARE(Control<QLineEdit>(w, "Edit30")->text(), QStringLiteral("autofirma"));
        QCOMPARE(Control<QComboBox>(w, "ComboBox1")->currentText(),
                 QStringLiteral("Sign -certgui"));
        QCOMPARE(Control<QComboBox>(w, "ComboBox2")->currentText(),
                 QStringLiteral("-format FACTURAE"));
        QCOMPARE(QApplication::focusWidget(), Control<QToolButton>(w, "AdvSmoothButton1"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        // Detection fills the command "Sign -certgui" and the format "-format FACTURAE", and these
        // are saved with no confirmation dialog.
        QCOMPARE(LeerTexto(RutaRegistro(programa.path())),
                 QStringLiteral("[AUTOFIRMA]\nRUTAPROGRAMA=%1\nPROGRAMA=autofirma\n"
                                "COMANDO=Sign -certgui\nFIRMA=-format FACTURAE\n")
                     .arg(instalacion.path()));
        QVERIFY(dialogos.mostrados.isEmpty());
    }

    // Examinar rellena carpeta y programa; guardar escribe las cuatro claves
    // sin confirmar y la ventana sigue abierta.
    void examinarYGuardar() {
        QTemporaryDir programa, aplicaciones;
        DialogosGrabados dialogos;
        TFormAutoFirma w(programa.path(), {aplicaciones.path()}, &dialogos);
        w.show();
        auto* examinar = Control<QToolButton>(w, "AdvSmoothButton2");
        // Cancelar no cambia nada.
        QTest::mouseClick(examinar, Qt::LeftButton);
        QCOMPARE(Control<QLineEdit>(w, "Edit29")->text(), QString());
        // "/opt/Auto Firma/AutoFirma.sh" splits into the folder "/opt/Auto Firma" and the program
        // "AutoFirma.sh"; the space survives.
        dialogos.respuestas.enqueue(QStringLiteral("/opt/Auto Firma/AutoFirma.sh"));
        QTest::mouseClick(examinar, Qt::LeftButton);
        QCOMPARE(dialogos.Tipos(), (QStringList{QStringLiteral("abrir"), QStringLiteral("abrir")}));
        QCOMPARE(Control<QLineEdit>(w, "Edit29")->text(), QStringLiteral("/opt/Auto Firma"));
        QCOMPARE(Control<QLineEdit>(w, "Edit30")->text(), QStringLiteral("AutoFirma.sh"));
        // El mensaje de la detección sigue ahí.
        QVERIFY(Control<QTextEdit>(w, "RichEdit1")->isVisible());

        auto* comando = Control<QComboBox>(w, "ComboBox1");
        QVERIFY(!comando->isEditable());
        comando->setFocus();
        // The list is not editable; two Down presses from no selection land on "Sign -gui".
        QTest::keyClick(comando, Qt::Key_Down);
        QTest::keyClick(comando, Qt::Key_Down);
        QCOMPARE(comando->currentText(), QStringLiteral("Sign -gui"));
        QTest::mouseClick(Control<QToolButton>(w, "AdvSmoothButton1"), Qt::LeftButton);
        QVERIFY(w.isVisible());
        // Still only the two file dialogs: saving asks nothing and leaves the window open.
        QCOMPARE(dialogos.mostrados.size(), 2);
        // Formato sin elegir: FIRMA vacío.
        QCOMPARE(LeerTexto(RutaRegistro(programa.path())),
                 QStringLiteral("[AUTOFIRMA]\nRUTAPROGRAMA=/opt/Auto Firma\n"
                                "PROGRAMA=AutoFirma.sh\nCOMANDO=Sign -gui\nFIRMA=\n"));

        // AdvSmoothButton3 closes the window without saving again.
        QTest::mouseClick(Control<QToolButton>(w, "AdvSmoothButton3"), Qt::LeftButton);
        QVERIFY(!w.isVisible());
    }

    // Una escritura que falla se dice y la ventana sigue abierta.
    void guardarFalla() {
        QTemporaryDir dir;
        // A plain file is passed as the program folder, so writing the registry file under it
        // fails and an error dialog is shown.
        const QString carpeta = dir.filePath(QStringLiteral("fichero"));
        QFile f(carpeta);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        DialogosGrabados dialogos;
        TFormAutoFirma w(carpeta, {dir.path()}, &dialogos);
        w.show();
        QTest::mouseClick(Control<QToolButton>(w, "AdvSmoothButton1"), Qt::LeftButton);
        QVERIFY(w.isVisible());
        QCOMPARE(dialogos.Tipos(), QStringList{QStringLiteral("error")});
        QVERIFY(dialogos.mostrados[0].texto.startsWith(QLatin1String("Unable to write to ")));
    }
};

QTEST_MAIN(TestVentanaAutoFirma)
#include "TestVentanaAutoFirma.moc"

#include "Declaracion.h"
#include "comun/DialogosPrueba.h"
#include "comun/Ficheros.h"
#include "uAcercaDe.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

class TestVentanaAcercaDe : public QObject {
    Q_OBJECT

    QTemporaryDir aplicaciones_;

private Q_SLOTS:
    void initTestCase() {
        // La ventana de AutoFirma busca en las carpetas del escritorio: aquí, vacías.
        qputenv("XDG_DATA_HOME", aplicaciones_.path().toUtf8());
        qputenv("XDG_DATA_DIRS", aplicaciones_.path().toUtf8());
    }

    // Cada botón abre su ventana modal encima de "Acerca de" y, al cerrarla,
    // se vuelve a "Acerca de".
    void abreVentana_data() {
        QTest::addColumn<QString>("boton");
        QTest::addColumn<QString>("clase");
        QTest::addColumn<QString>("titulo");
        QTest::newRow("AutoFirma") << "AdvSmoothButton2"
                                   << "TFormAutoFirma"
                                   << "Configuración Valores Autofirma";
        QTest::newRow("Datos de Registro") << "AdvSmoothButton1"
                                           << "TFormRegistro"
                                           << "Registro Aplicación";
    }
    void abreVentana() {
        QFETCH(QString, boton);
        QFETCH(QString, clase);
        QFETCH(QString, titulo);
        QTemporaryDir programa;
        DialogosGrabados dialogos;
        TFormAcercaDe acerca(programa.path(), &dialogos);
        acerca.show();

        QString claseVista, tituloVista;
        bool encima = false, modal = false;
        QPointer<QWidget> hija;
        QTimer::singleShot(0, this, [&] {
            QWidget* activa = QApplication::activeModalWidget();
            if (!activa)
                return;
            hija = activa;
            claseVista = QString::fromLatin1(activa->metaObject()->className());
            tituloVista = activa->windowTitle();
            encima = activa->parentWidget() == &acerca;
            modal = activa->isModal();
            activa->close();
        });
        QTest::mouseClick(acerca.findChild<QToolButton*>(boton), Qt::LeftButton);
        QCOMPARE(claseVista, clase);
        QCOMPARE(tituloVista, titulo);
        QVERIFY(encima);
        QVERIFY(modal);
        // La hija se destruyó al cerrarse y "Acerca de" sigue abierta.
        QVERIFY(hija.isNull());
        QVERIFY(acerca.isVisible());
        QVERIFY(dialogos.mostrados.isEmpty());
    }

    // El botón de la derecha, sin pista, cierra la ventana.
    void cerrar() {
        QTemporaryDir programa;
        TFormAcercaDe acerca(programa.path());
        acerca.show();
        auto* cerrar = acerca.findChild<QToolButton*>(QStringLiteral("AdvSmoothButton4"));
        QVERIFY(cerrar->toolTip().isEmpty());
        QVERIFY(!cerrar->accessibleName().isEmpty());
        QTest::mouseClick(cerrar, Qt::LeftButton);
        QVERIFY(!acerca.isVisible());
    }

    // El logotipo llena su sitio y no se corta.
    void logotipo() {
        QTemporaryDir programa;
        TFormAcercaDe acerca(programa.path());
        acerca.show();
        auto* imagen = acerca.findChild<QLabel*>(QStringLiteral("Image1"));
        const QPixmap logo = imagen->pixmap();
        QVERIFY(!logo.isNull());
        QCOMPARE(qRound(logo.height() / logo.devicePixelRatio()), 293);
        QVERIFY(logo.width() / logo.devicePixelRatio() <= imagen->width());
        // No es un lienzo vacío.
        const QImage dibujo = logo.toImage();
        QVERIFY(dibujo.pixelColor(dibujo.width() / 8, dibujo.height() / 2).alpha() > 0);
    }

    // La declaración responsable se lee en la ventana, con el número de
    // instalación de Registro.Ini y el productor que la compilación no trae,
    // y no se puede cambiar; sin número, dice que falta en vez de inventarlo.
    void declaracion_data() {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QString>("instalacion");
        QTest::newRow("con número")
            << QByteArray("[VERIFACTU]\nINSTALACION=A1B2-C3\n") << QStringLiteral("A1B2-C3");
        QTest::newRow("productor del Registro.Ini")
            << QByteArray("[VERIFACTU]\nINSTALACION=Z9\n[PRODUCTOR]\nNOMBRE=Distribuciones "
                          "Eume SL\nNIF=B15022735\n")
            << QStringLiteral("Z9");
        QTest::newRow("sin Registro.Ini") << QByteArray() << QString();
    }
    void declaracion() {
        QFETCH(QByteArray, ini);
        QFETCH(QString, instalacion);
        QTemporaryDir programa;
        if (!ini.isEmpty())
            QVERIFY(Escribir(programa.filePath(QStringLiteral("Registro.Ini")), ini));
        TFormAcercaDe acerca(programa.path());
        acerca.show();
        auto* memo = acerca.findChild<QPlainTextEdit*>(QStringLiteral("MemoDeclaracion"));
        QVERIFY(memo && memo->isVisible() && memo->isReadOnly());
        QCOMPARE(memo->toPlainText(), DeclaracionResponsable(programa.path()));
        if (ini.contains("PRODUCTOR"))
            QVERIFY(memo->toPlainText().contains(QStringLiteral("\nDistribuciones Eume SL\n")) &&
                    memo->toPlainText().contains(QStringLiteral("\nB15022735\n")));
        QVERIFY(memo->toPlainText().startsWith(
            QStringLiteral("DECLARACIÓN RESPONSABLE DEL SISTEMA INFORMÁTICO DE FACTURACIÓN")));
        if (!instalacion.isEmpty())
            QVERIFY(memo->toPlainText().contains(instalacion));
        // Entera a la vista de quien la busca: debajo del contacto, encima de los botones.
        auto* contacto = acerca.findChild<QLabel*>(QStringLiteral("Label2"));
        QVERIFY(memo->geometry().top() >= contacto->geometry().bottom());
        QVERIFY(memo->height() >= 100);
    }
};

QTEST_MAIN(TestVentanaAcercaDe)
#include "TestVentanaAcercaDe.moc"

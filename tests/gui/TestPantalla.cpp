// La ventana principal en una pantalla más baja que ella con su marco (1366 ×
// 720, lo que deja un portátil de 1366 × 768 con su panel): se ajusta al
// sitio que hay, con la barra de título a la vista.
#include "AyudaVentana.h"

#include <QScreen>

class TestPantalla : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cabeEnLaPantalla() {
        VentanaDePrueba v;
        TForm2& w = *v.ventana;
        const QRect disponible = w.screen()->availableGeometry();
        QCOMPARE(disponible.size(), QSize(1366, 720));
        // El ancho de siempre cabe; el alto, el que deja la pantalla.
        QCOMPARE(w.width(), 991);
        QVERIFY2(w.height() < 741, qPrintable(QString::number(w.height())));
        QVERIFY2(disponible.contains(w.frameGeometry()),
                 qPrintable(QStringLiteral("%1,%2 %3x%4")
                                .arg(w.frameGeometry().x())
                                .arg(w.frameGeometry().y())
                                .arg(w.frameGeometry().width())
                                .arg(w.frameGeometry().height())));
        // La rejilla sigue teniendo sitio para unas líneas.
        QVERIFY(v.Rejilla()->height() > 60);
    }
};

QTEST_MAIN(TestPantalla)
#include "TestPantalla.moc"

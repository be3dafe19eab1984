// Al arrancar, los textos de Qt (diálogos de ficheros, botones de los
// mensajes, menús de contexto) pasan al español.
#include "Arranque.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

class TestArranque : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void textosDeQtEnEspanol() {
        QVERIFY2(CargarTraduccionesQt(*qApp),
                 "Faltan las traducciones de Qt (qtbase_es.qm, paquete qt6-translations-l10n)");
        QMessageBox caja(QMessageBox::Question, QStringLiteral("Velandra"), QStringLiteral("¿?"),
                         QMessageBox::Ok | QMessageBox::Cancel);
        QCOMPARE(caja.button(QMessageBox::Cancel)->text().remove(QLatin1Char('&')),
                 QStringLiteral("Cancelar"));
        QCOMPARE(caja.button(QMessageBox::Ok)->text().remove(QLatin1Char('&')),
                 QStringLiteral("Aceptar"));
        QCOMPARE(QCoreApplication::translate("QWidgetTextControl", "&Copy"),
                 QStringLiteral("&Copiar"));
    }
};

QTEST_MAIN(TestArranque)
#include "TestArranque.moc"

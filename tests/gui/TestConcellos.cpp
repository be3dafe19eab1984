// Las ventanas que abre la principal: la de concellos desde "Admón. del
// estado." (aceptar y solo ver) y "Acerca de" desde "Contacto", con los
// diálogos de la principal.
#include "AyudaVentana.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QTimer>
#include <QToolButton>
#include <functional>

namespace {

// Casillas de la ventana de concellos, en el orden de los tres centros.
const char* const CasillasAdmon[] = {"Edit6", "Edit1", "Edit5", "Edit2", "Edit4", "Edit3"};

QToolButton* Boton(QWidget* w, const char* nombre) {
    return w->findChild<QToolButton*>(QLatin1String(nombre));
}

} // namespace

class TestConcellos : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void concelloGuardadoElegidoYAceptado();
    void botonDerechoSoloParaVer();
    void contactoAbreAcercaDe();
};

void TestConcellos::concelloGuardadoElegidoYAceptado() {
    VentanaDePrueba v;
    // Los datos de comprador del concello están en su sección; guardar
    // escribe lo que se ve en la ventana (comprador y centros) y lo añade a
    // la lista.
    v.Escribir(QStringLiteral("Concellos.Ini"),
               "[CONCELLO DE PROBA]\r\nNOMBRE=CONCELLO DE PROBA\r\nDIRECCION=RUA MAIOR, 1\r\n"
               "CP=15100\r\nPOBLACION=CARBALLO\r\nNIF=P1501900C\r\n");
    auto* admon = v.Control<QCheckBox>(QStringLiteral("CheckBox1"));
    v.Casilla(QStringLiteral("Edit12"))->setText(QStringLiteral("LUGO"));
    v.Casilla(QStringLiteral("Edit27"))->setText(QStringLiteral("ANA"));
    const QStringList centros = {"ALCALDÍA",  "L01150190", "INTERVENCIÓN",
                                 "L01150191", "TESORERÍA", "L01150192"};

    // Desmarcar no abre nada; marcar abre la ventana. Se guarda y se cierra.
    bool vista = false;
    admon->setChecked(false);
    QVERIFY(v.dialogos.mostrados.isEmpty());
    AlAbrirse(
        QStringLiteral("FormAdmon"),
        [&](QDialog* d) {
            for (int i = 0; i < 6; ++i)
                d->findChild<QLineEdit*>(QLatin1String(CasillasAdmon[i]))->setText(centros[i]);
            // La ventana se abre con el comprador de la principal: se escribe el del concello.
            const std::pair<const char*, const char*> comprador[] = {
                {"eNombre", "CONCELLO DE PROBA"},
                {"eDireccion", "RUA MAIOR, 1"},
                {"eCP", "15100"},
                {"ePoblacion", "CARBALLO"},
                {"eNIF", "P1501900C"},
                {"eProvincia", "A CORUÑA"}};
            for (const auto& [casilla, valor] : comprador)
                d->findChild<QLineEdit*>(QLatin1String(casilla))->setText(QString::fromUtf8(valor));
            v.dialogos.respuestas.enqueue(QStringLiteral("concello de proba"));
            QTest::mouseClick(Boton(d, "AdvSmoothButton2"), Qt::LeftButton);
            QTest::mouseClick(Boton(d, "AdvSmoothButton4"), Qt::LeftButton);
        },
        &vista);
    admon->setChecked(true);
    QVERIFY(vista);
    QCOMPARE(v.MostradosDe(QStringLiteral("texto")).size(), 1);
    // Cerrada sin aceptar: nada cambia.
    QCOMPARE(v.Texto(QStringLiteral("Edit8")), QStringLiteral("CONCELLO DE ABEGONDO"));
    QCOMPARE(v.ventana->factura().CentrosOcultos[OrganoGestor].Codigo, QString());

    // La próxima vez está en la lista; elegido y aceptado llena el comprador.
    vista = false;
    admon->setChecked(false);
    AlAbrirse(
        QStringLiteral("FormAdmon"),
        [&](QDialog* d) {
            auto* lista = d->findChild<QComboBox*>(QStringLiteral("ComboBox1"));
            QCOMPARE(lista->count(), 1);
            QCOMPARE(lista->itemText(0), QStringLiteral("CONCELLO DE PROBA"));
            lista->showPopup();
            lista->setCurrentIndex(0);
            lista->hidePopup();
            QTRY_COMPARE(d->findChild<QLineEdit*>(QStringLiteral("Edit1"))->text(),
                         QStringLiteral("L01150190"));
            QTest::mouseClick(Boton(d, "AdvSmoothButton1"), Qt::LeftButton);
        },
        &vista);
    admon->setChecked(true);
    QVERIFY(vista);
    QCOMPARE(v.Texto(QStringLiteral("Edit8")), QStringLiteral("CONCELLO DE PROBA"));
    QCOMPARE(v.Texto(QStringLiteral("Edit7")), QStringLiteral("RUA MAIOR, 1"));
    QCOMPARE(v.Texto(QStringLiteral("Edit9")), QStringLiteral("15100"));
    QCOMPARE(v.Texto(QStringLiteral("Edit10")), QStringLiteral("CARBALLO"));
    QCOMPARE(v.Texto(QStringLiteral("Edit11")), QStringLiteral("P1501900C"));
    QCOMPARE(v.Texto(QStringLiteral("Edit12")), QStringLiteral("A CORUÑA"));
    QCOMPARE(v.Texto(QStringLiteral("Edit27")), QStringLiteral("ANA"));
    // Los centros del concello aceptado van a las copias ocultas y a las
    // casillas visibles: la factura lleva los que se ven.
    const Factura& f = v.ventana->factura();
    QCOMPARE(f.CentrosOcultos[OrganoGestor].Nombre, QStringLiteral("ALCALDÍA"));
    QCOMPARE(f.CentrosOcultos[UnidadTramitadora].Codigo, QStringLiteral("L01150192"));
    QCOMPARE(v.Texto(QStringLiteral("Edit33")), QStringLiteral("ALCALDÍA"));
    QCOMPARE(v.Texto(QStringLiteral("Edit35")), QStringLiteral("L01150192"));
}

void TestConcellos::botonDerechoSoloParaVer() {
    VentanaDePrueba v;
    auto* admon = v.Control<QCheckBox>(QStringLiteral("CheckBox1"));
    // La izquierda no abre nada.
    QTest::mouseRelease(admon, Qt::LeftButton, {}, QPoint(2, 2));
    QVERIFY(QApplication::activeModalWidget() == nullptr);

    bool vista = false;
    QStringList mostradas;
    v.ventana->factura().CentrosOcultos[OficinaContable].Codigo = QStringLiteral("L01159999");
    AlAbrirse(
        QStringLiteral("FormAdmon"),
        [&](QDialog* d) {
            for (const char* nombre : CasillasAdmon)
                mostradas << d->findChild<QLineEdit*>(QLatin1String(nombre))->text();
            d->findChild<QLineEdit*>(QStringLiteral("Edit1"))->setText(QStringLiteral("X"));
            QTest::mouseClick(Boton(d, "AdvSmoothButton1"), Qt::LeftButton);
        },
        &vista);
    QTest::mouseRelease(admon, Qt::RightButton, {}, QPoint(2, 2));
    QVERIFY(vista);
    QCOMPARE(mostradas.value(3), QStringLiteral("L01159999"));
    // Aunque se acepte, no se toma nada y la casilla sigue marcada.
    QCOMPARE(v.ventana->factura().CentrosOcultos[OrganoGestor].Codigo, QString());
    QCOMPARE(v.Texto(QStringLiteral("Edit8")), QStringLiteral("CONCELLO DE ABEGONDO"));
    QVERIFY(admon->isChecked());
}

void TestConcellos::contactoAbreAcercaDe() {
    VentanaDePrueba v;
    // Registro.Ini es una carpeta: guardar en el registro falla, y el error
    // sale por los diálogos de la ventana principal, que pasan por "Acerca de".
    QVERIFY(QDir(v.carpeta.path()).mkdir(QStringLiteral("Registro.Ini")));
    bool vista = false, vistoRegistro = false;
    AlAbrirse(
        QStringLiteral("FormAcercaDe"),
        [&](QDialog* acerca) {
            AlAbrirse(
                QStringLiteral("FormRegistro"),
                [](QDialog* registro) {
                    QTest::mouseClick(Boton(registro, "AdvSmoothButton1"), Qt::LeftButton);
                },
                &vistoRegistro);
            QTest::mouseClick(Boton(acerca, "AdvSmoothButton1"), Qt::LeftButton);
        },
        &vista);
    QTest::mouseClick(v.Control<QToolButton>(QStringLiteral("AdvSmoothButton6")), Qt::LeftButton);
    QVERIFY(vista);
    QVERIFY(vistoRegistro);
    QVERIFY(v.ventana->isVisible());
    const auto errores = v.MostradosDe(QStringLiteral("error"));
    QCOMPARE(errores.size(), 1);
    QVERIFY(errores.at(0).texto.startsWith(QStringLiteral("Unable to write to ")));
}

QTEST_MAIN(TestConcellos)
#include "TestConcellos.moc"

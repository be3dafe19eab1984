// "Vista previa" desde la ventana principal: la factura que se está haciendo
// en la vista previa de impresión, y guardada en PDF desde ahí.
#include "AyudaVentana.h"
#include "pdf/TextoPdf.h"

#include <QAction>
#include <QFileInfo>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QTimer>
#include <QToolButton>

namespace {

void EscribirUnaLinea(VentanaDePrueba& v) {
    EscribirUnaLinea(v, QStringLiteral("Reparación de farolas"), QStringLiteral("3"),
                     QStringLiteral("1250,5"));
}

// Lo que se vio en la vista previa mientras estuvo abierta.
struct Vista {
    QString nombre;
    int paginas = -1;
    bool guardarEnPdf = false;
};

// Al abrirse la vista previa: anota lo que muestra, pulsa "Guardar en PDF" si
// se pide y la cierra. Nada, si la ventana ya no existe.
void AlAbrirseLaVista(VentanaDePrueba& v, Vista& vista, bool guardar) {
    QTimer::singleShot(0, v.ventana.get(), [&vista, guardar] {
        auto* dialogo = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget());
        if (!dialogo)
            return;
        vista.nombre = dialogo->objectName();
        if (auto* previa = dialogo->findChild<QPrintPreviewWidget*>())
            vista.paginas = previa->pageCount();
        if (auto* accion = dialogo->findChild<QAction*>(QStringLiteral("GuardarPdf"))) {
            vista.guardarEnPdf = true;
            if (guardar)
                accion->trigger();
        }
        dialogo->reject();
    });
}

} // namespace

class TestVistaPrevia : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void boton();
    void vistaYGuardarEnPdf();
    void sinDatosBancariosNoSeAbre();
    void qrTributario_data();
    void qrTributario();
};

void TestVistaPrevia::boton() {
    VentanaDePrueba v(RegistroDeTalleres(true));
    auto* boton = v.Control<QToolButton>(QStringLiteral("AdvSmoothButton8"));
    QVERIFY(boton->isVisible());
    QVERIFY(boton->text().isEmpty());
    QVERIFY(!boton->icon().isNull());
    QCOMPARE(boton->accessibleName(), QStringLiteral("Ver, imprimir o guardar en PDF la factura"));
    QCOMPARE(boton->toolTip(), boton->accessibleName() + QStringLiteral(" (Ctrl+P)"));
    // Justo después de "Generar Factura".
    const auto* generar = v.Control<QToolButton>(QStringLiteral("AdvSmoothButton3"));
    QCOMPARE(generar->nextInFocusChain(), boton);
}

void TestVistaPrevia::vistaYGuardarEnPdf() {
    Vista vista;
    VentanaDePrueba v(RegistroDeTalleres(true));
    EscribirUnaLinea(v);
    const QString elegido = QDir(v.carpeta.path()).filePath(QStringLiteral("copia de la factura"));
    v.dialogos.respuestas.enqueue(elegido);
    AlAbrirseLaVista(v, vista, true);
    QTest::mouseClick(v.Control<QToolButton>(QStringLiteral("AdvSmoothButton8")), Qt::LeftButton);

    QCOMPARE(vista.nombre, QStringLiteral("VistaPrevia"));
    QCOMPARE(vista.paginas, 1);
    QVERIFY(vista.guardarEnPdf);
    QVERIFY(v.MostradosDe(QStringLiteral("error")).isEmpty());
    const auto guardar = v.MostradosDe(QStringLiteral("guardar"));
    QCOMPARE(guardar.size(), 1);
    QCOMPARE(guardar.at(0).filtros, QStringList{QStringLiteral("Documentos PDF (*.pdf)")});
    QCOMPARE(guardar.at(0).propuesto, QStringLiteral("Factura A7.pdf"));
    const QString pdf = elegido + QStringLiteral(".pdf");
    const auto mensajes = v.MostradosDe(QStringLiteral("mensaje"));
    QCOMPARE(mensajes.size(), 1);
    QCOMPARE(mensajes.at(0).texto,
             QStringLiteral("Factura guardada en PDF:\n") + QDir::toNativeSeparators(pdf));

    // La línea aún sin asentar está en el PDF, con los datos de la ventana.
    const QStringList r = RenglonesPdf(PaginasPdf(pdf));
    QVERIFY(RenglonCon(r, {QStringLiteral("Reparación de farolas"), QStringLiteral("3,00"),
                           QStringLiteral("1.250,50 €"), QStringLiteral("21 %"),
                           QStringLiteral("3.751,50 €")}));
    QVERIFY(RenglonCon(r, {QStringLiteral("TALLERES DO NORTE SL")}));
    QVERIFY(RenglonCon(r, {QStringLiteral("NIF: B15000003")}));
    QVERIFY(RenglonCon(r, {QStringLiteral("Serie"), QStringLiteral("A")}));
    QVERIFY(RenglonCon(r, {QStringLiteral("Número"), QStringLiteral("7")}));
    QVERIFY(RenglonCon(r, {QStringLiteral("TOTAL FACTURA"), QStringLiteral("4.539,32 €")}));
    QCOMPARE(v.Texto(QStringLiteral("eTotal")), QStringLiteral("4.539,32"));
    // Nada más se escribió: ni el XML de la factura.
    QCOMPARE(QDir(v.carpeta.path()).entryList({QStringLiteral("*.XML")}, QDir::Files),
             QStringList());
}

void TestVistaPrevia::sinDatosBancariosNoSeAbre() {
    Vista vista;
    VentanaDePrueba v(RegistroDeTalleres(false));
    EscribirUnaLinea(v);
    AlAbrirseLaVista(v, vista, false);
    QTest::mouseClick(v.Control<QToolButton>(QStringLiteral("AdvSmoothButton8")), Qt::LeftButton);
    QCOMPARE(vista.nombre, QString());
    const auto mensajes = v.MostradosDe(QStringLiteral("mensaje"));
    QCOMPARE(mensajes.size(), 1);
    QCOMPARE(mensajes.at(0).texto,
             QStringLiteral("¡¡¡ Debes de cumplimentar los datos bancarios !!!"));
    QCOMPARE(mensajes.at(0).icono, Dialogos::Icono::Aviso);
}

// La vista previa lleva el QR tributario que llevaría la factura al
// generarla ahora, con la leyenda «VERI*FACTU» en ese modo; nunca el que
// quedó de una factura generada antes (aquí, uno puesto a mano).
void TestVistaPrevia::qrTributario_data() {
    QTest::addColumn<QByteArray>("modo");
    QTest::addColumn<QString>("servicio"); // vacío: sin QR
    QTest::addColumn<bool>("leyenda");
    QTest::newRow("sin modo") << QByteArray() << QString() << false;
    QTest::newRow("NO VERI*FACTU") << QByteArray("[VERIFACTU]\r\nMODO=NO VERIFACTU\r\n")
                                   << QStringLiteral("/ValidarQRNoVerifactu?") << false;
    QTest::newRow("VERI*FACTU") << QByteArray("[VERIFACTU]\r\nMODO=VERIFACTU\r\n")
                                << QStringLiteral("/ValidarQR?") << true;
}

void TestVistaPrevia::qrTributario() {
    QFETCH(QByteArray, modo);
    QFETCH(QString, servicio);
    QFETCH(bool, leyenda);
    Vista vista;
    VentanaDePrueba v(RegistroDeTalleres(true) + modo);
    v.ventana->factura().UrlQr =
        QStringLiteral("https://www2.agenciatributaria.gob.es/wlpl/TIKE-CONT/ValidarQR?nif="
                       "B15000003&numserie=A6&fecha=01-02-2026&importe=10.00");
    EscribirUnaLinea(v);
    const QString elegido = QDir(v.carpeta.path()).filePath(QStringLiteral("vista"));
    v.dialogos.respuestas.enqueue(elegido);
    AlAbrirseLaVista(v, vista, true);
    QTest::mouseClick(v.Control<QToolButton>(QStringLiteral("AdvSmoothButton8")), Qt::LeftButton);
    QCOMPARE(vista.nombre, QStringLiteral("VistaPrevia"));

    const QString url = v.ventana->factura().UrlQr;
    if (servicio.isEmpty()) {
        QCOMPARE(url, QString());
    } else {
        QVERIFY2(url.contains(servicio) && url.contains(QStringLiteral("nif=B15000003")) &&
                     url.contains(QStringLiteral("numserie=A7")) &&
                     url.contains(QStringLiteral("importe=4539.32")),
                 qPrintable(url));
    }
    const QStringList r = RenglonesPdf(PaginasPdf(elegido + QStringLiteral(".pdf")));
    QCOMPARE(RenglonCon(r, {QStringLiteral("QR tributario:")}), !servicio.isEmpty());
    QCOMPARE(RenglonCon(r, {QStringLiteral("VERI*FACTU")}), leyenda);
}

QTEST_MAIN(TestVistaPrevia)
#include "TestVistaPrevia.moc"

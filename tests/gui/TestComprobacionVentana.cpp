// Lo que el punto de entrada rechazaría, intentado desde la ventana principal
// como lo haría un usuario: "Generar Factura" lo dice en un solo mensaje,
// antes de cualquier diálogo, y no escribe ni firma nada.
#include "AyudaVentana.h"
#include "comun/ImportacionPrueba.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QToolButton>

namespace {

// El emisor con su cuenta y AutoFirma configurado con el firmador de prueba,
// para ver que nada llega a firmarse.
QByteArray Registro() {
    const QFileInfo firmador(QStringLiteral(FIRMADOR_FALSO));
    return RegistroDeTalleres(true) +
           "[AUTOFIRMA]\r\nRUTAPROGRAMA=" + firmador.absolutePath().toUtf8() +
           "\r\nPROGRAMA=" + firmador.fileName().toUtf8() +
           "\r\nCOMANDO=Sign\r\nFIRMA=-format FACTURAE\r\n";
}

// Una línea tecleada en la rejilla (descripción, cantidad y precio, al 21 %)
// y guardada al bajar a la siguiente.
void TeclearLinea(VentanaDePrueba& v, const QString& descripcion, const QString& cantidad,
                  const QString& precio) {
    v.Rejilla()->setFocus();
    for (const QString& celda : {descripcion, cantidad, precio}) {
        Teclear(celda);
        Tecla(Qt::Key_Return);
    }
    Tecla(Qt::Key_Down);
}

enum class Como { Importar, SinIban, SinLineas, TotalEscrito };

} // namespace

class TestComprobacionVentana : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void rechazada_data() {
        QTest::addColumn<int>("como");
        QTest::addColumn<QStringList>("cambios");
        QTest::addColumn<QString>("mensaje");
        for (const EjemploRechazado& e : EjemplosRechazadosImportacion()) {
            // La casilla de la fecha no llega al año 1: se queda en su mínimo,
            // la fecha cero, y eso es lo que se rechaza.
            const QString mensaje =
                e.cambios.contains(QStringLiteral("FECHA=01/01/0001"))
                    ? QStringLiteral("La fecha de la factura (30/12/1899) no está entre 1900 y "
                                     "2099: elíjala en «Fecha».")
                    : e.mensaje;
            QTest::newRow(e.nombre) << int(Como::Importar) << e.cambios << mensaje;
        }
        QTest::newRow("IBAN vacío")
            << int(Como::SinIban) << QStringList{}
            << "Falta el IBAN: complete la «Cuenta Bancaria» de «Forma de Pago».";
        QTest::newRow("sin líneas")
            << int(Como::SinLineas) << QStringList{}
            << "La factura no tiene líneas: añada al menos una en Detalle Factura.";
        QTest::newRow("90,00 sobre 121,00")
            << int(Como::TotalEscrito) << QStringList{}
            << "El TOTAL de la factura (90,00 €) no es la base más el I.V.A. menos el I.R.P.F. "
               "(121,00 €): no escriba los totales a mano; vuelva a elegir el I.R.P.F. en su "
               "lista para que se recalculen, o revise las líneas en Detalle Factura.";
    }
    void rechazada() {
        QFETCH(int, como);
        QFETCH(QStringList, cambios);
        QFETCH(QString, mensaje);
        VentanaDePrueba v(Registro());
        switch (Como(como)) {
        case Como::Importar:
            // El fichero fijo de la importación: no hay diálogo de abrir.
            QVERIFY(QDir(v.carpeta.path()).mkpath(QStringLiteral("Importa")));
            v.Escribir(QStringLiteral("Importa/Factura.Ini"), FicheroImportacionPrueba(cambios));
            v.Control<QToolButton>(QStringLiteral("AdvSmoothButton2"))->click();
            QVERIFY(v.MostradosDe(QStringLiteral("error")).isEmpty());
            break;
        case Como::SinIban:
            // Tres líneas y la casilla del IBAN vacía, sin entrar en ella.
            TeclearLinea(v, QStringLiteral("Poda"), QStringLiteral("3"), QStringLiteral("10"));
            TeclearLinea(v, QStringLiteral("Desbroce"), QStringLiteral("1"), QStringLiteral("50"));
            TeclearLinea(v, QStringLiteral("Limpeza"), QStringLiteral("2"), QStringLiteral("20"));
            v.Casilla(QStringLiteral("Edit17"))->clear();
            break;
        case Como::SinLineas:
            break;
        case Como::TotalEscrito:
            // 100 más 21 de I.V.A., y encima se escribe otro total.
            TeclearLinea(v, QStringLiteral("Obra"), QStringLiteral("1"), QStringLiteral("100"));
            QCOMPARE(v.Texto(QStringLiteral("eTotal")), QStringLiteral("121,00"));
            v.Casilla(QStringLiteral("eTotal"))->setText(QStringLiteral("90,00"));
            break;
        }
        if (Como(como) != Como::Importar)
            v.Casilla(QStringLiteral("Edit25"))->setText(QStringLiteral("7"));
        // Por si se llegara a pedir un nombre: lo que se escribiría.
        v.dialogos.respuestas.enqueue(QDir(v.carpeta.path()).filePath(QStringLiteral("f.XML")));

        QTest::mouseClick(v.Control<QToolButton>(QStringLiteral("AdvSmoothButton3")),
                          Qt::LeftButton);

        QCOMPARE(v.dialogos.Tipos(), QStringList{QStringLiteral("mensaje")});
        const auto m = v.MostradosDe(QStringLiteral("mensaje")).at(0);
        QCOMPARE(m.titulo, QStringLiteral("Velandra"));
        QCOMPARE(m.icono, Dialogos::Icono::Error);
        QVERIFY2(
            m.texto.startsWith(QStringLiteral("La factura tiene errores y no se genera:\n\n• ")),
            qPrintable(m.texto));
        QVERIFY2(m.texto.split(u'\n').contains(QStringLiteral("• ") + mensaje),
                 qPrintable(m.texto));
        // Nada escrito ni firmado en ninguna parte de la carpeta.
        QStringList escritos;
        QDirIterator i(v.carpeta.path(), {QStringLiteral("*.XML"), QStringLiteral("*.XSIG")},
                       QDir::Files, QDirIterator::Subdirectories);
        while (i.hasNext())
            escritos << i.next();
        QCOMPARE(escritos, QStringList());
    }

    // Con un modo de registros elegido, "Generar Factura" rechaza lo que la
    // Agencia no admite en el registro (una fecha de mañana, una serie con
    // apóstrofo), con el mensaje de la regla; sin modo, sigue como siempre
    // hasta pedir dónde guardar (aquí se cancela).
    void reglasDeLaAgencia_data() {
        QTest::addColumn<QByteArray>("modo");
        QTest::addColumn<QString>("cambio");
        QTest::addColumn<QString>("mensaje");
        const QDate manana = QDate::currentDate().addDays(1);
        const QString fecha = QStringLiteral("FECHA=") + manana.toString(u"dd/MM/yyyy");
        QTest::newRow("VERIFACTU, fecha de mañana")
            << QByteArray("VERIFACTU") << fecha
            << QStringLiteral("La fecha de la factura (%1) es posterior a hoy: la Agencia "
                              "Tributaria no admite el registro de una factura con fecha futura. "
                              "Elija en «Fecha» el día en que la expide.")
                   .arg(manana.toString(u"dd/MM/yyyy"));
        QTest::newRow("NO VERIFACTU, serie con apóstrofo")
            << QByteArray("NO VERIFACTU") << QStringLiteral("SERIE=A'B")
            << QStringLiteral("La serie de la factura («A'B») lleva");
        QTest::newRow("sin modo, fecha de mañana") << QByteArray() << fecha << QString();
    }
    void reglasDeLaAgencia() {
        QFETCH(QByteArray, modo);
        QFETCH(QString, cambio);
        QFETCH(QString, mensaje);
        VentanaDePrueba v(Registro() +
                          (modo.isEmpty() ? QByteArray() : "[VERIFACTU]\r\nMODO=" + modo + "\r\n"));
        QVERIFY(QDir(v.carpeta.path()).mkpath(QStringLiteral("Importa")));
        v.Escribir(QStringLiteral("Importa/Factura.Ini"), FicheroImportacionPrueba({cambio}));
        v.Control<QToolButton>(QStringLiteral("AdvSmoothButton2"))->click();
        QVERIFY(v.MostradosDe(QStringLiteral("error")).isEmpty());
        QTest::mouseClick(v.Control<QToolButton>(QStringLiteral("AdvSmoothButton3")),
                          Qt::LeftButton);
        if (mensaje.isEmpty()) {
            // Nada que decir: se llega a pedir dónde guardar.
            QVERIFY2(v.dialogos.Tipos().contains(QStringLiteral("guardar")),
                     qPrintable(v.dialogos.Tipos().join(u',')));
            for (const auto& m : v.dialogos.mostrados)
                QVERIFY2(!m.texto.contains(QStringLiteral("Agencia Tributaria")),
                         qPrintable(m.texto));
            return;
        }
        QCOMPARE(v.dialogos.Tipos(), QStringList{QStringLiteral("mensaje")});
        const auto m = v.MostradosDe(QStringLiteral("mensaje")).at(0);
        QCOMPARE(m.icono, Dialogos::Icono::Error);
        QVERIFY2(m.texto.startsWith(QStringLiteral("La factura tiene errores y no se genera:")),
                 qPrintable(m.texto));
        QVERIFY2(m.texto.contains(QStringLiteral("• ") + mensaje), qPrintable(m.texto));
    }
};

QTEST_MAIN(TestComprobacionVentana)
#include "TestComprobacionVentana.moc"

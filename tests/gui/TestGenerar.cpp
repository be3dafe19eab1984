// "Generar Factura" y "Firmar Factura" desde la ventana principal, con el
// firmador de prueba en lugar de AutoFirma.
#include "AyudaVentana.h"
#include "Documento.h"
#include "document/EsquemaFacturae.h"
#include "document/FacturasPrueba.h"

#include <QFileInfo>
#include <QTimer>
#include <QToolButton>

namespace {

QByteArray Registro(bool conBanco, bool conFirma) {
    QByteArray texto = "[MISDATOS]\r\nPERSONA=J\r\nNOMBRE=TALLERES DO NORTE SL\r\n"
                       "DIRECCION=RUA REAL, 1\r\nCP=15001\r\nPOBLACION=A CORUÑA\r\n"
                       "PROVINCIA=A CORUÑA\r\nNIF=B15000000\r\n";
    if (conBanco)
        texto += "ENTIDAD=1234\r\nOFICINA=5678\r\nDC=06\r\nCUENTA=1234567890\r\n"
                 "IBAN=ES6812345678061234567890\r\n";
    if (conFirma) {
        const QFileInfo firmador(QStringLiteral(FIRMADOR_FALSO));
        texto += "[AUTOFIRMA]\r\nRUTAPROGRAMA=" + firmador.absolutePath().toUtf8() +
                 "\r\nPROGRAMA=" + firmador.fileName().toUtf8() +
                 "\r\nCOMANDO=Sign -certgui\r\nFIRMA=-format FACTURAE\r\n";
    }
    return texto;
}

void EscribirUnaLinea(VentanaDePrueba& v) {
    v.Rejilla()->setFocus();
    for (const QString& celda :
         {QStringLiteral("Mantenimiento"), QStringLiteral("3"), QStringLiteral("10")}) {
        Teclear(celda);
        Tecla(Qt::Key_Return);
    }
    v.Casilla(QStringLiteral("Edit24"))->setText(QStringLiteral("A"));
    v.Casilla(QStringLiteral("Edit25"))->setText(QStringLiteral("7"));
}

// Una factura en disco para "Firmar Factura": la correcta de hoy, o con la
// fecha dada, o con una línea al 7 % que el punto de entrada rechazaría.
QString FacturaEnDisco(const VentanaDePrueba& v, const QDate& fecha = QDate::currentDate(),
                       bool conSiete = false) {
    Factura f;
    FacturaCorrecta(f, fecha);
    if (conSiete)
        AnadirLinea(f, {QStringLiteral("Servizo ao 7 %"), 1, 40, 0, 7});
    const QString ruta = QDir(v.carpeta.path()).filePath(QStringLiteral("Factura.xml"));
    QFile fichero(ruta);
    if (!fichero.open(QIODevice::WriteOnly))
        return {};
    fichero.write(ConstruirDocumento(f));
    return ruta;
}

QStringList LineasDe(const QString& ruta) {
    QFile f(ruta);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

class TestGenerar : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sinEntidadNoSeEscribeNada();
    void generarConDialogoYFirmar();
    void firmarSinAjustes();
    void firmarConAjustes();
    void firmarFacturaConErrores();
    void firmarFacturaConAvisos();
};

void TestGenerar::sinEntidadNoSeEscribeNada() {
    VentanaDePrueba v(Registro(false, true));
    EscribirUnaLinea(v);
    QTest::mouseClick(v.Control<QToolButton>(QStringLiteral("AdvSmoothButton3")), Qt::LeftButton);
    const auto mensajes = v.MostradosDe(QStringLiteral("mensaje"));
    QCOMPARE(mensajes.size(), 1);
    QCOMPARE(mensajes.at(0).titulo, QStringLiteral("Velandra"));
    QCOMPARE(mensajes.at(0).texto,
             QStringLiteral("¡¡¡ Debes de cumplimentar los datos bancarios !!!"));
    QCOMPARE(mensajes.at(0).icono, Dialogos::Icono::Aviso);
    QVERIFY(v.MostradosDe(QStringLiteral("guardar")).isEmpty());
    QCOMPARE(QDir(v.carpeta.path()).entryList({QStringLiteral("*.XML")}, QDir::Files),
             QStringList());
    // Las copias ocultas de los centros ya son las de las casillas visibles.
    const Factura& f = v.ventana->factura();
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(f.CentrosOcultos[i].Codigo, f.Centros[i].Codigo);
        QCOMPARE(f.CentrosOcultos[i].Nombre, f.Centros[i].Nombre);
    }
    QCOMPARE(f.CentrosOcultos[OrganoGestor].Nombre, QStringLiteral("ALCALDIA"));
}

void TestGenerar::generarConDialogoYFirmar() {
    VentanaDePrueba v(Registro(true, true));
    EscribirUnaLinea(v); // la línea queda pendiente: se guarda al generar
    QVERIFY(v.ventana->factura().Lineas.Pendiente());
    const QString carpeta = QDir(v.carpeta.path()).filePath(QStringLiteral("mis facturas"));
    QVERIFY(QDir().mkpath(carpeta));
    const QString elegido = QDir(carpeta).filePath(QStringLiteral("fac 1"));
    v.dialogos.respuestas.enqueue(elegido);

    // Mientras el firmador trabaja, la ventana espera tras un aviso modal.
    qputenv("FIRMADOR_ESPERA_MS", "800");
    QString modal;
    bool principalBloqueada = false;
    QTimer::singleShot(150, [&] {
        if (QWidget* w = QApplication::activeModalWidget())
            modal = w->objectName();
        principalBloqueada = !v.ventana->isActiveWindow();
    });
    QTest::mouseClick(v.Control<QToolButton>(QStringLiteral("AdvSmoothButton3")), Qt::LeftButton);
    qunsetenv("FIRMADOR_ESPERA_MS");
    QCOMPARE(modal, QStringLiteral("EsperaAutoFirma"));
    QVERIFY(principalBloqueada);

    const auto guardar = v.MostradosDe(QStringLiteral("guardar"));
    QCOMPARE(guardar.size(), 1);
    QCOMPARE(guardar.at(0).filtros,
             QStringList{QStringLiteral("Facturas Electronicas sin Firmar (*.XML)")});
    QCOMPARE(guardar.at(0).extension, QStringLiteral("XML"));
    const QString escrito = elegido + QStringLiteral(".XML");
    QVERIFY(QFileInfo::exists(escrito));
    QCOMPARE(ErroresEsquema(escrito), QString());
    // La línea pendiente entró en el documento y en los totales.
    QVERIFY(!v.ventana->factura().Lineas.Pendiente());
    QCOMPARE(v.Texto(QStringLiteral("eBase")), QStringLiteral("30,00"));

    // El firmador recibió cada ruta como un solo argumento, en su carpeta.
    const QString firmado = elegido + QStringLiteral(".XSIG");
    const QStringList anotado = LineasDe(firmado);
    const QFileInfo firmador(QStringLiteral(FIRMADOR_FALSO));
    QCOMPARE(anotado, (QStringList{firmador.absolutePath(), "Sign", "-certgui", "-i", escrito, "-o",
                                   firmado, "-format", "FACTURAE"}));
    QVERIFY(v.MostradosDe(QStringLiteral("mensaje")).isEmpty());
    QVERIFY(v.MostradosDe(QStringLiteral("error")).isEmpty());
}

void TestGenerar::firmarSinAjustes() {
    VentanaDePrueba v(Registro(true, false));
    v.dialogos.respuestas.enqueue(QDir(v.carpeta.path()).filePath(QStringLiteral("f.xml")));
    QTest::mouseClick(v.Control<QToolButton>(QStringLiteral("AdvSmoothButton1")), Qt::LeftButton);
    const auto abrir = v.MostradosDe(QStringLiteral("abrir"));
    QCOMPARE(abrir.size(), 1);
    QCOMPARE(abrir.at(0).filtroElegido, 1);
    QCOMPARE(abrir.at(0).filtros.value(1),
             QStringLiteral("Facturas Electrónicas sin firmar (*.xml)"));
    const auto mensajes = v.MostradosDe(QStringLiteral("mensaje"));
    QCOMPARE(mensajes.size(), 1);
    QCOMPARE(mensajes.at(0).titulo, QStringLiteral("Factura Electrónica"));
    QCOMPARE(mensajes.at(0).texto, QStringLiteral("¡¡¡ No se ha detectado AutoFirma !!!"));
    QCOMPARE(mensajes.at(0).icono, Dialogos::Icono::Informacion);
}

void TestGenerar::firmarConAjustes() {
    VentanaDePrueba v(Registro(true, true));
    const QString entrada = FacturaEnDisco(v);
    v.dialogos.respuestas.enqueue(entrada);
    QTest::mouseClick(v.Control<QToolButton>(QStringLiteral("AdvSmoothButton1")), Qt::LeftButton);
    const QString salida = QDir(v.carpeta.path()).filePath(QStringLiteral("Factura.XSIG"));
    const QStringList anotado = LineasDe(salida);
    QCOMPARE(anotado.value(4), entrada);
    QCOMPARE(anotado.value(6), salida);
    QVERIFY(v.MostradosDe(QStringLiteral("mensaje")).isEmpty());
}

// Una factura que el punto de entrada rechazaría no llega al firmador: un
// solo mensaje con sus errores.
void TestGenerar::firmarFacturaConErrores() {
    VentanaDePrueba v(Registro(true, true));
    const QString entrada = FacturaEnDisco(v, QDate::currentDate(), true);
    v.dialogos.respuestas.enqueue(entrada);
    QTest::mouseClick(v.Control<QToolButton>(QStringLiteral("AdvSmoothButton1")), Qt::LeftButton);
    const auto mensajes = v.MostradosDe(QStringLiteral("mensaje"));
    QCOMPARE(mensajes.size(), 1);
    QCOMPARE(mensajes.at(0).icono, Dialogos::Icono::Error);
    QCOMPARE(mensajes.at(0).texto,
             QStringLiteral("La factura %1 tiene errores y no se firma:\n\n• La línea 3 lleva un "
                            "I.V.A. del 7 %, que no está en el resumen de impuestos de la factura: "
                            "use uno de los tipos que se suman (21, 10, 4 o 0 %) en I.V.A. % de "
                            "Detalle Factura.")
                 .arg(QDir::toNativeSeparators(entrada)));
    QVERIFY(!QFileInfo::exists(QDir(v.carpeta.path()).filePath(QStringLiteral("Factura.XSIG"))));
}

// Con solo avisos, una pregunta: No (lo que va por defecto) no firma; Sí firma.
void TestGenerar::firmarFacturaConAvisos() {
    for (const bool seguir : {false, true}) {
        VentanaDePrueba v(Registro(true, true));
        const QString entrada = FacturaEnDisco(v, QDate::currentDate().addYears(-2));
        v.dialogos.respuestas.enqueue(entrada);
        v.dialogos.respuestas.enqueue(seguir);
        QTest::mouseClick(v.Control<QToolButton>(QStringLiteral("AdvSmoothButton1")),
                          Qt::LeftButton);
        const auto preguntas = v.MostradosDe(QStringLiteral("pregunta"));
        QCOMPARE(preguntas.size(), 1);
        QVERIFY(preguntas.at(0).texto.contains(QStringLiteral("está a más de un año de hoy")));
        QVERIFY(
            preguntas.at(0).texto.endsWith(QStringLiteral("¿Firmar la factura de todos modos?")));
        QCOMPARE(QFileInfo::exists(QDir(v.carpeta.path()).filePath(QStringLiteral("Factura.XSIG"))),
                 seguir);
    }
}

QTEST_MAIN(TestGenerar)
#include "TestGenerar.moc"

// "Generar Factura" y "Firmar Factura" desde la ventana principal, con el
// firmador de prueba en lugar de AutoFirma: lo escrito, la línea de estado,
// las firmas que fallan, la espera que se cancela, el nombre propuesto y el
// libro de facturas.
#include "AyudaVentana.h"
#include "Documento.h"
#include "LibroFacturas.h"
#include "comun/Entorno.h"
#include "comun/Ficheros.h"
#include "document/EsquemaFacturae.h"
#include "document/FacturasPrueba.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

namespace {

QByteArray
Registro(bool conBanco, bool conFirma,
         const QString& programa = QFileInfo(QStringLiteral(FIRMADOR_FALSO)).fileName()) {
    QByteArray texto = RegistroDeTalleres(conBanco);
    if (conFirma) {
        const QFileInfo firmador(QStringLiteral(FIRMADOR_FALSO));
        texto += "[AUTOFIRMA]\r\nRUTAPROGRAMA=" + firmador.absolutePath().toUtf8() +
                 "\r\nPROGRAMA=" + programa.toUtf8() +
                 "\r\nCOMANDO=Sign -certgui\r\nFIRMA=-format FACTURAE\r\n";
    }
    return texto;
}

void EscribirUnaLinea(VentanaDePrueba& v) {
    EscribirUnaLinea(v, QStringLiteral("Mantenimiento"), QStringLiteral("3"), QStringLiteral("10"));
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

// Todo lo anotado en el libro de la carpeta, también lo reemplazado.
std::vector<AsientoFactura> Libro(const QString& carpeta) {
    FiltroLibro todas;
    todas.Reemplazadas = true;
    return LibroFacturas(carpeta).Listar(todas);
}

QString ConXsig(const QString& xml) {
    return xml.chopped(4) + QStringLiteral(".XSIG");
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
    void firmaQueFalla_data();
    void firmaQueFalla();
    void cancelarLaFirma_data();
    void cancelarLaFirma();
    void nombrePropuestoYCarpetaRecordada();
    void repetidaEnElLibro_data();
    void repetidaEnElLibro();
    void libroDanado_data();
    void libroDanado();
    void noEscribeSobreLosPropios_data();
    void noEscribeSobreLosPropios();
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
    // Se mira a menudo hasta ver el aviso: generar antes de firmar tarda lo
    // que tarde en una máquina cargada.
    qputenv("FIRMADOR_ESPERA_MS", "1500");
    QString modal;
    bool principalBloqueada = false;
    QTimer mirar;
    QObject::connect(&mirar, &QTimer::timeout, [&] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            if (modal.isEmpty())
                modal = w->objectName();
            principalBloqueada = principalBloqueada || !v.ventana->isActiveWindow();
        }
    });
    mirar.start(10);
    QTest::mouseClick(v.Control<QToolButton>(QStringLiteral("AdvSmoothButton3")), Qt::LeftButton);
    mirar.stop();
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
    // La línea de estado dice dónde quedaron los dos ficheros, con su ruta entera.
    QCOMPARE(v.Estado(),
             QStringLiteral("Factura guardada en %1 y firmada en %2.")
                 .arg(QDir::toNativeSeparators(escrito), QDir::toNativeSeparators(firmado)));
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
    QCOMPARE(v.Estado(),
             QStringLiteral("Factura firmada en %1.").arg(QDir::toNativeSeparators(salida)));
}

void TestGenerar::firmaQueFalla_data() {
    QTest::addColumn<QByteArray>("variable"); // del firmador de prueba
    QTest::addColumn<QString>("programa");
    QTest::addColumn<bool>("firmadoDeAntes");
    QTest::addColumn<QStringList>("dice"); // lo que el error tiene que decir

    const QString firmador = QFileInfo(QStringLiteral(FIRMADOR_FALSO)).absoluteFilePath();
    const QString programa = QFileInfo(firmador).fileName();
    QTest::newRow("código de salida") << QByteArray("FIRMADOR_SALIDA=3") << programa << false
                                      << QStringList{firmador, "código de salida 3"};
    QTest::newRow("no escribe el firmado")
        << QByteArray("FIRMADOR_SIN_SALIDA=1") << programa << false
        << QStringList{firmador, "código de salida 0", "{firmado}"};
    // Un firmado que ya estaba no hace pasar por buena una firma que no escribió nada.
    QTest::newRow("el firmado es de antes")
        << QByteArray("FIRMADOR_SIN_SALIDA=1") << programa << true << QStringList{"{firmado}"};
    QTest::newRow("el programa no existe")
        << QByteArray() << "no_existe" << false
        << QStringList{QStringLiteral("No se pudo iniciar AutoFirma (%1): no existe el fichero.")
                           .arg(QDir::toNativeSeparators(QFileInfo(firmador).absolutePath() +
                                                         QStringLiteral("/no_existe")))};
}

void TestGenerar::firmaQueFalla() {
    QFETCH(QByteArray, variable);
    QFETCH(QString, programa);
    QFETCH(bool, firmadoDeAntes);
    QFETCH(QStringList, dice);
    const QList<QByteArray> partes = variable.split('=');
    std::unique_ptr<Entorno> entorno;
    if (partes.size() == 2)
        entorno = std::make_unique<Entorno>(partes.at(0).constData(), partes.at(1));

    VentanaDePrueba v(Registro(true, true, programa));
    EscribirUnaLinea(v);
    const QString elegido = QDir(v.carpeta.path()).filePath(QStringLiteral("f.XML"));
    const QString firmado = QDir(v.carpeta.path()).filePath(QStringLiteral("f.XSIG"));
    if (firmadoDeAntes) {
        v.Escribir(QStringLiteral("f.XSIG"), "de antes");
        QFile f(firmado);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                              QFileDevice::FileModificationTime));
    }
    v.dialogos.respuestas.enqueue(elegido);
    QTest::mouseClick(v.Control<QToolButton>(QStringLiteral("AdvSmoothButton3")), Qt::LeftButton);
    QVERIFY(QFileInfo::exists(elegido));

    // Un error, en español, con lo que falló; nada dice que se firmara.
    const auto errores = v.MostradosDe(QStringLiteral("error"));
    QCOMPARE(errores.size(), 1);
    const QString texto = errores.at(0).texto;
    for (QString parte : dice) {
        parte.replace(QStringLiteral("{firmado}"), QDir::toNativeSeparators(firmado));
        QVERIFY2(texto.contains(parte), qPrintable(texto + QStringLiteral(" | ") + parte));
    }
    QVERIFY2(!texto.contains(QStringLiteral("execvp")), qPrintable(texto));
    QVERIFY(v.MostradosDe(QStringLiteral("mensaje")).isEmpty());
    QCOMPARE(v.Estado(), QStringLiteral("Factura guardada en %1; no se ha firmado.")
                             .arg(QDir::toNativeSeparators(elegido)));
}

void TestGenerar::cancelarLaFirma_data() {
    QTest::addColumn<bool>("ignoraTerminar");
    QTest::newRow("termina al pedírselo") << false;
    QTest::newRow("hay que matarla") << true;
}

void TestGenerar::cancelarLaFirma() {
    QFETCH(bool, ignoraTerminar);
    // Una herramienta que no acaba: la espera se cancela y la ventana vuelve.
    Entorno espera("FIRMADOR_ESPERA_MS", "15000");
    Entorno ignora("FIRMADOR_IGNORA_TERM", ignoraTerminar ? "1" : "0");
    VentanaDePrueba v(Registro(true, true));
    EscribirUnaLinea(v);
    const QString elegido = QDir(v.carpeta.path()).filePath(QStringLiteral("f.XML"));
    v.dialogos.respuestas.enqueue(elegido);

    QString textoBoton;
    int pulsaciones = 0;
    std::function<void()> cancelar = [&] {
        auto* espera = QApplication::activeModalWidget();
        auto* boton = espera && espera->objectName() == QStringLiteral("EsperaAutoFirma")
                          ? espera->findChild<QPushButton*>(QStringLiteral("BotonCancelar"))
                          : nullptr;
        if (!boton) {
            // Aún se está generando (una máquina cargada tarda): otra vez luego.
            QTimer::singleShot(50, cancelar);
            return;
        }
        textoBoton = boton->text();
        // La primera vez se dice que no: la espera sigue; la segunda, que sí.
        v.dialogos.respuestas.enqueue(++pulsaciones == 2);
        QTest::mouseClick(boton, Qt::LeftButton);
        if (pulsaciones == 1)
            QTimer::singleShot(300, cancelar);
    };
    QTimer::singleShot(300, cancelar);
    QElapsedTimer reloj;
    reloj.start();
    QTest::mouseClick(v.Control<QToolButton>(QStringLiteral("AdvSmoothButton3")), Qt::LeftButton);
    QVERIFY2(reloj.elapsed() < 10000, qPrintable(QString::number(reloj.elapsed())));

    QCOMPARE(textoBoton, QStringLiteral("Cancelar"));
    QCOMPARE(pulsaciones, 2);
    const auto preguntas = v.MostradosDe(QStringLiteral("pregunta"));
    QCOMPARE(preguntas.size(), 2);
    QVERIFY(preguntas.at(0).texto.contains(QStringLiteral("¿Desea cancelar la firma?")));
    // Se dice que no se firmó nada, y la ventana vuelve a ser del usuario.
    const auto mensajes = v.MostradosDe(QStringLiteral("mensaje"));
    QCOMPARE(mensajes.size(), 1);
    QVERIFY2(mensajes.at(0).texto.contains(QStringLiteral("no se ha firmado")),
             qPrintable(mensajes.at(0).texto));
    QVERIFY(!QFileInfo::exists(QDir(v.carpeta.path()).filePath(QStringLiteral("f.XSIG"))));
    QVERIFY(QFileInfo::exists(elegido));
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    QCOMPARE(v.Estado(), QStringLiteral("Factura guardada en %1; no se ha firmado.")
                             .arg(QDir::toNativeSeparators(elegido)));
}

void TestGenerar::nombrePropuestoYCarpetaRecordada() {
    QTemporaryDir facturas;
    const QString carpetaFacturas = facturas.path();
    VentanaDePrueba v(Registro(true, false));
    EscribirUnaLinea(v);
    v.Casilla(QStringLiteral("Edit25"))->setText(QStringLiteral("2024/015"));
    // La primera vez no hay carpeta recordada: solo el nombre.
    v.dialogos.respuestas.enqueue(QString());
    QTest::mouseClick(v.Control<QToolButton>(QStringLiteral("AdvSmoothButton3")), Qt::LeftButton);
    QCOMPARE(v.MostradosDe(QStringLiteral("guardar")).at(0).propuesto,
             QStringLiteral("A-2024-015.XML"));
    v.dialogos.respuestas.enqueue(QDir(carpetaFacturas).filePath(QStringLiteral("otra.XML")));
    QTest::mouseClick(v.Control<QToolButton>(QStringLiteral("AdvSmoothButton3")), Qt::LeftButton);
    QVERIFY(QFileInfo::exists(QDir(carpetaFacturas).filePath(QStringLiteral("otra.XML"))));
    // La carpeta queda en los ajustes del programa, para la próxima vez.
    QFile registro(QDir(v.carpeta.path()).filePath(QStringLiteral("Registro.Ini")));
    QVERIFY(registro.open(QIODevice::ReadOnly));
    const QString texto = QString::fromUtf8(registro.readAll());
    QVERIFY2(texto.contains(QStringLiteral("[VENTANA]")), qPrintable(texto));
    QVERIFY2(texto.contains(QStringLiteral("CARPETA=") + carpetaFacturas), qPrintable(texto));

    // Otra vez abierto el programa: el nombre, en la carpeta de la última vez;
    // "Firmar Factura" empieza ahí.
    v.ventana = std::make_unique<TForm2>(v.carpeta.path(), &v.dialogos);
    v.ventana->show();
    v.ventana->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(v.ventana.get()));
    v.dialogos.mostrados.clear();
    EscribirUnaLinea(v);
    v.Casilla(QStringLiteral("Edit24"))->setText(QStringLiteral("B"));
    v.Casilla(QStringLiteral("Edit25"))->setText(QStringLiteral("9"));
    v.Control<QToolButton>(QStringLiteral("AdvSmoothButton3"))->click();
    QCOMPARE(v.dialogos.Tipos(), QStringList{QStringLiteral("guardar")});
    QCOMPARE(v.MostradosDe(QStringLiteral("guardar")).at(0).propuesto,
             QDir(carpetaFacturas).filePath(QStringLiteral("B-9.XML")));
    v.Control<QToolButton>(QStringLiteral("AdvSmoothButton1"))->click();
    QCOMPARE(v.dialogos.Tipos(), (QStringList{QStringLiteral("guardar"), QStringLiteral("abrir")}));
    QCOMPARE(v.MostradosDe(QStringLiteral("abrir")).at(0).carpeta, carpetaFacturas);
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

// Generar la factura A 7 y después otra vez: con otro contenido se pregunta
// nombrando la anterior y, si se sigue, el libro guarda las dos y vale la
// nueva (y la firmada de la anterior se aparta); la misma factura otra vez
// ni pregunta ni es otro asiento. La firma de AutoFirma tras generar va al
// asiento de su factura, no a uno nuevo.
void TestGenerar::repetidaEnElLibro_data() {
    QTest::addColumn<bool>("otroContenido"); // la segunda lleva I.R.P.F. del 15 %
    QTest::addColumn<bool>("seguir");        // la respuesta a la pregunta
    QTest::newRow("la misma factura otra vez") << false << false;
    QTest::newRow("otro contenido, se sigue") << true << true;
    QTest::newRow("otro contenido, no se sigue") << true << false;
}

void TestGenerar::repetidaEnElLibro() {
    QFETCH(bool, otroContenido);
    QFETCH(bool, seguir);
    VentanaDePrueba v(Registro(true, true));
    const QString carpeta = v.carpeta.path();
    const QString primera = QDir(carpeta).filePath(QStringLiteral("primera.XML"));
    const QString segunda = QDir(carpeta).filePath(QStringLiteral("segunda.XML"));
    EscribirUnaLinea(v);
    v.dialogos.respuestas.enqueue(primera);
    QTest::mouseClick(v.Control<QToolButton>(QStringLiteral("AdvSmoothButton3")), Qt::LeftButton);
    QCOMPARE(v.dialogos.Tipos(), QStringList{QStringLiteral("guardar")});
    const std::vector<AsientoFactura> antes = Libro(carpeta);
    QCOMPARE(antes.size(), 1u);
    const AsientoFactura anterior = antes.front();
    QCOMPARE(anterior.Serie + u' ' + anterior.Numero, QStringLiteral("A 7"));
    QCOMPARE(anterior.Ruta, primera);
    QCOMPARE(anterior.RutaFirmada, ConXsig(primera));
    QCOMPARE(anterior.TotalFactura, 3630);

    if (otroContenido)
        ElegirTasa(v.Control<QComboBox>(QStringLiteral("ComboBox1")), 1);
    v.dialogos.mostrados.clear();
    if (otroContenido)
        v.dialogos.respuestas.enqueue(seguir);
    v.dialogos.respuestas.enqueue(segunda);
    QTest::mouseClick(v.Control<QToolButton>(QStringLiteral("AdvSmoothButton3")), Qt::LeftButton);

    const auto preguntas = v.MostradosDe(QStringLiteral("pregunta"));
    QCOMPARE(preguntas.size(), otroContenido ? 1 : 0);
    if (otroContenido) {
        const QString aviso = QStringLiteral("La factura A 7 ya se emitió el %1: %2")
                                  .arg(QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")),
                                       QDir::toNativeSeparators(primera));
        QVERIFY2(preguntas.at(0).texto.split(u'\n').contains(QStringLiteral("• ") + aviso),
                 qPrintable(preguntas.at(0).texto));
        QVERIFY(
            preguntas.at(0).texto.endsWith(QStringLiteral("¿Generar la factura de todos modos?")));
    }
    QVERIFY(v.MostradosDe(QStringLiteral("mensaje")).isEmpty());
    const bool escrita = !otroContenido || seguir;
    QCOMPARE(QFileInfo::exists(segunda), escrita);
    QCOMPARE(QFileInfo::exists(ConXsig(segunda)), escrita);

    const std::vector<AsientoFactura> despues = Libro(carpeta);
    if (!otroContenido) {
        // El mismo asiento, con el último fichero y su firma.
        QCOMPARE(despues.size(), 1u);
        QCOMPARE(despues.front().Id, anterior.Id);
        QCOMPARE(despues.front().Ruta, segunda);
        QCOMPARE(despues.front().RutaFirmada, ConXsig(segunda));
        QVERIFY(despues.front().EnVigor());
    } else if (!seguir) {
        QCOMPARE(despues.size(), 1u);
        QCOMPARE(despues.front().Ruta, primera);
        QVERIFY(despues.front().EnVigor());
    } else {
        QCOMPARE(despues.size(), 2u);
        const auto nueva = std::find_if(despues.begin(), despues.end(),
                                        [&](const AsientoFactura& a) { return a.Ruta == segunda; });
        const auto vieja = std::find_if(despues.begin(), despues.end(),
                                        [&](const AsientoFactura& a) { return a.Ruta == primera; });
        QVERIFY(nueva != despues.end() && vieja != despues.end());
        QVERIFY(nueva->EnVigor());
        QCOMPARE(nueva->Reemplaza, anterior.Id);
        QCOMPARE(vieja->ReemplazadaPor, nueva->Id);
        QCOMPARE(nueva->CuotaIRPF, 450);
        QCOMPARE(nueva->RutaFirmada, ConXsig(segunda));
        // La firmada de la anterior no se queda con el nombre de la factura
        // A 7: se aparta, el libro lo anota y la línea de estado lo dice.
        const QString apartada = QDir(carpeta).filePath(QStringLiteral("primera.anterior-1.XSIG"));
        QCOMPARE(vieja->RutaFirmada, apartada);
        QVERIFY(QFileInfo::exists(apartada));
        QVERIFY(!QFileInfo::exists(ConXsig(primera)));
        QCOMPARE(vieja->Ruta, primera);
        QVERIFY2(v.Estado().contains(QStringLiteral("se han apartado")), qPrintable(v.Estado()));
    }
}

// Un libro dañado no impide generar: la factura se escribe y se firma, un
// aviso dice que no se anotó, con su ruta y la del libro, la línea de estado
// dice dónde quedó y el libro sigue byte a byte como estaba.
void TestGenerar::libroDanado_data() {
    QTest::addColumn<bool>("conFirma");
    QTest::newRow("sin AutoFirma") << false;
    QTest::newRow("con AutoFirma") << true;
}

void TestGenerar::libroDanado() {
    QFETCH(bool, conFirma);
    VentanaDePrueba v(Registro(true, conFirma));
    const QString libro = LibroFacturas::RutaLibro(v.carpeta.path());
    const QByteArray danado = QByteArray("no soy una base de datos\n").repeated(100);
    v.Escribir(QStringLiteral("Facturas.db"), danado);
    EscribirUnaLinea(v);
    const QString elegido = QDir(v.carpeta.path()).filePath(QStringLiteral("f.XML"));
    v.dialogos.respuestas.enqueue(elegido);
    QTest::mouseClick(v.Control<QToolButton>(QStringLiteral("AdvSmoothButton3")), Qt::LeftButton);

    QCOMPARE(ErroresEsquema(elegido), QString());
    QCOMPARE(QFileInfo::exists(ConXsig(elegido)), conFirma);
    QVERIFY(v.MostradosDe(QStringLiteral("pregunta")).isEmpty());
    QVERIFY(v.MostradosDe(QStringLiteral("error")).isEmpty());
    // Lo que no se anotó, cada cosa en su aviso y en el orden en que se
    // hizo: la factura y después la firma (si la hubo).
    const auto mensajes = v.MostradosDe(QStringLiteral("mensaje"));
    QCOMPARE(mensajes.size(), conFirma ? 2 : 1);
    const QString noAnotada =
        QStringLiteral("La factura se escribió en %1 pero no se anotó en el libro: El libro de "
                       "facturas %2 está dañado")
            .arg(QDir::toNativeSeparators(elegido), QDir::toNativeSeparators(libro));
    QVERIFY2(mensajes.first().texto.startsWith(noAnotada), qPrintable(mensajes.first().texto));
    for (const auto& m : mensajes) {
        QCOMPARE(m.icono, Dialogos::Icono::Aviso);
        QVERIFY2(m.texto.contains(QDir::toNativeSeparators(libro)), qPrintable(m.texto));
    }
    QVERIFY2(v.Estado().startsWith(
                 QStringLiteral("Factura guardada en %1").arg(QDir::toNativeSeparators(elegido))),
             qPrintable(v.Estado()));
    QCOMPARE(Bytes(libro), danado);
}

// El diálogo de guardar no admite los ficheros de Velandra como destino (ni
// el certificado que nombra Registro.Ini): lo dice y vuelve a preguntar, y el
// fichero queda como estaba.
void TestGenerar::noEscribeSobreLosPropios_data() {
    QTest::addColumn<QString>("nombre");
    QTest::addColumn<bool>("esCertificado");
    QTest::newRow("Registro.Ini") << "Registro.Ini" << false;
    QTest::newRow("el libro") << "Facturas.db" << false;
    QTest::newRow("el certificado") << "firma.p12" << true;
}

void TestGenerar::noEscribeSobreLosPropios() {
    QFETCH(QString, nombre);
    QFETCH(bool, esCertificado);
    QByteArray registro = Registro(true, false);
    VentanaDePrueba v(registro);
    const QString propio = QDir(v.carpeta.path()).filePath(nombre);
    if (esCertificado) {
        QVERIFY(Escribir(propio, "clave privada de verdad"));
        registro += "[CERTIFICADO]\r\nFICHERO=" + propio.toUtf8() + "\r\n";
        QVERIFY(
            Escribir(QDir(v.carpeta.path()).filePath(QStringLiteral("Registro.Ini")), registro));
    } else if (!QFileInfo::exists(propio)) {
        QVERIFY(Escribir(propio, "de Velandra"));
    }
    const QByteArray antes = Bytes(propio);
    EscribirUnaLinea(v);
    v.dialogos.respuestas.enqueue(propio);
    v.dialogos.respuestas.enqueue(QString()); // y luego se cancela
    QTest::mouseClick(v.Control<QToolButton>(QStringLiteral("AdvSmoothButton3")), Qt::LeftButton);
    QCOMPARE(v.MostradosDe(QStringLiteral("guardar")).size(), 2);
    const auto mensajes = v.MostradosDe(QStringLiteral("mensaje"));
    QCOMPARE(mensajes.size(), 1);
    QVERIFY2(mensajes.at(0).texto.contains(QStringLiteral("no se escribe")),
             qPrintable(mensajes.at(0).texto));
    QCOMPARE(Bytes(propio), antes);
}

QTEST_MAIN(TestGenerar)
#include "TestGenerar.moc"

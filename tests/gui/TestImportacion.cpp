// La importación desde el botón oculto "Capturar Datos": la ventana enseña lo
// importado y "Generar Factura" escribe junto al fichero importado.
#include "AyudaVentana.h"
#include "document/EsquemaFacturae.h"

#include <QDateEdit>
#include <QLabel>
#include <QLocale>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QToolButton>

namespace {

// Una fecha como la escribiría el usuario con su formato corto, en cifras.
QByteArray FechaCorta(const QDate& fecha) {
    QString formato = QLocale::system().dateFormat(QLocale::ShortFormat);
    formato.replace(QRegularExpression(QStringLiteral("M{3,}")), QStringLiteral("MM"));
    return fecha.toString(formato).toUtf8();
}

QByteArray FicheroImportacion(const QByteArray& fecha) {
    return "[DATOS_GENERALES]\r\nSERIE=B\r\nFACTURA=12\r\nFECHA=" + fecha +
           "\r\nVENCIMIENTO=\r\nLINEAS=2\r\n"
           "[VENDEDOR]\r\nENTIDAD=1234\r\nOFICINA=5678\r\nDC=06\r\nCUENTA=1234567890\r\n"
           "PERSONA=F\r\nNOMBRE=ROSA\r\nAPELLIDO1=CASTRO\r\nAPELLIDO2=PIÑEIRO\r\n"
           "DIRECCION=RUA DO SOL, 2\r\nCP=15002\r\nPOBLACION=A CORUÑA\r\n"
           "PROVINCIA=A CORUÑA\r\nNIF=32111111Y\r\nCONTACTO=NADIE\r\nMAIL=rosa@example.org\r\n"
           "[COMPRADOR]\r\nPERSONA=J\r\nNOMBRE=CONCELLO DE CULLEREDO\r\n"
           "DIRECCION=PRAZA DE GALICIA, 1\r\nCP=15670\r\nPOBLACION=CULLEREDO\r\n"
           "PROVINCIA=A CORUÑA\r\nNIF=P1503100H\r\nCONTACTO=XEFE DE SERVIZO\r\n"
           "[ADMON]\r\nGESTOR=L01150314\r\nNOMBREGESTOR=ALCALDIA\r\n"
           "[LINEAS]\r\nNOMBRE1=Poda\r\nPRECIO1=100\r\nCANTIDAD1=3\r\nDTO1=10\r\nIVA1=21\r\n"
           "NOMBRE2=Desbroce\r\nPRECIO2=12,5\r\nCANTIDAD2=2\r\nDTO2=0\r\nIVA2=10\r\n";
}

} // namespace

class TestImportacion : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void importarYGenerarAlLado();
    void compradorPersonaFisicaDelFicheroFijo();
    void fechaQueNoEs();
    void centrosDeOtroConcello();
};

void TestImportacion::importarYGenerarAlLado() {
    // Con AutoFirma configurado, para ver que tras importar no se firma.
    VentanaDePrueba v("[AUTOFIRMA]\r\nRUTAPROGRAMA=/bin\r\nPROGRAMA=true\r\n");
    QVERIFY(QDir(v.carpeta.path()).mkpath(QStringLiteral("entrada")));
    const QString fichero = QDir(v.carpeta.path()).filePath(QStringLiteral("entrada/fac12.ini"));
    v.Escribir(QStringLiteral("entrada/fac12.ini"),
               FicheroImportacion(FechaCorta(QDate(2024, 3, 5))));
    // Algo escrito antes: la importación lo descarta.
    v.Rejilla()->setFocus();
    Teclear(QStringLiteral("vieja"));

    v.dialogos.respuestas.enqueue(fichero);
    // Los totales se escriben una vez por importación, no una por línea.
    QSignalSpy base(v.Casilla(QStringLiteral("eBase")), &QLineEdit::textChanged);
    v.Control<QToolButton>(QStringLiteral("AdvSmoothButton2"))->click();
    QCOMPARE(base.count(), 1);
    const auto abrir = v.MostradosDe(QStringLiteral("abrir"));
    QCOMPARE(abrir.size(), 1);
    QCOMPARE(abrir.at(0).filtroElegido, 0);
    QCOMPARE(abrir.at(0).filtros,
             (QStringList{QStringLiteral("Ficheros Importacion (*.ini)"),
                          QStringLiteral("Facturas Electrónicas sin firmar (*.xml)"),
                          QStringLiteral("Todos los archivos (*.*)")}));
    QVERIFY(v.MostradosDe(QStringLiteral("error")).isEmpty());

    // Cabecera y fechas.
    QCOMPARE(v.Texto(QStringLiteral("Edit24")), QStringLiteral("B"));
    QCOMPARE(v.Texto(QStringLiteral("Edit25")), QStringLiteral("12"));
    QCOMPARE(v.Control<QDateEdit>(QStringLiteral("FechaFactura"))->date(), QDate(2024, 3, 5));
    QCOMPARE(v.Control<QDateEdit>(QStringLiteral("FechaVencimiento"))->date(), QDate(1899, 12, 30));
    // El emisor persona física, sin contacto, y su cuenta con el IBAN calculado.
    QVERIFY(v.Control<QRadioButton>(QStringLiteral("RadioButton4"))->isChecked());
    QCOMPARE(v.Texto(QStringLiteral("Edit18")), QStringLiteral("ROSA"));
    QCOMPARE(v.Texto(QStringLiteral("Edit20")), QStringLiteral("PIÑEIRO"));
    QVERIFY(v.Casilla(QStringLiteral("Edit18"))->isVisible());
    QVERIFY(!v.Casilla(QStringLiteral("Edit26"))->isVisible());
    QCOMPARE(v.Texto(QStringLiteral("Edit26")), QString());
    QCOMPARE(v.Texto(QStringLiteral("Edit17")), QStringLiteral("ES6812345678061234567890"));
    // El comprador persona jurídica con su disposición: sin las casillas de
    // oficina contable y unidad tramitadora, que siguen con sus valores.
    QCOMPARE(v.Texto(QStringLiteral("Edit8")), QStringLiteral("CONCELLO DE CULLEREDO"));
    QCOMPARE(v.Texto(QStringLiteral("Edit27")), QStringLiteral("XEFE DE SERVIZO"));
    QCOMPARE(v.Control<QLabel>(QStringLiteral("Label7"))->text(), QStringLiteral("R.Social"));
    for (const char* nombre : {"Edit21", "Edit22", "Edit23", "Label21", "Label22"})
        QVERIFY2(!v.Control(QLatin1String(nombre))->isVisible(), nombre);
    QVERIFY(v.Casilla(QStringLiteral("Edit33"))->isVisible());
    QCOMPARE(v.ventana->factura().CentrosOcultos[OrganoGestor].Codigo, QStringLiteral("L01150314"));
    // Las líneas y los totales.
    QTableView* r = v.Rejilla();
    QCOMPARE(r->model()->rowCount(), 2);
    QCOMPARE(r->model()->index(0, 0).data().toString(), QStringLiteral("Poda"));
    QCOMPARE(r->model()->index(1, 6).data().toString(), QStringLiteral("25,00"));
    QCOMPARE(v.Texto(QStringLiteral("eBase")), QStringLiteral("295,00"));
    QCOMPARE(v.Texto(QStringLiteral("eIva")), QStringLiteral("59,20"));
    QCOMPARE(v.Texto(QStringLiteral("eTotal")), QStringLiteral("354,20"));

    // Generar escribe junto al fichero importado, sin diálogo y sin firmar.
    // La comprobación avisa (la fecha de 2024 y el vencimiento que deja uno
    // vacío) y pregunta; se genera de todos modos.
    v.dialogos.respuestas.enqueue(true);
    QTest::mouseClick(v.Control<QToolButton>(QStringLiteral("AdvSmoothButton3")), Qt::LeftButton);
    const auto preguntas = v.MostradosDe(QStringLiteral("pregunta"));
    QCOMPARE(preguntas.size(), 1);
    QVERIFY(preguntas.at(0).texto.contains(QStringLiteral("La fecha de vencimiento (30/12/1899)")));
    QVERIFY(v.MostradosDe(QStringLiteral("guardar")).isEmpty());
    QVERIFY(v.MostradosDe(QStringLiteral("error")).isEmpty());
    const QDir entrada(QDir(v.carpeta.path()).filePath(QStringLiteral("entrada")));
    QCOMPARE(entrada.entryList(QDir::Files, QDir::Name),
             (QStringList{QStringLiteral("fac12.XML"), QStringLiteral("fac12.ini")}));
}

void TestImportacion::compradorPersonaFisicaDelFicheroFijo() {
    VentanaDePrueba v;
    QByteArray texto = FicheroImportacion(FechaCorta(QDate::currentDate()));
    texto.replace("VENCIMIENTO=\r\n",
                  "VENCIMIENTO=" + FechaCorta(QDate::currentDate().addDays(30)) + "\r\n");
    texto.replace("[COMPRADOR]\r\nPERSONA=J\r\nNOMBRE=CONCELLO DE CULLEREDO",
                  "[COMPRADOR]\r\nPERSONA=F\r\nNOMBRE=ANXO\r\nAPELLIDO1=RIVAS\r\n"
                  "APELLIDO2=MOURE");
    QVERIFY(QDir(v.carpeta.path()).mkpath(QStringLiteral("Importa")));
    v.Escribir(QStringLiteral("Importa/Factura.Ini"), texto);
    v.Control<QToolButton>(QStringLiteral("AdvSmoothButton2"))->click();
    // Con el fichero fijo no hay diálogo.
    QVERIFY(v.MostradosDe(QStringLiteral("abrir")).isEmpty());
    QCOMPARE(v.Texto(QStringLiteral("Edit21")), QStringLiteral("ANXO"));
    QCOMPARE(v.Texto(QStringLiteral("Edit22")), QStringLiteral("RIVAS"));
    QCOMPARE(v.Texto(QStringLiteral("Edit23")), QStringLiteral("MOURE"));
    for (const char* nombre : {"Edit21", "Edit22", "Edit23", "Label21", "Label22"})
        QVERIFY2(v.Control(QLatin1String(nombre))->isVisible(), nombre);
    QVERIFY(!v.Casilla(QStringLiteral("Edit8"))->isVisible());
    QCOMPARE(v.Control<QLabel>(QStringLiteral("Label7"))->text(), QStringLiteral("Nombre"));
    QVERIFY(!v.Casilla(QStringLiteral("Edit27"))->isVisible());
    QCOMPARE(v.Texto(QStringLiteral("Edit27")), QString());
    QVERIFY(v.Casilla(QStringLiteral("Edit33"))->isVisible());
    QCOMPARE(v.ventana->factura().Cliente.Contacto, QString());

    // Generar pide dónde guardar y escribe sin errores ni avisos: el apellido
    // del comprador no ocupa ningún código de oficina, que siguen siendo los
    // del concello.
    const QString escrito = QDir(v.carpeta.path()).filePath(QStringLiteral("persona.XML"));
    v.dialogos.respuestas.enqueue(escrito);
    QTest::mouseClick(v.Control<QToolButton>(QStringLiteral("AdvSmoothButton3")), Qt::LeftButton);
    QCOMPARE(v.dialogos.Tipos(), QStringList{QStringLiteral("guardar")});
    QCOMPARE(ErroresEsquema(escrito), QString());
}

void TestImportacion::fechaQueNoEs() {
    VentanaDePrueba v;
    v.Escribir(QStringLiteral("mala.ini"), FicheroImportacion("32/13/2024"));
    v.dialogos.respuestas.enqueue(QDir(v.carpeta.path()).filePath(QStringLiteral("mala.ini")));
    v.Control<QToolButton>(QStringLiteral("AdvSmoothButton2"))->click();
    const auto errores = v.MostradosDe(QStringLiteral("error"));
    QCOMPARE(errores.size(), 1);
    QCOMPARE(errores.at(0).texto, QStringLiteral("«32/13/2024» no es una fecha válida."));
    // Lo leído antes de la fecha se ve; la tabla sigue abierta y se puede escribir.
    QCOMPARE(v.Texto(QStringLiteral("Edit24")), QStringLiteral("B"));
    QVERIFY(v.Casilla(QStringLiteral("DBEdit1"))->isEnabled());
    v.Rejilla()->setFocus();
    Teclear(QStringLiteral("nueva"));
    Tecla(Qt::Key_Down);
    QCOMPARE(v.ventana->factura().Lineas.Cuantas(), 1);
}

void TestImportacion::centrosDeOtroConcello() {
    // El comprador es otro concello, con sus tres oficinas: se ven en la
    // ventana y son las que lleva la factura.
    VentanaDePrueba v;
    const QString codigoDeAntes = v.Texto(QStringLiteral("Edit34"));
    QByteArray texto = FicheroImportacion(FechaCorta(QDate::currentDate()));
    texto.replace("VENCIMIENTO=\r\n",
                  "VENCIMIENTO=" + FechaCorta(QDate::currentDate().addDays(30)) + "\r\n");
    texto.replace("[ADMON]\r\nGESTOR=L01150314\r\nNOMBREGESTOR=ALCALDIA\r\n",
                  "[ADMON]\r\nGESTOR=L01150314\r\nNOMBREGESTOR=ALCALDIA DE CULLEREDO\r\n"
                  "OFICINA=L01150315\r\nNOMBREOFICINA=INTERVENCION MUNICIPAL\r\n"
                  "UNIDAD=L01150316\r\nNOMBREUNIDAD=CONTRATACION\r\n");
    v.Escribir(QStringLiteral("culleredo.ini"), texto);
    v.dialogos.respuestas.enqueue(QDir(v.carpeta.path()).filePath(QStringLiteral("culleredo.ini")));
    v.Control<QToolButton>(QStringLiteral("AdvSmoothButton2"))->click();
    QVERIFY(v.MostradosDe(QStringLiteral("error")).isEmpty());
    const QList<std::pair<const char*, const char*>> centros = {
        {"Edit33", "ALCALDIA DE CULLEREDO"},  {"Edit34", "L01150314"},
        {"Edit21", "INTERVENCION MUNICIPAL"}, {"Edit22", "L01150315"},
        {"Edit23", "CONTRATACION"},           {"Edit35", "L01150316"}};
    for (const auto& [casilla, valor] : centros)
        QCOMPARE(v.Texto(QLatin1String(casilla)), QLatin1String(valor));

    QTest::mouseClick(v.Control<QToolButton>(QStringLiteral("AdvSmoothButton3")), Qt::LeftButton);
    QVERIFY(v.MostradosDe(QStringLiteral("error")).isEmpty());
    const QString escrito = QDir(v.carpeta.path()).filePath(QStringLiteral("culleredo.XML"));
    QFile f(escrito);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString xml = QString::fromUtf8(f.readAll());
    for (const auto& [casilla, valor] : centros)
        QVERIFY2(xml.contains(QLatin1String(valor)), valor);
    QVERIFY(!xml.contains(codigoDeAntes));
    QCOMPARE(ErroresEsquema(escrito), QString());
}

QTEST_MAIN(TestImportacion)
#include "TestImportacion.moc"

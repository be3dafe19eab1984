/*
 * Tests invoice import: the date-text helpers, the full action `ImportarFactura` and the
 * dialog-free step `ImportarFichero`. `ImportarFactura` asks the scripted dialog for a file unless
 * a fixed import file exists under the program folder. Prueba builds an invoice whose fields all
 * hold "previo"-style markers, plus two published lines and one pending line, so each test can see
 * which fields an import overwrote, which it kept and what became of the line table. Failures
 * arrive as `ErrorVelandra` exceptions whose exact message is compared. After an error or
 * cancellation, tests also check that totals are zero and the table still accepts new lines.
 */
#include "Error.h"
#include "EstadoPrincipal.h"
#include "Importacion.h"
#include "Registro.h"
#include "Textos.h"
#include "comun/DialogosPrueba.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Joins the compile-time test-data folder with store/importa/ and the name; with an empty name it
// yields the folder itself, ending in a slash, which is how the dialog test builds the expected
// `RutaDelFichero`.
QString Fixture(const QString& nombre) {
    return QStringLiteral(VELANDRA_DATOS_PRUEBA "/store/importa/") + nombre;
}

// Day-first Spanish locale; paired with the month-first US one so the same file can be shown to
// give different invoice dates.
const QLocale kEspana(QLocale::Spanish, QLocale::Spain);
const QLocale kEEUU(QLocale::English, QLocale::UnitedStates);

// Una factura con datos previos, dos líneas guardadas y otra a medio editar.
struct Prueba {
    // Program folder handed to `ImportarFactura`; it starts empty, so the open dialog is used
    // unless a test copies a file into its Importa subfolder.
    QTemporaryDir programa;
    Factura f;
    // `NombreFichero` and `RutaDelFichero` get "viejo" values in the constructor so tests can tell
    // whether an import replaced or cleared them.
    EstadoPrincipal e;
    // Scripted dialogs: each queued answer is the path the open dialog returns, and with nothing
    // queued the cancel test expects `ImportarFactura` to return false.
    DialogosPrueba d;

    // Every field an import may write gets a marker value and dates fall in 2000, so any field
    // still holding a marker afterwards was not touched by the file.
    Prueba() {
        f.Serie = QStringLiteral("previa");
        f.Numero = QStringLiteral("previo");
        f.FechaFactura = QDate(2000, 1, 1);
        f.FechaVencimiento = QDate(2000, 2, 1);
        f.AdmonEstado = false;
        for (QString* s :
             {&f.Emisor.Nombre, &f.Emisor.Apellido1, &f.Emisor.Apellido2, &f.Emisor.Direccion,
              &f.Emisor.Contacto, &f.Emisor.Mail, &f.Emisor.Entidad, &f.Emisor.IBAN,
              &f.Cliente.Nombre, &f.Cliente.Direccion, &f.Cliente.Contacto, &f.Cliente.NIF})
            *s = QStringLiteral("previo");
        f.Emisor.TipoPersona = u'J';
        f.Cliente.TipoPersona = u'J';
        // Visible boxes and hidden copies get different markers so tests can tell which set a file
        // without ADMON leaves alone.
        for (auto& c : f.Centros)
            c.Nombre = c.Codigo = QStringLiteral("visible");
        for (auto& c : f.CentrosOcultos)
            c.Nombre = c.Codigo = QStringLiteral("oculto");
        // Opens the table, publishes two lines (10 × 1 and 20 × 1) and leaves a third with price
        // 99 unpublished; the dialog-free rejection test expects both the two lines and the
        // pending one to survive.
        f.Lineas.Abrir();
        for (double precio : {10.0, 20.0}) {
            f.Lineas.Anadir();
            f.Lineas.FijarNumero(CampoLinea::Precio, precio);
            f.Lineas.FijarNumero(CampoLinea::Cantidad, 1);
            f.Lineas.Publicar();
        }
        f.Lineas.Anadir();
        f.Lineas.FijarNumero(CampoLinea::Precio, 99);
        e.NombreFichero = QStringLiteral("viejo");
        e.RutaDelFichero = QStringLiteral("/viejo/");
    }

    // Queues the fixture path as the dialog's answer and runs the whole action; the result is what
    // `ImportarFactura` returns, true when a file was imported.
    bool Importar(const QString& fixture, const QLocale& idioma = kEspana) {
        d.respuestas.enqueue(Fixture(fixture));
        return ImportarFactura(programa.path(), f, e, d, idioma);
    }

    // Returns the message of the `ErrorVelandra` the import throws, or an empty string when it
    // returns normally, so a caller comparing with a message fails on an import that should have
    // been rejected.
    QString Error(const QString& fixture) {
        try {
            Importar(fixture);
        } catch (const ErrorVelandra& error) {
            return error.mensaje();
        }
        return QString();
    }

    const Linea& L(int i) const { return f.Lineas.LineaEn(i); }

    // La tabla queda abierta y se puede seguir usando.
    void TablaUtilizable() {
        QVERIFY(f.Lineas.Abierta());
        // Adds and publishes one more line and checks the count rose by exactly one, proving the
        // import left the table open and usable.
        const int antes = f.Lineas.Cuantas();
        f.Lineas.Anadir();
        f.Lineas.FijarNumero(CampoLinea::Precio, 7);
        f.Lineas.FijarNumero(CampoLinea::Cantidad, 1);
        f.Lineas.Publicar();
        QCOMPARE(f.Lineas.Cuantas(), antes + 1);
    }
};

// Used after cancelled or failed imports: with the lines cleared, every total must be exactly
// zero.
void SinTotales(const Factura& f) {
    QCOMPARE(f.TotalBruto, 0.0);
    QCOMPARE(f.BaseImponible, 0.0);
    QCOMPARE(f.CuotaIva, 0.0);
    QCOMPARE(f.TotalFactura, 0.0);
}

// Escribe el fichero de importación y lo lleva a la factura: el error, o
// vacío.
QString ImportarTexto(const QString& ruta, const QByteArray& texto, Factura& f) {
    QFile fichero(ruta);
    // A failed open or a short write returns a message instead of importing, so the caller's check
    // of the message reports the setup failure.
    if (!fichero.open(QIODevice::WriteOnly) || fichero.write(texto) != texto.size())
        return QStringLiteral("no se pudo escribir %1").arg(ruta);
    fichero.close();
    // Imports without any dialog, always under the Spanish locale, so decimal commas are the
    // accepted form.
    try {
        ImportarFichero(ruta, f, kEspana);
    } catch (const ErrorVelandra& e) {
        return e.mensaje();
    }
    return QString();
}

} // namespace

class TestImportacion : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A null expected date means the text must be rejected; two-digit years and surrounding blanks
    // are read per the rows below.
    void fechas_data() {
        QTest::addColumn<QString>("formato");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QDate>("fecha"); // nula: no convierte
        const QString es = QStringLiteral("d/M/yy");
        const QString us = QStringLiteral("M/d/yy");
        QTest::newRow("es cuatro cifras") << es << "05/03/2021" << QDate(2021, 3, 5);
        QTest::newRow("es una cifra") << es << "5/3/2021" << QDate(2021, 3, 5);
        QTest::newRow("es dos cifras de año") << es << "5/3/21" << QDate(2021, 3, 5);
        // With 2026 as the reference year passed by `fechas`, the two-digit window puts 76 in 1976
        // and 75 in 2075.
        QTest::newRow("ventana: 76 es 1976") << es << "1/1/76" << QDate(1976, 1, 1);
        QTest::newRow("ventana: 75 es 2075") << es << "1/1/75" << QDate(2075, 1, 1);
        QTest::newRow("es con blancos") << es << " 5 / 3 / 2021 " << QDate(2021, 3, 5);
        QTest::newRow("es separador final") << es << "5/3/2021/" << QDate(2021, 3, 5);
        QTest::newRow("es 29 de febrero bisiesto") << es << "29/2/2024" << QDate(2024, 2, 29);
        QTest::newRow("us mes primero") << us << "3/5/2021" << QDate(2021, 3, 5);
        QTest::newRow("sv año primero") << "yyyy-MM-dd"
                                        << "2021-03-05" << QDate(2021, 3, 5);
        QTest::newRow("de con punto") << "dd.MM.yy"
                                      << "05.03.21" << QDate(2021, 3, 5);
        QTest::newRow("hu punto y blanco") << "yyyy. MM. dd."
                                           << "2021. 03. 05." << QDate(2021, 3, 5);
        // The format's parts are split by blanks, yet slash-separated text still parses.
        QTest::newRow("formato sin separador") << "d MMM yyyy"
                                               << "5/3/2021" << QDate(2021, 3, 5);
        // The dash is rejected under a slash format, like impossible days, months, years of three
        // or five digits and trailing time text.
        QTest::newRow("otro separador") << es << "5-3-2021" << QDate();
        QTest::newRow("31 de febrero") << es << "31/02/2021" << QDate();
        QTest::newRow("29 de febrero no bisiesto") << es << "29/2/2023" << QDate();
        QTest::newRow("mes 13") << es << "5/13/2021" << QDate();
        QTest::newRow("día 0") << es << "0/3/2021" << QDate();
        QTest::newRow("año 0000") << es << "5/3/0000" << QDate();
        QTest::newRow("sin año") << es << "5/3" << QDate();
        QTest::newRow("año de tres cifras") << es << "5/3/202" << QDate();
        QTest::newRow("año de cinco cifras") << es << "5/3/20210" << QDate();
        QTest::newRow("día de tres cifras") << es << "005/3/2021" << QDate();
        QTest::newRow("con hora") << es << "5/3/2021 10:00" << QDate();
        QTest::newRow("letras") << es << "cinco/3/2021" << QDate();
        QTest::newRow("vacío") << es << "" << QDate();
        QTest::newRow("us día 13 como mes") << us << "13/5/2021" << QDate();
    }
    // Passes 2026 as the reference year; a returned date must match and be valid, and a thrown
    // error must come with a null expectation and the exact English message quoting the input.
    void fechas() {
        QFETCH(QString, formato);
        QFETCH(QString, texto);
        QFETCH(QDate, fecha);
        try {
            QCOMPARE(TextoAFechaConFormato(texto, formato, 2026), fecha);
            QVERIFY(fecha.isValid());
        } catch (const ErrorVelandra& e) {
            QVERIFY(!fecha.isValid());
            QCOMPARE(e.mensaje(), QStringLiteral("'%1' is not a valid date").arg(texto));
        }
    }

    // The locale picks the format: "05/03/2021" is 5 March in Spain and 3 May in the US, and
    // Swedish reads year first.
    void fechaConElFormatoDelIdioma() {
        QCOMPARE(TextoAFecha(QStringLiteral("05/03/2021"), kEspana), QDate(2021, 3, 5));
        QCOMPARE(TextoAFecha(QStringLiteral("05/03/2021"), kEEUU), QDate(2021, 5, 3));
        QCOMPARE(TextoAFecha(QStringLiteral("2021-03-05"), QLocale(QLocale::Swedish)),
                 QDate(2021, 3, 5));
    }

    void facturaCompletaDesdeElDialogo() {
        Prueba p;
        QVERIFY(p.Importar(QStringLiteral("completa.ini")));

        // Exactly one dialog, an open one, with the three filters in this order and the first
        // preselected.
        QCOMPARE(p.d.Tipos(), QStringList{"abrir"});
        QCOMPARE(p.d.mostrados[0].filtros, (QStringList{"Ficheros Importacion (*.ini)",
                                                        "Facturas Electrónicas sin firmar (*.xml)",
                                                        "Todos los archivos (*.*)"}));
        QCOMPARE(p.d.mostrados[0].filtroElegido, 0);
        // State keeps the file's base name without extension and its folder with a trailing slash,
        // and `Importando` is cleared once the import ends.
        QCOMPARE(p.e.NombreFichero, QStringLiteral("completa"));
        QCOMPARE(p.e.RutaDelFichero, QFileInfo(Fixture({})).absolutePath() + QLatin1Char('/'));
        QVERIFY(!p.e.Importando);

        QCOMPARE(p.f.Serie, QStringLiteral("A"));
        QCOMPARE(p.f.Numero, QStringLiteral("2021/0007"));
        QCOMPARE(p.f.FechaFactura, QDate(2021, 3, 5));
        QCOMPARE(p.f.FechaVencimiento, QDate(2021, 4, 4));

        const DatosEmisor& em = p.f.Emisor;
        QCOMPARE(em.TipoPersona, QChar(u'J'));
        QCOMPARE(em.Nombre, QStringLiteral("Reformas Ártabras S.L."));
        // Keys the file lacks leave the marker in place, so `Apellido1` keeps "previo".
        QCOMPARE(em.Apellido1, QStringLiteral("previo"));
        QCOMPARE(em.Direccion, QStringLiteral("Rúa Nova, 3"));
        QCOMPARE(em.CP, QStringLiteral("15003"));
        QCOMPARE(em.Poblacion, QStringLiteral("A Coruña"));
        QCOMPARE(em.Provincia, QStringLiteral("A Coruña"));
        QCOMPARE(em.NIF, QStringLiteral("B15999999"));
        QCOMPARE(em.Contacto, QStringLiteral("Uxía"));
        QCOMPARE(em.Mail, QStringLiteral("info@artabras.gal"));
        // La cuenta tal como viene, aunque su DC no cuadre, y su IBAN.
        QCOMPARE(em.DC, QStringLiteral("98"));
        // The 20-digit account and the IBAN are stored as the file gives them.
        QCOMPARE(p.f.CuentaCompleta, QStringLiteral("20800001981234567890"));
        QCOMPARE(em.IBAN, QStringLiteral("ES6320800001981234567890"));

        const DatosCliente& cl = p.f.Cliente;
        QCOMPARE(cl.TipoPersona, QChar(u'J'));
        QCOMPARE(cl.Nombre, QStringLiteral("Concello de Ames"));
        QCOMPARE(cl.Direccion, QStringLiteral("Praza do Concello, 2"));
        QCOMPARE(cl.CP, QStringLiteral("15220"));
        QCOMPARE(cl.Poblacion, QStringLiteral("Bertamiráns"));
        QCOMPARE(cl.Provincia, QStringLiteral("A Coruña"));
        QCOMPARE(cl.NIF, QStringLiteral("P1500200B"));
        QCOMPARE(cl.Contacto, QStringLiteral("Intervención"));

        // ADMON va a las copias ocultas y a las casillas visibles: la
        // factura lleva los centros que da el fichero, y se ven.
        const QStringList codigos{"L01150021", "L01150022", "L01150023"};
        // Each of the three ADMON centres must appear identically in the hidden copy and the
        // visible box at the same index.
        const QStringList nombres{"Alcaldía", "Intervención", "Contratación"};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(p.f.CentrosOcultos[i].Codigo, codigos[i]);
            QCOMPARE(p.f.CentrosOcultos[i].Nombre, nombres[i]);
            QCOMPARE(p.f.Centros[i].Codigo, codigos[i]);
            QCOMPARE(p.f.Centros[i].Nombre, nombres[i]);
        }
        QVERIFY(p.f.AdmonEstado);

        // Las líneas anteriores, y la que se editaba, se han ido.
        QCOMPARE(p.f.Lineas.Cuantas(), 3);
        // The old published lines and the pending one are gone, leaving exactly the three from the
        // file and nothing half-edited.
        QVERIFY(!p.f.Lineas.Pendiente());
        QCOMPARE(p.L(0).Descripcion, QStringLiteral("Mantemento"));
        // First line: amount 300 less discount 30 gives total 270, at 21 percent VAT.
        QCOMPARE(p.L(0).Importe, std::optional<double>(300));
        QCOMPARE(p.L(0).DESCUENTO, std::optional<double>(30));
        QCOMPARE(p.L(0).Total, std::optional<double>(270));
        QCOMPARE(p.L(0).iva, std::optional<double>(21));
        QCOMPARE(p.L(1).Precio, std::optional<double>(12.5));
        QCOMPARE(p.L(1).Dto, std::optional<double>(0));
        QCOMPARE(p.L(1).Total, std::optional<double>(25));
        QCOMPARE(p.L(2).Descripcion, QStringLiteral("Libro, exento"));
        QVERIFY(p.L(2).EsExento());
        QVERIFY(!p.L(0).EsExento());

        // 345 gross less 30 discount gives a 315 base; 315 plus 59.2 VAT gives 374.2.
        QCOMPARE(p.f.TotalBruto, 345.0);
        QCOMPARE(p.f.TotalDescuento, 30.0);
        QCOMPARE(p.f.BaseImponible, 315.0);
        QCOMPARE(p.f.CuotaIva, 59.2);
        QCOMPARE(p.f.TotalFactura, 374.2);
    }

    // Same fixture under both locales: the invoice date flips between 5 March and 3 May, while the
    // due date, unambiguous either way, stays 4 April.
    void fechasDelFicheroSegunElIdioma_data() {
        QTest::addColumn<QLocale>("idioma");
        QTest::addColumn<QDate>("fecha");
        QTest::newRow("es_ES") << kEspana << QDate(2021, 3, 5);
        QTest::newRow("en_US") << kEEUU << QDate(2021, 5, 3);
    }
    void fechasDelFicheroSegunElIdioma() {
        QFETCH(QLocale, idioma);
        QFETCH(QDate, fecha);
        Prueba p;
        QVERIFY(p.Importar(QStringLiteral("completa.ini"), idioma));
        QCOMPARE(p.f.FechaFactura, fecha);
        QCOMPARE(p.f.FechaVencimiento, QDate(2021, 4, 4));
    }

    // With a file at `RutaImportacion`, no dialog is shown and the state's file name and folder
    // come back empty, replacing the "viejo" values.
    void conElFicheroFijoNoPregunta() {
        Prueba p;
        QVERIFY(QDir(p.programa.path()).mkdir(QStringLiteral("Importa")));
        QVERIFY(QFile::copy(Fixture(QStringLiteral("completa.ini")),
                            RutaImportacion(p.programa.path())));
        QVERIFY(ImportarFactura(p.programa.path(), p.f, p.e, p.d, kEspana));
        QVERIFY(p.d.mostrados.isEmpty());
        QVERIFY(p.e.NombreFichero.isEmpty());
        QVERIFY(p.e.RutaDelFichero.isEmpty());
        QVERIFY(!p.e.Importando);
        QCOMPARE(p.f.Serie, QStringLiteral("A"));
        QCOMPARE(p.f.Lineas.Cuantas(), 3);
    }

    // Sin LINEAS, una sola línea; sin IVA1, exenta; PRECIO1 vacío lee 0; VENCIMIENTO
    // vacío es la fecha cero; PERSONA "j" o "JX" no cambia las partes.
    // Un número de línea que no se entiende es un error con su clave y su
    // valor, no un 0 que cambia el total. Se admite la forma del README: coma
    // decimal, signo y exponente opcionales, sin separador de miles; vacío es 0.
    void numerosDeLinea_data() {
        QTest::addColumn<QByteArray>("linea"); // lo que se escribe en [LINEAS]
        QTest::addColumn<QString>("error");    // vacío si se acepta
        QTest::addColumn<double>("precio");    // el de la línea 2, si se acepta
        // Rejections name the key, quote the value and say which kind of number it should be:
        // amount, quantity, discount or VAT rate.
        QTest::newRow("miles con punto") << QByteArray("PRECIO2=1.234,56")
                                         << "PRECIO2: «1.234,56» no es un importe válido" << 0.0;
        QTest::newRow("punto decimal")
            << QByteArray("PRECIO2=19.90") << "PRECIO2: «19.90» no es un importe válido" << 0.0;
        QTest::newRow("letras") << QByteArray("CANTIDAD2=abc")
                                << "CANTIDAD2: «abc» no es una cantidad válida" << 0.0;
        QTest::newRow("NaN") << QByteArray("DTO2=NaN") << "DTO2: «NaN» no es un descuento válido"
                             << 0.0;
        QTest::newRow("fuera del double")
            << QByteArray("IVA2=1e400") << "IVA2: «1e400» no es un tipo de IVA válido" << 0.0;
        QTest::newRow("con euro") << QByteArray("PRECIO2=12,50 €")
                                  << "PRECIO2: «12,50 €» no es un importe válido" << 0.0;
        QTest::newRow("coma decimal") << QByteArray("PRECIO2=1234,56") << QString() << 1234.56;
        // Sign and exponent with a decimal comma: -1,5e2 reads as -150.
        QTest::newRow("signo y exponente") << QByteArray("PRECIO2=-1,5e2") << QString() << -150.0;
        QTest::newRow("vacío es 0") << QByteArray("PRECIO2=") << QString() << 0.0;
        // Un nombre que no es ASCII: las líneas se buscan clave a clave, igual.
        QTest::newRow("otra clave no ASCII") << QByteArray("AÑO=2020") << QString() << 5.0;
    }
    void numerosDeLinea() {
        QFETCH(QByteArray, linea);
        QFETCH(QString, error);
        QFETCH(double, precio);
        QTemporaryDir carpeta;
        const QString ruta = carpeta.filePath(QStringLiteral("numeros.ini"));
        // Las claves de siempre y, en lugar de la suya, la de la fila.
        QMap<QByteArray, QByteArray> claves{
            {"NOMBRE1", "Uno"}, {"PRECIO1", "10"}, {"CANTIDAD1", "1"}, {"IVA1", "21"},
            {"NOMBRE2", "Dos"}, {"PRECIO2", "5"},  {"CANTIDAD2", "2"}, {"IVA2", "21"}};
        // Splits at the first '=' and inserts; an existing key has its value replaced, a new key
        // such as AÑO is added beside the defaults.
        const qsizetype igual = linea.indexOf('=');
        claves.insert(linea.left(igual), linea.mid(igual + 1));
        // `QMap` iterates in byte order of the keys, so the [LINEAS] keys come out grouped by name
        // rather than line by line, and the import must find each one by key.
        QByteArray texto = "[DATOS_GENERALES]\nSERIE=A\nFACTURA=1\nFECHA=1/12/2020\nLINEAS=2\n"
                           "[LINEAS]\n";
        for (auto i = claves.cbegin(); i != claves.cend(); ++i)
            texto += i.key() + '=' + i.value() + '\n';
        Prueba p;
        const QString mensaje = ImportarTexto(ruta, texto, p.f);
        if (!error.isEmpty()) {
            // Only the start is compared, so text the import appends after the stated message does
            // not fail the row.
            QVERIFY2(mensaje.startsWith(error), qPrintable(mensaje));
            return;
        }
        QVERIFY2(mensaje.isEmpty(), qPrintable(mensaje));
        QCOMPARE(p.f.Lineas.Cuantas(), 2);
        QCOMPARE(p.L(1).Precio, std::optional<double>(precio));
    }

    // Un número que no se entiende en un fichero de muchas líneas (que se
    // leen por rondas, cada una por mitades a la vez), en cualquier mitad de
    // cualquier ronda: el mismo error, y las líneas de antes, publicadas.
    void numeroMaloEnUnFicheroGrande_data() {
        // Row values are the number of the line whose quantity is bad, out of 10000, placed at
        // different points of the read.
        QTest::addColumn<int>("mala");
        QTest::newRow("primera mitad") << 10;
        QTest::newRow("segunda mitad") << 6000;
        QTest::newRow("otra ronda") << 8500;
        QTest::newRow("segunda mitad de otra ronda") << 9500;
        QTest::newRow("la última") << 10000;
    }
    void numeroMaloEnUnFicheroGrande() {
        QFETCH(int, mala);
        QTemporaryDir carpeta;
        const QString ruta = carpeta.filePath(QStringLiteral("grande.ini"));
        QByteArray texto = "[DATOS_GENERALES]\nSERIE=A\nFACTURA=1\nFECHA=1/12/2020\nLINEAS=10000\n"
                           "[LINEAS]\n";
        for (int n = 1; n <= 10000; ++n) {
            const QByteArray i = QByteArray::number(n);
            // Line n gets name "Línea n", price n,25 and quantity 2, except the bad line, whose
            // quantity is "abc".
            texto += "NOMBRE" + i + "=Línea " + i + "\nPRECIO" + i + '=' + i + ",25\nCANTIDAD" + i +
                     (n == mala ? "=abc\n" : "=2\n") + "IVA" + i + "=21\n";
        }
        Prueba p;
        const QString mensaje = ImportarTexto(ruta, texto, p.f);
        QVERIFY2(mensaje.startsWith(
                     QStringLiteral("CANTIDAD%1: «abc» no es una cantidad válida").arg(mala)),
                 qPrintable(mensaje));
        // Lines before the bad one stay published: for 6000 the count is 5999 and the last line,
        // at index 5998, is "Línea 5999" with price 5999.25 and quantity 2.
        QCOMPARE(p.f.Lineas.Cuantas(), mala - 1);
        const Linea& antes = p.L(mala - 2);
        QCOMPARE(antes.Descripcion, QStringLiteral("Línea %1").arg(mala - 1));
        QCOMPARE(antes.Precio, std::optional<double>(mala - 1 + 0.25));
        QCOMPARE(antes.Cantidad, std::optional<double>(2));
    }

    // A file without LINEAS gives one line with empty price read as 0 and no IVA1, so exempt; an
    // empty due date becomes `FechaCero`.
    void ficheroMinimo() {
        Prueba p;
        QVERIFY(p.Importar(QStringLiteral("sin_lineas.ini")));
        QCOMPARE(p.f.Lineas.Cuantas(), 1);
        QCOMPARE(p.L(0).Descripcion, QStringLiteral("Sen IVE"));
        QCOMPARE(p.L(0).Precio, std::optional<double>(0));
        QCOMPARE(p.L(0).Cantidad, std::optional<double>(2));
        QCOMPARE(p.L(0).Dto, std::optional<double>(0));
        QCOMPARE(p.L(0).iva, std::optional<double>(0));
        QVERIFY(p.L(0).EsExento());
        QCOMPARE(p.f.FechaFactura, QDate(2020, 12, 1));
        QCOMPARE(p.f.FechaVencimiento, FechaCero());

        QCOMPARE(p.f.Emisor.Nombre, QStringLiteral("previo"));
        QCOMPARE(p.f.Emisor.Contacto, QStringLiteral("previo"));
        QCOMPARE(p.f.Cliente.Nombre, QStringLiteral("previo"));
        QCOMPARE(p.f.Cliente.Contacto, QStringLiteral("previo"));
        // `CuentaCompleta` is the 20 digits 0049, 150005 and 0123456789 run together; only the
        // IBAN's ES prefix and its trailing account are pinned, not its check digits.
        QCOMPARE(p.f.Emisor.Entidad, QStringLiteral("0049"));
        QCOMPARE(p.f.Emisor.Cuenta, QStringLiteral("0123456789"));
        QCOMPARE(p.f.CuentaCompleta, QStringLiteral("00491500050123456789"));
        QVERIFY(p.f.Emisor.IBAN.startsWith(QStringLiteral("ES")));
        QVERIFY(p.f.Emisor.IBAN.endsWith(QStringLiteral("00491500050123456789")));
        // Sin ADMON, los centros siguen siendo los que se veían, también en
        // las copias ocultas, y la casilla como estaba.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(p.f.CentrosOcultos[i].Codigo, QStringLiteral("visible"));
        // Without ADMON, the hidden copies keep the visible markers and the flag stays false as
        // Prueba set it.
        QVERIFY(!p.f.AdmonEstado);
    }

    // Physical persons: the issuer's name splits into first name and two surnames, and `Contacto`
    // comes back empty.
    void personasFisicas() {
        Prueba p;
        QVERIFY(p.Importar(QStringLiteral("fisicas.ini")));
        const DatosEmisor& em = p.f.Emisor;
        QCOMPARE(em.TipoPersona, QChar(u'F'));
        QCOMPARE(em.Nombre, QStringLiteral("Xoán"));
        QCOMPARE(em.Apellido1, QStringLiteral("Pérez"));
        QCOMPARE(em.Apellido2, QStringLiteral("Souto"));
        QCOMPARE(em.Mail, QStringLiteral("xoan@exemplo.gal"));
        QVERIFY(em.Contacto.isEmpty());

        const DatosCliente& cl = p.f.Cliente;
        QCOMPARE(cl.TipoPersona, QChar(u'F'));
        // The client's name parts land in visible centre boxes while `Cliente.Nombre` keeps its
        // marker.
        QCOMPARE(p.f.Centros[OficinaContable].Nombre, QStringLiteral("María"));
        QCOMPARE(p.f.Centros[OficinaContable].Codigo, QStringLiteral("López"));
        QCOMPARE(p.f.Centros[UnidadTramitadora].Nombre, QStringLiteral("Vila"));
        // Los centros de ADMON van a las casillas que no guardan su nombre, y
        // todos a las copias ocultas, que son las que lleva la factura.
        QCOMPARE(p.f.Centros[UnidadTramitadora].Codigo, QStringLiteral("L01150103"));
        QCOMPARE(p.f.Centros[OrganoGestor].Nombre, QStringLiteral("Alcaldía"));
        QCOMPARE(p.f.CentrosOcultos[OficinaContable].Nombre, QStringLiteral("Intervención"));
        QCOMPARE(p.f.CentrosOcultos[UnidadTramitadora].Nombre, QStringLiteral("Rexistro"));
        // Copying visible boxes into the hidden copies must bring over the visible code while the
        // hidden `UnidadTramitadora` name stays "Rexistro".
        CopiarCentrosVisibles(p.f);
        QCOMPARE(p.f.CentrosOcultos[OficinaContable].Codigo, QStringLiteral("L01150102"));
        QCOMPARE(p.f.CentrosOcultos[UnidadTramitadora].Nombre, QStringLiteral("Rexistro"));
        QCOMPARE(cl.Nombre, QStringLiteral("previo"));
        QCOMPARE(cl.Direccion, QStringLiteral("Rúa Real, 5"));
        QCOMPARE(cl.NIF, QStringLiteral("44444444A"));
        QVERIFY(cl.Contacto.isEmpty());
        QCOMPARE(p.f.FechaFactura, QDate(2021, 2, 28));
    }

    // Una fecha mala a mitad: lo anterior queda, las líneas no llegan, la
    // tabla sigue abierta y los totales a cero.
    void fechaMalaAMitad() {
        // Fields read before the bad date stay set, such as series C, the invoice date and the
        // file name. Later ones, the due date and the bank entity, keep their markers.
        Prueba p;
        QCOMPARE(p.Error(QStringLiteral("fecha_mala.ini")),
                 QStringLiteral("'31/02/2021' is not a valid date"));
        QCOMPARE(p.f.Serie, QStringLiteral("C"));
        QCOMPARE(p.f.FechaFactura, QDate(2021, 3, 5));
        QCOMPARE(p.f.FechaVencimiento, QDate(2000, 2, 1));
        QCOMPARE(p.f.Emisor.Entidad, QStringLiteral("previo"));
        QCOMPARE(p.e.NombreFichero, QStringLiteral("fecha_mala"));
        QVERIFY(!p.e.Importando);
        QCOMPARE(p.f.Lineas.Cuantas(), 0);
        SinTotales(p.f);
        p.TablaUtilizable();
    }

    // A file with only SERIE: the missing date is read as empty text, so the error quotes '' while
    // the series is already applied.
    void sinFecha() {
        Prueba p;
        const QString ruta = p.programa.filePath(QStringLiteral("sin_fecha.ini"));
        QFile f(ruta);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[DATOS_GENERALES]\nSERIE=Z\n");
        f.close();
        p.d.respuestas.enqueue(ruta);
        try {
            ImportarFactura(p.programa.path(), p.f, p.e, p.d, kEspana);
            QFAIL("tenía que fallar");
        } catch (const ErrorVelandra& e) {
            QCOMPARE(e.mensaje(), QStringLiteral("'' is not a valid date"));
        }
        QCOMPARE(p.f.Serie, QStringLiteral("Z"));
        QVERIFY(!p.e.Importando);
        p.TablaUtilizable();
    }

    // With no queued answer the dialog is cancelled and the action returns false. State and series
    // keep their old values, yet the lines are cleared and totals zeroed.
    void dialogoCancelado() {
        Prueba p;
        QVERIFY(!ImportarFactura(p.programa.path(), p.f, p.e, p.d, kEspana));
        QCOMPARE(p.d.Tipos(), QStringList{"abrir"});
        QVERIFY(!p.e.Importando);
        QCOMPARE(p.e.NombreFichero, QStringLiteral("viejo"));
        QCOMPARE(p.e.RutaDelFichero, QStringLiteral("/viejo/"));
        QCOMPARE(p.f.Serie, QStringLiteral("previa"));
        QCOMPARE(p.f.Lineas.Cuantas(), 0);
        SinTotales(p.f);
        p.TablaUtilizable();
    }

    // Un fichero que pide demasiadas líneas no se toma: solo se pierden las
    // líneas que había.
    void demasiadasLineas() {
        // The line-count check rejects the file before any header field is written, so series,
        // bank entity and file name stay as they were; only the lines are cleared.
        Prueba p;
        QCOMPARE(p.Error(QStringLiteral("demasiadas.ini")),
                 QStringLiteral("El fichero pide 250000 líneas; el máximo es 100000."));
        QCOMPARE(p.f.Serie, QStringLiteral("previa"));
        QCOMPARE(p.f.Emisor.Entidad, QStringLiteral("previo"));
        QCOMPARE(p.e.NombreFichero, QStringLiteral("viejo"));
        QVERIFY(!p.e.Importando);
        QCOMPARE(p.f.Lineas.Cuantas(), 0);
        SinTotales(p.f);
        p.TablaUtilizable();
    }

    // El paso sin diálogo, sobre el fichero dado: uno que pide demasiadas
    // líneas no cambia nada, ni siquiera las líneas que había.
    void pasoSinDialogoRechazaSinTocarNada() {
        // Unlike the full action, the dialog-free step leaves both published lines and the pending
        // one in place.
        Prueba p;
        QVERIFY_THROWS_EXCEPTION(
            ErrorVelandra,
            ImportarFichero(Fixture(QStringLiteral("demasiadas.ini")), p.f, kEspana));
        QCOMPARE(p.f.Serie, QStringLiteral("previa"));
        QCOMPARE(p.f.Lineas.Cuantas(), 2);
        QVERIFY(p.f.Lineas.Pendiente());
    }

    // Los observadores de la factura se enteran una vez por importación, con
    // los totales ya finales, traiga las líneas que traiga o se pare donde se
    // pare.
    void unAvisoPorImportacion_data() {
        QTest::addColumn<QString>("fixture"); // vacío: se cancela el diálogo
        QTest::addColumn<bool>("conDialogo");
        QTest::addColumn<double>("base");
        QTest::newRow("paso sin diálogo, tres líneas") << "completa.ini" << false << 315.0;
        QTest::newRow("acción, tres líneas") << "completa.ini" << true << 315.0;
        QTest::newRow("acción, fecha mala") << "fecha_mala.ini" << true << 0.0;
        QTest::newRow("acción, diálogo cancelado") << "" << true << 0.0;
    }
    // Records the base at each notification; errors are swallowed so the single expected entry is
    // checked whether the import succeeded, failed or was cancelled.
    void unAvisoPorImportacion() {
        QFETCH(QString, fixture);
        QFETCH(bool, conDialogo);
        QFETCH(double, base);
        Prueba p;
        QList<double> avisos;
        p.f.Observar([&] { avisos << p.f.BaseImponible; });
        try {
            if (!conDialogo) {
                ImportarFichero(Fixture(fixture), p.f, kEspana);
            } else if (fixture.isEmpty()) {
                ImportarFactura(p.programa.path(), p.f, p.e, p.d, kEspana);
            } else {
                p.Importar(fixture);
            }
        } catch (const ErrorVelandra&) {
        }
        QCOMPARE(avisos, QList<double>{base});
    }

    // A zero or negative LINEAS value makes the import skip the [LINEAS] section even though
    // NOMBRE1 is present, succeed, and leave no lines and zero totals.
    void ningunaLinea_data() {
        QTest::addColumn<QByteArray>("lineas");
        QTest::newRow("0") << QByteArray("0");
        QTest::newRow("negativo") << QByteArray("-5");
    }
    void ningunaLinea() {
        QFETCH(QByteArray, lineas);
        Prueba p;
        const QString ruta = p.programa.filePath(QStringLiteral("cero.ini"));
        QFile f(ruta);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[DATOS_GENERALES]\nSERIE=E\nFECHA=5/3/2021\nLINEAS=" + lineas +
                "\n[LINEAS]\nNOMBRE1=x\nPRECIO1=5\nCANTIDAD1=1\n");
        f.close();
        p.d.respuestas.enqueue(ruta);
        QVERIFY(ImportarFactura(p.programa.path(), p.f, p.e, p.d, kEspana));
        QCOMPARE(p.f.Serie, QStringLiteral("E"));
        QCOMPARE(p.f.Lineas.Cuantas(), 0);
        SinTotales(p.f);
        p.TablaUtilizable();
    }
};

// Runs the test slots under a `QCoreApplication`, with no widgets needed.
QTEST_GUILESS_MAIN(TestImportacion)
#include "TestImportacion.moc"

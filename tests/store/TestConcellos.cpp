/*
 * Tests how Concellos.Ini is read and written: listing council names, reading a council's three
 * centres, saving a council after asking for its name, and filling buyer data from a council's
 * section. Each test makes a throwaway program folder through Carpeta, seeds Concellos.Ini with
 * given bytes or a copy of the store fixture, calls the store functions on that folder path and
 * then checks the return value, the dialogs recorded by DialogosPrueba or the raw file bytes. Each
 * _data slot declares columns and rows that the slot of the same name reads back with QFETCH.
 * Saving tests also reload the list with CargarConcellos, so what is written and what is read are
 * checked against each other.
 */
#include "Concellos.h"
#include "Registro.h"
#include "TIniFile.h"
#include "comun/DialogosPrueba.h"
#include "comun/Ficheros.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

// VELANDRA_DATOS_PRUEBA is joined to the literal by adjacent string concatenation, so it must be
// defined as a string literal at build time.
QString Fixture(const QString& nombre) {
    return QStringLiteral(VELANDRA_DATOS_PRUEBA "/store/") + nombre;
}

// Carpeta de programa temporal con el Concellos.Ini dado (ninguno si es nulo).
struct Carpeta {
    // QTemporaryDir deletes the folder and everything in it when Carpeta goes out of scope, so
    // every test starts from an empty program folder.
    QTemporaryDir dir;
    // Only a null array means no file; a non-null empty array still writes an empty Concellos.Ini.
    // A failed QVERIFY here returns from the constructor, not from the test slot, but the test is
    // already marked as failed.
    explicit Carpeta(const QByteArray& concellos = QByteArray()) {
        if (!concellos.isNull())
            QVERIFY(Escribir(Ruta(), concellos));
    }
    QString Ruta() const { return RutaConcellos(dir.path()); }
    QString Leer(const QString& seccion, const QString& clave) const {
        // The "<falta>" default tells a missing key apart from a key stored with an empty value.
        return TIniFile(Ruta()).ReadString(seccion, clave, QStringLiteral("<falta>"));
    }
};

// Three centres with distinct names and codes, so a test can tell which value ended up under which
// key; the third member of each is left value-initialised.
CentrosConcello Centros() {
    CentrosConcello c;
    c[OrganoGestor] = {QStringLiteral("G1"), QStringLiteral("Gestor"), {}};
    c[OficinaContable] = {QStringLiteral("O1"), QStringLiteral("Oficina"), {}};
    c[UnidadTramitadora] = {QStringLiteral("U1"), QStringLiteral("Unidade"), {}};
    return c;
}

// Indices start at 1 and CUANTOS=2 matches them. Tests that reject a save compare the file byte
// for byte against this text.
const QByteArray kEscritoPorElPrograma = "[UNO]\nORGANO=x\n[CONCELLOS]\n1=UNO\n2=DOS\n"
                                         "[DOS]\nORGANO=y\n[REGISTRO]\nCUANTOS=2\n";

} // namespace

class TestConcellos : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Rows show the read range is indices 0 to CUANTOS in index order, with missing or non-integer
    // CUANTOS acting as 0 and a negative one giving nothing. For example, CUANTOS=0x2 is read as
    // 2, so only 2=DOS is listed. CUANTOS=2147483647 must return just the two keys present.
    void cargaDeLaLista_data() {
        QTest::addColumn<QByteArray>("fichero");
        QTest::addColumn<QStringList>("lista");
        QTest::newRow("sin fichero") << QByteArray() << QStringList();
        QTest::newRow("escrito por el programa")
            << kEscritoPorElPrograma << QStringList{"UNO", "DOS"};
        QTest::newRow("por índice, no por orden del fichero")
            << QByteArray("[REGISTRO]\nCUANTOS=3\n[CONCELLOS]\n3=C\n1=A\n2=B\n")
            << QStringList{"A", "B", "C"};
        QTest::newRow("sin CUANTOS solo el índice 0")
            << QByteArray("[CONCELLOS]\n0=CERO\n1=UNO\n") << QStringList{"CERO"};
        QTest::newRow("CUANTOS no entero")
            << QByteArray("[REGISTRO]\nCUANTOS=dos\n[CONCELLOS]\n0=CERO\n1=UNO\n")
            << QStringList{"CERO"};
        QTest::newRow("CUANTOS negativo")
            << QByteArray("[REGISTRO]\nCUANTOS=-1\n[CONCELLOS]\n0=CERO\n") << QStringList();
        QTest::newRow("CUANTOS enorme")
            << QByteArray("[REGISTRO]\nCUANTOS=2147483647\n[CONCELLOS]\n2147483647=ULTIMO\n"
                          "5=CINCO\n")
            << QStringList{"CINCO", "ULTIMO"};
        QTest::newRow("CUANTOS en hexadecimal")
            << QByteArray("[REGISTRO]\nCUANTOS=0x2\n[CONCELLOS]\n2=DOS\n") << QStringList{"DOS"};
    }
    void cargaDeLaLista() {
        QFETCH(QByteArray, fichero);
        QFETCH(QStringList, lista);
        Carpeta c(fichero);
        QCOMPARE(CargarConcellos(c.dir.path()), lista);
    }

    // Índice 0 hecho a mano, vacíos fuera, repetidos dos veces, fuera de
    // CUANTOS no, y "01" no es el índice 1; fichero en Windows-1252.
    void cargaDeUnFicheroAMano() {
        Carpeta c;
        // The fixture has CUANTOS=3 and entries 0 to 4, where 2 is empty and 4 lies past CUANTOS.
        QVERIFY(QFile::copy(Fixture(QStringLiteral("concellos.ini")), c.Ruta()));
        QCOMPARE(CargarConcellos(c.dir.path()),
                 (QStringList{"CONCELLO CERO", "ARTEIXO", "ARTEIXO"}));
    }

    void eleccion_data() {
        QTest::addColumn<QString>("concello");
        // Values follow the order of CentrosConcello, the order the loop below reads them in.
        QTest::addColumn<QStringList>("valores"); // gestor, oficina, unidad: nombre y código
        QTest::newRow("por su nombre")
            << "ARTEIXO" << QStringList{"Alcaldía",  "L01150057",    "Intervención",
                                        "L01150058", "Contratación", "L01150059"};
        // The fixture section is written [arteixo] in lower case, so both rows also show that the
        // section lookup ignores case.
        QTest::newRow("sin distinguir mayúsculas")
            << "Arteixo" << QStringList{"Alcaldía",  "L01150057",    "Intervención",
                                        "L01150058", "Contratación", "L01150059"};
        QTest::newRow("sin elección") << "" << QStringList{"", "", "", "", "", ""};
        // CERO is in the list but has no section of its own, so all six values come back empty.
        QTest::newRow("sin sección") << "CERO" << QStringList{"", "", "", "", "", ""};
    }
    void eleccion() {
        QFETCH(QString, concello);
        QFETCH(QStringList, valores);
        Carpeta c;
        QVERIFY(QFile::copy(Fixture(QStringLiteral("concellos.ini")), c.Ruta()));
        const CentrosConcello centros = LeerCentrosConcello(c.dir.path(), concello);
        QStringList leidos;
        for (const auto& centro : centros)
            leidos << centro.Nombre << centro.Codigo;
        QCOMPARE(leidos, valores);
        // This holds in every row, including those with no section, so Rol does not depend on what
        // the file contains.
        QCOMPARE(centros[OficinaContable].Rol, QStringLiteral("01"));
    }

    void mayusculasSoloDeLaAalaZ() {
        // Only ASCII a to z are upper-cased; ñ, é, ü, digits and punctuation pass through
        // unchanged.
        QCOMPARE(NombreConcelloEnMayusculas(QStringLiteral("a coruña é ü 1-z")),
                 QStringLiteral("A CORUñA é ü 1-Z"));
    }

    void primerGuardadoCreaElFichero() {
        Carpeta c;
        DialogosPrueba d;
        d.respuestas.enqueue(QStringLiteral("arteixo"));
        // The typed "arteixo" is upper-cased, saved and returned.
        QCOMPARE(GuardarConcello(c.dir.path(), Centros(), d), std::optional<QString>("ARTEIXO"));
        QCOMPARE(d.mostrados.size(), 1);
        QCOMPARE(d.mostrados[0].tipo, QStringLiteral("texto"));
        QCOMPARE(d.mostrados[0].titulo, QStringLiteral("Guardar Datos Admón."));
        QCOMPARE(d.mostrados[0].texto, QStringLiteral("Introduce el nombre del concello"));
        // A new file is written with LF line endings: the council section first, then CONCELLOS
        // with index 1 and CUANTOS=1.
        QCOMPARE(Bytes(c.Ruta()),
                 QByteArray("[ARTEIXO]\nNOMBRE_ORGANO=Gestor\nNombre_Oficina=Oficina\n"
                            "Nombre_Unidad=Unidade\nORGANO=G1\nOficina=O1\nUnidad=U1\n"
                            "[CONCELLOS]\n1=ARTEIXO\n[REGISTRO]\nCUANTOS=1\n"));
        QCOMPARE(CargarConcellos(c.dir.path()), QStringList{"ARTEIXO"});
    }

    // Casos de numeración: dónde va un nombre nuevo y cuándo no se añade.
    void numeracion_data() {
        QTest::addColumn<QByteArray>("fichero");
        QTest::addColumn<QString>("tecleado");
        QTest::addColumn<QString>("cuantos");
        QTest::addColumn<QStringList>("lista");
        // Trace for "tres": CUANTOS=2 becomes 3, TRES goes to index 3. "dos" matches DOS, so
        // nothing is added and CUANTOS stays 2.
        QTest::newRow("nuevo tras los que hay") << kEscritoPorElPrograma << "tres"
                                                << "3" << QStringList{"UNO", "DOS", "TRES"};
        QTest::newRow("ya listado no se añade") << kEscritoPorElPrograma << "dos"
                                                << "2" << QStringList{"UNO", "DOS"};
        QTest::newRow("ñ minúscula es otro nombre")
            << QByteArray("[REGISTRO]\nCUANTOS=1\n[CONCELLOS]\n1=CORUÑA\n") << "coruña"
            << "2" << QStringList{"CORUÑA", "CORUñA"};
        // An empty name counts as already listed, so CUANTOS stays 2 and the list is unchanged.
        QTest::newRow("vacío da con el índice 0") << kEscritoPorElPrograma << ""
                                                  << "2" << QStringList{"UNO", "DOS"};
        // Index 3 lies past CUANTOS=2, so it is overwritten; CUANTOS becomes 3 and "d" replaces C.
        QTest::newRow("el índice 3 fuera de CUANTOS se pisa")
            << QByteArray("[REGISTRO]\nCUANTOS=2\n[CONCELLOS]\n1=A\n2=B\n3=C\n") << "c"
            << "3" << QStringList{"A", "B", "C"};
        QTest::newRow("el nombre del índice 3 se sustituye")
            << QByteArray("[REGISTRO]\nCUANTOS=2\n[CONCELLOS]\n1=A\n2=B\n3=C\n") << "d"
            << "3" << QStringList{"A", "B", "D"};
        // Without CUANTOS the next index is 1, which overwrites VIEJO; index 0 is kept.
        QTest::newRow("sin CUANTOS va al 1")
            << QByteArray("[CONCELLOS]\n0=CERO\n1=VIEJO\n") << "nuevo"
            << "1" << QStringList{"CERO", "NUEVO"};
        // CERO at index 0 matches "cero", so it is not added again and CUANTOS stays 1.
        QTest::newRow("el nombre repetido en el índice 0 cuenta")
            << QByteArray("[REGISTRO]\nCUANTOS=1\n[CONCELLOS]\n0=CERO\n1=UNO\n") << "cero"
            << "1" << QStringList{"CERO", "UNO"};
    }
    void numeracion() {
        QFETCH(QByteArray, fichero);
        QFETCH(QString, tecleado);
        QFETCH(QString, cuantos);
        QFETCH(QStringList, lista);
        Carpeta c(fichero);
        DialogosPrueba d;
        d.respuestas.enqueue(tecleado);
        const QString texto = NombreConcelloEnMayusculas(tecleado);
        QCOMPARE(GuardarConcello(c.dir.path(), Centros(), d), std::optional<QString>(texto));
        QCOMPARE(c.Leer(QStringLiteral("REGISTRO"), QStringLiteral("CUANTOS")), cuantos);
        QCOMPARE(CargarConcellos(c.dir.path()), lista);
        // Los seis valores, en su sección.
        QCOMPARE(c.Leer(texto, QStringLiteral("ORGANO")), QStringLiteral("G1"));
        // The first save writes Nombre_Unidad, so this read shows that key lookup ignores case.
        QCOMPARE(c.Leer(texto, QStringLiteral("NOMBRE_UNIDAD")), QStringLiteral("Unidade"));
    }

    void guardarUnoQueExisteSoloCambiaSusSeis() {
        Carpeta c;
        QVERIFY(QFile::copy(Fixture(QStringLiteral("concellos.ini")), c.Ruta()));
        DialogosPrueba d;
        d.respuestas.enqueue(QStringLiteral("Arteixo"));
        QVERIFY(GuardarConcello(c.dir.path(), Centros(), d));
        const QByteArray despues = Bytes(c.Ruta());
        // Claves reescritas en su sitio y con su nombre; el resto igual.
        QVERIFY(despues.contains("[arteixo]\r\nnombre_organo=Gestor\r\nNombre_Oficina=Oficina\r\n"
                                 "Nombre_Unidad=Unidade\r\nORGANO=G1\r\nOficina=O1\r\nUnidad=U1\r\n"
                                 "NOMBRE=Concello de Arteixo\r\n"));
        // The name is already at index 1, so CUANTOS stays 3 and the empty and out-of-range
        // entries are kept; the non-ASCII byte survives as it is.
        QVERIFY(despues.startsWith("[REGISTRO]\r\nCUANTOS=3\r\n[CONCELLOS]\r\n0=CONCELLO CERO\r\n"
                                   "1=ARTEIXO\r\n2=\r\n3=ARTEIXO\r\n4=F\xD3RA DO RANGO\r\n"));
        QCOMPARE(c.Leer(QStringLiteral("ARTEIXO"), QStringLiteral("NIF")),
                 QStringLiteral("P1500500E"));
    }

    void cancelarNoEscribe() {
        Carpeta c(kEscritoPorElPrograma);
        DialogosPrueba d;
        // With an empty answer queue the text dialog acts as cancelled here: nothing is returned
        // and the file is left as it was.
        QVERIFY(!GuardarConcello(c.dir.path(), Centros(), d));
        QCOMPARE(d.Tipos(), QStringList{"texto"});
        QCOMPARE(Bytes(c.Ruta()), kEscritoPorElPrograma);
    }

    // Nombres que una sección no puede guardar, o más largos que el límite
    // (la lista los leería cortados, no daría con sus centros y otro
    // guardado los repetiría): se avisa y no se escribe nada.
    void nombreQueNoCabeSeRechaza_data() {
        QTest::addColumn<QString>("tecleado");
        QTest::addColumn<QString>("aviso"); // vacío: basta con que hable del nombre
        QTest::newRow("corchete de apertura") << "[x" << QString();
        QTest::newRow("corchete de cierre") << "a]b" << QString();
        QTest::newRow("salto de línea") << "uno\ndos" << QString();
        QTest::newRow("retorno") << "uno\rdos" << QString();
        QTest::newRow("blanco delante") << " ames" << QString();
        QTest::newRow("blanco detrás") << "ames " << QString();
        QTest::newRow("tabulador") << "ames\t" << QString();
        QTest::newRow("entre comillas") << "\"ames\"" << QString();
        const QString largo = QStringLiteral(
            "El nombre del concello no puede pasar de 100 caracteres. No se ha guardado.");
        // The limit counts characters, not UTF-16 units: 100 letters plus an emoji make 101
        // characters, which is rejected, even though the QString holds 102 units.
        QTest::newRow("101 caracteres") << QString(101, u'a') << largo;
        QTest::newRow("3 000 caracteres") << QString(3000, u'a') << largo;
        QTest::newRow("100 caracteres y un emoji")
            << QString(100, u'a') + QStringLiteral("😀") << largo;
    }
    void nombreQueNoCabeSeRechaza() {
        QFETCH(QString, tecleado);
        QFETCH(QString, aviso);
        Carpeta c(kEscritoPorElPrograma);
        DialogosPrueba d;
        d.respuestas.enqueue(tecleado);
        QVERIFY(!GuardarConcello(c.dir.path(), Centros(), d));
        // After the text dialog a single warning message follows, and no further dialog.
        QCOMPARE(d.Tipos(), (QStringList{"texto", "mensaje"}));
        QCOMPARE(d.mostrados[1].titulo, QStringLiteral("Velandra"));
        QCOMPARE(d.mostrados[1].icono, Dialogos::Icono::Aviso);
        QVERIFY(d.mostrados[1].texto.startsWith(QStringLiteral("El nombre del concello")));
        if (!aviso.isEmpty())
            QCOMPARE(d.mostrados[1].texto, aviso);
        QCOMPARE(Bytes(c.Ruta()), kEscritoPorElPrograma);
    }

    // Un Concellos.Ini de más de 8 MB no se lee ni se guarda en él: el
    // mensaje dice el fichero y el límite, y el fichero queda como estaba.
    void demasiadoGrande_data() {
        QTest::addColumn<QString>("accion");
        QTest::newRow("cargar la lista") << "CargarConcellos";
        QTest::newRow("elegir un concello") << "LeerCentrosConcello";
        QTest::newRow("aceptar") << "LeerCompradorConcello";
        QTest::newRow("guardar un concello") << "GuardarConcello";
    }
    void demasiadoGrande() {
        QFETCH(QString, accion);
        Carpeta c;
        // 9 MB is over the 8 MB limit; resize makes the file that size without writing any
        // content.
        const qint64 tamano = 9 * 1024 * 1024;
        {
            QFile f(c.Ruta());
            // The inner scope destroys the QFile, closing it before any store function opens the
            // path.
            QVERIFY(f.open(QIODevice::WriteOnly) && f.resize(tamano));
        }
        // Mensaje gathers the error message raised by the call, so each of the four entry points
        // must raise the same text.
        const QString mensaje = Mensaje([&] {
            if (accion == u"CargarConcellos") {
                CargarConcellos(c.dir.path());
            } else if (accion == u"LeerCentrosConcello") {
                LeerCentrosConcello(c.dir.path(), QStringLiteral("UNO"));
            } else if (accion == u"LeerCompradorConcello") {
                DatosCliente cliente;
                LeerCompradorConcello(c.dir.path(), QStringLiteral("UNO"), cliente);
            } else {
                DialogosPrueba d;
                d.respuestas.enqueue(QStringLiteral("UNO"));
                GuardarConcello(c.dir.path(), Centros(), d);
            }
        });
        QCOMPARE(mensaje, QStringLiteral("El fichero %1 ocupa más de 8 MB, el máximo que se "
                                         "admite; no se ha leído.")
                              .arg(QDir::toNativeSeparators(c.Ruta())));
        // The size is unchanged, so even a refused save does not truncate or rewrite the file.
        QCOMPARE(QFileInfo(c.Ruta()).size(), tamano);
    }

    // En el límite, contado en caracteres (un emoji es uno): se guarda, se
    // lista entero, da sus centros y guardarlo otra vez no lo repite.
    void nombreEnElLimite() {
        Carpeta c(kEscritoPorElPrograma);
        // 99 letters plus one emoji make exactly 100 characters, the limit.
        const QString nombre = QString(99, u'A') + QStringLiteral("😀");
        // The second pass must find the name already listed, which is why count checks for one
        // copy below.
        for (int vez = 0; vez < 2; ++vez) {
            DialogosPrueba d;
            d.respuestas.enqueue(nombre);
            QCOMPARE(GuardarConcello(c.dir.path(), Centros(), d), std::optional<QString>(nombre));
        }
        QCOMPARE(CargarConcellos(c.dir.path()).count(nombre), 1);
        const CentrosConcello leidos = LeerCentrosConcello(c.dir.path(), nombre);
        for (std::size_t i = 0; i < leidos.size(); ++i) {
            // A fresh Centros() is built on each use; comparing by index checks every centre
            // against the values that were saved.
            QCOMPARE(leidos[i].Codigo, Centros()[i].Codigo);
            QCOMPARE(leidos[i].Nombre, Centros()[i].Nombre);
        }
    }

    void compradorAlAceptar_data() {
        QTest::addColumn<QString>("concello");
        QTest::addColumn<QStringList>("valores"); // nombre, dirección, CP, población, NIF
        QTest::addColumn<QString>("provincia");
        // La provincia es la de la sección; sin ella, la de siempre.
        QTest::newRow("concello con sus datos")
            << "ARTEIXO"
            << QStringList{"Concello de Arteixo", "Praza do Concello, 1", "15142", "Arteixo",
                           "P1500500E"}
            << "Galicia";
        // With no council chosen the five fields are emptied and Provincia takes "A CORUÑA",
        // replacing the earlier "Lugo".
        QTest::newRow("sin elección vacía las casillas")
            << "" << QStringList{"", "", "", "", ""} << "A CORUÑA";
    }
    void compradorAlAceptar() {
        QFETCH(QString, concello);
        QFETCH(QStringList, valores);
        QFETCH(QString, provincia);
        Carpeta c;
        QVERIFY(QFile::copy(Fixture(QStringLiteral("concellos.ini")), c.Ruta()));
        DatosCliente cliente;
        cliente.TipoPersona = u'F';
        cliente.Nombre = cliente.Direccion = cliente.CP = cliente.Poblacion = cliente.NIF =
            QStringLiteral("previo");
        cliente.Provincia = QStringLiteral("Lugo");
        cliente.Contacto = QStringLiteral("Contacto");
        LeerCompradorConcello(c.dir.path(), concello, cliente);
        QCOMPARE((QStringList{cliente.Nombre, cliente.Direccion, cliente.CP, cliente.Poblacion,
                              cliente.NIF}),
                 valores);
        QCOMPARE(cliente.Provincia, provincia);
        // Contacto and TipoPersona are not among the values filled from the file, so they keep
        // what they held before.
        QCOMPARE(cliente.Contacto, QStringLiteral("Contacto"));
        QCOMPARE(cliente.TipoPersona, QChar(u'F'));
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestConcellos)
#include "TestConcellos.moc"

// velandra-cli generar: de cada fichero de importación a su factura, byte a
// byte con las de referencia; lo que no se escribe (datos, comprobación,
// destinos que no sirven), las fechas en cualquier idioma, varios ficheros y
// la línea de progreso en un terminal.
#include "cli/PruebaCli.h"
#include "cli/Pseudoterminal.h"
#include "comun/ImportacionPrueba.h"
#include "document/EsquemaFacturae.h"

#include <QMap>
#include <QRegularExpression>

#include <sys/stat.h>

class TestCliGenerar : public PruebaCli {
    Q_OBJECT

    // Hace el idioma con localedef en idiomas_ (sin tocar los del sistema) y
    // mira que un programa de C lo tome de verdad con el entorno de Entorno:
    // "locale d_fmt" da su forma corta de fecha. Vacío si está; si no, el
    // motivo.
    QString PrepararIdioma(const QString& idioma, const QByteArray& formaDeC) {
        if (idioma == QLatin1String("C"))
            return {};
        const QString carpeta = idiomas_.filePath(idioma);
        if (!QFileInfo::exists(carpeta)) {
            QProcess p;
            p.start(QStringLiteral("localedef"),
                    {QStringLiteral("-i"), idioma.section(u'.', 0, 0), QStringLiteral("-f"),
                     QStringLiteral("UTF-8"), carpeta});
            if (!p.waitForFinished(120000) || !QFileInfo::exists(carpeta))
                return QStringLiteral("localedef no pudo hacer %1 (%2); hace falta el paquete "
                                      "locales")
                    .arg(idioma, QString::fromLocal8Bit(p.readAllStandardError()).trimmed());
        }
        QProcess locale;
        locale.setProcessEnvironment(Entorno(idioma));
        locale.start(QStringLiteral("locale"), {QStringLiteral("d_fmt")});
        if (!locale.waitForFinished(30000) || !locale.readAllStandardError().isEmpty() ||
            locale.readAllStandardOutput().trimmed() != formaDeC)
            return QStringLiteral("el idioma %1 hecho con localedef no se toma").arg(idioma);
        return {};
    }

private Q_SLOTS:
    void initTestCase() { PrepararPrograma(); }
    void init() { VaciarTrabajo(); }

    // El velandra-cli que se instala no tiene los puntos de parada de las
    // pruebas de interrupción: la variable no lo mata a medias.
    void sinPuntosDeParada() {
        QVERIFY(CopiarFixture(QStringLiteral("obras.ini")));
        qputenv("VELANDRA_PARADA", "renombrada");
        const Resultado r = Ejecutar({QStringLiteral("generar"), QStringLiteral("obras.ini")});
        qunsetenv("VELANDRA_PARADA");
        QCOMPARE(r.codigo, 0);
        QVERIFY(QFileInfo::exists(Trabajo(QStringLiteral("obras.XML"))));
    }

    // De un fichero de importación al documento, byte a byte, y válido con el
    // esquema oficial. VELANDRA_REGENERAR_REFERENCIAS=1 reescribe las referencias.
    void referencias_data() {
        QTest::addColumn<QString>("importacion");
        QTest::addColumn<QStringList>("opciones");
        QTest::addColumn<QString>("escrito"); // relativo a la carpeta de trabajo
        QTest::addColumn<QString>("referencia");
        QTest::newRow("jurídica junto a la importación")
            << "obras.ini" << QStringList{} << "obras.XML"
            << "obras.XML";
        QTest::newRow("emisor de Registro.Ini, --irpf=19")
            << "sin_vendedor.ini" << QStringList{"--irpf=19"} << "sin_vendedor.XML"
            << "sin_vendedor.XML";
    }
    void referencias() {
        QFETCH(QString, importacion);
        QFETCH(QStringList, opciones);
        QFETCH(QString, escrito);
        QFETCH(QString, referencia);
        QVERIFY(CopiarFixture(importacion));
        QDir(trabajo_.path()).mkpath(QStringLiteral("saida"));
        // Ruta relativa a la carpeta de trabajo: se escribe la ruta completa.
        const Resultado r = Ejecutar(QStringList{"generar", importacion} + opciones);
        QVERIFY2(r.codigo == 0, qPrintable(r.error));
        // Las de referencia son de 2023 y 2024: de la comprobación, solo ese aviso.
        for (const QString& linea : r.error.split(u'\n', Qt::SkipEmptyParts))
            QVERIFY2(linea.startsWith(QStringLiteral("Aviso: La fecha de la factura")),
                     qPrintable(linea));
        const QString ruta = QDir::cleanPath(Trabajo(escrito));
        QCOMPARE(r.salida, QDir::toNativeSeparators(ruta) + QLatin1Char('\n'));
        const QByteArray texto = Bytes(ruta);
        if (qEnvironmentVariableIsSet("VELANDRA_REGENERAR_REFERENCIAS"))
            QVERIFY(Escribir(kDatos + referencia, texto));
        const QByteArray esperado = Bytes(kDatos + referencia);
        QVERIFY(!esperado.isEmpty());
        if (texto != esperado) {
            const QList<QByteArray> a = texto.split('\n'), b = esperado.split('\n');
            for (qsizetype i = 0; i < qMin(a.size(), b.size()); ++i)
                QCOMPARE(a[i], b[i]);
            QCOMPARE(a.size(), b.size());
        }
        const QString errores = ErroresEsquema(ruta);
        QVERIFY2(errores.isEmpty(), qPrintable(errores));
        // Nunca firma: no hay XSIG aunque Registro.Ini tenga AutoFirma.
        QVERIFY(QDir(trabajo_.path()).entryList({QStringLiteral("*.XSIG")}, QDir::Files).isEmpty());
        QDir(Trabajo(QStringLiteral("saida"))).removeRecursively();
    }

    // Lo que el punto de entrada rechazaría no se escribe: los errores, uno
    // por línea, a la salida de error, y código 1.
    void rechazadas_data() {
        QTest::addColumn<QByteArray>("importacion");
        QTest::addColumn<QStringList>("errores");
        for (const EjemploRechazado& e : EjemplosRechazadosImportacion())
            QTest::newRow(e.nombre)
                << FicheroImportacionPrueba(e.cambios) << QStringList{e.mensaje};
        // La cuenta de ejemplo lleva mal el DC.
        QTest::newRow("asesoria.ini")
            << Bytes(kDatos + "asesoria.ini")
            << QStringList{"La cuenta bancaria tiene mal los dígitos de control (DC): son 87 y "
                           "deberían ser 83. Corríjalos en la «Cuenta Bancaria» de «Forma de "
                           "Pago»."};
    }
    void rechazadas() {
        QFETCH(QByteArray, importacion);
        QFETCH(QStringList, errores);
        QVERIFY(Escribir(Trabajo(QStringLiteral("f.ini")), importacion));
        const Resultado r = Ejecutar({"generar", Trabajo(QStringLiteral("f.ini")), "--irpf", "15"});
        QCOMPARE(r.codigo, 1);
        QCOMPARE(r.salida, QString());
        QStringList dichos = r.error.split(u'\n', Qt::SkipEmptyParts);
        dichos.removeIf([](const QString& l) { return l.startsWith(QStringLiteral("Aviso: ")); });
        for (const QString& error : errores)
            QVERIFY2(dichos.contains(error), qPrintable(r.error));
        QCOMPARE(FicherosDeTrabajo(), QStringList{"f.ini"});
    }

    // Un --salida que ya existe se reemplaza (se pidió a propósito).
    void salidaExistente() {
        QVERIFY(CopiarFixture(QStringLiteral("obras.ini")));
        QVERIFY(Escribir(Trabajo(QStringLiteral("f.xml")), "anterior"));
        const Resultado r = Ejecutar({"generar", Trabajo(QStringLiteral("obras.ini")), "--salida",
                                      Trabajo(QStringLiteral("f.xml"))});
        QVERIFY2(r.codigo == 0, qPrintable(r.error));
        QCOMPARE(Bytes(Trabajo(QStringLiteral("f.xml"))), Bytes(kDatos + "obras.XML"));
        QCOMPARE(FicherosDeTrabajo(), (QStringList{"f.xml", "obras.ini"}));
    }

    // Datos que no sirven: el mensaje del programa a la salida de error,
    // nada escrito y código 1.
    void erroresDeDatos_data() {
        QTest::addColumn<QString>("importacion");
        QTest::addColumn<QString>("mensaje");
        QTest::newRow("fecha imposible")
            << "fecha_mala.ini"
            << "FECHA: «31/02/2024» no es una fecha válida (día/mes/año).\n";
        QTest::newRow("sin código de entidad")
            << "sin_banco.ini"
            << "¡¡¡ Debes de cumplimentar los datos bancarios !!!";
        QTest::newRow("demasiadas líneas") << "demasiadas.ini"
                                           << "100001";
        QTest::newRow("no existe") << ""
                                   << "No se puede leer el fichero";
        QTest::newRow("carpeta") << "saida"
                                 << "es una carpeta.";
    }
    void erroresDeDatos() {
        QFETCH(QString, importacion);
        QFETCH(QString, mensaje);
        QString ruta = Trabajo(QStringLiteral("no-existe.ini"));
        if (importacion == QLatin1String("saida")) {
            ruta = Trabajo(importacion);
            QVERIFY(QDir(trabajo_.path()).mkpath(importacion));
        } else if (!importacion.isEmpty()) {
            QVERIFY(CopiarFixture(importacion));
            ruta = Trabajo(importacion);
        }
        const QStringList antes = FicherosDeTrabajo();
        const Resultado r = Ejecutar({"generar", ruta, "--irpf", "15"});
        QCOMPARE(r.codigo, 1);
        QCOMPARE(r.salida, QString());
        QVERIFY2(r.error.contains(mensaje), qPrintable(r.error));
        QCOMPARE(FicherosDeTrabajo(), antes);
        QDir(Trabajo(QStringLiteral("saida"))).removeRecursively();
    }

    // Importa/Factura.Ini junto al programa no cuenta: se lee el fichero pedido.
    void ficheroFijoDeImportacionNoCuenta() {
        QVERIFY(CopiarFixture(QStringLiteral("obras.ini")));
        QDir(programa_.path()).mkpath(QStringLiteral("Importa"));
        const QString fija = programa_.filePath(QStringLiteral("Importa/Factura.Ini"));
        QVERIFY(QFile::copy(kDatos + "asesoria.ini", fija));
        const Resultado r = Ejecutar({"generar", Trabajo(QStringLiteral("obras.ini"))});
        QFile::remove(fija);
        QVERIFY2(r.codigo == 0, qPrintable(r.error));
        QCOMPARE(Bytes(Trabajo(QStringLiteral("obras.XML"))), Bytes(kDatos + "obras.XML"));
        QCOMPARE(FicherosDeTrabajo(), (QStringList{"obras.XML", "obras.ini"}));
    }

    // --concello: el comprador y los centros del concello de Concellos.Ini
    // (tal cual o en minúsculas); COMPRADOR y ADMON del fichero valen más (obras.ini
    // sale igual que sin --concello); un concello que no está no escribe nada.
    void concello_data() {
        QTest::addColumn<QString>("importacion");
        QTest::addColumn<QString>("concello");
        QTest::addColumn<bool>("delConcello"); // el documento lleva el comprador de Carballo
        QTest::newRow("sin comprador en el fichero") << "sin_vendedor.ini"
                                                     << "CARBALLO" << true;
        QTest::newRow("en minúsculas") << "sin_vendedor.ini"
                                       << "carballo" << true;
        QTest::newRow("COMPRADOR y ADMON del fichero") << "obras.ini"
                                                       << "CARBALLO" << false;
    }
    void concello() {
        QFETCH(QString, importacion);
        QFETCH(QString, concello);
        QFETCH(bool, delConcello);
        const QString ini = programa_.filePath(QStringLiteral("Concellos.Ini"));
        QVERIFY(Escribir(ini, "[REGISTRO]\r\nCUANTOS=0\r\n[CONCELLOS]\r\n0=CARBALLO\r\n"
                              "[CARBALLO]\r\nNOMBRE=CONCELLO DE CARBALLO\r\n"
                              "DIRECCION=PRAZA DO CONCELLO, 1\r\nCP=15100\r\n"
                              "POBLACION=CARBALLO\r\nNIF=P1501900C\r\n"
                              "NOMBRE_ORGANO=ALCALDIA\r\nORGANO=L01150193\r\n"
                              "Nombre_Oficina=INTERVENCION\r\nOficina=L01150194\r\n"
                              "Nombre_Unidad=CONTRATACION\r\nUnidad=L01150195\r\n"));
        QVERIFY(CopiarFixture(importacion));
        const Resultado r = Ejecutar({"generar", Trabajo(importacion), "--concello", concello});
        QFile::remove(ini);
        QVERIFY2(r.codigo == 0, qPrintable(r.error));
        const QString escrito = QFileInfo(importacion).completeBaseName() + QStringLiteral(".XML");
        const QByteArray texto = Bytes(Trabajo(escrito));
        const QString errores = ErroresEsquema(Trabajo(escrito));
        QVERIFY2(errores.isEmpty(), qPrintable(errores));
        if (!delConcello) {
            QCOMPARE(texto, Bytes(kDatos + escrito));
            return;
        }
        for (const char* dato :
             {"<TaxIdentificationNumber>P1501900C</TaxIdentificationNumber>",
              "<CorporateName>CONCELLO DE CARBALLO</CorporateName>",
              "<Address>PRAZA DO CONCELLO, 1</Address>", "<PostCode>15100</PostCode>",
              "<Province>A CORUÑA</Province>", "<CentreCode>L01150193</CentreCode>",
              "<CentreCode>L01150194</CentreCode>", "<CentreCode>L01150195</CentreCode>",
              "<Name>CONTRATACION</Name>"})
            QVERIFY2(texto.contains(dato), dato);
        // Nada del comprador de siempre.
        QVERIFY(!texto.contains("P1500100A"));
        QVERIFY(!texto.contains("L01150019"));
    }
    void concelloQueNoEsta() {
        QVERIFY(CopiarFixture(QStringLiteral("sin_vendedor.ini")));
        const Resultado r = Ejecutar(
            {"generar", Trabajo(QStringLiteral("sin_vendedor.ini")), "--concello", "Ribeira"});
        QCOMPARE(r.codigo, 1);
        QCOMPARE(r.salida, QString());
        QVERIFY2(r.error.contains(QStringLiteral("El concello «Ribeira» no está en")),
                 qPrintable(r.error));
        QCOMPARE(FicherosDeTrabajo(), QStringList{"sin_vendedor.ini"});
        QVERIFY(!QFileInfo::exists(programa_.filePath(QStringLiteral("Facturas.db"))));
    }

    // Las fechas se leen como día/mes/año en cualquier idioma: el mismo
    // fichero (FECHA=05/03/2024, que en inglés sería el 3 de mayo) da el mismo
    // documento byte a byte.
    void mismaFacturaEnCadaIdioma_data() {
        QTest::addColumn<QString>("idioma");
        QTest::addColumn<QByteArray>("formaDeC"); // la forma corta de la biblioteca de C
        QTest::newRow("C") << "C" << QByteArray("%m/%d/%y");
        QTest::newRow("es_ES") << "es_ES.UTF-8" << QByteArray("%d/%m/%y");
        QTest::newRow("en_US") << "en_US.UTF-8" << QByteArray("%m/%d/%Y");
    }
    void mismaFacturaEnCadaIdioma() {
        QFETCH(QString, idioma);
        QFETCH(QByteArray, formaDeC);
        const QString motivo = PrepararIdioma(idioma, formaDeC);
        if (!motivo.isEmpty())
            QSKIP(qPrintable(motivo));
        QVERIFY(CopiarFixture(QStringLiteral("obras.ini")));
        const Resultado r = Ejecutar({"generar", "obras.ini"}, idioma);
        QVERIFY2(r.codigo == 0, qPrintable(r.error));
        QCOMPARE(Bytes(Trabajo(QStringLiteral("obras.XML"))), Bytes(kDatos + "obras.XML"));
    }

    // --formato-fecha para un fichero escrito en otra forma: el mismo
    // documento; una fecha que no encaja nombra la clave, el valor y la forma.
    void formatoFecha_data() {
        QTest::addColumn<QString>("formato");
        QTest::addColumn<QByteArray>("fecha");
        QTest::addColumn<QByteArray>("vencimiento");
        QTest::addColumn<QString>("error"); // vacío: se escribe obras.XML
        QTest::newRow("mes/día/año")
            << "MM/dd/yyyy" << QByteArray("03/05/2024") << QByteArray("4/4/2024") << "";
        QTest::newRow("año-mes-día")
            << "yyyy-MM-dd" << QByteArray("2024-03-05") << QByteArray("2024-04-04") << "";
        QTest::newRow("día.mes.año corto")
            << "d.M.yy" << QByteArray("5.3.24") << QByteArray("04.04.2024") << "";
        QTest::newRow("día y mes cambiados")
            << "MM/dd/yyyy" << QByteArray("25/03/2024") << QByteArray("4/4/2024")
            << "FECHA: «25/03/2024» no es una fecha válida (mes/día/año).";
        QTest::newRow("vencimiento en otra forma")
            << "yyyy-MM-dd" << QByteArray("2024-03-05") << QByteArray("04/04/2024")
            << "VENCIMIENTO: «04/04/2024» no es una fecha válida (año-mes-día).";
    }
    void formatoFecha() {
        QFETCH(QString, formato);
        QFETCH(QByteArray, fecha);
        QFETCH(QByteArray, vencimiento);
        QFETCH(QString, error);
        QByteArray texto = Bytes(kDatos + "obras.ini");
        texto.replace("FECHA=05/03/2024", "FECHA=" + fecha);
        texto.replace("VENCIMIENTO=4/4/2024", "VENCIMIENTO=" + vencimiento);
        QVERIFY(Escribir(Trabajo(QStringLiteral("obras.ini")), texto));
        const Resultado r = Ejecutar({"generar", "obras.ini", "--formato-fecha", formato});
        if (error.isEmpty()) {
            QVERIFY2(r.codigo == 0, qPrintable(r.error));
            QCOMPARE(Bytes(Trabajo(QStringLiteral("obras.XML"))), Bytes(kDatos + "obras.XML"));
        } else {
            QCOMPARE(r.codigo, 1);
            QCOMPARE(r.error, error + QLatin1Char('\n'));
            QCOMPARE(FicherosDeTrabajo(), QStringList{"obras.ini"});
        }
    }

    // Una carpeta de ficheros de importación: cada uno da su factura, uno
    // que no se lee y otro que la comprobación rechaza no paran a los demás;
    // una línea por fichero y sale con 1.
    void carpetaConUnoMalo() {
        const QString carpeta = Trabajo(QStringLiteral("importa"));
        QVERIFY(QDir().mkpath(carpeta));
        const QStringList nombres{"a_obras.ini", "b_mala.ini", "c_asesoria.ini",
                                  "d_sin_vendedor.ini"};
        const QStringList fixtures{"obras.ini", "fecha_mala.ini", "asesoria.ini",
                                   "sin_vendedor.ini"};
        for (qsizetype i = 0; i < nombres.size(); ++i)
            QVERIFY(QFile::copy(kDatos + fixtures[i], carpeta + u'/' + nombres[i]));
        // Lo que daría "importa/*.ini" en la consola.
        QStringList argumentos{"generar"};
        for (const QString& n :
             QDir(carpeta).entryList({QStringLiteral("*.ini")}, QDir::Files, QDir::Name))
            argumentos << QStringLiteral("importa/") + n;
        QCOMPARE(argumentos.size(), 5);

        const Resultado r = Ejecutar(argumentos);
        QCOMPARE(r.codigo, 1);
        QStringList escritos;
        for (const char* n : {"a_obras.XML", "d_sin_vendedor.XML"})
            escritos << carpeta + u'/' + QLatin1String(n);
        QCOMPARE(r.salida, escritos.join(u'\n') + u'\n');
        QStringList errores = r.error.split(u'\n', Qt::SkipEmptyParts);
        errores.removeIf([](const QString& l) { return l.contains(QStringLiteral(": Aviso: ")); });
        QCOMPARE(errores,
                 (QStringList{"importa/b_mala.ini: FECHA: «31/02/2024» no es una fecha válida "
                              "(día/mes/año).",
                              "importa/c_asesoria.ini: Falta la serie de la factura: escríbala "
                              "junto a «Número Factura». La cuenta bancaria tiene mal los dígitos "
                              "de control (DC): son 87 y deberían ser 83. Corríjalos en la «Cuenta "
                              "Bancaria» de «Forma de Pago»."}));
        QCOMPARE(QDir(carpeta).entryList(QDir::Files, QDir::Name),
                 (QStringList{"a_obras.XML", "a_obras.ini", "b_mala.ini", "c_asesoria.ini",
                              "d_sin_vendedor.XML", "d_sin_vendedor.ini"}));
        QCOMPARE(Bytes(escritos[0]), Bytes(kDatos + "obras.XML"));
        QDir(carpeta).removeRecursively();
    }

    // En una tanda, la comprobación de una factura va a la vez que se
    // prepara la siguiente: cada aviso y cada error siguen saliendo con el
    // nombre de su fichero y en el orden de los ficheros, y lo que no se
    // escribe no deja temporales.
    void tandaConAvisosYErrores() {
        const QString carpeta = Trabajo(QStringLiteral("tanda"));
        QVERIFY(QDir().mkpath(carpeta));
        const QStringList lineaACero{"LINEAS=2",    "NOMBRE2=Servizo", "PRECIO2=40",
                                     "CANTIDAD2=0", "DTO2=0",          "IVA2=21"};
        const QStringList lineaAlSiete{"LINEAS=2",    "NOMBRE2=Servizo", "PRECIO2=40",
                                       "CANTIDAD2=1", "DTO2=0",          "IVA2=7"};
        const std::pair<QString, QStringList> casos[] = {
            {"a.ini", {"FACTURA=1"}}, {"b.ini", QStringList{"FACTURA=2"} + lineaACero},
            {"c.ini", {"FACTURA=3"}}, {"d.ini", QStringList{"FACTURA=4"} + lineaAlSiete},
            {"e.ini", {"FACTURA=5"}},
        };
        QStringList argumentos{"generar"};
        for (const auto& [nombre, cambios] : casos) {
            QVERIFY(Escribir(carpeta + u'/' + nombre, FicheroImportacionPrueba(cambios)));
            argumentos << QStringLiteral("tanda/") + nombre;
        }

        const Resultado r = Ejecutar(argumentos);
        QCOMPARE(r.codigo, 1);
        QStringList escritos;
        for (const char* n : {"a.XML", "b.XML", "c.XML", "e.XML"})
            escritos << carpeta + u'/' + QLatin1String(n);
        QCOMPARE(r.salida, escritos.join(u'\n') + u'\n');
        QStringList dichos = r.error.split(u'\n', Qt::SkipEmptyParts);
        // El aviso general (sin modo de registros) no es de ningún fichero.
        dichos.removeIf([](const QString& l) { return l.startsWith(QStringLiteral("Aviso: ")); });
        QCOMPARE(dichos.size(), 2);
        QVERIFY2(dichos[0].startsWith(
                     QStringLiteral("tanda/b.ini: Aviso: La línea 2 tiene importe 0,00")),
                 qPrintable(r.error));
        QVERIFY2(dichos[1].startsWith(QStringLiteral("tanda/d.ini: La línea 2 lleva un I.V.A. "
                                                     "del 7 %")),
                 qPrintable(r.error));
        QCOMPARE(QDir(carpeta).entryList(QDir::Files | QDir::Hidden, QDir::Name),
                 (QStringList{"a.XML", "a.ini", "b.XML", "b.ini", "c.XML", "c.ini", "d.ini",
                              "e.XML", "e.ini"}));
        QDir(carpeta).removeRecursively();
    }

    // Con varios ficheros y la salida de error en un terminal, una línea de
    // progreso que se escribe sobre sí misma y se borra al final.
    void progresoEnUnTerminal() {
        const Pseudoterminal terminal;
        if (!terminal.Abierto())
            QSKIP("no hay pseudoterminales");
        QVERIFY(CopiarFixture(QStringLiteral("obras.ini")));
        QVERIFY(CopiarFixture(QStringLiteral("sin_vendedor.ini")));

        QProcess p;
        p.setWorkingDirectory(trabajo_.path());
        p.setStandardErrorFile(terminal.Esclavo());
        p.start(cli_, {"generar", "obras.ini", "sin_vendedor.ini"});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        const QByteArray escrito = terminal.Leer();
        // Los avisos de la comprobación (las fechas de los ejemplos) van en su
        // línea, tras borrar la de progreso.
        const QRegularExpression aviso(
            QStringLiteral("\r\x1b\\[K[a-z_]+\\.ini: Aviso: [^\r\n]*\r\n"));
        QString visto = QString::fromUtf8(escrito);
        QVERIFY2(visto.contains(aviso), escrito.constData());
        visto.remove(aviso);
        visto.remove(SinRegistro() + QStringLiteral("\r\n"));
        QCOMPARE(visto, QStringLiteral("\r\x1b[Kgenerar 1/2: obras.ini"
                                       "\r\x1b[Kgenerar 2/2: sin_vendedor.ini"));
        QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()).count(u'\n'), 2);
    }

    // Destinos que no sirven (un enlace, la propia entrada, una carpeta, un
    // dispositivo, una tubería): mensaje, código 1, nada escrito y nada tocado.
    void destinosQueNoSirven_data() {
        QTest::addColumn<QString>("caso");
        QTest::addColumn<QStringList>("argumentos");
        QTest::addColumn<QString>("mensaje");
        const QString enlace = QStringLiteral("es un enlace simbólico y Velandra no escribe a "
                                              "través de enlaces");
        const QString propio = QStringLiteral("es el propio fichero de entrada y se perdería");
        QTest::newRow("--salida enlace")
            << "enlace" << QStringList{"generar", "obras.ini", "--salida", "enlace.XML"} << enlace;
        QTest::newRow("enlace donde iría la factura")
            << "enlace junto" << QStringList{"generar", "obras.ini"} << enlace;
        QTest::newRow("--salida la entrada")
            << "" << QStringList{"generar", "obras.ini", "--salida", "obras.ini"} << propio;
        QTest::newRow("entrada .XML") << "xml" << QStringList{"generar", "a.XML"} << propio;
        QTest::newRow("la factura de una sería otra entrada")
            << "xml" << QStringList{"generar", "a.ini", "a.XML"}
            << "a.ini: No se pudo escribir el fichero";
        QTest::newRow("--salida carpeta/")
            << "carpeta" << QStringList{"generar", "obras.ini", "--salida", "saida/"}
            << "nombra una carpeta, no un fichero";
        QTest::newRow("--salida carpeta")
            << "carpeta" << QStringList{"generar", "obras.ini", "--salida", "saida"}
            << "es una carpeta, no un fichero";
        QTest::newRow("--salida /dev/full")
            << "" << QStringList{"generar", "obras.ini", "--salida", "/dev/full"}
            << "No se pudo escribir el fichero /dev/full: es un dispositivo, no un fichero";
        QTest::newRow("--salida tubería")
            << "fifo" << QStringList{"generar", "obras.ini", "--salida", "tuberia"}
            << "es una tubería con nombre (FIFO), no un fichero";
        QTest::newRow("/dev/stdin") << "stdin" << QStringList{"generar", "/dev/stdin"}
                                    << "es un enlace simbólico: la factura no se escribe junto a "
                                       "él; indique dónde con --salida.";
    }
    void destinosQueNoSirven() {
        QFETCH(QString, caso);
        QFETCH(QStringList, argumentos);
        QFETCH(QString, mensaje);
        QVERIFY(CopiarFixture(QStringLiteral("obras.ini")));
        const QString victima = Trabajo(QStringLiteral("victima"));
        QVERIFY(Escribir(victima, "no tocar"));
        QCOMPARE(::chmod(QFile::encodeName(victima).constData(), 0600), 0);
        QString entrada;
        if (caso == QLatin1String("enlace")) {
            QVERIFY(QFile::link(victima, Trabajo(QStringLiteral("enlace.XML"))));
        } else if (caso == QLatin1String("enlace junto")) {
            QVERIFY(QFile::link(victima, Trabajo(QStringLiteral("obras.XML"))));
        } else if (caso == QLatin1String("xml")) {
            QVERIFY(QFile::copy(kDatos + "obras.ini", Trabajo(QStringLiteral("a.XML"))));
            QVERIFY(QFile::copy(kDatos + "obras.ini", Trabajo(QStringLiteral("a.ini"))));
        } else if (caso == QLatin1String("carpeta")) {
            QVERIFY(QDir(trabajo_.path()).mkpath(QStringLiteral("saida")));
        } else if (caso == QLatin1String("fifo")) {
            QCOMPARE(
                ::mkfifo(QFile::encodeName(Trabajo(QStringLiteral("tuberia"))).constData(), 0644),
                0);
        } else if (caso == QLatin1String("stdin")) {
            entrada = Trabajo(QStringLiteral("obras.ini"));
        }
        const QStringList antes =
            QDir(trabajo_.path())
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                           QDir::Name);
        // Lo que hay en los ficheros normales (leer la tubería esperaría).
        QMap<QString, QByteArray> bytes;
        for (const QString& n : antes) {
            if (QFileInfo(Trabajo(n)).isFile())
                bytes[n] = Bytes(Trabajo(n));
        }

        const Resultado r = Ejecutar(argumentos, QStringLiteral("C.UTF-8"), entrada);
        QCOMPARE(r.codigo, 1);
        QCOMPARE(r.salida, QString());
        QVERIFY2(r.error.contains(mensaje), qPrintable(r.error));
        QCOMPARE(
            QDir(trabajo_.path())
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                           QDir::Name),
            antes);
        for (auto i = bytes.cbegin(); i != bytes.cend(); ++i)
            QCOMPARE(Bytes(Trabajo(i.key())), i.value());
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(victima).constData(), &st), 0);
        QCOMPARE(st.st_mode & 07777, mode_t(0600));
        QVERIFY(!QFile::exists(QStringLiteral("/dev/full.XML")));
        QVERIFY(!QFile::exists(QStringLiteral("/dev/stdin.XML")));
        QDir(Trabajo(QStringLiteral("saida"))).removeRecursively();
        for (const char* n : {"enlace.XML", "obras.XML", "tuberia", "a.XML", "a.ini"})
            QFile::remove(Trabajo(QLatin1String(n)));
    }
};

QTEST_GUILESS_MAIN(TestCliGenerar)
#include "TestCliGenerar.moc"

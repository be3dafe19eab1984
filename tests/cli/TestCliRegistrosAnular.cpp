// Rectificativas y anulaciones en los registros, de extremo a extremo con
// velandra-cli: las rectificativas generadas llevan su registro R con lo que
// rectifican (la íntegra, con los importes de la rectificada del libro; sin
// ella en el libro no se escribe nada); «registros anular» firma la anulación
// en NO VERIFACTU, la pone en la cola en VERIFACTU, no anula dos veces ni lo
// que no está, y el libro la muestra anulada, sin sumarla, con los enlaces
// de las rectificativas en su CSV y en su listado.
#include "AlmacenRegistros.h"
#include "BaseLibroCli.h"
#include "EsquemasRegistros.h"
#include "FirmaRegistros.h"
#include "LibroFacturas.h"
#include "PruebaCliCertificados.h"
#include "Pseudoterminal.h"
#include "comun/ImportacionPrueba.h"
#include "comun/VerificadoresFirma.h"

class TestCliRegistrosAnular : public PruebaCliCertificados {
    Q_OBJECT

    QString Base() const { return programa_.filePath(QStringLiteral("Facturas.db")); }

    // El modo, sin tocar el libro.
    void PonerModo(const QByteArray& modo) {
        QByteArray ini = kRegistro + "[CERTIFICADO]\nFICHERO=" +
                         certificados_.filePath(QStringLiteral("valido.p12")).toUtf8() +
                         "\n[PRODUCTOR]\nNOMBRE=Programas do Eume SL\nNIF=B15022735\n";
        if (!modo.isEmpty())
            ini += "[VERIFACTU]\nMODO=" + modo + "\n";
        QVERIFY(Escribir(programa_.filePath(QStringLiteral("Registro.Ini")), ini));
    }

    static QString Hoy() { return QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")); }

    // serie y número; con `rectifica` ("A|1|16|INTEGRA"), rectificativa.
    void Importacion(const QString& nombre, const QString& serie, const QString& numero,
                     const QStringList& cambios = {}, const QString& rectifica = {}) {
        QByteArray ini = FicheroImportacionPrueba(
            QStringList{QStringLiteral("SERIE=") + serie, QStringLiteral("FACTURA=") + numero} +
            cambios);
        if (!rectifica.isEmpty()) {
            const QStringList r = rectifica.split(u'|');
            ini += ("[RECTIFICATIVA]\nSERIE=" + r[0] + "\nFACTURA=" + r[1] + "\nFECHA=" + Hoy() +
                    "\nMOTIVO=" + r[2] + "\nMETODO=" + r[3] + "\n")
                       .toUtf8();
        }
        QVERIFY(Escribir(Trabajo(nombre), ini));
    }

    Resultado Cli(const QStringList& argumentos) {
        return Ejecutar(argumentos, QStringLiteral("C.UTF-8"), clave_);
    }
    Resultado Generar(const QStringList& ficheros) {
        return Cli(QStringList{QStringLiteral("generar"), QStringLiteral("--clave-stdin")} +
                   ficheros);
    }
    Resultado Anular(const QString& serie, const QString& numero, const QString& fecha = Hoy(),
                     bool confirmar = true) {
        QStringList a{
            QStringLiteral("registros"),    QStringLiteral("anular"), serie, numero, fecha,
            QStringLiteral("--clave-stdin")};
        if (confirmar)
            a << QStringLiteral("--confirmar");
        return Cli(a);
    }

    // Los registros de la cadena, con su XML, y la comprobación de todo (en
    // VERIFACTU van sin firmar: de ellos, lo demás).
    std::vector<FilaRegistro> Registros(bool firmados = true) {
        const LibroFacturas libro(programa_.path()); // resuelve lo pendiente
        const ConexionLibro c(Base());
        QSqlDatabase db = c.Base();
        std::vector<FilaRegistro> filas;
        RecorrerRegistros(db, {}, true, [&](const FilaRegistro& f) { filas.push_back(f); });
        ComprobacionRegistros comprobada = ComprobarRegistros(db);
        if (!firmados)
            std::erase_if(comprobada.anomaliasRegistros,
                          [](const AnomaliaHallada& a) { return a.tipoAnomalia == u"02"; });
        [&] { QVERIFY2(comprobada.Correcta(), qPrintable(comprobada.Mensajes().join(u'\n'))); }();
        for (const FilaRegistro& f : filas)
            [&] { QCOMPARE(ErroresEsquemaRegistros(f.xml), QString()); }();
        return filas;
    }

    static QByteArray Compacto(const QByteArray& xml) {
        QByteArray r;
        for (const QByteArray& l : xml.split('\n'))
            r += l.trimmed();
        return r;
    }

private Q_SLOTS:
    void initTestCase() {
        PrepararPrograma();
        PrepararCertificados();
    }
    void init() { VaciarTrabajo(); }

    // A 1, su íntegra R 1 (motivo 16, R1) y su rectificativa por diferencias
    // R 2 (motivo 07, R4): tres registros firmados en cadena; se anula R 2 y
    // la cadena sigue intacta, con su anulación firmada; el libro la
    // muestra anulada y no la suma; no se anula otra vez, ni lo que no está.
    void noVerifactuRectificaYAnula() {
        PonerModo("NO VERIFACTU");
        Importacion(QStringLiteral("a1.ini"), QStringLiteral("A"), QStringLiteral("1"));
        Importacion(QStringLiteral("r1.ini"), QStringLiteral("R"), QStringLiteral("1"), {},
                    QStringLiteral("A|1|16|INTEGRA"));
        Importacion(QStringLiteral("r2.ini"), QStringLiteral("R"), QStringLiteral("2"),
                    {QStringLiteral("PRECIO1=-10")}, QStringLiteral("A|1|07|DIFERENCIAS"));
        Resultado r = Generar({QStringLiteral("a1.ini")});
        QVERIFY2(r.codigo == 0, qPrintable(r.salida + r.error));
        r = Generar({QStringLiteral("r1.ini"), QStringLiteral("r2.ini")});
        QVERIFY2(r.codigo == 0, qPrintable(r.salida + r.error));

        std::vector<FilaRegistro> filas = Registros();
        QCOMPARE(filas.size(), 3u);
        QStringList tipos;
        for (const FilaRegistro& f : filas)
            tipos << LeerRegistro(f.xml)->tipoFactura;
        QCOMPARE(tipos, (QStringList{"F1", "R1", "R4"}));
        const QByteArray integra = Compacto(filas[1].xml), diferencias = Compacto(filas[2].xml);
        const QByteArray rectificada =
            "<sf:FacturasRectificadas><sf:IDFacturaRectificada><sf:IDEmisorFactura>B15123458"
            "</sf:IDEmisorFactura><sf:NumSerieFactura>A1</sf:NumSerieFactura>"
            "<sf:FechaExpedicionFactura>" +
            QDate::currentDate().toString(QStringLiteral("dd-MM-yyyy")).toLatin1() +
            "</sf:FechaExpedicionFactura></sf:IDFacturaRectificada></sf:FacturasRectificadas>";
        QVERIFY2(integra.contains("<sf:TipoRectificativa>S</sf:TipoRectificativa>" + rectificada +
                                  "<sf:ImporteRectificacion><sf:BaseRectificada>100.00"
                                  "</sf:BaseRectificada><sf:CuotaRectificada>21.00"
                                  "</sf:CuotaRectificada></sf:ImporteRectificacion>"),
                 integra.constData());
        QVERIFY2(diferencias.contains("<sf:TipoRectificativa>I</sf:TipoRectificativa>" +
                                      rectificada + "<sf:DescripcionOperacion>"),
                 diferencias.constData());
        QVERIFY(diferencias.contains("<sf:ImporteTotal>-12.10</sf:ImporteTotal>"));

        // Sin --confirmar (y sin terminal) se explica y no se hace nada.
        r = Anular(QStringLiteral("R"), QStringLiteral("2"), Hoy(), false);
        QCOMPARE(r.codigo, 2);
        QVERIFY2(r.error.contains(QStringLiteral("puede tenerla ya")), qPrintable(r.error));
        QVERIFY2(r.error.contains(QStringLiteral("--confirmar")), qPrintable(r.error));
        QCOMPARE(Registros().size(), 3u);

        r = Anular(QStringLiteral("R"), QStringLiteral("2"));
        QVERIFY2(r.codigo == 0, qPrintable(r.salida + r.error));
        QVERIFY2(r.salida.contains(QStringLiteral("Factura R 2 anulada")), qPrintable(r.salida));
        filas = Registros();
        QCOMPARE(filas.size(), 4u);
        QCOMPARE(filas[3].tipo, QStringLiteral("anulacion"));
        QCOMPARE(filas[3].numSerie, QStringLiteral("R2"));
        QCOMPARE(filas[3].huellaAnterior, filas[2].huella);
        QVERIFY(VerificarFirmaRegistro(filas[3].xml).correcta);
        QVERIFY(!filas[3].xml.contains("SinRegistroPrevio"));

        {
            const LibroFacturas libro(programa_.path());
            const SumasLibro s = libro.Sumar({});
            // A 1 sustituida por R 1 (las dos de 100,00); R 2 anulada.
            QCOMPARE(s.Facturas, qint64(2));
            QCOMPARE(s.BaseImponible, qint64(10000));
            const auto r2 = libro.EnVigor(QStringLiteral("R"), QStringLiteral("2"));
            QVERIFY(r2 && r2->EstaAnulada());
            // La anulada ya no rectifica.
            const auto a1 = libro.EnVigor(QStringLiteral("A"), QStringLiteral("1"));
            QCOMPARE(TextoRectificacion(*a1), QStringLiteral("Rectificada por R 1"));
        }

        // Dos veces, no; ni lo que no está; ni con otra fecha.
        r = Anular(QStringLiteral("R"), QStringLiteral("2"));
        QCOMPARE(r.codigo, 1);
        QVERIFY2(r.error.contains(QStringLiteral("ya está anulada")), qPrintable(r.error));
        r = Anular(QStringLiteral("Z"), QStringLiteral("99"));
        QCOMPARE(r.codigo, 1);
        QVERIFY2(r.error.contains(QStringLiteral("no está en el libro")), qPrintable(r.error));
        r = Anular(QStringLiteral("A"), QStringLiteral("1"),
                   QDate::currentDate().addDays(-3).toString(QStringLiteral("dd/MM/yyyy")));
        QCOMPARE(r.codigo, 1);
        QVERIFY2(r.error.contains(QStringLiteral("no del")), qPrintable(r.error));
        QCOMPARE(Registros().size(), 4u);

        // El listado y el CSV dicen qué rectifica cada una y cuál está anulada.
        r = Cli({QStringLiteral("registro")});
        QVERIFY2(r.codigo == 0, qPrintable(r.error));
        const QStringList lineas = r.salida.split(u'\n');
        const auto linea = [&](const QString& empieza) {
            for (const QString& l : lineas)
                if (l.mid(11).startsWith(empieza))
                    return l;
            return QString();
        };
        QVERIFY2(linea(QStringLiteral("A     1 ")).endsWith(QStringLiteral("Rectificada por R 1")),
                 qPrintable(r.salida));
        QVERIFY2(linea(QStringLiteral("R     1 ")).endsWith(QStringLiteral("Rectifica A 1")),
                 qPrintable(r.salida));
        QVERIFY2(
            linea(QStringLiteral("R     2 ")).endsWith(QStringLiteral("(anulada)  Rectifica A 1")),
            qPrintable(r.salida));
        r = Cli({QStringLiteral("registro"), QStringLiteral("--csv")});
        QVERIFY2(r.codigo == 0, qPrintable(r.error));
        const QStringList csv = r.salida.split(QStringLiteral("\r\n"));
        QVERIFY(csv[0].endsWith(QStringLiteral(";Estado;Rectificación")));
        QStringList finales;
        for (const QString& l : csv.mid(1))
            if (!l.isEmpty())
                finales << l.section(u';', 0, 1) + u' ' + l.section(u';', -2);
        finales.sort();
        QCOMPARE(finales, (QStringList{QStringLiteral("A;1 En vigor;Rectificada por R 1"),
                                       QStringLiteral("R;1 En vigor;Rectifica A 1"),
                                       QStringLiteral("R;2 Anulada;Rectifica A 1")}));
    }

    // Una íntegra de una factura que no está en el libro no se escribe: su
    // registro necesitaría los importes de aquella.
    void integraSinRectificadaNoSeEscribe() {
        PonerModo("VERIFACTU");
        Importacion(QStringLiteral("r1.ini"), QStringLiteral("R"), QStringLiteral("1"), {},
                    QStringLiteral("A|77|16|INTEGRA"));
        const Resultado r = Generar({QStringLiteral("r1.ini")});
        QCOMPARE(r.codigo, 1);
        QVERIFY2((r.salida + r.error).contains(QStringLiteral("A 77")) &&
                     (r.salida + r.error).contains(QStringLiteral("no está en el libro")),
                 qPrintable(r.salida + r.error));
        QVERIFY(!QFile::exists(Trabajo(QStringLiteral("r1.XML"))));
    }

    // En VERIFACTU la anulación va sin firmar a la cola, tras el alta; la
    // anulada no se vuelve a emitir.
    void verifactuEncolaLaAnulacion() {
        PonerModo("VERIFACTU");
        Importacion(QStringLiteral("a1.ini"), QStringLiteral("A"), QStringLiteral("1"));
        QVERIFY(Generar({QStringLiteral("a1.ini")}).codigo == 0);
        const Resultado r = Anular(QStringLiteral("A"), QStringLiteral("1"));
        QVERIFY2(r.codigo == 0, qPrintable(r.salida + r.error));
        QVERIFY2(r.salida.contains(QStringLiteral("Espera su envío")), qPrintable(r.salida));
        const std::vector<FilaRegistro> filas = Registros(false);
        QCOMPARE(filas.size(), 2u);
        QCOMPARE(filas[1].tipo, QStringLiteral("anulacion"));
        QVERIFY(!filas[1].xml.contains("Signature"));
        {
            const ConexionLibro c(Base());
            QCOMPARE(ColaDeEnvio(c.Base()),
                     (QStringList{QString::number(filas[0].orden) + QStringLiteral(" A1"),
                                  QString::number(filas[1].orden) + QStringLiteral(" A1")}));
        }

        // Una factura anulada no se vuelve a emitir con su serie y número.
        const Resultado otra = Generar({QStringLiteral("a1.ini")});
        QCOMPARE(otra.codigo, 1);
        QVERIFY2((otra.salida + otra.error).contains(QStringLiteral("A 1 está anulada")),
                 qPrintable(otra.salida + otra.error));
        QCOMPARE(Registros(false).size(), 2u);
    }

    // En un terminal se pregunta: «n» no anula nada, «s» anula.
    void enElTerminalSePregunta() {
        const Pseudoterminal terminal;
        if (!terminal.Abierto())
            QSKIP("no hay pseudoterminales");
        PonerModo("VERIFACTU");
        Importacion(QStringLiteral("a1.ini"), QStringLiteral("A"), QStringLiteral("1"));
        QVERIFY(Generar({QStringLiteral("a1.ini")}).codigo == 0);
        const auto anular = [&](const QByteArray& respuesta) {
            QProcess p;
            p.setProcessEnvironment(Entorno(QStringLiteral("C.UTF-8")));
            p.setWorkingDirectory(trabajo_.path());
            p.setStandardInputFile(terminal.Esclavo());
            p.setReadChannel(QProcess::StandardError);
            p.start(cli_, {"registros", "anular", "A", "1", Hoy()});
            QByteArray error;
            while (!error.endsWith("para anular: ")) {
                if (!p.waitForReadyRead(30000))
                    return Resultado{};
                error += p.readAllStandardError();
            }
            terminal.Teclear(respuesta + '\n');
            p.waitForFinished(60000);
            return Resultado{p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                             QString::fromUtf8(error + p.readAllStandardError())};
        };
        Resultado r = anular("n");
        QCOMPARE(r.codigo, 1);
        QVERIFY2(r.error.contains(QStringLiteral("puede tenerla ya")), qPrintable(r.error));
        QVERIFY2(r.error.contains(QStringLiteral("No se ha anulado nada")), qPrintable(r.error));
        QCOMPARE(Registros(false).size(), 1u);
        r = anular("s");
        QVERIFY2(r.codigo == 0, qPrintable(r.error));
        QVERIFY2(r.salida.contains(QStringLiteral("Factura A 1 anulada")), qPrintable(r.salida));
        QCOMPARE(Registros(false).size(), 2u);
    }

    // Sin modo no se anula; una factura de antes de elegirlo (sin registro de
    // alta) se anula con SinRegistroPrevio.
    void sinModoYSinRegistroPrevio() {
        PonerModo({});
        Importacion(QStringLiteral("a1.ini"), QStringLiteral("A"), QStringLiteral("1"));
        QVERIFY(Generar({QStringLiteral("a1.ini")}).codigo == 0);
        Resultado r = Anular(QStringLiteral("A"), QStringLiteral("1"));
        QCOMPARE(r.codigo, 1);
        QVERIFY2(r.error.contains(QStringLiteral("modo")), qPrintable(r.error));

        PonerModo("NO VERIFACTU");
        r = Anular(QStringLiteral("A"), QStringLiteral("1"));
        QVERIFY2(r.codigo == 0, qPrintable(r.salida + r.error));
        QVERIFY2(r.salida.contains(QStringLiteral("sin registro de alta previo")),
                 qPrintable(r.salida));
        const std::vector<FilaRegistro> filas = Registros();
        QCOMPARE(filas.size(), 1u);
        QVERIFY(filas[0].xml.contains("<sf:SinRegistroPrevio>S</sf:SinRegistroPrevio>"));
        QVERIFY(VerificarFirmaRegistro(filas[0].xml).correcta);
    }
};

QTEST_GUILESS_MAIN(TestCliRegistrosAnular)
#include "TestCliRegistrosAnular.moc"

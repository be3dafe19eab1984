// velandra-cli generar con registros de facturación: en NO VERIFACTU cada
// factura deja su registro firmado y encadenado (y el evento de inicio la
// primera vez); en VERIFACTU, su registro sin firmar en la cola de envío;
// sin modo, ninguno y se dice. Y una generación muerta a medias deja, al
// volver a generar con la contraseña, cada factura escrita con su registro.
#include "AlmacenRegistros.h"
#include "BaseLibroCli.h"
#include "CodigoQr.h"
#include "DatosFactura.h"
#include "EsquemasRegistros.h"
#include "FirmaRegistros.h"
#include "LibroFacturas.h"
#include "PruebaCliCertificados.h"
#include "RegistrosAlGenerar.h"
#include "comun/ImportacionPrueba.h"
#include "comun/VerificadoresFirma.h"

#include <QSqlError>
#include <QSqlQuery>

class TestCliRegistrosGenerar : public PruebaCliCertificados {
    Q_OBJECT

    QString Base() const { return programa_.filePath(QStringLiteral("Facturas.db")); }

    // Los datos del productor, como los pone un distribuidor que no compila.
    void EscribirRegistro(const QByteArray& modo, bool conProductor = true,
                          const QString& certificado = QStringLiteral("valido.p12")) {
        QByteArray ini = kRegistro +
                         "[CERTIFICADO]\nFICHERO=" + certificados_.filePath(certificado).toUtf8() +
                         "\n";
        if (conProductor)
            ini += "[PRODUCTOR]\nNOMBRE=Programas do Eume SL\nNIF=B15022735\n";
        if (!modo.isEmpty())
            ini += "[VERIFACTU]\nMODO=" + modo + "\n";
        QVERIFY(Escribir(programa_.filePath(QStringLiteral("Registro.Ini")), ini));
        QFile::remove(Base());
    }

    QStringList Ficheros(int n) {
        QStringList nombres;
        for (int i = 1; i <= n; ++i) {
            const QString nombre = QStringLiteral("r%1.ini").arg(i);
            Escribir(Trabajo(nombre),
                     FicheroImportacionPrueba(
                         {QStringLiteral("SERIE=R"), QStringLiteral("FACTURA=%1").arg(i)}));
            nombres << nombre;
        }
        return nombres;
    }

    // La dirección del QR que lleva la factura escrita es la de su registro:
    // el NIF, la serie y número, la fecha y el ImporteTotal que lee de ella
    // quien hace el registro.
    void QrComoSuRegistro(const QString& nombre, bool verifactu) {
        const QString xml = Trabajo(nombre);
        const DatosRegistroAlta d = DatosAltaDeFichero(xml);
        const auto url = verifactu ? UrlQrVerifactu : UrlQrNoVerifactu;
        const QString esperada =
            url(d.idEmisor, d.numSerie, d.fechaExpedicion, d.ImporteTotal(), EntornoQr::Produccion);
        QFile f(xml);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString texto =
            QString::fromUtf8(f.readAll()).replace(QLatin1String("&amp;"), QLatin1String("&"));
        QVERIFY2(texto.contains(QStringLiteral("<InvoiceAdditionalInformation>") + esperada +
                                QStringLiteral("</InvoiceAdditionalInformation>")),
                 qPrintable(esperada));
    }

    Resultado Generar(const QStringList& ficheros, const QString& parada = {}) {
        QProcess p;
        QProcessEnvironment entorno = Entorno(QStringLiteral("C.UTF-8"));
        if (!parada.isEmpty())
            entorno.insert(QStringLiteral("VELANDRA_PARADA"), parada);
        p.setProcessEnvironment(entorno);
        p.setWorkingDirectory(trabajo_.path());
        p.setStandardInputFile(clave_);
        p.start(cli_,
                QStringList{QStringLiteral("generar"), QStringLiteral("--clave-stdin")} + ficheros);
        Resultado r;
        if (!p.waitForFinished(120000))
            return r;
        r.codigo = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -9;
        r.salida = QString::fromUtf8(p.readAllStandardOutput());
        r.error = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

private Q_SLOTS:
    void initTestCase() {
        PrepararPrograma();
        PrepararCertificados();
    }
    void init() { VaciarTrabajo(); }

    // Sin los datos del productor no hay registro posible: en un modo, la
    // orden no escribe nada y lo dice.
    void sinProductorNoGenera() {
        if (VELANDRA_CON_PRODUCTOR)
            QSKIP("compilado con los datos del productor");
        EscribirRegistro("VERIFACTU", false);
        const Resultado r = Generar(Ficheros(1));
        QCOMPARE(r.codigo, 1);
        QVERIFY2(r.salida.contains(QStringLiteral("datos de su productor")) ||
                     r.error.contains(QStringLiteral("datos de su productor")),
                 qPrintable(r.salida + r.error));
        QVERIFY(QDir(trabajo_.path()).entryList({QStringLiteral("*.XML")}, QDir::Files).isEmpty());
    }

    // En NO VERI*FACTU, un certificado que no sirve para firmar el registro
    // se dice antes de escribir nada: ni factura con su QR ni asiento.
    void certificadoQueNoFirmaNoGenera_data() {
        QTest::addColumn<QString>("certificado");
        QTest::addColumn<QString>("motivo");
        QTest::newRow("caducado") << "caducado.p12"
                                  << "caducó";
        QTest::newRow("clave corta") << "corto.p12"
                                     << "bits";
        QTest::newRow("sin uso de firma") << "sin_firma.p12"
                                          << "no permite firmar";
    }
    void certificadoQueNoFirmaNoGenera() {
        QFETCH(QString, certificado);
        QFETCH(QString, motivo);
        EscribirRegistro("NO VERIFACTU", true, certificado);
        const Resultado r = Generar(Ficheros(2));
        QCOMPARE(r.codigo, 1);
        QVERIFY2((r.salida + r.error).contains(motivo), qPrintable(r.salida + r.error));
        QVERIFY(QDir(trabajo_.path()).entryList({QStringLiteral("*.XML")}, QDir::Files).isEmpty());
        // Ni el libro: no hubo nada que anotar.
        QVERIFY(!QFileInfo::exists(Base()));
    }

    // Una cadena de registros firmados, uno por factura en el orden de
    // generación, que la comprobación encuentra intacta y que cumplen el
    // esquema oficial; el evento de inicio, una sola vez.
    void noVerifactuEncadenaYFirma() {
        EscribirRegistro("NO VERIFACTU");
        Resultado r = Generar(Ficheros(3));
        QVERIFY2(r.codigo == 0 && r.error.isEmpty(), qPrintable(r.error));
        QrComoSuRegistro(QStringLiteral("r3.XML"), false);
        r = Generar({QStringLiteral("r1.ini")}); // lo mismo otra vez: ningún registro más
        QVERIFY2(r.codigo == 0, qPrintable(r.error));
        Escribir(Trabajo(QStringLiteral("r2.ini")),
                 FicheroImportacionPrueba({QStringLiteral("SERIE=R"), QStringLiteral("FACTURA=2"),
                                           QStringLiteral("CANTIDAD1=7")}));
        r = Generar({QStringLiteral("r2.ini")}); // otro contenido: subsanación
        QVERIFY2(r.codigo == 0, qPrintable(r.error));

        const ConexionLibro conexion(Base());
        QSqlDatabase db = conexion.Base();
        const std::vector<FilaRegistro> filas = ListarRegistros(db);
        QCOMPARE(filas.size(), std::size_t(4));
        QStringList series;
        for (const FilaRegistro& f : filas)
            series << f.numSerie;
        QCOMPARE(series, (QStringList{QStringLiteral("R1"), QStringLiteral("R2"),
                                      QStringLiteral("R3"), QStringLiteral("R2")}));
        QVERIFY(!filas[1].subsanacion);
        QVERIFY(filas[3].subsanacion);
        QVERIFY(filas[0].huellaAnterior.isEmpty());
        for (std::size_t i = 1; i < filas.size(); ++i)
            QCOMPARE(filas[i].huellaAnterior, filas[i - 1].huella);
        std::vector<FilaRegistro> conXml;
        RecorrerRegistros(db, {}, true, [&](const FilaRegistro& f) { conXml.push_back(f); });
        for (const FilaRegistro& f : conXml) {
            QCOMPARE(ErroresEsquemaRegistros(f.xml), QString());
            QVERIFY(VerificarFirmaRegistro(f.xml).correcta);
        }
        const ComprobacionRegistros c = ComprobarRegistros(db);
        QVERIFY2(c.Correcta(), qPrintable(c.Mensajes().join(u'\n')));
        QCOMPARE(c.eventos, qint64(1));
        QCOMPARE(ColaDeEnvio(db), QStringList());
    }

    // Uno por factura en la cola, sin firmar, en el orden de la cadena.
    void verifactuEncola() {
        EscribirRegistro("VERIFACTU");
        const Resultado r = Generar(Ficheros(3));
        QVERIFY2(r.codigo == 0, qPrintable(r.error));
        QrComoSuRegistro(QStringLiteral("r2.XML"), true);
        const ConexionLibro conexion(Base());
        QSqlDatabase db = conexion.Base();
        const std::vector<FilaRegistro> filas = ListarRegistros(db);
        QCOMPARE(filas.size(), std::size_t(3));
        QStringList esperada;
        for (const FilaRegistro& f : filas)
            esperada << QString::number(f.orden) + u' ' + f.numSerie;
        QCOMPARE(ColaDeEnvio(db), esperada);
        std::vector<FilaRegistro> conXml;
        RecorrerRegistros(db, {}, true, [&](const FilaRegistro& f) { conXml.push_back(f); });
        for (const FilaRegistro& f : conXml)
            QVERIFY(!f.xml.contains("Signature"));
        // Sin firmar, como deben ir: la comprobación no lo toma por anomalía.
        const ComprobacionRegistros c = ComprobarRegistros(db);
        QVERIFY2(c.Correcta(), qPrintable(c.Mensajes().join(u'\n')));
    }

    // Sin modo se genera como siempre, sin registro, y se dice.
    void sinModoLoDice() {
        EscribirRegistro({});
        const Resultado r = Generar(Ficheros(1));
        QCOMPARE(r.codigo, 0);
        QVERIFY2(r.error.contains(MensajeSinRegistro()), qPrintable(r.error));
        QFile xml(Trabajo(QStringLiteral("r1.XML")));
        QVERIFY(xml.open(QIODevice::ReadOnly));
        QVERIFY(!xml.readAll().contains("TIKE-CONT")); // ni QR
        const ConexionLibro conexion(Base());
        QSqlDatabase db = conexion.Base();
        QVERIFY(ListarRegistros(db).empty());
    }

    // Con varios tipos de IVA, el total del IVA se redondea una vez y la
    // suma de las cuotas de cada tipo puede ir un céntimo por encima (1,55 al
    // 21 % y 1,55 al 10 %: 0,33 + 0,16 frente a 0,48): el registro lleva las
    // de cada tipo, y una tanda de ellas sale entera con sus registros.
    void varianUnCentimoPorTipo() {
        EscribirRegistro("VERIFACTU");
        QStringList ficheros;
        for (int i = 1; i <= 3; ++i) {
            const QString nombre = QStringLiteral("c%1.ini").arg(i);
            Escribir(Trabajo(nombre),
                     FicheroImportacionPrueba(
                         {QStringLiteral("SERIE=C"), QStringLiteral("FACTURA=%1").arg(i),
                          QStringLiteral("LINEAS=2"), QStringLiteral("PRECIO1=1,55"),
                          QStringLiteral("NOMBRE2=Poda"), QStringLiteral("PRECIO2=1,55"),
                          QStringLiteral("CANTIDAD2=%1").arg(i), QStringLiteral("DTO2=0"),
                          QStringLiteral("IVA2=10")}));
            ficheros << nombre;
        }
        const Resultado r = Generar(ficheros);
        QVERIFY2(r.codigo == 0, qPrintable(r.error));
        QVERIFY2(!r.error.contains(QStringLiteral("no suma")), qPrintable(r.error));
        const ConexionLibro conexion(Base());
        QSqlDatabase db = conexion.Base();
        QCOMPARE(ListarRegistros(db).size(), std::size_t(3));
        for (int i = 1; i <= 3; ++i)
            QrComoSuRegistro(QStringLiteral("c%1.XML").arg(i), true);
    }

    // Con registros ya en el libro, un Registro.Ini que ha perdido el modo
    // no deja generar sin registro ni dice que no se eligió nunca.
    void modoPerdidoConRegistros() {
        EscribirRegistro("VERIFACTU");
        const QStringList ficheros = Ficheros(2);
        QCOMPARE(Generar({ficheros[0]}).codigo, 0);
        QVERIFY(Escribir(programa_.filePath(QStringLiteral("Registro.Ini")),
                         kRegistro + "[PRODUCTOR]\nNOMBRE=Programas do Eume SL\nNIF=B15022735\n"));
        const Resultado r = Generar({ficheros[1]});
        QCOMPARE(r.codigo, 1);
        QVERIFY2(r.error.contains(QStringLiteral("ya tiene registros de facturación")),
                 qPrintable(r.error));
        QVERIFY(!r.error.contains(MensajeSinRegistro()));
        QVERIFY(!QFileInfo::exists(Trabajo(QStringLiteral("r2.XML"))));
    }

    // Mil facturas de velandra-cli generar, en NO VERI*FACTU: su cadena se
    // exporta en ficheros que cumplen el esquema oficial y se comprueba
    // entera; un byte cambiado en el libro y un registro borrado se nombran.
    void milFacturasExportadasYComprobadas() {
        EscribirRegistro("NO VERIFACTU");
        Resultado r = Generar(Ficheros(1000));
        QVERIFY2(r.codigo == 0, qPrintable(r.error.left(2000)));
        // La carpeta de la exportación se crea si no está.
        const auto exportar = [&](const QString& carpeta) {
            return Ejecutar({"registros", "exportar", carpeta, "--clave-stdin"},
                            QStringLiteral("C.UTF-8"), clave_);
        };
        r = exportar(QStringLiteral("aeat"));
        QVERIFY2(r.codigo == 0, qPrintable(r.error));
        QVERIFY2(r.salida.contains(QStringLiteral("Exportados: 1000 de alta, 0 de anulación")),
                 qPrintable(r.salida));
        const QByteArray exportado = Bytes(Trabajo(QStringLiteral("aeat/registros-0001.xml")));
        QCOMPARE(exportado.count("RegistroAlta>"), 1000);
        QCOMPARE(ErroresEsquemaRegistros(exportado), QString());
        QVERIFY(!QFileInfo::exists(Trabajo(QStringLiteral("aeat/registros-0002.xml"))));
        // Otra vez en la misma carpeta, no: se mezclaría con lo de antes.
        r = exportar(QStringLiteral("aeat"));
        QCOMPARE(r.codigo, 1);
        QVERIFY2(r.error.contains(QStringLiteral("ya tiene ficheros")), qPrintable(r.error));
        QCOMPARE(Bytes(Trabajo(QStringLiteral("aeat/registros-0001.xml"))), exportado);

        const auto comprobar = [&] {
            return Ejecutar({"registros", "comprobar", "--clave-stdin"}, QStringLiteral("C.UTF-8"),
                            clave_);
        };
        r = comprobar();
        QVERIFY2(r.codigo == 0, qPrintable(r.salida + r.error));
        QVERIFY2(r.salida.contains(QStringLiteral("Registros de facturación comprobados: 1000")),
                 qPrintable(r.salida));

        const auto cambiar = [&](const QString& sql) {
            const ConexionLibro conexion(Base());
            QSqlDatabase db = conexion.Base();
            for (const char* d : {"registros_sin_cambios", "registros_sin_borrado"})
                QSqlQuery(db).exec(QStringLiteral("DROP TRIGGER IF EXISTS ") + QLatin1String(d));
            QSqlQuery q(db);
            QVERIFY2(q.exec(sql), qPrintable(q.lastError().text()));
            QCOMPARE(q.numRowsAffected(), 1);
        };
        // Un byte del importe de la factura 700 en su registro: de 121.00 a 121.01.
        cambiar(QStringLiteral("UPDATE registros SET xml = CAST(replace(CAST(xml AS TEXT), "
                               "'ImporteTotal>121.00<', 'ImporteTotal>121.01<') AS BLOB) WHERE "
                               "num_serie = 'R700'"));
        r = comprobar();
        QCOMPARE(r.codigo, 1);
        QVERIFY2(r.salida.contains(QStringLiteral("R700")), qPrintable(r.salida));
        cambiar(QStringLiteral("DELETE FROM registros WHERE num_serie = 'R300'"));
        r = comprobar();
        QCOMPARE(r.codigo, 1);
        QVERIFY2(r.salida.contains(QStringLiteral("R301")), qPrintable(r.salida));
        QVERIFY2(r.salida.contains(QStringLiteral("Registros de facturación comprobados: 999")),
                 qPrintable(r.salida));
        // Una cadena rota no se exporta: ni ficheros ni evento de exportación.
        const auto eventos = [&] {
            const ConexionLibro conexion(Base());
            QSqlQuery q(conexion.Base());
            return q.exec(QStringLiteral("SELECT count(*) FROM eventos")) && q.next()
                       ? q.value(0).toInt()
                       : -1;
        };
        const int antes = eventos();
        r = exportar(QStringLiteral("rota"));
        QCOMPARE(r.codigo, 1);
        QVERIFY2(r.error.contains(QStringLiteral("No se ha exportado nada")), qPrintable(r.error));
        QVERIFY(!QFileInfo::exists(Trabajo(QStringLiteral("rota"))));
        QCOMPARE(eventos(), antes);
    }

    // Con un modo elegido, lo que un registro no admitiría no se escribe; sin
    // modo, la misma factura sale como siempre.
    void reglasDeLaAgenciaConModo_data() {
        QTest::addColumn<QString>("linea");
        QTest::addColumn<QString>("motivo");
        QTest::newRow("fecha futura")
            << QStringLiteral("FECHA=") +
                   QDate::currentDate().addDays(40).toString(QStringLiteral("dd/MM/yyyy"))
            << QStringLiteral("posterior");
        QTest::newRow("serie con comillas") << QStringLiteral("SERIE=A\"1") << QStringLiteral("\"");
    }
    void reglasDeLaAgenciaConModo() {
        QFETCH(QString, linea);
        QFETCH(QString, motivo);
        Escribir(Trabajo(QStringLiteral("mal.ini")),
                 FicheroImportacionPrueba({linea, QStringLiteral("FACTURA=9")}));
        EscribirRegistro("VERIFACTU");
        Resultado r = Generar({QStringLiteral("mal.ini")});
        QCOMPARE(r.codigo, 1);
        QVERIFY2((r.salida + r.error).contains(motivo), qPrintable(r.salida + r.error));
        QVERIFY(!QFile::exists(Trabajo(QStringLiteral("mal.XML"))));
        EscribirRegistro({});
        r = Generar({QStringLiteral("mal.ini")});
        QVERIFY2(r.codigo == 0, qPrintable(r.salida + r.error));
        QVERIFY(QFile::exists(Trabajo(QStringLiteral("mal.XML"))));
    }

    // Muerta tras poner las facturas en su sitio y antes de anotarlas: la
    // siguiente generación, con la contraseña, anota y registra lo que quedó.
    void muertaDejaCadaFacturaConSuRegistro_data() {
        QTest::addColumn<QString>("punto");
        QTest::newRow("renombrada") << QStringLiteral("renombrada");
        QTest::newRow("renombradas") << QStringLiteral("renombradas");
        QTest::newRow("anotadas") << QStringLiteral("anotadas");
    }
    void muertaDejaCadaFacturaConSuRegistro() {
        QFETCH(QString, punto);
        EscribirRegistro("NO VERIFACTU");
        const QStringList ficheros = Ficheros(5);
        QCOMPARE(Generar(ficheros, punto).codigo, -9);
        // Lo que se haga antes de la siguiente generación (listar el libro,
        // ver la cola) abre el libro sin la contraseña: lo pendiente sigue
        // pendiente, ninguna factura queda anotada sin su registro.
        for (const QStringList& orden :
             {QStringList{QStringLiteral("registro")},
              QStringList{QStringLiteral("registro"), QStringLiteral("--csv")},
              QStringList{QStringLiteral("registros"), QStringLiteral("estado")}}) {
            QVERIFY(Ejecutar(orden).codigo >= 0);
            const ConexionLibro conexion(Base());
            QSqlDatabase db = conexion.Base();
            QSet<QString> registradas;
            for (const FilaRegistro& f : ListarRegistros(db))
                registradas.insert(f.numSerie);
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("SELECT serie || numero FROM facturas")));
            while (q.next())
                QVERIFY2(registradas.contains(q.value(0).toString()),
                         qPrintable(orden.join(u' ') + QStringLiteral(": ") +
                                    q.value(0).toString() + QStringLiteral(" sin registro")));
        }
        Escribir(
            Trabajo(QStringLiteral("s.ini")),
            FicheroImportacionPrueba({QStringLiteral("SERIE=S"), QStringLiteral("FACTURA=1")}));
        const Resultado r = Generar({QStringLiteral("s.ini")});
        QVERIFY2(r.codigo == 0, qPrintable(r.error));

        const ConexionLibro conexion(Base());
        QSqlDatabase db = conexion.Base();
        QSet<QString> registradas;
        for (const FilaRegistro& f : ListarRegistros(db))
            registradas.insert(f.numSerie);
        const QStringList escritas =
            QDir(trabajo_.path()).entryList({QStringLiteral("*.XML")}, QDir::Files);
        QVERIFY(escritas.size() >= 2);
        for (const QString& x : escritas) {
            const QString serie = x.startsWith(u's') ? QStringLiteral("S1")
                                                     : QStringLiteral("R") + x.mid(1).chopped(4);
            QVERIFY2(registradas.contains(serie), qPrintable(x));
        }
        QCOMPARE(registradas.size(), escritas.size());
        QVERIFY(ComprobarRegistros(db).Correcta());
    }
};

QTEST_GUILESS_MAIN(TestCliRegistrosGenerar)
#include "TestCliRegistrosGenerar.moc"

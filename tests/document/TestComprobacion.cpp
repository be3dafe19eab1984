// La comprobación de la factura: lo que el punto de entrada rechazaría es un
// error con su mensaje, lo raro es un aviso, y una factura buena (cada
// fichero de referencia del proyecto) no da ningún error.
#include "Comprobacion.h"
#include "Documento.h"
#include "FacturasPrueba.h"
#include "Importacion.h"
#include "comun/DialogosPrueba.h"
#include "comun/ImportacionPrueba.h"

#include <QDirIterator>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QDate kHoy(2024, 3, 10);

OpcionesComprobacion Opciones(QDate hoy = kHoy) {
    OpcionesComprobacion o;
    o.hoy = hoy;
    return o;
}

// Lo que hace "Generar Factura" antes de construir el documento: las copias
// ocultas de los centros toman las casillas visibles.
QByteArray Documento(Factura& f) {
    for (std::size_t i = 0; i < f.Centros.size(); ++i) {
        f.CentrosOcultos[i].Codigo = f.Centros[i].Codigo;
        f.CentrosOcultos[i].Nombre = f.Centros[i].Nombre;
    }
    return ConstruirDocumento(f);
}

// Importa como "Capturar Datos" con el fichero elegido en el diálogo.
// Los cambios van sobre una factura del 5 de marzo de 2024 (kHoy es cinco días
// después).
QByteArray Importacion(const QStringList& cambios) {
    return FicheroImportacionPrueba(QStringList{"FECHA=05/03/2024", "VENCIMIENTO=04/04/2024"} +
                                    cambios);
}

void Importar(const QByteArray& ini, Factura& f) {
    QTemporaryDir dir;
    const QString ruta = dir.filePath(QStringLiteral("factura.ini"));
    QFile fichero(ruta);
    QVERIFY(fichero.open(QIODevice::WriteOnly));
    fichero.write(ini);
    fichero.close();
    PonerClientePorDefecto(f);
    f.Lineas.Abrir();
    PeticionImportacion peticion;
    peticion.carpetaPrograma = dir.path();
    peticion.fichero = ruta;
    peticion.idioma = QLocale(QLocale::Spanish, QLocale::Spain);
    QVERIFY(Importar(f, peticion).leida);
}

QString Lista(const ResultadoComprobacion& r) {
    QStringList l;
    for (const Hallazgo& h : r.hallazgos)
        l << (h.EsError() ? QStringLiteral("error: ") : QStringLiteral("aviso: ")) + h.mensaje;
    return l.join(u'\n');
}

bool Dice(const QStringList& mensajes, const QString& texto) {
    for (const QString& m : mensajes)
        if (m.contains(texto))
            return true;
    return false;
}

// Cómo se estropea cada factura de los ejemplos.
enum class Caso {
    Importada,
    SinIban,
    SinLineas,
    TotalEscrito,
    IbanMalo,
    SinNombreCliente,
    SinNifCliente
};

} // namespace

class TestComprobacion : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Cada factura que hoy se escribe y firma en silencio y el punto de
    // entrada rechazaría, con el mensaje que la rechaza.
    void rechaza_data() {
        QTest::addColumn<int>("caso");
        QTest::addColumn<QStringList>("cambios");
        QTest::addColumn<QString>("campo");
        QTest::addColumn<QString>("mensaje");
        auto fila = [](const char* nombre, Caso caso, const QStringList& cambios, const char* campo,
                       const QString& mensaje) {
            QTest::newRow(nombre) << int(caso) << cambios << QString::fromLatin1(campo) << mensaje;
        };
        // Los de la importación, los mismos que se prueban desde la ventana y
        // desde velandra-cli.
        for (const EjemploRechazado& e : EjemplosRechazadosImportacion())
            QTest::newRow(e.nombre) << int(Caso::Importada) << e.cambios << e.campo << e.mensaje;
        fila("IBAN vacío", Caso::SinIban, {}, "IBAN",
             "Falta el IBAN: complete la «Cuenta Bancaria» de «Forma de Pago».");
        fila("sin líneas en la ventana", Caso::SinLineas, {}, "Lineas",
             "La factura no tiene líneas: añada al menos una en Detalle Factura.");
        fila("90,00 sobre 100,00", Caso::TotalEscrito, {"IVA1=0"}, "Total:TOTAL",
             "El TOTAL de la factura (90,00 €) no es la base más el I.V.A. menos el I.R.P.F. "
             "(100,00 €): no escriba los totales a mano; vuelva a elegir el I.R.P.F. en su "
             "lista para que se recalculen, o revise las líneas en Detalle Factura.");
        fila("IBAN con dígitos malos", Caso::IbanMalo, {}, "IBAN",
             "El IBAN «ES0021000418450200051332» no es válido: sus dígitos de control no "
             "cuadran. Revise la «Cuenta Bancaria» de «Forma de Pago».");
        fila("DC de la cuenta malo", Caso::Importada, {"DC=46"}, "IBAN",
             "La cuenta bancaria tiene mal los dígitos de control (DC): son 46 y deberían ser "
             "45. Corríjalos en la «Cuenta Bancaria» de «Forma de Pago».");
        fila("sin número", Caso::Importada, {"FACTURA="}, "Numero",
             "Falta el número de la factura: escríbalo en «Número Factura».");
        // Lo que el libro no podría anotar: sin serie, sin nombre o sin NIF del
        // cliente (sin número, arriba).
        fila("sin serie", Caso::Importada, {"SERIE="}, "Serie",
             "Falta la serie de la factura: escríbala junto a «Número Factura».");
        fila("serie en blanco", Caso::Importada, {"SERIE=   "}, "Serie",
             "Falta la serie de la factura: escríbala junto a «Número Factura».");
        fila("cliente sin nombre", Caso::SinNombreCliente, {}, "Cliente:R.Social",
             "Falta «R.Social» en Cliente: escriba el nombre del cliente.");
        fila("cliente sin NIF", Caso::SinNifCliente, {}, "Cliente:N.I.F./C.I.F.",
             "Falta «N.I.F./C.I.F.» en Cliente: escriba el NIF del cliente.");
        fila("fecha de 1850", Caso::Importada, {"FECHA=05/03/1850"}, "FechaFactura",
             "La fecha de la factura (05/03/1850) no está entre 1900 y 2099: elíjala en «Fecha».");
    }
    void rechaza() {
        QFETCH(int, caso);
        QFETCH(QStringList, cambios);
        QFETCH(QString, campo);
        QFETCH(QString, mensaje);
        Factura f;
        switch (Caso(caso)) {
        case Caso::SinLineas:
            PonerClientePorDefecto(f);
            EmisorJuridico(f.Emisor);
            f.Numero = QStringLiteral("1");
            f.FechaFactura = f.FechaVencimiento = kHoy;
            f.Lineas.Abrir();
            break;
        default:
            Importar(Importacion(cambios), f);
        }
        if (Caso(caso) == Caso::SinIban)
            f.Emisor.IBAN.clear();
        if (Caso(caso) == Caso::SinNombreCliente)
            f.Cliente.Nombre.clear();
        if (Caso(caso) == Caso::SinNifCliente)
            f.Cliente.NIF.clear();
        if (Caso(caso) == Caso::IbanMalo)
            f.Emisor.IBAN = QStringLiteral("ES0021000418450200051332");
        if (Caso(caso) == Caso::TotalEscrito) {
            QCOMPARE(f.TotalFactura, 100.0);
            f.TotalFactura = 90;
        }
        const ResultadoComprobacion r = ComprobarTexto(Documento(f), Opciones());
        QVERIFY(r.leida);
        QVERIFY2(r.HayErrores(), qPrintable(Lista(r)));
        bool visto = false;
        for (const Hallazgo& h : r.hallazgos)
            visto = visto || (h.EsError() && h.campo == campo && h.mensaje == mensaje);
        QVERIFY2(visto, qPrintable(Lista(r)));
        // El mismo dato no se dice dos veces (el esquema y la regla).
        QStringList campos;
        for (const Hallazgo& h : r.hallazgos)
            if (h.EsError() && h.campo == campo)
                campos << h.mensaje;
        QVERIFY2(campos.size() == 1 || campo.startsWith(u"Linea") || campo.startsWith(u"Total"),
                 qPrintable(Lista(r)));
    }

    // Lo posible pero raro: un aviso, y ningún error.
    void avisa_data() {
        QTest::addColumn<QStringList>("cambios");
        QTest::addColumn<double>("total");
        QTest::addColumn<QString>("aviso");
        QTest::newRow("vence antes")
            << QStringList{"VENCIMIENTO=01/03/2024"} << 0.0
            << "La fecha de vencimiento (01/03/2024) es anterior a la fecha de la factura "
               "(05/03/2024): revise «Fecha Vencimiento».";
        QTest::newRow("sin vencimiento")
            << QStringList{"VENCIMIENTO="} << 0.0
            << "La fecha de vencimiento (30/12/1899) no está entre 1900 y 2099, como cuando se "
               "deja vacía: elíjala en «Fecha Vencimiento».";
        QTest::newRow("un céntimo a mano")
            << QStringList{} << 121.01
            << "El TOTAL de la factura (121,01 €) difiere en un céntimo de la base más el I.V.A. "
               "menos el I.R.P.F. (121,00 €): ¿se escribió a mano?";
        QTest::newRow("hace dos años")
            << QStringList{"FECHA=05/03/2022", "VENCIMIENTO=04/04/2022"} << 0.0
            << "La fecha de la factura (05/03/2022) está a más de un año de hoy: compruébela en "
               "«Fecha».";
        QTest::newRow("línea a cero")
            << QStringList{"LINEAS=2", "NOMBRE2=Regalo", "PRECIO2=0", "CANTIDAD2=1", "IVA2=21"}
            << 0.0 << "La línea 2 tiene importe 0,00: revise CANT. y PRECIO en Detalle Factura.";
    }
    void avisa() {
        QFETCH(QStringList, cambios);
        QFETCH(double, total);
        QFETCH(QString, aviso);
        Factura f;
        Importar(Importacion(cambios), f);
        if (total != 0)
            f.TotalFactura = total;
        const ResultadoComprobacion r = ComprobarTexto(Documento(f), Opciones());
        QVERIFY2(!r.HayErrores(), qPrintable(Lista(r)));
        QVERIFY2(r.Avisos().contains(aviso), qPrintable(Lista(r)));
    }

    // Un total negativo en una factura ordinaria, en un fichero de otro
    // programa que sí lleva su resumen de impuestos negativo.
    void totalNegativo() {
        Factura f;
        Importar(Importacion({}), f);
        QByteArray xml = Documento(f);
        for (const char* importe :
             {">100.00<", ">121.00<", ">21.00</TotalAmount>", ">21.00</TotalTaxOutputs>"}) {
            const QByteArray viejo(importe);
            xml.replace(viejo, ">-" + viejo.mid(1));
        }
        const ResultadoComprobacion r = ComprobarTexto(xml, Opciones());
        QVERIFY2(!r.HayErrores(), qPrintable(Lista(r)));
        QVERIFY2(Dice(r.Avisos(), QStringLiteral("El TOTAL de la factura es negativo (-121,00 €) "
                                                 "en una factura ordinaria")),
                 qPrintable(Lista(r)));
    }

    // Los centros del cliente: los tres, con códigos con forma DIR3.
    void centros() {
        Factura f;
        Importar(Importacion({}), f);
        f.Centros[OficinaContable].Codigo = QStringLiteral("López");
        ResultadoComprobacion r = ComprobarTexto(Documento(f), Opciones());
        QVERIFY2(r.Errores().contains(QStringLiteral(
                     "El código de «Oficina Contable» del cliente («López») no tiene forma de "
                     "código DIR3 (nueve letras y cifras, como L01150019): revise los centros del "
                     "cliente.")),
                 qPrintable(Lista(r)));
        f.AdmonEstado = false;
        r = ComprobarTexto(Documento(f), Opciones());
        QVERIFY2(
            Dice(r.Errores(), QStringLiteral("Faltan los centros administrativos del cliente")),
            qPrintable(Lista(r)));
    }

    // Una cuenta extranjera con su IBAN bueno no es un error.
    void ibanExtranjero() {
        Factura f;
        Importar(Importacion({}), f);
        f.Emisor.IBAN = QStringLiteral("DE89370400440532013000");
        const ResultadoComprobacion r = ComprobarTexto(Documento(f), Opciones());
        QVERIFY2(!r.HayErrores(), qPrintable(Lista(r)));
    }

    // Ningún fichero de referencia del proyecto da una falsa alarma: cada uno
    // dice exactamente lo que tiene. Los que llevan lo que el punto de
    // entrada rechaza (una línea al 7 %, el comprador persona física cuyo
    // apellido ocupa el código de la oficina contable, una cuenta inventada
    // con el DC mal, la falta de serie) dicen eso y nada más. (asesoria.XML es lo que escribía
    // velandra-cli antes de comprobar; ahora lo rechaza.)
    void ficherosDeReferencia_data() {
        QTest::addColumn<QString>("ruta");
        QTest::addColumn<QStringList>("esperado");
        const QString lopez = QStringLiteral(
            "error: El código de «Oficina Contable» del cliente («López») no tiene forma de "
            "código DIR3 (nueve letras y cifras, como L01150019): revise los centros del "
            "cliente.");
        const QString sinVencimiento = QStringLiteral(
            "aviso: La fecha de vencimiento (30/12/1899) no está entre 1900 y 2099, como cuando "
            "se deja vacía: elíjala en «Fecha Vencimiento».");
        const QString de2021 = QStringLiteral(
            "aviso: La fecha de la factura (31/12/2021) está a más de un año de hoy: compruébela "
            "en «Fecha».");
        // Sin serie: el libro no podría anotarla.
        const QString sinSerie =
            QStringLiteral("error: Falta la serie de la factura: escríbala junto a «Número "
                           "Factura».");
        // Los N.I.F. de ejemplo de estos ficheros no llevan su carácter de
        // control: la comprobación lo dice (el punto de entrada los rechaza).
        const auto nif = [](const char* de, const char* escrito, const char* debido) {
            return QStringLiteral("error: «N.I.F./C.I.F.» %1 no vale. El carácter de control de "
                                  "«%2» no cuadra con sus cifras (sería «%3»): revise que esté "
                                  "bien copiado.")
                .arg(QString::fromUtf8(de), QLatin1String(escrito), QLatin1String(debido));
        };
        const QString cambiaConcello =
            QStringLiteral(" Se cambia en «Elegir concello» (Ctrl+Mayús+E).");
        const QString persona = nif("de Mis Datos", "32654321K", "32654321W");
        const QMap<QString, QStringList> esperados = {
            {"document/juridica.xml",
             {nif("de Mis Datos", "B15123456", "B15123458"),
              "error: La línea 6 lleva un I.V.A. del 7 %, que no está en el resumen de impuestos "
              "de la factura: use uno de los tipos que se suman (21, 10, 4 o 0 %) en I.V.A. % de "
              "Detalle Factura."}},
            {"document/fisica.xml", {sinSerie, lopez, persona, de2021, sinVencimiento}},
            {"document/firmada.xsig", {sinSerie, lopez, persona, de2021, sinVencimiento}},
            // Una cuenta de ejemplo con el DC mal: 2080 0300 87 3040000000 lleva 83.
            // Su comprador persona física ya no pone su apellido en el código de
            // la oficina contable: lleva los centros del concello.
            {"cli/asesoria.XML",
             {sinSerie, persona,
              "error: La cuenta bancaria tiene mal los dígitos de control (DC): son 87 y "
              "deberían ser 83. Corríjalos en la «Cuenta Bancaria» de «Forma de Pago».",
              de2021, sinVencimiento}},
            {"cli/sin_vendedor.XML",
             {"aviso: La fecha de la factura (01/02/2023) está a más de un año de hoy: "
              "compruébela en «Fecha»."}},
            {"pdf/arquitecta.xml", {nif("del Cliente", "P1500200J", "P1500200I") + cambiaConcello}},
        };
        QDirIterator i(QStringLiteral(VELANDRA_DATOS_PRUEBA),
                       {QStringLiteral("*.xml"), QStringLiteral("*.XML"), QStringLiteral("*.xsig"),
                        QStringLiteral("*.XSIG")},
                       QDir::Files, QDirIterator::Subdirectories);
        int n = 0;
        while (i.hasNext()) {
            const QString ruta = i.next();
            const QString relativa = ruta.mid(QStringLiteral(VELANDRA_DATOS_PRUEBA).size() + 1);
            if (relativa.startsWith(u"regresiones/"))
                continue; // entradas del fuzzing, no facturas
            QTest::newRow(qPrintable(relativa)) << ruta << esperados.value(relativa);
            ++n;
        }
        QVERIFY(n >= 5);
    }
    void ficherosDeReferencia() {
        QFETCH(QString, ruta);
        QFETCH(QStringList, esperado);
        const ResultadoComprobacion r = ComprobarFichero(ruta, Opciones(QDate(2024, 6, 1)));
        QVERIFY(r.leida);
        QCOMPARE(Lista(r), esperado.join(u'\n'));
    }

    // El documento mientras se escribe, a trozos, da lo mismo que entero; y
    // lo que añade quien llama (el libro de facturas) va al final.
    void documentoATrozosYHallazgosDeFuera() {
        Factura f;
        FacturaJuridica(f);
        const QByteArray entero = Documento(f);
        OpcionesComprobacion o = Opciones();
        QString numeroVisto;
        o.extra = [&](const CabeceraLeida& c, const PieLeido& p) {
            numeroVisto = c.numero + QLatin1Char('/') + QString::number(p.lineas);
            return std::vector<Hallazgo>{{Hallazgo::Gravedad::Aviso, QStringLiteral("Duplicada"),
                                          QStringLiteral("repetida")}};
        };
        ComprobadorDocumento comprobador(o);
        EscribirDocumento(f, [&](QByteArrayView trozo) {
            for (qsizetype i = 0; i < trozo.size(); i += 777)
                comprobador.Dar(trozo.sliced(i, std::min<qsizetype>(777, trozo.size() - i)));
        });
        const ResultadoComprobacion aTrozos = comprobador.Terminar();
        const ResultadoComprobacion deUnaVez = ComprobarTexto(entero, o);
        QCOMPARE(Lista(aTrozos), Lista(deUnaVez));
        QCOMPARE(numeroVisto, QStringLiteral("2024/0017/10"));
        QCOMPARE(aTrozos.hallazgos.back().mensaje, QStringLiteral("repetida"));
    }

    // Lo que ve el usuario: todos los errores en un solo mensaje, y nada más;
    // los avisos, en una sola pregunta que decide; sin nada, ni una palabra.
    void loQueVeElUsuario() {
        ResultadoComprobacion r;
        r.hallazgos = {{Hallazgo::Gravedad::Error, {}, QStringLiteral("Uno.")},
                       {Hallazgo::Gravedad::Error, {}, QStringLiteral("Dos.")},
                       {Hallazgo::Gravedad::Aviso, {}, QStringLiteral("Tres.")}};
        DialogosGrabados d;
        QVERIFY(
            !AceptarComprobacion(r, d, QStringLiteral("No se guarda:"), QStringLiteral("¿Sí?")));
        QCOMPARE(d.Tipos(), QStringList{QStringLiteral("mensaje")});
        QCOMPARE(d.mostrados[0].texto, QStringLiteral("No se guarda:\n\n• Uno.\n• Dos."));
        QCOMPARE(d.mostrados[0].icono, Dialogos::Icono::Error);

        r.hallazgos.erase(r.hallazgos.begin(), r.hallazgos.begin() + 2);
        for (const bool respuesta : {true, false}) {
            DialogosGrabados p;
            p.respuestas << respuesta;
            QCOMPARE(AceptarComprobacion(r, p, QStringLiteral("No se guarda:"),
                                         QStringLiteral("¿Generar la factura de todos modos?")),
                     respuesta);
            QCOMPARE(p.Tipos(), QStringList{QStringLiteral("pregunta")});
            QCOMPARE(p.mostrados[0].texto,
                     QStringLiteral("La factura tiene avisos:\n\n• Tres.\n\n¿Generar la factura "
                                    "de todos modos?"));
        }

        r.hallazgos.clear();
        DialogosGrabados nada;
        QVERIFY(AceptarComprobacion(r, nada, QStringLiteral("x"), QStringLiteral("y")));
        QVERIFY(nada.mostrados.isEmpty());
    }

    // Un fichero que no se puede leer no llega a las reglas: solo su motivo.
    void ilegible() {
        const ResultadoComprobacion r = ComprobarTexto("no soy XML", Opciones());
        QVERIFY(!r.leida);
        QCOMPARE(r.Errores(),
                 QStringList{QStringLiteral("El fichero no es XML válido: no empieza por una "
                                            "etiqueta XML (línea 1).")});
    }
};

QTEST_GUILESS_MAIN(TestComprobacion)
#include "TestComprobacion.moc"

// "Generar" llamada directamente (GenerarFacturaEnLibro y LoteGeneracion), en
// cada modo de los registros de facturación: la factura escrita y válida,
// una fila en el libro y exactamente los registros que pide el modo (ninguno;
// uno firmado y encadenado con el evento de inicio; uno sin firmar en la cola
// de envío). Lo que impide el registro no deja nada escrito y lo dice.
#include "CodigoQr.h"
#include "Documento.h"
#include "FirmaRegistros.h"
#include "PruebaAcciones.h"
#include "RegistroEvento.h"
#include "RegistrosAlGenerar.h"

class TestAccionGenerar : public PruebaAcciones {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { PrepararCertificados(); }
    void init() { CarpetaNueva(); }
    void cleanup() { Recoger(); }

    // Con el certificado abierto en la sesión, el modo decide: sin modo, la
    // factura sin registro ni QR; en NO VERIFACTU, su registro firmado (el
    // primero de la cadena) y el evento de inicio; en VERIFACTU, su registro
    // sin firmar, esperando en la cola de envío. El QR de la factura es el
    // de su registro.
    void generarSegunElModo_data() {
        QTest::addColumn<QByteArray>("modo");
        QTest::addColumn<bool>("registro");
        QTest::addColumn<bool>("firmado");
        QTest::addColumn<QStringList>("eventos");
        QTest::addColumn<QStringList>("envio");
        QTest::newRow("sin modo") << QByteArray() << false << false << QStringList()
                                  << QStringList();
        QTest::newRow("NO VERIFACTU")
            << QByteArray("NO VERIFACTU") << true << true
            << QStringList{EventoInicioNoVerifactu().tipo} << QStringList();
        QTest::newRow("VERIFACTU") << QByteArray("VERIFACTU") << true << false << QStringList()
                                   << QStringList{QStringLiteral("A7 Alta Pendiente")};
    }
    void generarSegunElModo() {
        QFETCH(QByteArray, modo);
        QFETCH(bool, registro);
        QFETCH(bool, firmado);
        QFETCH(QStringList, eventos);
        QFETCH(QStringList, envio);
        EscribirRegistro(ConModo(modo));
        AbrirSesion();
        QVERIFY(DeLaSesion());

        Factura f;
        FacturaDePrueba(f, QStringLiteral("A"), QStringLiteral("7"));
        const ResultadoGeneracion r = Generar(f);
        QVERIFY2(r.errores.isEmpty(), qPrintable(r.errores.join(u'\n')));
        QCOMPARE(r.escrito, Destino(QStringLiteral("A"), QStringLiteral("7")));
        QVERIFY(!r.rechazada);
        QCOMPARE(r.avisoLibro, QString());
        QVERIFY(r.asiento);
        QCOMPARE(FicherosEscritos(), QStringList{QStringLiteral("A-7.XML")});
        FicheroValido(r.escrito, *r.asiento);

        const std::vector<AsientoFactura> libro = Libro();
        QCOMPARE(libro.size(), std::size_t(1));
        QCOMPARE(libro[0].Id, r.asiento->Id);
        QCOMPARE(libro[0].Sha256, r.asiento->Sha256);
        QCOMPARE(libro[0].Serie, QStringLiteral("A"));
        QCOMPARE(libro[0].Numero, QStringLiteral("7"));

        const std::vector<FilaRegistro> filas = Registros();
        QCOMPARE(filas.size(), std::size_t(registro ? 1 : 0));
        QCOMPARE(Eventos(), eventos);
        QCOMPARE(Envio(), envio);
        const QByteArray xml = Bytes(r.escrito);
        if (!registro) {
            QVERIFY(!xml.contains("TIKE-CONT"));
            return;
        }
        const FilaRegistro& alta = filas[0];
        QCOMPARE(alta.tipo, QStringLiteral("alta"));
        QCOMPARE(alta.numSerie, QStringLiteral("A7"));
        QCOMPARE(alta.nifEmisor, kNifEmisor);
        QVERIFY(alta.huellaAnterior.isEmpty());
        QVERIFY(!alta.subsanacion);
        QCOMPARE(alta.importeTotal, CentimosATexto(r.asiento->TotalFactura).replace(u',', u'.'));
        QCOMPARE(alta.xml.contains("Signature"), firmado);
        if (firmado)
            QVERIFY(VerificarFirmaRegistro(alta.xml).correcta);
        CadenaValida(filas);

        const auto url = modo == "VERIFACTU" ? UrlQrVerifactu : UrlQrNoVerifactu;
        const QByteArray qr = url(kNifEmisor, QStringLiteral("A7"), QDate::currentDate(),
                                  r.asiento->TotalFactura, EntornoQr::Produccion)
                                  .toUtf8()
                                  .replace("&", "&amp;");
        QVERIFY2(xml.contains("<InvoiceAdditionalInformation>" + qr), qr.constData());
    }

    // Lo que el registro necesita y falta no deja nada escrito (ni la
    // factura, ni temporales, ni filas en el libro) y se dice por qué, con
    // el certificado en la sesión o sin él.
    void sinLoQueElRegistroPideNoEscribe_data() {
        QTest::addColumn<QByteArray>("verifactu");
        QTest::addColumn<bool>("conCertificado");
        QTest::addColumn<bool>("enSesion");
        QTest::addColumn<bool>("conProductor");
        QTest::addColumn<QString>("motivo");
        QTest::newRow("NO VERIFACTU sin abrir el certificado")
            << ConModo("NO VERIFACTU") << true << false << true
            << QStringLiteral("no se ha abierto con su contraseña");
        QTest::newRow("NO VERIFACTU sin certificado elegido")
            << ConModo("NO VERIFACTU") << false << true << true
            << QStringLiteral("no hay ninguno elegido");
        QTest::newRow("modo desconocido") << ConModo("A VECES") << true << true << true
                                          << QStringLiteral("El modo «A VECES» de Registro.Ini");
        QTest::newRow("VERIFACTU sin productor")
            << ConModo("VERIFACTU") << true << true << false
            << QStringLiteral("no tiene los datos de su productor");
    }
    void sinLoQueElRegistroPideNoEscribe() {
        QFETCH(QByteArray, verifactu);
        QFETCH(bool, conCertificado);
        QFETCH(bool, enSesion);
        QFETCH(bool, conProductor);
        QFETCH(QString, motivo);
        if (!conProductor && VELANDRA_CON_PRODUCTOR)
            QSKIP("compilado con los datos del productor");
        EscribirRegistro(verifactu, conCertificado, conProductor);
        if (enSesion)
            AbrirSesion();

        Factura f;
        FacturaDePrueba(f, QStringLiteral("A"), QStringLiteral("7"));
        const ResultadoGeneracion r = Generar(f);
        QVERIFY(!r.Escrita());
        QVERIFY(!r.asiento);
        QCOMPARE(r.errores.size(), 1);
        QVERIFY2(r.errores[0].contains(motivo), qPrintable(r.errores[0]));
        QVERIFY2(r.errores[0].contains(QStringLiteral("no se genera nada")),
                 qPrintable(r.errores[0]));
        QCOMPARE(FicherosEscritos(), QStringList());
        if (QFileInfo::exists(Base())) {
            QVERIFY(Libro().empty());
            QVERIFY(Registros().empty());
        }
    }

    // La misma serie y número otra vez. Con el mismo contenido es la misma
    // factura: ni pregunta, ni otra fila, ni otro registro. Con otro se
    // pregunta (ya se emitió); aceptado, la anterior queda apartada y
    // reemplazada en el libro, y el registro nuevo es una subsanación
    // encadenada a la suya; rechazado, nada cambia.
    void laMismaSerieYNumeroOtraVez_data() {
        QTest::addColumn<bool>("otroContenido");
        QTest::addColumn<bool>("acepta");
        QTest::newRow("el mismo contenido") << false << true;
        QTest::newRow("otro contenido, aceptado") << true << true;
        QTest::newRow("otro contenido, rechazado") << true << false;
    }
    void laMismaSerieYNumeroOtraVez() {
        QFETCH(bool, otroContenido);
        QFETCH(bool, acepta);
        NoVerifactuConSesion();
        const AsientoFactura primera = Generada(QStringLiteral("A"), QStringLiteral("7"));
        const QByteArray bytes = Bytes(primera.Ruta);

        Factura f;
        FacturaDePrueba(f, QStringLiteral("A"), QStringLiteral("7"));
        if (otroContenido)
            AnadirLinea(f, {QStringLiteral("Reparación de farola"), 1, 60, 0, 21});
        QStringList preguntado;
        const ResultadoGeneracion r = Generar(f, [&](const QStringList& avisos) {
            preguntado << avisos;
            return acepta;
        });
        QCOMPARE(preguntado,
                 otroContenido ? QStringList{MensajeDuplicado(primera)} : QStringList());
        const bool nueva = otroContenido && acepta;
        QCOMPARE(r.rechazada, otroContenido && !acepta);
        QCOMPARE(r.Escrita(), !r.rechazada);
        const std::vector<AsientoFactura> libro = Libro();
        const std::vector<FilaRegistro> filas = Registros();
        QCOMPARE(libro.size(), std::size_t(nueva ? 2 : 1));
        QCOMPARE(filas.size(), std::size_t(nueva ? 2 : 1));
        QCOMPARE(Eventos().size(), 1);
        if (!nueva) {
            QCOMPARE(Bytes(primera.Ruta), bytes);
            QCOMPARE(FicherosEscritos(), QStringList{QStringLiteral("A-7.XML")});
            QCOMPARE(r.apartados, QString());
            if (r.asiento)
                QCOMPARE(r.asiento->Id, primera.Id);
            return;
        }
        QVERIFY2(r.errores.isEmpty() && r.asiento, qPrintable(r.errores.join(u'\n')));
        QVERIFY(!r.apartados.isEmpty());
        QCOMPARE(r.escrito, primera.Ruta);
        QVERIFY(Bytes(r.escrito) != bytes);
        const auto anterior =
            std::find_if(libro.begin(), libro.end(),
                         [&](const AsientoFactura& a) { return a.Id == primera.Id; });
        QVERIFY(anterior != libro.end());
        QCOMPARE(anterior->ReemplazadaPor, r.asiento->Id);
        // Sus bytes, apartados en otro fichero que el libro sabe.
        QVERIFY(anterior->Ruta != primera.Ruta);
        QCOMPARE(Bytes(anterior->Ruta), bytes);
        QVERIFY(!filas[0].subsanacion);
        QVERIFY(filas[1].subsanacion);
        QCOMPARE(filas[1].numSerie, QStringLiteral("A7"));
        QCOMPARE(filas[1].huellaAnterior, filas[0].huella);
        CadenaValida(filas);
    }

    // Lo que dejó pendiente un proceso que murió tras poner la factura en su
    // sitio y antes de anotarla: LibroAbierto la anota con el registro que
    // pide el modo. En NO VERIFACTU, solo con el certificado de la sesión;
    // sin él sigue pendiente (nunca una factura anotada sin su registro)
    // hasta que, con él, se vuelve a abrir el libro o se genera otra.
    void pendienteDeUnProcesoMuerto_data() {
        QTest::addColumn<QByteArray>("modo");
        QTest::addColumn<bool>("enSesion");
        QTest::addColumn<bool>("generarOtra");   // con el certificado, en vez de reabrir
        QTest::addColumn<QStringList>("series"); // de los registros, al final
        QTest::addColumn<QStringList>("envio");
        const QStringList p1{QStringLiteral("P1")};
        QTest::newRow("sin modo") << QByteArray() << false << false << QStringList()
                                  << QStringList();
        QTest::newRow("VERIFACTU") << QByteArray("VERIFACTU") << false << false << p1
                                   << QStringList{QStringLiteral("P1 Alta Pendiente")};
        QTest::newRow("NO VERIFACTU con la sesión")
            << QByteArray("NO VERIFACTU") << true << false << p1 << QStringList();
        QTest::newRow("NO VERIFACTU, la contraseña al reabrir")
            << QByteArray("NO VERIFACTU") << false << false << p1 << QStringList();
        QTest::newRow("NO VERIFACTU, la contraseña al generar otra")
            << QByteArray("NO VERIFACTU") << false << true
            << QStringList{QStringLiteral("P1"), QStringLiteral("A7")} << QStringList();
    }
    void pendienteDeUnProcesoMuerto() {
        QFETCH(QByteArray, modo);
        QFETCH(bool, enSesion);
        QFETCH(bool, generarOtra);
        QFETCH(QStringList, series);
        QFETCH(QStringList, envio);
        EscribirRegistro(ConModo(modo));
        if (enSesion)
            AbrirSesion();
        Factura f;
        FacturaDePrueba(f, QStringLiteral("P"), QStringLiteral("1"));
        const QString ruta = Destino(f.Serie, f.Numero);
        const QByteArray bytes = ConstruirDocumento(f);
        QVERIFY(Escribir(ruta, bytes));
        const QByteArray sha = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
        {
            LibroFacturas muerto(Carpeta(), TablasDeFacturasDb());
            QCOMPARE(muerto
                         .AnotarPendientes({{ruta, ruta + QStringLiteral(".tmp"), sha,
                                             QDateTime::currentDateTime()}})
                         .size(),
                     std::size_t(1));
        }
        // El proceso que la anotó ya no vive.
        QCOMPARE(Filas(QStringLiteral("UPDATE pendientes SET proceso = '0:muerto'")),
                 QStringList());

        const bool esperaLaContrasena = modo == "NO VERIFACTU" && !enSesion;
        QCOMPARE(Libro().size(), std::size_t(esperaLaContrasena ? 0 : 1));
        QCOMPARE(Bytes(ruta), bytes);
        if (esperaLaContrasena) {
            QVERIFY(Registros().empty());
            AbrirSesion();
            if (generarOtra)
                Generada(QStringLiteral("A"), QStringLiteral("7"));
            else
                CerrarLibros();
        }
        const std::vector<AsientoFactura> libro = Libro();
        QCOMPARE(libro.size(), std::size_t(generarOtra ? 2 : 1));
        const auto pendiente = std::find_if(
            libro.begin(), libro.end(), [&](const AsientoFactura& a) { return a.Ruta == ruta; });
        QVERIFY(pendiente != libro.end());
        QCOMPARE(pendiente->Sha256, sha);
        const std::vector<FilaRegistro> filas = Registros();
        QStringList hechas;
        for (const FilaRegistro& r : filas)
            hechas << r.numSerie;
        QCOMPARE(hechas, series);
        QCOMPARE(Envio(), envio);
        CadenaValida(filas);
        QCOMPARE(Eventos().size(), modo == "NO VERIFACTU" ? 1 : 0);
    }

    // Un lote con el certificado: las que pasan la comprobación quedan
    // escritas y anotadas, cada una con su registro en el orden del lote y
    // encadenado al anterior, con un solo evento de inicio; la que no pasa no
    // deja fichero ni registro, y no rompe la cadena de las demás.
    void loteConUnaQueNoPasa() {
        NoVerifactuConSesion();
        LoteGeneracion lote(Carpeta());
        lote.UsarCertificado(DeLaSesion());
        const QStringList numeros{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                                  QStringLiteral("4")};
        std::vector<std::unique_ptr<Factura>> facturas;
        for (const QString& n : numeros) {
            facturas.push_back(std::make_unique<Factura>());
            Factura& f = *facturas.back();
            FacturaDePrueba(f, QStringLiteral("L"), n);
            // Un I.V.A. que no está en el resumen: la comprobación no la deja.
            if (n == u"3")
                AnadirLinea(f, {QStringLiteral("Servizo"), 1, 40, 0, 7});
            const std::optional<ResultadoGeneracion> ya =
                lote.Preparar(f, {Destino(f.Serie, f.Numero), {}});
            QVERIFY2(!ya, ya ? qPrintable(ya->errores.join(u'\n')) : "");
        }
        QCOMPARE(lote.Pendientes(), std::size_t(4));
        QVERIFY(lote.Choca(Destino(QStringLiteral("L"), QStringLiteral("2")), {}, {}));
        QVERIFY(lote.Choca(Destino(QStringLiteral("X"), QStringLiteral("9")), QStringLiteral("L"),
                           QStringLiteral("4")));
        QVERIFY(!lote.Choca(Destino(QStringLiteral("L"), QStringLiteral("5")), QStringLiteral("L"),
                            QStringLiteral("5")));
        // Nada aparece con su nombre antes de cerrar.
        for (const QString& n : numeros)
            QVERIFY(!QFileInfo::exists(Destino(QStringLiteral("L"), n)));

        const std::vector<ResultadoGeneracion> r = lote.Cerrar();
        QCOMPARE(r.size(), std::size_t(4));
        QCOMPARE(lote.Pendientes(), std::size_t(0));
        for (const std::size_t i : {0u, 1u, 3u}) {
            QVERIFY2(r[i].errores.isEmpty() && r[i].asiento, qPrintable(r[i].errores.join(u'\n')));
            QCOMPARE(r[i].escrito, Destino(QStringLiteral("L"), numeros[int(i)]));
            FicheroValido(r[i].escrito, *r[i].asiento);
        }
        QVERIFY(!r[2].Escrita());
        QVERIFY(!r[2].asiento);
        QVERIFY2(r[2].errores.join(u'\n').contains(QStringLiteral("7 %")),
                 qPrintable(r[2].errores.join(u'\n')));
        QCOMPARE(FicherosEscritos(),
                 (QStringList{QStringLiteral("L-1.XML"), QStringLiteral("L-2.XML"),
                              QStringLiteral("L-4.XML")}));
        QCOMPARE(Libro().size(), std::size_t(3));

        const std::vector<FilaRegistro> filas = Registros();
        QStringList series;
        for (const FilaRegistro& f : filas)
            series << f.numSerie;
        QCOMPARE(series,
                 (QStringList{QStringLiteral("L1"), QStringLiteral("L2"), QStringLiteral("L4")}));
        QVERIFY(filas[0].huellaAnterior.isEmpty());
        for (std::size_t i = 1; i < filas.size(); ++i)
            QCOMPARE(filas[i].huellaAnterior, filas[i - 1].huella);
        for (const FilaRegistro& f : filas)
            QVERIFY(VerificarFirmaRegistro(f.xml).correcta);
        CadenaValida(filas);
        QCOMPARE(Eventos(), QStringList{EventoInicioNoVerifactu().tipo});
    }

    // Un lote que no se cierra se descarta entero: ni facturas, ni
    // temporales, ni filas, ni registros.
    void loteSinCerrarNoDejaNada() {
        NoVerifactuConSesion();
        {
            LoteGeneracion lote(Carpeta());
            lote.UsarCertificado(DeLaSesion());
            for (const QString& n : {QStringLiteral("1"), QStringLiteral("2")}) {
                Factura f;
                FacturaDePrueba(f, QStringLiteral("L"), n);
                QVERIFY(!lote.Preparar(f, {Destino(f.Serie, f.Numero), {}}));
            }
            QCOMPARE(lote.Pendientes(), std::size_t(2));
        }
        // Lo no cerrado se descarta: ni los temporales (.L-1.XML.xxxx) quedan.
        QCOMPARE(FicherosEscritos(), QStringList());
        QVERIFY(Libro().empty());
        QVERIFY(Registros().empty());
        QCOMPARE(Eventos(), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestAccionGenerar)
#include "TestAccionGenerar.moc"

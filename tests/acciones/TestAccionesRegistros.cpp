// Las acciones que siguen a generar, llamadas directamente: firmar con el
// certificado propio (la firma anotada en el libro), rectificar (la
// propuesta, la factura preparada y generada, su enlace en el libro y el tipo
// de su registro), anular (el registro de anulación encadenado y la factura
// marcada en el libro) y enviar la cola a la Agencia (contra su servidor de
// prueba, que valida cada petición con los esquemas oficiales).
#include "AccionFirmar.h"
#include "AjustesEnvio.h"
#include "AnularRegistro.h"
#include "Documento.h"
#include "EnvioAlGenerar.h"
#include "Firma.h"
#include "FirmaRegistros.h"
#include "PruebaAcciones.h"
#include "Rectificar.h"
#include "ServidorAgencia.h"
#include "comun/DialogosPrueba.h"

class TestAccionesRegistros : public PruebaAcciones {
    Q_OBJECT

    std::unique_ptr<ValidadorAgencia> validador_;
    std::unique_ptr<ServidorAgencia> servidor_;

    QString Ca() const { return certificados_.filePath(QStringLiteral("ca.pem")); }
    // VERIFACTU hacia el servidor de prueba, fiándose de su autoridad.
    QByteArray HaciaLaAgencia() const {
        return "MODO=VERIFACTU\nDIRECCION=" + servidor_->Direccion().toString().toUtf8() +
               "\nCA=" + Ca().toUtf8() + "\nESPERA_RESPUESTA=20\n";
    }
    // La fila del libro de esa serie y número en vigor.
    AsientoFactura EnElLibro(const QString& serie, const QString& numero) const {
        const std::optional<AsientoFactura> a = LibroAbierto(Carpeta())->EnVigor(serie, numero);
        return a.value_or(AsientoFactura{});
    }
    // Un importe del libro como lo escribe un registro: "100.00".
    static QByteArray ImporteRegistro(qint64 centimos) {
        return CentimosATexto(centimos).replace(u',', u'.').toLatin1();
    }

private Q_SLOTS:
    void initTestCase() {
        PrepararCertificados();
        const QString s = CrearCertificadoServidor(QDir(certificados_.path()));
        QVERIFY2(s.isEmpty(), qPrintable(s));
        validador_ = std::make_unique<ValidadorAgencia>(
            QStringLiteral(VELANDRA_VERIFACTU "/esquemas"), certificados_.path());
        QCOMPARE(validador_->ErrorCompilando(), QString());
    }
    void init() {
        CarpetaNueva();
        servidor_ =
            std::make_unique<ServidorAgencia>(TlsServidor(QDir(certificados_.path())), *validador_);
    }
    void cleanup() {
        servidor_.reset();
        Recoger();
    }

    // Firmar con el certificado propio: el fichero firmado lo da por bueno
    // un verificador independiente (xmlsec1) y el libro anota la firma, con
    // la hora que lleva el fichero, en la fila de la factura (que se anota
    // si no estaba). El certificado se abre solo si no viene ya abierto (el
    // de la sesión, con lo que anotó "Generar", como tras generar en la
    // ventana); cancelarlo no firma nada.
    void firmarAnotaLaFirma_data() {
        QTest::addColumn<bool>("generada");
        QTest::addColumn<bool>("abierto");
        QTest::addColumn<bool>("cancela");
        QTest::newRow("generada, se abre al firmar") << true << false << false;
        QTest::newRow("generada, con el de la sesión") << true << true << false;
        QTest::newRow("fuera del libro") << false << false << false;
        QTest::newRow("cancelada") << true << false << true;
    }
    void firmarAnotaLaFirma() {
        QFETCH(bool, generada);
        QFETCH(bool, abierto);
        QFETCH(bool, cancela);
        EscribirRegistro({});
        AbrirSesion();
        PeticionFirma peticion;
        peticion.carpeta = Carpeta();
        AsientoFactura generado;
        if (generada) {
            generado = Generada(QStringLiteral("A"), QStringLiteral("1"));
            peticion.entrada = generado.Ruta;
        } else {
            // Escrita sin pasar por el libro.
            Factura f;
            FacturaDePrueba(f, QStringLiteral("A"), QStringLiteral("1"));
            peticion.entrada = Destino(f.Serie, f.Numero);
            QVERIFY(Escribir(peticion.entrada, ConstruirDocumento(f)));
        }
        peticion.salida = NombreSalidaFirma(peticion.entrada);
        if (abierto) {
            peticion.abierto = DeLaSesion();
            peticion.generada = generado;
            peticion.comprobar = false;
        }
        int abiertos = 0;
        const ResultadoFirmaPropia r =
            FirmarFacturaPropia(peticion, [&]() -> std::optional<CertificadoFirma> {
                ++abiertos;
                if (cancela)
                    return std::nullopt;
                return Abrir();
            });
        QVERIFY2(r.errores.isEmpty(), qPrintable(r.errores.join(u'\n')));
        QCOMPARE(abiertos, abierto ? 0 : 1);
        QCOMPARE(r.cancelada, cancela);
        QCOMPARE(r.Firmada(), !cancela);
        const std::vector<AsientoFactura> libro = Libro();
        QCOMPARE(libro.size(), std::size_t(generada || !cancela ? 1 : 0));
        if (cancela) {
            QVERIFY(!QFileInfo::exists(peticion.salida));
            QVERIFY(libro[0].RutaFirmada.isEmpty());
            QVERIFY(!libro[0].Firmada.isValid());
            return;
        }
        QCOMPARE(r.firmada, peticion.salida);
        QCOMPARE(ErroresXmlsec1(r.firmada, Ca()), QString());
        QCOMPARE(r.momento.time().msec(), 0);
        QCOMPARE(MomentoDeFirma(r.firmada), r.momento);
        QCOMPARE(r.avisoLibro, QString());
        QVERIFY(r.asiento);
        QCOMPARE(libro[0].Id, r.asiento->Id);
        if (generada)
            QCOMPARE(libro[0].Id, generado.Id);
        QCOMPARE(libro[0].Ruta, QFileInfo(peticion.entrada).absoluteFilePath());
        QCOMPARE(libro[0].RutaFirmada, QFileInfo(peticion.salida).absoluteFilePath());
        QCOMPARE(libro[0].Firmada, r.momento);
    }

    // Lo que la comprobación rechaza no se firma, ni se abre el certificado
    // para ello.
    void firmarNoFirmaLoQueNoPasa() {
        EscribirRegistro({});
        const AsientoFactura a = Generada(QStringLiteral("A"), QStringLiteral("1"));
        // Un N.I.F. del emisor con el carácter de control mal.
        QVERIFY(Cambiar(a.Ruta, kNifEmisor.toLatin1(), "B15999999"));
        PeticionFirma peticion;
        peticion.carpeta = Carpeta();
        peticion.entrada = a.Ruta;
        peticion.salida = NombreSalidaFirma(a.Ruta);
        bool abierto = false;
        const ResultadoFirmaPropia r =
            FirmarFacturaPropia(peticion, [&]() -> std::optional<CertificadoFirma> {
                abierto = true;
                return Abrir();
            });
        QVERIFY(!abierto);
        QVERIFY(!r.Firmada());
        QVERIFY2(r.errores.join(u'\n').contains(QStringLiteral("B15999999")),
                 qPrintable(r.errores.join(u'\n')));
        QVERIFY(!QFileInfo::exists(peticion.salida));
        QVERIFY(EnElLibro(QStringLiteral("A"), QStringLiteral("1")).RutaFirmada.isEmpty());
    }

    // Rectificar como la ventana: la propuesta para la factura del libro, la
    // factura preparada con lo de aquella y generada. El libro enlaza las
    // dos; su registro de alta es del tipo del motivo, con la de sustitución
    // (íntegra) llevando la base y la cuota de la rectificada, y encadena con
    // el de la rectificada. La siguiente propuesta sigue su serie.
    void rectificarEnlazaYRegistra_data() {
        QTest::addColumn<QString>("motivo"); // vacío: el propuesto
        QTest::addColumn<bool>("integra");
        QTest::addColumn<QString>("tipoFactura");
        QTest::addColumn<QString>("tipoRectificativa");
        QTest::newRow("la propuesta")
            << QString() << true << QStringLiteral("R4") << QStringLiteral("S");
        QTest::newRow("base imponible, por diferencias")
            << QStringLiteral("16") << false << QStringLiteral("R1") << QStringLiteral("I");
    }
    void rectificarEnlazaYRegistra() {
        QFETCH(QString, motivo);
        QFETCH(bool, integra);
        QFETCH(QString, tipoFactura);
        QFETCH(QString, tipoRectificativa);
        NoVerifactuConSesion();
        const AsientoFactura original = Generada(QStringLiteral("A"), QStringLiteral("1"));
        const std::shared_ptr<LibroFacturas> libro = LibroAbierto(Carpeta());

        PropuestaRectificativa p =
            ProponerRectificativa(original, libro->UltimaSerieRectificativa());
        QCOMPARE(p.serie, QStringLiteral("AR"));
        QCOMPARE(p.datos.SerieRectificada, QStringLiteral("A"));
        QCOMPARE(p.datos.NumeroRectificada, QStringLiteral("1"));
        QCOMPARE(p.datos.FechaRectificada, original.FechaFactura);
        QCOMPARE(p.datos.Motivo, QStringLiteral("01"));
        QCOMPARE(p.datos.Metodo, MetodoRectificacion::Integra);
        if (!motivo.isEmpty())
            p.datos.Motivo = motivo;
        p.datos.Metodo = integra ? MetodoRectificacion::Integra : MetodoRectificacion::Diferencias;

        Factura f;
        FacturaDePrueba(f, QStringLiteral("X"), QStringLiteral("99"));
        const QString numero = SiguienteNumero(libro->Numeros(p.serie));
        QCOMPARE(numero, QStringLiteral("1"));
        PrepararRectificativa(f, original, p.datos, p.serie, QDate::currentDate(), numero);
        QCOMPARE(f.Lineas.Cuantas(), 2); // las de FacturaCorrecta, leídas del fichero
        const ResultadoGeneracion r = Generar(f);
        QVERIFY2(r.errores.isEmpty() && r.asiento, qPrintable(r.errores.join(u'\n')));
        FicheroValido(r.escrito, *r.asiento);

        const AsientoFactura rectificativa = EnElLibro(QStringLiteral("AR"), QStringLiteral("1"));
        QCOMPARE(rectificativa.Id, r.asiento->Id);
        QVERIFY(rectificativa.Rectifica);
        QCOMPARE(rectificativa.Rectifica->SerieRectificada, QStringLiteral("A"));
        QCOMPARE(rectificativa.Rectifica->NumeroRectificada, QStringLiteral("1"));
        QCOMPARE(rectificativa.Rectifica->Metodo, p.datos.Metodo);
        QCOMPARE(TextoRectificacion(rectificativa), QStringLiteral("Rectifica A 1"));
        const AsientoFactura rectificada = EnElLibro(QStringLiteral("A"), QStringLiteral("1"));
        QCOMPARE(rectificada.Id, original.Id);
        QCOMPARE(rectificada.RectificadaPor, std::vector<QString>{QStringLiteral("AR 1")});

        const std::vector<FilaRegistro> filas = Registros();
        QCOMPARE(filas.size(), std::size_t(2));
        QCOMPARE(filas[1].numSerie, QStringLiteral("AR1"));
        QCOMPARE(filas[1].huellaAnterior, filas[0].huella);
        const std::optional<RegistroLeido> leido = LeerRegistro(filas[1].xml);
        QVERIFY(leido);
        QCOMPARE(leido->tipoFactura, tipoFactura);
        const QByteArray xml = filas[1].xml.simplified().replace("> <", "><");
        QVERIFY2(xml.contains("<sf:TipoRectificativa>" + tipoRectificativa.toLatin1() +
                              "</sf:TipoRectificativa><sf:FacturasRectificadas>"
                              "<sf:IDFacturaRectificada><sf:IDEmisorFactura>" +
                              kNifEmisor.toLatin1() +
                              "</sf:IDEmisorFactura><sf:NumSerieFactura>A1</sf:NumSerieFactura>"),
                 xml.constData());
        QCOMPARE(xml.contains("<sf:ImporteRectificacion><sf:BaseRectificada>" +
                              ImporteRegistro(original.BaseImponible) +
                              "</sf:BaseRectificada><sf:CuotaRectificada>" +
                              ImporteRegistro(original.CuotaIva) + "</sf:CuotaRectificada>"),
                 integra);
        QVERIFY(VerificarFirmaRegistro(filas[1].xml).correcta);
        CadenaValida(filas);

        const PropuestaRectificativa otra =
            ProponerRectificativa(original, libro->UltimaSerieRectificativa());
        QCOMPARE(otra.serie, QStringLiteral("AR"));
        QCOMPARE(SiguienteNumero(libro->Numeros(otra.serie)), QStringLiteral("2"));
    }

    // Anular: el registro de anulación, encadenado tras los de alta (firmado
    // en NO VERIFACTU, en la cola de envío en VERIFACTU; sin registro previo
    // si la factura no tuvo el suyo), y la factura anulada en el libro, que
    // deja de sumarla; la otra sigue. Otra vez no se anula.
    void anularMarcaElLibroYRegistra_data() {
        QTest::addColumn<QByteArray>("modoAlGenerar");
        QTest::addColumn<QByteArray>("modo");
        QTest::addColumn<bool>("sinRegistroPrevio");
        QTest::addColumn<QStringList>("envio");
        QTest::newRow("NO VERIFACTU")
            << QByteArray("NO VERIFACTU") << QByteArray("NO VERIFACTU") << false << QStringList();
        QTest::newRow("VERIFACTU")
            << QByteArray("VERIFACTU") << QByteArray("VERIFACTU") << false
            << QStringList{QStringLiteral("A1 Alta Pendiente"), QStringLiteral("A2 Alta Pendiente"),
                           QStringLiteral("A1 Anulacion Pendiente")};
        QTest::newRow("generada sin modo")
            << QByteArray() << QByteArray("NO VERIFACTU") << true << QStringList();
    }
    void anularMarcaElLibroYRegistra() {
        QFETCH(QByteArray, modoAlGenerar);
        QFETCH(QByteArray, modo);
        QFETCH(bool, sinRegistroPrevio);
        QFETCH(QStringList, envio);
        EscribirRegistro(ConModo(modoAlGenerar));
        AbrirSesion();
        const AsientoFactura a1 = Generada(QStringLiteral("A"), QStringLiteral("1"));
        Generada(QStringLiteral("A"), QStringLiteral("2"));
        EscribirRegistro(ConModo(modo));
        const std::size_t altas = Registros().size();
        QCOMPARE(altas, std::size_t(sinRegistroPrevio ? 0 : 2));

        // Como la ventana y velandra-cli: el certificado, solo en NO VERIFACTU.
        const CertificadoFirma* certificado = modo == "NO VERIFACTU" ? DeLaSesion() : nullptr;
        const ResultadoAnulacion hecho = AnularRegistroFactura(
            Carpeta(), QStringLiteral("A"), QStringLiteral("1"), a1.FechaFactura, certificado);
        QCOMPARE(hecho.factura, QStringLiteral("A 1"));
        QCOMPARE(hecho.sinRegistroPrevio, sinRegistroPrevio);
        QCOMPARE(hecho.enCola, modo == "VERIFACTU");
        QVERIFY2(hecho.Mensaje().startsWith(QStringLiteral("Factura A 1 anulada")),
                 qPrintable(hecho.Mensaje()));

        const std::vector<FilaRegistro> filas = Registros();
        QCOMPARE(filas.size(), altas + 1);
        const FilaRegistro& anulacion = filas.back();
        QCOMPARE(anulacion.tipo, QStringLiteral("anulacion"));
        QCOMPARE(anulacion.orden, hecho.orden);
        QCOMPARE(anulacion.numSerie, QStringLiteral("A1"));
        QCOMPARE(anulacion.nifEmisor, kNifEmisor);
        if (altas > 0)
            QCOMPARE(anulacion.huellaAnterior, filas[altas - 1].huella);
        QCOMPARE(VerificarFirmaRegistro(anulacion.xml).correcta, modo == "NO VERIFACTU");
        QCOMPARE(anulacion.xml.contains("<sf:SinRegistroPrevio>S</sf:SinRegistroPrevio>"),
                 sinRegistroPrevio);
        CadenaValida(filas);
        QCOMPARE(Envio(), envio);

        QVERIFY(EnElLibro(QStringLiteral("A"), QStringLiteral("1")).EstaAnulada());
        QVERIFY(!EnElLibro(QStringLiteral("A"), QStringLiteral("2")).EstaAnulada());
        QCOMPARE(LibroAbierto(Carpeta())->Sumar({}).Facturas, qint64(1));

        const QString otraVez = Mensaje([&] {
            AnularRegistroFactura(Carpeta(), QStringLiteral("A"), QStringLiteral("1"),
                                  a1.FechaFactura, certificado);
        });
        QVERIFY2(otraVez.contains(QStringLiteral("ya está anulada")), qPrintable(otraVez));
        QCOMPARE(Registros().size(), filas.size());
    }

    // Lo que no se puede anular se dice sin hacer nada: ni registro, ni
    // marca en el libro.
    void anularNoHaceNada_data() {
        QTest::addColumn<QByteArray>("modo");
        QTest::addColumn<bool>("conCertificado");
        QTest::addColumn<QString>("numero");
        QTest::addColumn<int>("diasDeMas"); // a la fecha de la factura
        QTest::addColumn<QString>("motivo");
        QTest::newRow("sin modo") << QByteArray() << true << QStringLiteral("1") << 0
                                  << QStringLiteral("Aún no se ha elegido el modo");
        QTest::newRow("NO VERIFACTU sin certificado")
            << QByteArray("NO VERIFACTU") << false << QStringLiteral("1") << 0
            << QStringLiteral("no se ha abierto: no se ha anulado la factura A 1");
        QTest::newRow("otra fecha") << QByteArray("NO VERIFACTU") << true << QStringLiteral("1")
                                    << -1 << QStringLiteral("no se ha anulado nada");
        QTest::newRow("no está en el libro")
            << QByteArray("NO VERIFACTU") << true << QStringLiteral("9") << 0
            << QStringLiteral("La factura A 9 no está en el libro");
    }
    void anularNoHaceNada() {
        QFETCH(QByteArray, modo);
        QFETCH(bool, conCertificado);
        QFETCH(QString, numero);
        QFETCH(int, diasDeMas);
        QFETCH(QString, motivo);
        NoVerifactuConSesion();
        const AsientoFactura a1 = Generada(QStringLiteral("A"), QStringLiteral("1"));
        EscribirRegistro(ConModo(modo));

        const QString dicho = Mensaje([&] {
            AnularRegistroFactura(Carpeta(), QStringLiteral("A"), numero,
                                  a1.FechaFactura.addDays(diasDeMas),
                                  conCertificado ? DeLaSesion() : nullptr);
        });
        QVERIFY2(dicho.contains(motivo), qPrintable(dicho));
        QCOMPARE(Registros().size(), std::size_t(1));
        QVERIFY(!EnElLibro(QStringLiteral("A"), QStringLiteral("1")).EstaAnulada());
    }

    // Enviar la cola en este hilo, con la credencial de la sesión y los
    // ajustes de Registro.Ini: una petición que cumple los esquemas de la
    // Agencia, con los registros en el orden de la cadena, y cada uno
    // anotado en la cola como respondió (Correcto o Incorrecto). Cancelado
    // antes de salir, o fuera de VERIFACTU (que se dice sin lanzar), no sale
    // nada y todo sigue esperando.
    void enviarLaCola_data() {
        QTest::addColumn<int>("rechazado"); // su puesto en la petición; -1: ninguno
        QTest::addColumn<bool>("cancelado");
        QTest::addColumn<bool>("verifactu");
        QTest::addColumn<QStringList>("estados");
        const QStringList esperan{QStringLiteral("A1 Alta Pendiente"),
                                  QStringLiteral("A2 Alta Pendiente")};
        QTest::newRow("aceptados")
            << -1 << false << true
            << QStringList{QStringLiteral("A1 Alta Correcto"), QStringLiteral("A2 Alta Correcto")};
        QTest::newRow("uno rechazado") << 1 << false << true
                                       << QStringList{QStringLiteral("A1 Alta Correcto"),
                                                      QStringLiteral("A2 Alta Incorrecto")};
        QTest::newRow("cancelado") << -1 << true << true << esperan;
        QTest::newRow("fuera de VERIFACTU") << -1 << false << false << esperan;
    }
    void enviarLaCola() {
        QFETCH(int, rechazado);
        QFETCH(bool, cancelado);
        QFETCH(bool, verifactu);
        QFETCH(QStringList, estados);
        EscribirRegistro(HaciaLaAgencia());
        Generada(QStringLiteral("A"), QStringLiteral("1"));
        Generada(QStringLiteral("A"), QStringLiteral("2"));
        QCOMPARE(Envio(), (QStringList{QStringLiteral("A1 Alta Pendiente"),
                                       QStringLiteral("A2 Alta Pendiente")}));
        if (rechazado >= 0) {
            Escenario e;
            e.Incorrectos[rechazado] = {1100, QStringLiteral("Valor o tipo incorrecto del campo: "
                                                             "TipoFactura")};
            servidor_->Escenarios << e;
        }
        AbrirSesion();
        const std::optional<CredencialEnvio> credencial =
            Sesion::DelPrograma().Credencial(Carpeta(), p12_);
        QVERIFY(credencial && !credencial->Vacia());
        AjustesEnvio ajustes = LeerAjustesEnvio(Carpeta());
        QVERIFY(ajustes.ModoVerifactu);
        QCOMPARE(ajustes.Destino(), servidor_->Direccion());
        ajustes.ModoVerifactu = verifactu;

        TrabajoEnvio trabajo;
        trabajo.cancelado = cancelado;
        QList<QPair<qsizetype, int>> salidas;
        EnviarEnEsteHilo(trabajo, Base(), ajustes, *credencial, true,
                         [&](qsizetype registros, int peticion) {
                             salidas.append({registros, peticion});
                         });
        QVERIFY2(trabajo.error.isEmpty() == verifactu, qPrintable(trabajo.error));
        QCOMPARE(Envio(), estados);
        if (cancelado || !verifactu) {
            QVERIFY(salidas.isEmpty());
            QCOMPARE(servidor_->Peticiones.size(), 0);
            QCOMPARE(trabajo.resultado.Peticiones, 0);
            return;
        }
        QCOMPARE(salidas, (QList<QPair<qsizetype, int>>{{2, 1}}));
        QCOMPARE(servidor_->Peticiones.size(), 1);
        const PeticionRecibida& p = servidor_->Peticiones[0];
        QVERIFY2(p.Errores.isEmpty(), qPrintable(p.Errores.join(u'\n')));
        QCOMPARE(p.NifCabecera, kNifEmisor);
        QStringList series;
        for (const RegistroRecibido& r : p.Registros)
            series << r.NumSerie + u' ' + r.Operacion;
        QCOMPARE(series, (QStringList{QStringLiteral("A1 Alta"), QStringLiteral("A2 Alta")}));
        QCOMPARE(trabajo.resultado.Peticiones, 1);
        QCOMPARE(trabajo.resultado.Registros.size(), std::size_t(2));
        QCOMPARE(trabajo.resultado.Registros[1].Resultado,
                 rechazado == 1 ? Desenlace::Incorrecto : Desenlace::Correcto);
    }

    // El envío que sigue a generar: con la credencial en la sesión sale en
    // otro hilo sin preguntar nada; sin ella, pide la contraseña solo si se
    // le deja (y el certificado queda en la sesión), y si no, el registro
    // sigue en la cola y se dice.
    void envioTrasGenerar_data() {
        QTest::addColumn<bool>("enSesion");
        QTest::addColumn<bool>("pedirClave");
        QTest::addColumn<QStringList>("dialogos");
        QTest::addColumn<QStringList>("estados");
        QTest::newRow("con la sesión")
            << true << false << QStringList() << QStringList{QStringLiteral("A1 Alta Correcto")};
        QTest::newRow("pide la contraseña") << false << true << QStringList{QStringLiteral("clave")}
                                            << QStringList{QStringLiteral("A1 Alta Correcto")};
        QTest::newRow("sin sesión ni contraseña")
            << false << false << QStringList() << QStringList{QStringLiteral("A1 Alta Pendiente")};
    }
    void envioTrasGenerar() {
        QFETCH(bool, enSesion);
        QFETCH(bool, pedirClave);
        QFETCH(QStringList, dialogos);
        QFETCH(QStringList, estados);
        EscribirRegistro(HaciaLaAgencia());
        Generada(QStringLiteral("A"), QStringLiteral("1"));
        if (enSesion)
            AbrirSesion();
        DialogosGrabados grabados;
        grabados.respuestas << QString::fromUtf8(ClavePrueba);
        EnvioAlGenerar envio(Carpeta(), grabados);
        bool terminado = false;
        QString nota;
        envio.AlTerminar = [&](const QString& n) {
            terminado = true;
            nota = n;
        };
        const bool sale = estados.constFirst().endsWith(QStringLiteral("Correcto"));
        const QString linea = envio.TrasGenerar(pedirClave);
        QCOMPARE(grabados.Tipos(), dialogos);
        QCOMPARE(envio.Enviando(), sale);
        if (sale) {
            QCOMPARE(linea, QStringLiteral("Enviando 1 registro a la Agencia Tributaria…"));
            QVERIFY(QTest::qWaitFor([&] { return terminado; }, 60000));
            QVERIFY2(nota.contains(QStringLiteral("Aceptado por la Agencia Tributaria")),
                     qPrintable(nota));
            QVERIFY(DeLaSesion());
        } else {
            QVERIFY2(linea.contains(QStringLiteral("sigue en la cola de envío")),
                     qPrintable(linea));
            QVERIFY(!DeLaSesion());
        }
        QCOMPARE(servidor_->Peticiones.size(), sale ? 1 : 0);
        QCOMPARE(Envio(), estados);
    }
};

QTEST_GUILESS_MAIN(TestAccionesRegistros)
#include "TestAccionesRegistros.moc"

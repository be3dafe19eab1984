// El envío a la Agencia Tributaria contra un servidor de prueba que habla
// como el suyo (TLS con certificado de cliente, SOAP 1.1) y valida cada
// petición y cada respuesta con los esquemas oficiales: qué se guarda, qué
// se reintenta, qué se le dice al usuario y cuánto se espera entre envíos.
// Un solo programa: todos los casos comparten el servidor, los certificados
// (caros de hacer) y el reloj que se mueve a mano.
#include "AgenciaPrueba.h"
#include "PruebaEnvio.h"
#include "RespuestaEnvio.h"
#include "ServidorAgencia.h"
#include "TransporteSoap.h"
#include "comun/VerificadoresFirma.h"

#include <QLockFile>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

Q_DECLARE_METATYPE(Escenario)

namespace {

const QString kEsquemas = QStringLiteral(VELANDRA_VERIFACTU "/esquemas");

Escenario Con(Escenario::Tipo tipo) {
    Escenario e;
    e.Clase = tipo;
    return e;
}

// La Agencia normal, con su respuesta cambiada así.
Escenario Retocada(std::function<QByteArray(const QByteArray&)> retocar) {
    Escenario e;
    e.Retocar = std::move(retocar);
    return e;
}

// La respuesta con su primera línea otra vez delante, rechazada: el mismo
// registro, Incorrecto y luego Correcto.
QByteArray LineaRepetida(const QByteArray& r) {
    const qsizetype i = r.indexOf("<tikR:RespuestaLinea>");
    const QByteArray fin = "</tikR:RespuestaLinea>";
    const qsizetype j = r.indexOf(fin, i) + fin.size();
    QByteArray otra = r.mid(i, j - i);
    otra.replace("<tikR:EstadoRegistro>Correcto</tikR:EstadoRegistro>",
                 "<tikR:EstadoRegistro>Incorrecto</tikR:EstadoRegistro><tikR:CodigoErrorRegistro>"
                 "1100</tikR:CodigoErrorRegistro><tikR:DescripcionErrorRegistro>Valor o tipo "
                 "incorrecto del campo: TipoFactura</tikR:DescripcionErrorRegistro>");
    return QByteArray(r).insert(i, otra);
}

// El espacio de nombres de la respuesta (RespuestaSuministro) o el de sus
// tipos (SuministroInformacion), cambiado por uno ajeno.
QByteArray EspacioAjeno(const QByteArray& r, const QByteArray& esquema) {
    return QByteArray(r).replace("/ws/" + esquema + ".xsd\"", "/ws/otra/" + esquema + ".xsd\"");
}

} // namespace

class TestEnvio : public QObject {
    Q_OBJECT

    AgenciaPrueba agencia_;
    CredencialEnvio credencial_;

    // Lo de cada prueba: la base, la cola con su reloj, el servidor.
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<ConexionEnvio> conexion_;
    std::unique_ptr<ColaEnvio> cola_;
    std::unique_ptr<ServidorAgencia> servidor_;
    QDateTime ahora_;
    AjustesEnvio ajustes_;

    QString Ca() const { return agencia_.Ruta("ca.pem"); }

    ResultadoEnvio Enviar(bool ahora = false) {
        OpcionesEnvio o;
        o.Ahora = ahora;
        return cola_->EnviarPendientes(ajustes_, credencial_, o);
    }
    void Encolar(qint64 desde, qint64 hasta) {
        std::vector<RegistroParaEnviar> v;
        for (qint64 i = desde; i <= hasta; ++i)
            v.push_back(RegistroPrueba(i));
        cola_->Encolar(v);
    }
    EstadoRegistroEnvio Estado(qint64 id) {
        const auto e = cola_->Estado(id);
        return e ? *e : EstadoRegistroEnvio{};
    }
    // Toda petición que recibió el servidor valía, y sus respuestas también.
    void PeticionesValidas() {
        for (const PeticionRecibida& p : servidor_->Peticiones) {
            QVERIFY2(p.Errores.isEmpty(), qPrintable(p.Errores.join(u'\n')));
            QVERIFY2(p.ErroresRespuesta.isEmpty(), qPrintable(p.ErroresRespuesta.join(u'\n')));
            QCOMPARE(p.TipoContenido, QByteArray("text/xml; charset=utf-8"));
            QCOMPARE(p.AccionSoap, QByteArray("\"\""));
            QVERIFY2(p.SujetoCliente.contains(QLatin1String("PEREZ SOUTO MARIA")),
                     qPrintable(p.SujetoCliente));
            QCOMPARE(p.NifCabecera, QString::fromLatin1(NifMuestra));
        }
    }
    QStringList Series(const PeticionRecibida& p) {
        QStringList s;
        for (const RegistroRecibido& r : p.Registros)
            s << r.NumSerie;
        return s;
    }

private Q_SLOTS:
    void initTestCase() {
        const QString e = agencia_.Preparar(kEsquemas);
        QVERIFY2(e.isEmpty(), qPrintable(e));
        credencial_ = CredencialPrueba(agencia_.Ruta("valido.p12"), QByteArray(ClavePrueba));
        QVERIFY(!credencial_.Vacia());
        QVERIFY(!RegistroDeMuestra(1).isEmpty());
    }

    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        conexion_ = std::make_unique<ConexionEnvio>(dir_->filePath(QStringLiteral("Facturas.db")));
        ahora_ = QDateTime(QDate(2026, 12, 13), QTime(9, 0), Qt::UTC);
        cola_ = std::make_unique<ColaEnvio>(conexion_->Base(), [this] { return ahora_; });
        servidor_ = std::make_unique<ServidorAgencia>(agencia_.Tls, *agencia_.Validador);
        ajustes_ = {};
        ajustes_.ModoVerifactu = true;
        ajustes_.Direccion = servidor_->Direccion().toString();
        ajustes_.Ca = Ca();
        ajustes_.EsperaRespuestaMs = 10000;
    }

    void cleanup() {
        servidor_.reset();
        cola_.reset();
        conexion_.reset();
        dir_.reset();
    }

    // El validador de la prueba rechaza lo que no vale: sin él, las demás
    // pruebas no demostrarían nada.
    void validadorSeNota() {
        CabeceraEnvio c;
        c.NombreRazon = QString::fromLatin1(NombreMuestra);
        c.Nif = QString::fromLatin1(NifMuestra);
        const QByteArray buena = ComponerPeticion(c, {ElementoRegistro(RegistroDeMuestra(1))});
        const QStringList cuerpo{QStringLiteral("RegFactuSistemaFacturacion")};
        QVERIFY2(agencia_.Validador->Validar(buena, cuerpo).isEmpty(),
                 qPrintable(agencia_.Validador->Validar(buena, cuerpo).join(u'\n')));
        QByteArray sinCabecera = buena;
        const qsizetype i = sinCabecera.indexOf("<sum:Cabecera>");
        const qsizetype j = sinCabecera.indexOf("</sum:Cabecera>") + 15;
        sinCabecera.remove(i, j - i);
        QVERIFY(!agencia_.Validador->Validar(sinCabecera, cuerpo).isEmpty());
        QByteArray malNif = buena;
        malNif.replace("<sum1:NIF>89890001K</sum1:NIF>", "<sum1:NIF>8989</sum1:NIF>");
        QVERIFY(!agencia_.Validador->Validar(malNif, cuerpo).isEmpty());
        QVERIFY(!agencia_.Validador->Validar(buena, {QStringLiteral("Fault")}).isEmpty());
    }

    // Cada forma de la cabecera vale contra el esquema, con altas y
    // anulaciones mezcladas.
    void cabecera_data() {
        QTest::addColumn<bool>("incidencia");
        QTest::addColumn<QDate>("finVerifactu");
        QTest::addColumn<QString>("requerimiento");
        QTest::addColumn<QByteArray>("debeLlevar");
        QTest::newRow("normal") << false << QDate() << QString()
                                << QByteArray("</sum1:ObligadoEmision></sum:Cabecera>");
        QTest::newRow("incidencia") << true << QDate() << QString()
                                    << QByteArray("<sum1:RemisionVoluntaria><sum1:Incidencia>S</"
                                                  "sum1:Incidencia></sum1:RemisionVoluntaria>");
        QTest::newRow("fin de VERI*FACTU")
            << false << QDate(2026, 12, 31) << QString()
            << QByteArray("<sum1:FechaFinVeriFactu>31-12-2026</sum1:FechaFinVeriFactu>");
        QTest::newRow("requerimiento")
            << false << QDate() << QStringLiteral("REQ-2026&1")
            << QByteArray("<sum1:RefRequerimiento>REQ-2026&amp;1</sum1:RefRequerimiento>");
    }
    void cabecera() {
        QFETCH(bool, incidencia);
        QFETCH(QDate, finVerifactu);
        QFETCH(QString, requerimiento);
        QFETCH(QByteArray, debeLlevar);
        CabeceraEnvio c;
        c.NombreRazon = QStringLiteral("Pérez & Souto <S.L.>");
        c.Nif = QString::fromLatin1(NifMuestra);
        c.Incidencia = incidencia;
        c.FechaFinVeriFactu = finVerifactu;
        c.RefRequerimiento = requerimiento;
        c.FinRequerimiento = !requerimiento.isEmpty();
        const QByteArray anulacion =
            "<sum1:RegistroAnulacion><sum1:IDVersion>1.0</sum1:IDVersion><sum1:IDFactura>"
            "<sum1:IDEmisorFacturaAnulada>89890001K</sum1:IDEmisorFacturaAnulada>"
            "<sum1:NumSerieFacturaAnulada>F-1</sum1:NumSerieFacturaAnulada>"
            "<sum1:FechaExpedicionFacturaAnulada>03-02-2025</sum1:FechaExpedicionFacturaAnulada>"
            "</sum1:IDFactura><sum1:Encadenamiento><sum1:RegistroAnterior>"
            "<sum1:IDEmisorFactura>89890001K</sum1:IDEmisorFactura><sum1:NumSerieFactura>F-2"
            "</sum1:NumSerieFactura><sum1:FechaExpedicionFactura>03-02-2025"
            "</"
            "sum1:FechaExpedicionFactura><sum1:Huella>C9AF4AF1EF5EBBA700350DE3EEF12C2D355C56AC56F1"
            "3DB2A25E0031BD2B7ED5</sum1:Huella></sum1:RegistroAnterior></sum1:Encadenamiento>"
            "<sum1:SistemaInformatico><sum1:NombreRazon>VELANDRA</sum1:NombreRazon><sum1:NIF>"
            "89890001K</sum1:NIF><sum1:NombreSistemaInformatico>Velandra"
            "</sum1:NombreSistemaInformatico><sum1:IdSistemaInformatico>VL"
            "</sum1:IdSistemaInformatico><sum1:Version>1.0.1</"
            "sum1:Version><sum1:NumeroInstalacion>1"
            "</sum1:NumeroInstalacion><sum1:TipoUsoPosibleSoloVerifactu>N"
            "</sum1:TipoUsoPosibleSoloVerifactu><sum1:TipoUsoPosibleMultiOT>N"
            "</sum1:TipoUsoPosibleMultiOT><sum1:IndicadorMultiplesOT>N</sum1:IndicadorMultiplesOT>"
            "</sum1:SistemaInformatico><sum1:FechaHoraHusoGenRegistro>"
            "2025-02-03T14:31:00+01:00</sum1:FechaHoraHusoGenRegistro><sum1:TipoHuella>01"
            "</"
            "sum1:TipoHuella><sum1:Huella>FF954378B64ED331A9B2366AD317D86E9DEC1716B12DD0ACCB172A6D"
            "C4C105AA</sum1:Huella></sum1:RegistroAnulacion>";
        const IdRegistro id = IdentificarRegistro(ElementoRegistro(anulacion));
        QCOMPARE(id.Operacion, QStringLiteral("Anulacion"));
        QCOMPARE(id.NumSerie, QStringLiteral("F-1"));
        const QByteArray p =
            ComponerPeticion(c, {ElementoRegistro("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" +
                                                  RegistroDeMuestra(2)),
                                 ElementoRegistro(anulacion)});
        const QStringList errores =
            agencia_.Validador->Validar(p, {QStringLiteral("RegFactuSistemaFacturacion")});
        QVERIFY2(errores.isEmpty(), qPrintable(errores.join(u'\n')));
        QVERIFY2(p.contains(debeLlevar), p.constData());
        QVERIFY(p.contains("Pérez &amp; Souto &lt;S.L.&gt;"));
    }

    // La sección VERIFACTU de Registro.Ini: adónde se envía, y lo que no
    // sirve se dice en vez de enviar a ciegas.
    void ajustes_data() {
        QTest::addColumn<QByteArray>("seccion");
        QTest::addColumn<bool>("vale");
        QTest::addColumn<bool>("modo");
        QTest::addColumn<QString>("destino");
        QTest::addColumn<int>("esperaMs");
        const QString produccion = QString::fromLatin1(DireccionProduccion);
        const QString pruebas = QString::fromLatin1(DireccionPruebas);
        QTest::newRow("sin sección") << QByteArray() << true << false << produccion << 120000;
        QTest::newRow("producción")
            << QByteArray("MODO=VERIFACTU\n") << true << true << produccion << 120000;
        QTest::newRow("pruebas") << QByteArray("MODO=VERIFACTU\nENTORNO=PRUEBAS\n") << true << true
                                 << pruebas << 120000;
        QTest::newRow("no verifactu") << QByteArray("MODO=NO VERIFACTU\nENTORNO=PRUEBAS\n") << true
                                      << false << pruebas << 120000;
        QTest::newRow("otra dirección")
            << QByteArray("MODO=VERIFACTU\nENTORNO=PRUEBAS\nDIRECCION=https://distribuidor.example/"
                          "verifactu\nESPERA_RESPUESTA=5\n")
            << true << true << QStringLiteral("https://distribuidor.example/verifactu") << 5000;
        QTest::newRow("entorno desconocido")
            << QByteArray("ENTORNO=PREPRODUCCION\n") << false << false << QString() << 0;
        QTest::newRow("dirección sin TLS") << QByteArray("DIRECCION=http://ejemplo.example/\n")
                                           << false << false << QString() << 0;
        QTest::newRow("CA que no está")
            << QByteArray("CA=no-existe.pem\n") << false << false << QString() << 0;
        QTest::newRow("espera absurda")
            << QByteArray("ESPERA_RESPUESTA=cero\n") << false << false << QString() << 0;
        QTest::newRow("fin de VERI*FACTU que no es un fin de año")
            << QByteArray("MODO=VERIFACTU\nFIN=30-06-2026\n") << false << false << QString() << 0;
    }
    void ajustes() {
        QFETCH(QByteArray, seccion);
        QFETCH(bool, vale);
        QFETCH(bool, modo);
        QFETCH(QString, destino);
        QFETCH(int, esperaMs);
        QFile ini(dir_->filePath(QStringLiteral("Registro.Ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[MISDATOS]\nNOMBRE=Prueba\n");
        if (!seccion.isEmpty())
            ini.write("[VERIFACTU]\n" + seccion);
        ini.close();
        if (!vale) {
            QVERIFY_THROWS_EXCEPTION(ErrorVelandra, LeerAjustesEnvio(dir_->path()));
            return;
        }
        const AjustesEnvio a = LeerAjustesEnvio(dir_->path());
        QCOMPARE(a.ModoVerifactu, modo);
        QCOMPARE(a.Destino().toString(), destino);
        QCOMPARE(a.EsperaRespuestaMs, esperaMs);
    }

    // Lo que no es un registro, o cambia uno ya encolado, no entra.
    void encolarRechaza() {
        Encolar(1, 1);
        RegistroParaEnviar otro = RegistroPrueba(1);
        otro.Xml = RegistroDeMuestra(99);
        QVERIFY_THROWS_EXCEPTION(ErrorVelandra, cola_->Encolar(otro));
        cola_->Encolar(RegistroPrueba(1)); // el mismo otra vez: nada
        RegistroParaEnviar ajeno = RegistroPrueba(2);
        ajeno.NifEmisor = QStringLiteral("32654321K");
        QVERIFY_THROWS_EXCEPTION(ErrorVelandra, cola_->Encolar(ajeno));
        RegistroParaEnviar roto = RegistroPrueba(3);
        roto.Xml.chop(5);
        QVERIFY_THROWS_EXCEPTION(ErrorVelandra, cola_->Encolar(roto));
        RegistroParaEnviar otroElemento = RegistroPrueba(4);
        otroElemento.Xml.replace("RegistroAlta", "RegistroEvento");
        QVERIFY_THROWS_EXCEPTION(ErrorVelandra, cola_->Encolar(otroElemento));
        QCOMPARE(cola_->Cuentas().Pendientes, 1);
    }

    // Encolado en la transacción de quien hace el registro: si esta se
    // deshace, no queda nada pendiente; si se confirma, queda.
    void encolarEnTransaccionAjena() {
        const ConexionEnvio otra(dir_->filePath(QStringLiteral("Facturas.db")));
        QSqlDatabase db = otra.Base();
        QVERIFY(QSqlQuery(db).exec(QStringLiteral("BEGIN IMMEDIATE")));
        ColaEnvio::EncolarEnTransaccion(db, {RegistroPrueba(1)}, ahora_);
        QVERIFY(QSqlQuery(db).exec(QStringLiteral("ROLLBACK")));
        QCOMPARE(cola_->Cuentas().Pendientes, 0);
        QVERIFY(QSqlQuery(db).exec(QStringLiteral("BEGIN IMMEDIATE")));
        ColaEnvio::EncolarEnTransaccion(db, {RegistroPrueba(1), RegistroPrueba(2)}, ahora_);
        QVERIFY(QSqlQuery(db).exec(QStringLiteral("COMMIT")));
        QCOMPARE(cola_->Cuentas().Pendientes, 2);
    }

    // Fuera de VERI*FACTU, ni una conexión.
    void sinModoNoHablaConLaRed() {
        Encolar(1, 2);
        ajustes_.ModoVerifactu = false;
        QVERIFY_THROWS_EXCEPTION(ErrorVelandra, Enviar(true));
        QCOMPARE(servidor_->Peticiones.size(), 0);
    }

    // El servidor exige el certificado del cliente: sin él no pasa nada.
    void sinCertificadoNoEntra() {
        const CredencialEnvio ninguna;
        const RespuestaHttp r = PublicarSoap(servidor_->Direccion(), "<x/>", ninguna, Ca(), 1500);
        QVERIFY(!r.Llego);
        QVERIFY(!r.Fallo.isEmpty());
        QCOMPARE(servidor_->Peticiones.size(), 0);
    }

    // Mientras otro proceso envía, este no envía nada.
    void otroProcesoEnviando() {
        Encolar(1, 1);
        QLockFile otro(dir_->filePath(QStringLiteral("Facturas.db.envio.lock")));
        QVERIFY(otro.tryLock(0));
        const ResultadoEnvio r = Enviar(true);
        QVERIFY(r.OtroProceso);
        QCOMPARE(r.Peticiones, 0);
        QCOMPARE(r.Pendientes, 1);
        QCOMPARE(servidor_->Peticiones.size(), 0);
        otro.unlock();
        QCOMPARE(Enviar(true).Peticiones, 1);
    }

    // Todo bien: el CSV y la hora de la Agencia quedan con cada registro; la
    // siguiente petición espera los 60 s de la respuesta.
    void todoCorrecto() {
        Encolar(1, 3);
        const ResultadoEnvio r = Enviar();
        QCOMPARE(r.Peticiones, 1);
        QCOMPARE(r.Registros.size(), std::size_t(3));
        PeticionesValidas();
        QCOMPARE(
            Series(servidor_->Peticiones[0]),
            (QStringList{QStringLiteral("F-1"), QStringLiteral("F-2"), QStringLiteral("F-3")}));
        QVERIFY(!servidor_->Peticiones[0].Incidencia);
        QVERIFY(!servidor_->Peticiones[0].Cuerpo.contains("RemisionVoluntaria"));
        for (const SalidaRegistro& s : r.Registros) {
            QCOMPARE(s.Resultado, Desenlace::Correcto);
            QCOMPARE(s.Registro.Estado, EstadoEnvio::Correcto);
            QCOMPARE(s.Registro.Csv, QStringLiteral("A-CSV000000000001"));
            QCOMPARE(s.Registro.Presentacion, QStringLiteral("2026-12-13T10:00:01+01:00"));
            QVERIFY(s.Registro.Explicacion().contains(QLatin1String("A-CSV000000000001")));
        }
        QCOMPARE(Estado(2).Csv, QStringLiteral("A-CSV000000000001"));
        QCOMPARE(Estado(2).Respondido, ahora_);
        QCOMPARE(cola_->Cuentas().Enviados, 3);
        QCOMPARE(cola_->Cuentas().Pendientes, 0);
        QVERIFY(!r.ProximoEnvio.isValid());

        // Uno nuevo espera los 60 s desde la petición anterior.
        Encolar(4, 4);
        QCOMPARE(Enviar().Peticiones, 0);
        ahora_ = ahora_.addSecs(59);
        const ResultadoEnvio espera = Enviar(true); // ni pidiéndolo el usuario
        QCOMPARE(espera.Peticiones, 0);
        QCOMPARE(espera.Pendientes, 1);
        QCOMPARE(espera.ProximoEnvio, ahora_.addSecs(1));
        ahora_ = ahora_.addSecs(1);
        QCOMPARE(Enviar().Peticiones, 1);
        QCOMPARE(Estado(4).Estado, EstadoEnvio::Correcto);
        PeticionesValidas();
    }

    // Aceptado con errores: consta en la Agencia, con su código y su texto;
    // no se reenvía, y se dice si hay que subsanarlo.
    void aceptadoConErrores_data() {
        QTest::addColumn<int>("codigo");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("queHacer");
        QTest::newRow("2000") << 2000
                              << QStringLiteral(
                                     "El cálculo de la huella suministrada es incorrecta.")
                              << QStringLiteral("hay que subsanarlo");
        QTest::newRow("2004") << 2004
                              << QStringLiteral(
                                     "El valor del campo FechaHoraHusoGenRegistro debe ser "
                                     "menor que la fecha actual del sistema de la AEAT.")
                              << QStringLiteral("No hace falta subsanarlo");
    }
    void aceptadoConErrores() {
        QFETCH(int, codigo);
        QFETCH(QString, texto);
        QFETCH(QString, queHacer);
        Encolar(1, 2);
        Escenario e;
        e.ConErrores[1] = {codigo, texto};
        servidor_->Escenarios << e;
        const ResultadoEnvio r = Enviar();
        PeticionesValidas();
        QCOMPARE(r.Registros.size(), std::size_t(2));
        QCOMPARE(r.Registros[0].Resultado, Desenlace::Correcto);
        QCOMPARE(r.Registros[1].Resultado, Desenlace::AceptadoConErrores);
        const EstadoRegistroEnvio s = Estado(2);
        QCOMPARE(s.Estado, EstadoEnvio::AceptadoConErrores);
        QCOMPARE(s.Codigo, codigo);
        QCOMPARE(s.Descripcion, texto);
        QCOMPARE(s.Csv, QStringLiteral("A-CSV000000000001"));
        QVERIFY2(s.Explicacion().contains(texto) && s.Explicacion().contains(queHacer),
                 qPrintable(s.Explicacion()));
        const CuentasEnvio c = cola_->Cuentas();
        QCOMPARE(c.Enviados, 2);
        QCOMPARE(c.ConErrores, 1);
        QCOMPARE(c.Pendientes, 0);
        QCOMPARE(cola_->PorAtender().size(), std::size_t(1));
        ahora_ = ahora_.addSecs(3600);
        QCOMPARE(Enviar().Peticiones, 0); // no se reenvía
    }

    // Un registro rechazado: queda Incorrecto con el texto de la Agencia, los
    // demás aceptados; nunca se reenvía solo, y se dice cómo subsanarlo.
    void registroIncorrecto() {
        Encolar(1, 3);
        Escenario e;
        e.Incorrectos[1] = {1100, QStringLiteral("Valor o tipo incorrecto del campo: TipoFactura")};
        servidor_->Escenarios << e;
        const ResultadoEnvio r = Enviar();
        PeticionesValidas();
        QCOMPARE(r.Registros[1].Resultado, Desenlace::Incorrecto);
        const EstadoRegistroEnvio s = Estado(2);
        QCOMPARE(s.Estado, EstadoEnvio::Incorrecto);
        QCOMPARE(s.Codigo, 1100);
        QVERIFY(s.Csv.isEmpty());
        QVERIFY2(s.Explicacion().contains(QLatin1String("TipoFactura")) &&
                     s.Explicacion().contains(QStringLiteral("subsanación")),
                 qPrintable(s.Explicacion()));
        QCOMPARE(Estado(1).Estado, EstadoEnvio::Correcto);
        QCOMPARE(Estado(3).Estado, EstadoEnvio::Correcto);
        QCOMPARE(cola_->Cuentas().Fallidos, 1);
        QCOMPARE(cola_->Cuentas().Pendientes, 0);
        ahora_ = ahora_.addDays(1);
        QCOMPARE(Enviar(true).Peticiones, 0);
        QCOMPARE(servidor_->Registrados.value(servidor_->Peticiones[0].Registros[1].Clave()), 0);
    }

    // Sin respuesta que valga (SOAP Fault del servidor, 503, sin respuesta):
    // nada se da por enviado; se reintenta más tarde, con Incidencia = S, y
    // espaciando los reintentos; lo hecho entre tanto va también con ella.
    void sinRespuestaSeReintenta_data() {
        QTest::addColumn<Escenario>("fallo");
        QTest::addColumn<QString>("dicho");
        QTest::addColumn<int>("esperaMs"); // sin respuesta, la prueba no espera mucho
        QTest::newRow("SOAP Server")
            << Con(Escenario::Tipo::FaltaServidor) << QStringLiteral("Error interno") << 10000;
        QTest::newRow("HTTP 503") << Con(Escenario::Tipo::Http503) << QStringLiteral("HTTP 503")
                                  << 10000;
        QTest::newRow("sin respuesta")
            << Con(Escenario::Tipo::SinRespuesta) << QStringLiteral("no respondió") << 1500;
    }
    void sinRespuestaSeReintenta() {
        QFETCH(Escenario, fallo);
        QFETCH(QString, dicho);
        QFETCH(int, esperaMs);
        ajustes_.EsperaRespuestaMs = esperaMs;
        Encolar(1, 2);
        servidor_->Escenarios << fallo << fallo;
        const ResultadoEnvio r = Enviar();
        QCOMPARE(r.Peticiones, 1);
        QCOMPARE(r.Avisos.size(), 1);
        QVERIFY2(r.Avisos[0].contains(dicho), qPrintable(r.Avisos[0]));
        for (const SalidaRegistro& s : r.Registros)
            QCOMPARE(s.Resultado, Desenlace::Reintentar);
        EstadoRegistroEnvio s = Estado(1);
        QCOMPARE(s.Estado, EstadoEnvio::Pendiente);
        QVERIFY(s.Csv.isEmpty());
        QCOMPARE(s.Intentos, 1);
        QCOMPARE(s.ProximoIntento, ahora_.addSecs(60));
        QVERIFY2(s.Explicacion().contains(dicho), qPrintable(s.Explicacion()));
        QCOMPARE(cola_->Cuentas().Reintentando, 2);
        QCOMPARE(r.ProximoEnvio, ahora_.addSecs(60));

        // Hecho sin conexión: irá con la indicación de incidencia.
        Encolar(3, 3);
        QVERIFY(Estado(3).Incidencia);

        // Antes de su hora no se reintenta.
        ahora_ = ahora_.addSecs(59);
        QCOMPARE(Enviar().Peticiones, 0);
        // Falla otra vez: el siguiente, el doble de lejos.
        ahora_ = ahora_.addSecs(1);
        QCOMPARE(Enviar().Peticiones, 1);
        QCOMPARE(Estado(1).Intentos, 2);
        QCOMPARE(Estado(1).ProximoIntento, ahora_.addSecs(120));
        QVERIFY(servidor_->Peticiones.isEmpty() || servidor_->Peticiones.last().Incidencia);

        // Vuelve la conexión: van los tres, en orden, con Incidencia = S.
        ahora_ = ahora_.addSecs(120);
        ajustes_.EsperaRespuestaMs = 10000;
        const ResultadoEnvio bien = Enviar();
        QCOMPARE(bien.Peticiones, 1);
        PeticionesValidas();
        const PeticionRecibida& ultima = servidor_->Peticiones.last();
        QVERIFY(ultima.Incidencia);
        QVERIFY(ultima.Cuerpo.contains("<sum1:Incidencia>S</sum1:Incidencia>"));
        QCOMPARE(Series(ultima), (QStringList{QStringLiteral("F-1"), QStringLiteral("F-2"),
                                              QStringLiteral("F-3")}));
        QCOMPARE(cola_->Cuentas().Enviados, 3);
        QCOMPARE(cola_->Cuentas().Reintentando, 0);
        QVERIFY(Estado(1).UltimoFallo.isEmpty());
    }

    // La respuesta se perdió pero la Agencia registró los registros: al
    // reenviarlos contesta duplicado (3000), y quedan recibidos, con la
    // petición que los llevó.
    void duplicadoTrasRespuestaPerdida() {
        ajustes_.EsperaRespuestaMs = 1500; // sin respuesta, la prueba no espera mucho
        Encolar(1, 2);
        Escenario perdida = Con(Escenario::Tipo::SinRespuesta);
        perdida.Procesar = true;
        servidor_->Escenarios << perdida;
        QCOMPARE(Enviar().Registros[0].Resultado, Desenlace::Reintentar);
        Encolar(3, 3); // este no llegó a salir
        ahora_ = ahora_.addSecs(60);
        ajustes_.EsperaRespuestaMs = 10000;
        const ResultadoEnvio r = Enviar();
        PeticionesValidas();
        QCOMPARE(r.Registros.size(), std::size_t(3));
        QCOMPARE(r.Registros[0].Resultado, Desenlace::YaConstaba);
        QCOMPARE(r.Registros[1].Resultado, Desenlace::YaConstaba);
        QCOMPARE(r.Registros[2].Resultado, Desenlace::Correcto);
        const EstadoRegistroEnvio s = Estado(1);
        QCOMPARE(s.Estado, EstadoEnvio::Correcto);
        QCOMPARE(s.DuplicadoDe, QStringLiteral("PET00000001"));
        QCOMPARE(s.Codigo, 0);
        QVERIFY2(s.Explicacion().contains(QLatin1String("ya constaba")),
                 qPrintable(s.Explicacion()));
        QCOMPARE(cola_->Cuentas().Enviados, 3);
        QCOMPARE(cola_->Cuentas().Fallidos, 0);
        for (const RegistroRecibido& reg : servidor_->Peticiones.last().Registros)
            QCOMPARE(servidor_->Registrados.value(reg.Clave()), 1);
    }

    // Un duplicado al primer intento no es un envío nuestro: la Agencia
    // tiene otro registro de esa factura, y el usuario debe saberlo.
    void duplicadoAlPrimerIntento() {
        Encolar(1, 1);
        RegistroRecibido r{QString::fromLatin1(NifMuestra), QStringLiteral("F-1"),
                           QStringLiteral("03-02-2025"), QStringLiteral("Alta")};
        servidor_->RegistrarDeAntes(r);
        const ResultadoEnvio res = Enviar();
        PeticionesValidas();
        QCOMPARE(res.Registros[0].Resultado, Desenlace::Incorrecto);
        QCOMPARE(Estado(1).Estado, EstadoEnvio::Incorrecto);
        QCOMPARE(Estado(1).Codigo, 3000);
        QCOMPARE(cola_->Cuentas().Fallidos, 1);
    }

    // Un duplicado (3000) al primer intento: la factura ya estaba en la
    // Agencia (de otro sistema, o de un envío que este libro no recuerda),
    // y se dice así, con la petición que la registró y su estado, nunca que
    // no consta.
    void duplicadoAlPrimerIntentoSeDice_data() {
        QTest::addColumn<QString>("estadoAntes"); // vacío: la registró este programa
        QTest::addColumn<QString>("peticion");
        QTest::addColumn<QString>("dicho");
        QTest::newRow("otro sistema, aceptada")
            << QStringLiteral("Correcta") << QStringLiteral("OTROSISTEMA01")
            << QStringLiteral("(de la petición OTROSISTEMA01, aceptada)");
        QTest::newRow("otro sistema, anulada")
            << QStringLiteral("Anulada") << QStringLiteral("OTROSISTEMA01")
            << QStringLiteral("(de la petición OTROSISTEMA01, anulada)");
        QTest::newRow("un libro restaurado de antes del envío")
            << QString() << QStringLiteral("PET00000001")
            << QStringLiteral("(de la petición PET00000001, aceptada)");
    }
    void duplicadoAlPrimerIntentoSeDice() {
        QFETCH(QString, estadoAntes);
        QFETCH(QString, peticion);
        QFETCH(QString, dicho);
        if (estadoAntes.isEmpty()) {
            // Enviado y aceptado; luego el libro vuelve a una copia de antes.
            Encolar(1, 1);
            QCOMPARE(Enviar().Peticiones, 1);
            ahora_ = ahora_.addSecs(60);
            cola_.reset();
            conexion_.reset();
            QVERIFY(QFile::remove(dir_->filePath(QStringLiteral("Facturas.db"))));
            conexion_ =
                std::make_unique<ConexionEnvio>(dir_->filePath(QStringLiteral("Facturas.db")));
            cola_ = std::make_unique<ColaEnvio>(conexion_->Base(), [this] { return ahora_; });
        } else {
            servidor_->RegistrarDeAntes({QString::fromLatin1(NifMuestra), QStringLiteral("F-1"),
                                         QStringLiteral("03-02-2025"), QStringLiteral("Alta")},
                                        estadoAntes);
        }
        Encolar(1, 1);
        const ResultadoEnvio r = Enviar();
        PeticionesValidas();
        QCOMPARE(r.Registros.size(), std::size_t(1));
        QCOMPARE(r.Registros[0].Resultado, Desenlace::Incorrecto);
        const EstadoRegistroEnvio s = Estado(1);
        QCOMPARE(s.Codigo, 3000);
        QCOMPARE(s.DuplicadoDe, peticion);
        QCOMPARE(s.EstadoDuplicado,
                 estadoAntes.isEmpty() ? QStringLiteral("Correcta") : estadoAntes);
        const QString texto = s.Explicacion();
        QVERIFY2(texto.contains(QLatin1String("ya estaba en la Agencia")) &&
                     texto.contains(dicho) && !texto.contains(QLatin1String("no consta")),
                 qPrintable(texto));
        QCOMPARE(r.Registros[0].Registro.Explicacion(), texto);
    }

    // Una respuesta que no se sabe a qué responde (un registro dos veces,
    // uno que no se envió, elementos en un espacio de nombres ajeno) no se
    // entiende: nada se da por enviado, se dice, y se reintenta.
    void respuestaQueNoSeEntiende_data() {
        QTest::addColumn<Escenario>("respuesta");
        QTest::addColumn<QString>("motivo");
        QTest::newRow("el mismo registro, Incorrecto y luego Correcto")
            << Retocada(LineaRepetida) << QStringLiteral("F-1 del 03-02-2025 más veces");
        QTest::newRow("un registro que no se envió") << Retocada([](const QByteArray& r) {
            return QByteArray(r).replace("<tik:NumSerieFactura>F-2<", "<tik:NumSerieFactura>F-9<");
        }) << QStringLiteral("F-9 del 03-02-2025, que no iba en la petición");
        QTest::newRow("otro espacio para la respuesta")
            << Retocada([](const QByteArray& r) { return EspacioAjeno(r, "RespuestaSuministro"); })
            << QStringLiteral("RespuestaRegFactuSistemaFacturacion en un espacio de nombres");
        QTest::newRow("otro espacio para la factura") << Retocada([](const QByteArray& r) {
            return EspacioAjeno(r, "SuministroInformacion");
        }) << QStringLiteral("en un espacio de nombres que no es el del servicio");
        QTest::newRow("otro espacio para un estado") << Retocada([](const QByteArray& r) {
            return QByteArray(r)
                .replace("<tikR:EstadoRegistro>", "<x:EstadoRegistro xmlns:x=\"urn:otro\">")
                .replace("</tikR:EstadoRegistro>", "</x:EstadoRegistro>");
        }) << QStringLiteral("EstadoRegistro en un espacio de nombres");
    }
    void respuestaQueNoSeEntiende() {
        QFETCH(Escenario, respuesta);
        QFETCH(QString, motivo);
        Encolar(1, 2);
        servidor_->Escenarios << respuesta;
        const ResultadoEnvio r = Enviar();
        QCOMPARE(r.Peticiones, 1);
        QVERIFY(servidor_->Peticiones[0].Errores.isEmpty());
        QCOMPARE(r.Registros.size(), std::size_t(2));
        for (const SalidaRegistro& s : r.Registros)
            QCOMPARE(s.Resultado, Desenlace::Reintentar);
        QCOMPARE(r.Avisos.size(), 1);
        QVERIFY2(r.Avisos[0].startsWith(
                     QStringLiteral("No se pudo entender la respuesta de la Agencia Tributaria")) &&
                     r.Avisos[0].contains(motivo) &&
                     r.Avisos[0].contains(QStringLiteral("ninguno se da por enviado")),
                 qPrintable(r.Avisos[0]));
        for (qint64 id : {1, 2}) {
            const EstadoRegistroEnvio s = Estado(id);
            QCOMPARE(s.Estado, EstadoEnvio::Pendiente);
            QVERIFY(s.Csv.isEmpty());
            QVERIFY2(s.Explicacion().contains(
                         QStringLiteral("no se pudo entender la respuesta de la Agencia")),
                     qPrintable(s.Explicacion()));
        }
        QCOMPARE(cola_->Cuentas().Enviados, 0);
        QCOMPARE(cola_->Cuentas().Pendientes, 2);
        QVERIFY(!cola_->Espera().DeLaAgencia);

        // El reintento: la Agencia ya los tenía y lo dice; ahora sí constan.
        ahora_ = ahora_.addSecs(60);
        QCOMPARE(Enviar().Peticiones, 1);
        QCOMPARE(cola_->Cuentas().Enviados, 2);
        QCOMPARE(Estado(1).DuplicadoDe, QStringLiteral("PET00000001"));
    }

    // SOAP Fault del cliente: la petición entera no vale. Se detiene (no se
    // reintenta sola), se le dice al usuario con el texto de la Agencia, y
    // sale otra vez cuando él lo pide.
    void faltaDelCliente() {
        Encolar(1, 2);
        servidor_->Escenarios << Con(Escenario::Tipo::FaltaCliente);
        const ResultadoEnvio r = Enviar();
        PeticionesValidas();
        QCOMPARE(r.Registros[0].Resultado, Desenlace::Detenido);
        QVERIFY2(r.Avisos.value(0).contains(QLatin1String("Codigo[4104]")),
                 qPrintable(r.Avisos.value(0)));
        const EstadoRegistroEnvio s = Estado(1);
        QCOMPARE(s.Estado, EstadoEnvio::Pendiente);
        QVERIFY(s.Detenido);
        QVERIFY2(s.Explicacion().contains(QStringLiteral("no está identificado")) &&
                     s.Explicacion().contains(QLatin1String("Corrija")),
                 qPrintable(s.Explicacion()));
        QCOMPARE(cola_->Cuentas().Fallidos, 2);
        QCOMPARE(cola_->Cuentas().Pendientes, 0);
        ahora_ = ahora_.addDays(1);
        QCOMPARE(Enviar().Peticiones, 0);
        const ResultadoEnvio otraVez = Enviar(true);
        QCOMPARE(otraVez.Peticiones, 1);
        QCOMPARE(Estado(1).Estado, EstadoEnvio::Correcto);
        QCOMPARE(cola_->Cuentas().Fallidos, 0);
        PeticionesValidas();
    }

    // La Agencia pide otra espera: la siguiente petición la respeta, y un
    // reinicio del programa no la olvida.
    void nuevaEspera() {
        Encolar(1, 1);
        Escenario e;
        e.Espera = 120;
        servidor_->Escenarios << e;
        QCOMPARE(Enviar().Peticiones, 1);
        Encolar(2, 2);
        ahora_ = ahora_.addSecs(60);
        cola_ = std::make_unique<ColaEnvio>(conexion_->Base(), [this] { return ahora_; });
        QCOMPARE(Enviar().Peticiones, 0);
        QCOMPARE(cola_->EsperaHasta(), ahora_.addSecs(60));
        ahora_ = ahora_.addSecs(60);
        QCOMPARE(Enviar().Peticiones, 1);
        QCOMPARE(Estado(2).Estado, EstadoEnvio::Correcto);
    }

    // La Agencia pide una espera de más de una hora: se espera una hora, y
    // se dice que pidió más y que Velandra espera como mucho una hora.
    void esperaConTope_data() {
        QTest::addColumn<int>("pedida");
        QTest::addColumn<int>("esperada");
        QTest::addColumn<bool>("aviso");
        QTest::newRow("una hora") << 3600 << 3600 << false;
        QTest::newRow("9 999 s, lo más que admite el esquema") << 9999 << 3600 << true;
        QTest::newRow("2 147 483 647 s") << 2147483647 << 3600 << true;
    }
    void esperaConTope() {
        QFETCH(int, pedida);
        QFETCH(int, esperada);
        QFETCH(bool, aviso);
        Encolar(1, 1);
        Escenario e;
        e.Espera = pedida;
        servidor_->Escenarios << e;
        const ResultadoEnvio r = Enviar();
        QCOMPARE(r.Peticiones, 1);
        QCOMPARE(Estado(1).Estado, EstadoEnvio::Correcto);
        QCOMPARE(r.Avisos.size(), aviso ? 1 : 0);
        if (aviso)
            QVERIFY2(
                r.Avisos[0].contains(QStringLiteral("pidió esperar %1 segundos").arg(pedida)) &&
                    r.Avisos[0].contains(QStringLiteral("más de una hora")) &&
                    r.Avisos[0].contains(QStringLiteral("Velandra espera como mucho una hora")),
                qPrintable(r.Avisos[0]));
        QCOMPARE(cola_->EsperaHasta(), ahora_.addSecs(esperada));
        Encolar(2, 2);
        ahora_ = ahora_.addSecs(esperada - 1);
        QCOMPARE(Enviar(true).Peticiones, 0);
        ahora_ = ahora_.addSecs(1);
        QCOMPARE(Enviar().Peticiones, 1);
        QCOMPARE(Estado(2).Estado, EstadoEnvio::Correcto);
    }

    // Una espera de años ya guardada (de antes de ponerle tope) tampoco
    // para los envíos más de una hora.
    void esperaGuardadaConTope() {
        QSqlQuery q(conexion_->Base());
        QVERIFY(q.exec(QStringLiteral("UPDATE envio_control SET espera_segundos = 2147483647, "
                                      "ultimo_envio = '%1'")
                           .arg(ahora_.toString(Qt::ISODateWithMs))));
        QCOMPARE(cola_->EsperaHasta(), ahora_.addSecs(3600));
    }

    // De quién es la espera hasta el próximo envío: la de la Agencia si
    // respondió a la última petición; si no (503, error de su servidor, sin
    // respuesta, una que no se entiende), la de Velandra, y así se dice.
    void esperaDeQuien_data() {
        QTest::addColumn<Escenario>("ultima");
        QTest::addColumn<bool>("deLaAgencia");
        QTest::newRow("respuesta de la Agencia") << Escenario{} << true;
        QTest::newRow("SOAP Client") << Con(Escenario::Tipo::FaltaCliente) << true;
        QTest::newRow("HTTP 503") << Con(Escenario::Tipo::Http503) << false;
        QTest::newRow("SOAP Server") << Con(Escenario::Tipo::FaltaServidor) << false;
        QTest::newRow("sin respuesta") << Con(Escenario::Tipo::SinRespuesta) << false;
        QTest::newRow("respuesta que no se entiende") << Retocada(LineaRepetida) << false;
    }
    void esperaDeQuien() {
        QFETCH(Escenario, ultima);
        QFETCH(bool, deLaAgencia);
        if (ultima.Clase == Escenario::Tipo::SinRespuesta)
            ajustes_.EsperaRespuestaMs = 1500; // la prueba no espera mucho
        Encolar(1, 1);
        servidor_->Escenarios << ultima;
        QCOMPARE(Enviar().Peticiones, 1);
        Encolar(2, 2);
        const EsperaEntreEnvios espera = cola_->Espera();
        QCOMPARE(espera.Hasta, ahora_.addSecs(60));
        QCOMPARE(espera.DeLaAgencia, deLaAgencia);
        const QString quien = espera.Quien();
        if (deLaAgencia)
            QCOMPARE(quien, QStringLiteral("La Agencia Tributaria pide esperar entre envíos"));
        else
            QVERIFY2(quien.contains(QStringLiteral("Velandra espera por su cuenta")) &&
                         !quien.contains(QStringLiteral("pide esperar")),
                     qPrintable(quien));

        // Tras una respuesta de la Agencia, la espera vuelve a ser suya.
        ahora_ = ahora_.addSecs(60);
        ajustes_.EsperaRespuestaMs = 10000;
        QVERIFY(Enviar(true).Peticiones >= 1);
        QVERIFY(cola_->Espera().DeLaAgencia);
    }

    // Pedido dejar VERI*FACTU (Registro.Ini, FIN): cada petición hasta
    // entonces, y las de lo que quede después, lo avisan en la cabecera, con
    // la incidencia si la hay; el servidor las valida con el esquema oficial.
    void finDeVerifactuEnLaCabecera() {
        QFile ini(dir_->filePath(QStringLiteral("Registro.Ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[VERIFACTU]\nMODO=VERIFACTU\nFIN=31-12-2026\nDIRECCION=" +
                  servidor_->Direccion().toString().toUtf8() + "\nCA=" + Ca().toUtf8() +
                  "\nESPERA_RESPUESTA=10\n");
        ini.close();
        ajustes_ = LeerAjustesEnvio(dir_->path());
        QCOMPARE(ajustes_.FechaFinVeriFactu, QDate(2026, 12, 31));
        const QByteArray aviso = "<sum1:RemisionVoluntaria><sum1:FechaFinVeriFactu>31-12-2026"
                                 "</sum1:FechaFinVeriFactu>";

        Encolar(1, 2);
        servidor_->Escenarios << Con(Escenario::Tipo::Http503);
        QCOMPARE(Enviar().Peticiones, 1);
        ahora_ = ahora_.addSecs(60);
        QCOMPARE(Enviar().Peticiones, 1);
        QCOMPARE(servidor_->Peticiones.size(), 2);
        PeticionesValidas();
        const PeticionRecibida& primera = servidor_->Peticiones.first();
        QVERIFY2(primera.Cuerpo.contains(aviso + "</sum1:RemisionVoluntaria>"),
                 primera.Cuerpo.constData());
        // El reintento: el fin y la incidencia, en el orden del esquema.
        const PeticionRecibida& segunda = servidor_->Peticiones.last();
        QVERIFY2(segunda.Cuerpo.contains(aviso + "<sum1:Incidencia>S</sum1:Incidencia>"),
                 segunda.Cuerpo.constData());
        QCOMPARE(Estado(2).Estado, EstadoEnvio::Correcto);
    }

    // 2 500 registros: dos peticiones de 1 000 seguidas (hay 1 000
    // esperando), la de 500 tras la espera; en el orden de la cadena.
    void dosMilQuinientos() {
        Encolar(1, 2500);
        const ResultadoEnvio r = Enviar();
        QCOMPARE(r.Peticiones, 2);
        QCOMPARE(r.Pendientes, 500);
        ahora_ = ahora_.addSecs(60);
        QCOMPARE(Enviar().Peticiones, 1);
        QCOMPARE(servidor_->Peticiones.size(), 3);
        PeticionesValidas();
        int siguiente = 1;
        for (int i = 0; i < 3; ++i) {
            const PeticionRecibida& p = servidor_->Peticiones[i];
            QCOMPARE(p.Registros.size(), i < 2 ? 1000 : 500);
            for (const RegistroRecibido& reg : p.Registros)
                QCOMPARE(reg.NumSerie, QStringLiteral("F-%1").arg(siguiente++));
        }
        QCOMPARE(cola_->Cuentas().Enviados, 2500);
    }

    // Matado el proceso que envía entre peticiones (la Agencia registró la
    // segunda o no), los 2 500 llegan, en orden, cada uno registrado una vez.
    void muerteEntrePeticiones_data() {
        QTest::addColumn<bool>("procesada");
        QTest::newRow("la Agencia no la registró") << false;
        QTest::newRow("la Agencia la registró") << true;
    }
    void muerteEntrePeticiones() {
        QFETCH(bool, procesada);
        Encolar(1, 2500);
        cola_.reset();
        conexion_.reset();
        const QString base = dir_->filePath(QStringLiteral("Facturas.db"));
        Escenario muere = Con(Escenario::Tipo::SinRespuesta);
        muere.Procesar = procesada;
        servidor_->Escenarios << Escenario{} << muere;
        QProcess ayudante;
        servidor_->AlRecibir = [&](int n) {
            if (n == 2)
                ayudante.kill(); // SIGKILL
        };
        auto correr = [&](const QDateTime& hora) {
            ayudante.setProcessChannelMode(QProcess::MergedChannels);
            ayudante.start(QStringLiteral(VELANDRA_AYUDANTE_ENVIO),
                           {base, servidor_->Direccion().toString(), Ca(),
                            agencia_.Ruta("valido.p12"), QString::fromUtf8(ClavePrueba),
                            QString::number(hora.toMSecsSinceEpoch())});
            QVERIFY(ayudante.waitForStarted());
            QTRY_VERIFY_WITH_TIMEOUT(ayudante.state() == QProcess::NotRunning, 90000);
        };
        correr(ahora_);
        QCOMPARE(ayudante.exitStatus(), QProcess::CrashExit);
        QCOMPARE(servidor_->Peticiones.size(), 2);
        servidor_->AlRecibir = {};
        // Otra vez, a la misma hora: quedan 1 500, así que no hay que esperar.
        correr(ahora_);
        QCOMPARE(ayudante.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(ayudante.readAll()).trimmed(),
                 QStringLiteral("peticiones 1 pendientes 500"));
        correr(ahora_.addSecs(60));
        QCOMPARE(QString::fromUtf8(ayudante.readAll()).trimmed(),
                 QStringLiteral("peticiones 1 pendientes 0"));

        QCOMPARE(servidor_->Peticiones.size(), 4);
        PeticionesValidas();
        const QList<int> tamanos{1000, 1000, 1000, 500};
        const QList<int> primeros{1, 1001, 1001, 2001};
        for (int i = 0; i < 4; ++i) {
            const PeticionRecibida& p = servidor_->Peticiones[i];
            QCOMPARE(p.Registros.size(), tamanos[i]);
            for (int k = 0; k < p.Registros.size(); ++k)
                QCOMPARE(p.Registros[k].NumSerie, QStringLiteral("F-%1").arg(primeros[i] + k));
        }
        // La reenviada lleva la indicación de incidencia; la última no.
        QVERIFY(servidor_->Peticiones[2].Incidencia);
        QVERIFY(!servidor_->Peticiones[3].Incidencia);
        QCOMPARE(servidor_->Registrados.size(), 2500);
        for (auto it = servidor_->Registrados.cbegin(); it != servidor_->Registrados.cend(); ++it)
            QCOMPARE(it.value(), 1);

        conexion_ = std::make_unique<ConexionEnvio>(base);
        cola_ = std::make_unique<ColaEnvio>(conexion_->Base(), [this] { return ahora_; });
        QCOMPARE(cola_->Cuentas().Enviados, 2500);
        QCOMPARE(cola_->Cuentas().Pendientes, 0);
        QCOMPARE(Estado(1500).DuplicadoDe.isEmpty(), !procesada);
        QCOMPARE(Estado(2500).Csv, QStringLiteral("A-CSV000000000004"));
    }
};

QTEST_GUILESS_MAIN(TestEnvio)
#include "TestEnvio.moc"

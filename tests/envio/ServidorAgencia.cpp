#include "ServidorAgencia.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSslKey>
#include <QSslSocket>
#include <QTimer>
#include <QXmlStreamReader>

namespace {

// Namespaces bound to the tikR and tik prefixes of every response Contestar builds.
const char* const kNsR = "https://www2.agenciatributaria.gob.es/static_files/common/internet/dep/"
                         "aplicaciones/es/aeat/tike/cont/ws/RespuestaSuministro.xsd";
const char* const kNsSf = "https://www2.agenciatributaria.gob.es/static_files/common/internet/dep/"
                          "aplicaciones/es/aeat/tike/cont/ws/SuministroInformacion.xsd";

// Escapes text before it is placed inside XML, so a name like "Pérez & Souto" stays well formed.
QString Esc(const QString& t) {
    return t.toHtmlEscaped();
}

// Lo que la prueba necesita saber de la petición, leído por su cuenta (no
// con el código del programa).
void LeerPeticion(PeticionRecibida& p) {
    // Keeps in camino the stack of open element names. A RegistroAlta or RegistroAnulacion start
    // resets reg, and its end appends reg to p.Registros.
    QXmlStreamReader r(p.Cuerpo);
    QStringList camino;
    RegistroRecibido reg;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            const QString n = r.name().toString();
            camino << n;
            if (n == QLatin1String("RegistroAlta") || n == QLatin1String("RegistroAnulacion")) {
                reg = {};
                reg.Operacion = n == QLatin1String("RegistroAlta") ? QStringLiteral("Alta")
                                                                   : QStringLiteral("Anulacion");
                // The record element stays pushed on camino and its end pops it; it has no text of
                // its own to read.
                continue;
            }
            // readElementText consumes the end element, so the isEndElement branch never sees it.
            // The name is popped here first to keep camino balanced.
            auto texto = [&] {
                camino.removeLast();
                return r.readElementText().trimmed();
            };
            // Cabecera anywhere on the path counts, so NIF and NombreRazon under ObligadoEmision
            // are found too.
            if (camino.contains(QLatin1String("Cabecera"))) {
                if (n == QLatin1String("NIF"))
                    p.NifCabecera = texto();
                else if (n == QLatin1String("NombreRazon"))
                    p.NombreCabecera = texto();
                else if (n == QLatin1String("Incidencia"))
                    p.Incidencia = texto() == QLatin1String("S");
            } else if (camino.size() >= 2 &&
                       camino[camino.size() - 2] == QLatin1String("IDFactura")) {
                // startsWith also matches the anulación forms. For example, NumSerieFacturaAnulada
                // fills NumSerie just like NumSerieFactura does.
                if (n.startsWith(QLatin1String("IDEmisorFactura")))
                    reg.Nif = texto();
                else if (n.startsWith(QLatin1String("NumSerieFactura")))
                    reg.NumSerie = texto();
                else if (n.startsWith(QLatin1String("FechaExpedicionFactura")))
                    reg.Fecha = texto();
            } else if (n == QLatin1String("Subsanacion") &&
                       camino[camino.size() - 2] == QLatin1String("RegistroAlta")) {
                // Only a Subsanacion directly under RegistroAlta marks the record as a correction;
                // under an annulment it is ignored.
                reg.Subsanacion = texto() == QLatin1String("S");
            }
        } else if (r.isEndElement()) {
            // Ends of elements read by texto never reach this branch, so each pop matches a push.
            camino.removeLast();
            if (r.name() == QLatin1String("RegistroAlta") ||
                r.name() == QLatin1String("RegistroAnulacion"))
                p.Registros << reg;
        }
    }
}

// A SOAP 1.1 Fault whose faultcode is env: followed by codigo, with the escaped text as
// faultstring.
QByteArray Falta(const QString& codigo, const QString& texto) {
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<env:Envelope "
                          "xmlns:env=\"http://schemas.xmlsoap.org/soap/envelope/\"><env:Body>"
                          "<env:Fault><faultcode>env:%1</faultcode><faultstring>%2</faultstring>"
                          "<detail><callstack>WSExcepcion</callstack></detail></env:Fault>"
                          "</env:Body></env:Envelope>\n")
        .arg(codigo, Esc(texto))
        .toUtf8();
}

// openssl con esos argumentos: vacío si fue bien; si no, lo que dijo.
QString Openssl(const QStringList& args) {
    QProcess p;
    // stderr is merged into stdout so that a failure returns what openssl printed. It waits up to
    // 120 s, and only a normal exit with code 0 counts as success.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("openssl"), args);
    if (!p.waitForFinished(120000))
        return QStringLiteral("openssl no terminó: ") + p.errorString();
    if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
        return {};
    return QString::fromUtf8(p.readAll());
}

} // namespace

QString CrearCertificadoServidor(const QDir& d) {
    QFile ext(d.filePath(QStringLiteral("servidor.ext")));
    if (!ext.open(QIODevice::WriteOnly))
        return QStringLiteral("no se pudo escribir servidor.ext");
    ext.write("basicConstraints=CA:FALSE\nsubjectAltName=IP:127.0.0.1\n"
              "keyUsage=critical,digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\n");
    ext.close();
    const QString e =
        Openssl({QStringLiteral("req"), QStringLiteral("-new"), QStringLiteral("-newkey"),
                 QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"),
                 d.filePath(QStringLiteral("servidor.key")), QStringLiteral("-out"),
                 d.filePath(QStringLiteral("servidor.csr")), QStringLiteral("-subj"),
                 QStringLiteral("/CN=127.0.0.1")});
    if (!e.isEmpty())
        return e;
    return Openssl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                    d.filePath(QStringLiteral("servidor.csr")), QStringLiteral("-CA"),
                    d.filePath(QStringLiteral("ca.pem")), QStringLiteral("-CAkey"),
                    d.filePath(QStringLiteral("ca.key")), QStringLiteral("-CAcreateserial"),
                    QStringLiteral("-days"), QStringLiteral("30"), QStringLiteral("-extfile"),
                    d.filePath(QStringLiteral("servidor.ext")), QStringLiteral("-out"),
                    d.filePath(QStringLiteral("servidor.pem"))});
}

QSslConfiguration TlsServidor(const QDir& d) {
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // value(0) gives a null certificate if servidor.pem is missing or empty; callers must check
    // for it.
    tls.setLocalCertificate(
        QSslCertificate::fromPath(d.filePath(QStringLiteral("servidor.pem"))).value(0));
    QFile clave(d.filePath(QStringLiteral("servidor.key")));
    // The key is set only if the file opens, and otherwise stays null.
    if (clave.open(QIODevice::ReadOnly))
        tls.setPrivateKey(QSslKey(clave.readAll(), QSsl::Rsa));
    tls.setCaCertificates(QSslCertificate::fromPath(d.filePath(QStringLiteral("ca.pem"))));
    // VerifyPeer makes the handshake demand a client certificate issued under ca.pem.
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    return tls;
}

// validador_ is a reference, so the validator must outlive the server.
ServidorAgencia::ServidorAgencia(const QSslConfiguration& tls, const ValidadorAgencia& validador)
    : validador_(validador) {
    servidor_.setSslConfiguration(tls);
    // A handshake that stalls is dropped after 5 s.
    servidor_.setHandshakeTimeout(5000);
    connect(&servidor_, &QTcpServer::pendingConnectionAvailable, this, [this] {
        // Drains every pending connection, since one signal may stand for several.
        while (QTcpSocket* s = servidor_.nextPendingConnection())
            Atender(static_cast<QSslSocket*>(s));
    });
    // Port 0 lets the system pick a free port. Direccion reads it back.
    servidor_.listen(QHostAddress::LocalHost, 0);
}

QUrl ServidorAgencia::Direccion() const {
    return QUrl(
        QStringLiteral("https://127.0.0.1:%1/wlpl/TIKE-CONT/ws/SistemaFacturacion/VerifactuSOAP")
            .arg(servidor_.serverPort()));
}

void ServidorAgencia::RegistrarDeAntes(const RegistroRecibido& r, const QString& estado) {
    // Marks the key as already registered under the fixed request id and the given state. The next
    // non-correction submission of that key is then answered with 3000 and these values.
    Registrados[r.Clave()] = 1;
    idPeticion_[r.Clave()] = QStringLiteral("OTROSISTEMA01");
    estadoRegistrado_[r.Clave()] = estado;
}

void ServidorAgencia::Atender(QSslSocket* s) {
    // One buffer per connection, kept alive by the lambda that captures it. Chunks accumulate
    // until the whole request is in.
    auto bufer = std::make_shared<QByteArray>();
    connect(s, &QSslSocket::disconnected, s, &QObject::deleteLater);
    connect(s, &QIODevice::readyRead, this, [this, s, bufer] {
        *bufer += s->readAll();
        const qsizetype fin = bufer->indexOf("\r\n\r\n");
        if (fin < 0)
            return;
        // The headers are reparsed on every readyRead until the body is complete. Names are
        // lowercased, and trimming drops the trailing "\r" left by splitting on "\n".
        const QList<QByteArray> lineas = bufer->left(fin).split('\n');
        qsizetype largo = -1;
        PeticionRecibida p;
        for (const QByteArray& l : lineas) {
            const qsizetype dos = l.indexOf(':');
            if (dos < 0)
                continue;
            const QByteArray nombre = l.left(dos).trimmed().toLower();
            const QByteArray valor = l.mid(dos + 1).trimmed();
            if (nombre == "content-length")
                largo = valor.toLongLong();
            else if (nombre == "content-type")
                p.TipoContenido = valor;
            else if (nombre == "soapaction")
                p.AccionSoap = valor;
        }
        // For example, headers ending at fin = 200 with Content-Length 1000 need 1204 bytes. A
        // request without Content-Length is never answered.
        if (largo < 0 || bufer->size() < fin + 4 + largo)
            return;
        p.Cuerpo = bufer->mid(fin + 4, largo);
        bufer->clear();
        p.SujetoCliente = s->peerCertificate().subjectInfo(QSslCertificate::CommonName).join(u',');
        // Validation errors are kept on the request for the tests; a request that does not
        // validate is still answered.
        p.Errores = validador_.Validar(p.Cuerpo, {QStringLiteral("RegFactuSistemaFacturacion")});
        LeerPeticion(p);
        // Numbered from 1, as AlRecibir expects. It is incremented before Contestar, which builds
        // the request id and CSV from cuenta_.
        const int numero = ++cuenta_;
        // Scenarios are consumed one per request, in order; once the list is empty, a default
        // Agencia reply is used.
        const Escenario e = Escenarios.isEmpty() ? Escenario{} : Escenarios.takeFirst();
        int estadoHttp = 200;
        p.Respuesta = Contestar(p, e, estadoHttp);
        // The request is recorded before AlRecibir and before any reply, so it appears in
        // Peticiones even if the caller is killed or no reply is sent.
        Peticiones << p;
        if (AlRecibir)
            AlRecibir(numero);
        // Contestar has already run, so with Procesar the records are registered even though
        // nothing is written back.
        if (e.Clase == Escenario::Tipo::SinRespuesta)
            return; // se queda callado; el cliente se cansa de esperar
        // Contestar only produces 200, 500 or 503.
        const char* razon = estadoHttp == 200   ? "OK"
                            : estadoHttp == 500 ? "Internal Server Error"
                                                : "Service Unavailable";
        // Connection: close plus disconnectFromHost ends each connection after one reply.
        QByteArray http =
            QByteArrayLiteral("HTTP/1.1 ") + QByteArray::number(estadoHttp) + ' ' + razon +
            "\r\nContent-Type: " + (estadoHttp == 503 ? "text/html" : "text/xml; charset=utf-8") +
            "\r\nContent-Length: " + QByteArray::number(p.Respuesta.size()) +
            "\r\nConnection: close\r\n\r\n" + p.Respuesta;
        s->write(http);
        s->disconnectFromHost();
    });
}

QByteArray ServidorAgencia::Contestar(PeticionRecibida& p, const Escenario& e, int& estadoHttp) {
    // The fault and 503 cases return early and register nothing. SinRespuesta without Procesar
    // does the same. Agencia, and SinRespuesta with Procesar, fall through to the normal
    // registration.
    switch (e.Clase) {
    case Escenario::Tipo::FaltaCliente:
        estadoHttp = 500;
        // The same fault text is validated against the Fault element and then returned.
        p.ErroresRespuesta =
            validador_.Validar(Falta(QStringLiteral("Client"), e.Falta), {QStringLiteral("Fault")});
        return Falta(QStringLiteral("Client"), e.Falta);
    case Escenario::Tipo::FaltaServidor:
        estadoHttp = 500;
        p.ErroresRespuesta =
            validador_.Validar(Falta(QStringLiteral("Server"), QStringLiteral("Error interno")),
                               {QStringLiteral("Fault")});
        return Falta(QStringLiteral("Server"), QStringLiteral("Error interno"));
    case Escenario::Tipo::Http503:
        estadoHttp = 503;
        return QByteArrayLiteral("<html><body>Servicio no disponible</body></html>");
    case Escenario::Tipo::SinRespuesta:
        if (!e.Procesar)
            return {};
        break;
    case Escenario::Tipo::Agencia:
        break;
    }

    // PET plus cuenta_ padded to 8 digits: the first request becomes PET00000001.
    const QString idPeticion = QStringLiteral("PET%1").arg(cuenta_, 8, 10, QLatin1Char('0'));
    QString lineas;
    int correctos = 0, incorrectos = 0, conErrores = 0;
    for (int i = 0; i < p.Registros.size(); ++i) {
        const RegistroRecibido& r = p.Registros[i];
        QString estado = QStringLiteral("Correcto"), extra;
        // An already registered key that is not a correction is rejected with 3000. The reply
        // carries the request id and state of its earlier registration, and this check takes
        // precedence over the scenario's maps.
        if (Registrados.value(r.Clave()) > 0 && !r.Subsanacion) {
            estado = QStringLiteral("Incorrecto");
            extra = QStringLiteral("<tikR:CodigoErrorRegistro>3000</tikR:CodigoErrorRegistro>"
                                   "<tikR:DescripcionErrorRegistro>Registro de facturación "
                                   "duplicado.</tikR:DescripcionErrorRegistro>"
                                   "<tikR:RegistroDuplicado><tik:IdPeticionRegistroDuplicado>%1"
                                   "</tik:IdPeticionRegistroDuplicado><tik:EstadoRegistroDuplicado>"
                                   "%2</tik:EstadoRegistroDuplicado></tikR:RegistroDuplicado>")
                        .arg(idPeticion_.value(r.Clave()), estadoRegistrado_.value(r.Clave()));
        } else if (e.Incorrectos.contains(i) || e.ConErrores.contains(i)) {
            // If a position is in both maps, Incorrectos wins.
            const bool rechazado = e.Incorrectos.contains(i);
            const QPair<int, QString> error = rechazado ? e.Incorrectos[i] : e.ConErrores[i];
            estado =
                rechazado ? QStringLiteral("Incorrecto") : QStringLiteral("AceptadoConErrores");
            extra =
                QStringLiteral("<tikR:CodigoErrorRegistro>%1</tikR:CodigoErrorRegistro>"
                               "<tikR:DescripcionErrorRegistro>%2</tikR:DescripcionErrorRegistro>")
                    .arg(error.first)
                    .arg(Esc(error.second));
        }
        // Rejected records are not registered. Accepted ones increment Registrados and store this
        // request's id and state, which a later duplicate will report.
        if (estado == QLatin1String("Incorrecto")) {
            ++incorrectos;
        } else {
            estado == QLatin1String("Correcto") ? ++correctos : ++conErrores;
            Registrados[r.Clave()] += 1;
            idPeticion_[r.Clave()] = idPeticion;
            estadoRegistrado_[r.Clave()] = estado == QLatin1String("Correcto")
                                               ? QStringLiteral("Correcta")
                                               : QStringLiteral("AceptadaConErrores");
        }
        // Each line echoes the record's received identifiers, escaped, followed by its state and
        // any error details.
        lineas +=
            QStringLiteral("<tikR:RespuestaLinea><tikR:IDFactura><tik:IDEmisorFactura>%1"
                           "</tik:IDEmisorFactura><tik:NumSerieFactura>%2</tik:NumSerieFactura>"
                           "<tik:FechaExpedicionFactura>%3</tik:FechaExpedicionFactura>"
                           "</tikR:IDFactura><tikR:Operacion><tik:TipoOperacion>%4"
                           "</tik:TipoOperacion>%5</tikR:Operacion><tikR:EstadoRegistro>%6"
                           "</tikR:EstadoRegistro>%7</tikR:RespuestaLinea>")
                .arg(Esc(r.Nif), Esc(r.NumSerie), Esc(r.Fecha), r.Operacion,
                     r.Subsanacion ? QStringLiteral("<tik:Subsanacion>S</tik:Subsanacion>")
                                   : QString(),
                     estado, extra);
    }
    // For example, three records with one Incorrecto give ParcialmenteCorrecto. All of them
    // Incorrecto give Incorrecto, and a request with no records gives Correcto.
    const QString estadoEnvio = incorrectos == 0 && conErrores == 0 ? QStringLiteral("Correcto")
                                : correctos + conErrores == 0
                                    ? QStringLiteral("Incorrecto")
                                    : QStringLiteral("ParcialmenteCorrecto");
    QString cabeza;
    // CSV and presentation data appear only if something was accepted. The first request gets
    // A-CSV000000000001 and a timestamp of 10:00:01, since the seconds are cuenta_ % 60.
    if (correctos + conErrores > 0)
        cabeza =
            QStringLiteral("<tikR:CSV>A-%1</tikR:CSV><tikR:DatosPresentacion><tik:NIFPresentador>"
                           "32654321K</tik:NIFPresentador><tik:TimestampPresentacion>"
                           "2026-12-13T10:00:%2+01:00</tik:TimestampPresentacion>"
                           "</tikR:DatosPresentacion>")
                .arg(QStringLiteral("CSV%1").arg(cuenta_, 12, 10, QLatin1Char('0')))
                .arg(cuenta_ % 60, 2, 10, QLatin1Char('0'));
    QByteArray respuesta =
        QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<env:Envelope "
            "xmlns:env=\"http://schemas.xmlsoap.org/soap/envelope/\"><env:Header/>"
            "<env:Body><tikR:RespuestaRegFactuSistemaFacturacion xmlns:tikR=\"%1\" "
            "xmlns:tik=\"%2\">%3<tikR:Cabecera><tik:ObligadoEmision><tik:NombreRazon>%4"
            "</tik:NombreRazon><tik:NIF>%5</tik:NIF></tik:ObligadoEmision></tikR:Cabecera>"
            "<tikR:TiempoEsperaEnvio>%6</tikR:TiempoEsperaEnvio><tikR:EstadoEnvio>%7"
            "</tikR:EstadoEnvio>%8</tikR:RespuestaRegFactuSistemaFacturacion></env:Body>"
            "</env:Envelope>\n")
            .arg(QString::fromLatin1(kNsR), QString::fromLatin1(kNsSf), cabeza,
                 Esc(p.NombreCabecera), Esc(p.NifCabecera))
            .arg(e.Espera)
            .arg(estadoEnvio, lineas)
            .toUtf8();
    // Retocar runs after the registry was updated, so the server keeps what the original reply
    // said. Validation runs on the altered reply, so ErroresRespuesta shows whether it still fits
    // the schema.
    if (e.Retocar)
        respuesta = e.Retocar(respuesta);
    p.ErroresRespuesta =
        validador_.Validar(respuesta, {QStringLiteral("RespuestaRegFactuSistemaFacturacion")});
    return respuesta;
}

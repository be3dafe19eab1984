/*
 * Sends one SOAP POST over HTTPS with a client certificate and waits in a local event loop until
 * the reply finishes, grows too large, or a backup timer aborts it. The TLS setup comes from the
 * credential plus an optional PEM file of extra authorities. The request turns off redirects,
 * HTTP/2, caching and the proxy. Body bytes are collected as they arrive, so an oversized reply
 * can be cut off early. The result is a RespuestaHttp: Llego and the status whenever any HTTP
 * status came back, otherwise a Spanish failure text chosen by the network error kind.
 */
#include "TransporteSoap.h"

#include "CredencialEnvio.h"
#include "FormatoUsuario.h"
#include "RespuestaEnvio.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QSslError>
#include <QTimer>

RespuestaHttp PublicarSoap(const QUrl& destino, const QByteArray& cuerpo,
                           const CredencialEnvio& credencial, const QString& ca, int esperaMs) {
    RespuestaHttp res;
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setProtocol(QSsl::TlsV1_2OrLater);
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    tls.setLocalCertificate(credencial.Certificado);
    tls.setPrivateKey(credencial.Clave);
    // The chain is only sent when the credential has intermediates, and the leaf certificate is
    // put first in it.
    if (!credencial.Cadena.isEmpty())
        tls.setLocalCertificateChain(QList<QSslCertificate>{credencial.Certificado} +
                                     credencial.Cadena);
    if (!ca.isEmpty()) {
        const QList<QSslCertificate> autoridades = QSslCertificate::fromPath(ca, QSsl::Pem);
        // A file that yields no certificates stops here, before any connection, so a bad path
        // shows up as its own failure rather than as a rejected handshake.
        if (autoridades.isEmpty()) {
            res.Fallo =
                QStringLiteral("el fichero de autoridades %1 no tiene ningún certificado").arg(ca);
            return res;
        }
        tls.addCaCertificates(autoridades);
    }

    QNetworkRequest peticion(destino);
    peticion.setSslConfiguration(tls);
    peticion.setHeader(QNetworkRequest::ContentTypeHeader,
                       QByteArrayLiteral("text/xml; charset=utf-8"));
    peticion.setRawHeader("SOAPAction", "\"\"");
    // With manual redirects, a 3xx reply comes back as a status with Llego set and is never
    // followed to another address.
    peticion.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                          QNetworkRequest::ManualRedirectPolicy);
    peticion.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    peticion.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                          QNetworkRequest::AlwaysNetwork);
    peticion.setTransferTimeout(esperaMs);

    QNetworkAccessManager red;
    red.setProxy(QNetworkProxy::NoProxy);
    QNetworkReply* respuesta = red.post(peticion, cuerpo);
    QEventLoop espera;
    bool demasiado = false;
    QObject::connect(respuesta, &QNetworkReply::readyRead, &espera, [&] {
        // The cap is checked before reading. For example, with 900 bytes already kept, 200 more
        // waiting and a cap of 1000, the reply is aborted and nothing more is appended.
        if (respuesta->bytesAvailable() + res.Cuerpo.size() > MaximoBytesRespuesta) {
            demasiado = true;
            // The abort makes the reply emit finished, which ends the loop, and demasiado then
            // takes priority over every other outcome.
            respuesta->abort();
            return;
        }
        res.Cuerpo += respuesta->readAll();
    });
    QObject::connect(respuesta, &QNetworkReply::finished, &espera, &QEventLoop::quit);
    // Por si el plazo de Qt no salta (una conexión que no llega a abrirse).
    QTimer limite;
    limite.setSingleShot(true);
    QObject::connect(&limite, &QTimer::timeout, respuesta, &QNetworkReply::abort);
    // The backup timer runs five seconds past Qt's own timeout, so Qt's timeout normally fires
    // first. An abort from this timer is reported as OperationCanceledError, which gives the same
    // "no respondió" message.
    limite.start(esperaMs + 5000);
    // If the reply has already finished, finished will not fire again and exec would never return.
    // Excluding user input keeps clicks from reaching the windows while the loop waits.
    if (!respuesta->isFinished())
        espera.exec(QEventLoop::ExcludeUserInputEvents);
    limite.stop();
    // Drains bytes that arrived after the last readyRead; skipped after an abort for size.
    if (!demasiado && respuesta->isOpen())
        res.Cuerpo += respuesta->readAll();

    const QVariant estado = respuesta->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (demasiado) {
        res.Fallo = QStringLiteral("la respuesta es demasiado grande");
    } else if (estado.isValid() && estado.toInt() > 0) {
        res.Llego = true;
        res.Estado = estado.toInt();
    } else {
        const QString detalle = respuesta->errorString();
        switch (respuesta->error()) {
        case QNetworkReply::OperationCanceledError:
        case QNetworkReply::TimeoutError:
            // For example, an esperaMs of 30000 is shown as 30 seconds through NumeroUsuario.
            res.Fallo = QStringLiteral("la Agencia no respondió en %1 s")
                            .arg(NumeroUsuario(esperaMs / 1000.0));
            break;
        case QNetworkReply::SslHandshakeFailedError:
            res.Fallo =
                QStringLiteral("no se pudo establecer la conexión segura (%1)").arg(detalle);
            break;
        case QNetworkReply::ConnectionRefusedError:
            res.Fallo = QStringLiteral("el servidor %1 rechazó la conexión").arg(destino.host());
            break;
        case QNetworkReply::HostNotFoundError:
            res.Fallo = QStringLiteral("no se encuentra el servidor %1 (¿hay conexión a "
                                       "Internet?)")
                            .arg(destino.host());
            break;
        case QNetworkReply::RemoteHostClosedError:
            res.Fallo = QStringLiteral("el servidor %1 cerró la conexión sin responder")
                            .arg(destino.host());
            break;
        case QNetworkReply::TemporaryNetworkFailureError:
        case QNetworkReply::NetworkSessionFailedError:
        case QNetworkReply::UnknownNetworkError:
            res.Fallo = QStringLiteral("sin conexión a la red (%1)").arg(detalle);
            break;
        default:
            res.Fallo = detalle;
        }
    }
    // The reply is deleted here, before the manager that created it goes out of scope.
    delete respuesta;
    return res;
}

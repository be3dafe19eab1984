#pragma once

// Una petición SOAP 1.1 por HTTPS con el certificado del proveedor como
// certificado de cliente, esperando la respuesta sin bloquear el resto del
// programa (un bucle de eventos local). Sin redirecciones: solo se habla con
// la dirección dada.

#include <QByteArray>
#include <QString>
#include <QUrl>

struct CredencialEnvio;

struct RespuestaHttp {
    // Llegó una respuesta HTTP (con su código y su cuerpo). Si no, Fallo dice
    // por qué: sin conexión, tiempo agotado, certificado rechazado...
    bool Llego = false;
    int Estado = 0;
    QByteArray Cuerpo;
    QString Fallo;
};

// ca: fichero PEM de autoridades que se añaden a las del sistema (vacío: no
// se añade ninguna). esperaMs: lo más que se espera sin recibir nada.
RespuestaHttp PublicarSoap(const QUrl& destino, const QByteArray& cuerpo,
                           const CredencialEnvio& credencial, const QString& ca, int esperaMs);

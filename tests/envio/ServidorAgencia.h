#pragma once

// Un servidor de prueba que habla como el servicio de la Agencia: HTTPS en
// 127.0.0.1 que exige certificado de cliente, SOAP 1.1; valida cada
// petición contra los esquemas oficiales y contesta, petición a petición,
// según una tabla de escenarios, con respuestas que también se validan.
// Como la Agencia, recuerda lo que ya registró: un registro que vuelve sin
// ser subsanación es un duplicado (3000).

#include "ValidadorAgencia.h"

#include <QDir>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSslConfiguration>
#include <QSslServer>
#include <QUrl>
#include <functional>

struct Escenario {
    enum class Tipo { Agencia, FaltaCliente, FaltaServidor, Http503, SinRespuesta };
    Tipo Clase = Tipo::Agencia;
    // Posición del registro en la petición (desde 0) → código y texto.
    QMap<int, QPair<int, QString>> ConErrores, Incorrectos;
    int Espera = 60; // TiempoEsperaEnvio
    // SinRespuesta: la Agencia sí registró la petición (la respuesta se perdió).
    bool Procesar = false;
    QString Falta = QStringLiteral("Codigo[4104].El NIF del titular en la cabecera no está "
                                   "identificado. NIF:89890001K");
    // Agencia: cambia la respuesta ya hecha (la Agencia sí registró lo que
    // dice la original), para ver qué se hace con una que no cuadra.
    std::function<QByteArray(const QByteArray&)> Retocar;
};

struct RegistroRecibido {
    QString Nif, NumSerie, Fecha, Operacion;
    bool Subsanacion = false;
    QString Clave() const { return Nif + u'|' + NumSerie + u'|' + Fecha + u'|' + Operacion; }
};

struct PeticionRecibida {
    QByteArray Cuerpo;
    QStringList Errores; // de la validación; vacía si valía
    QString NifCabecera, NombreCabecera;
    bool Incidencia = false;
    QList<RegistroRecibido> Registros;
    QString SujetoCliente; // del certificado del cliente
    QByteArray TipoContenido, AccionSoap;
    QByteArray Respuesta;
    QStringList ErroresRespuesta;
};

// servidor.pem y servidor.key para 127.0.0.1, de la autoridad de prueba
// (ca.pem, ca.key de scripts/certificados-prueba.sh) de la carpeta. Vacío si
// fue bien; si no, lo que dijo openssl.
QString CrearCertificadoServidor(const QDir& carpeta);
// La configuración del servidor: su certificado, y solo clientes con uno de
// la autoridad de prueba.
QSslConfiguration TlsServidor(const QDir& carpeta);

class ServidorAgencia : public QObject {
    Q_OBJECT
public:
    ServidorAgencia(const QSslConfiguration& tls, const ValidadorAgencia& validador);
    QUrl Direccion() const;

    // Los escenarios de las siguientes peticiones, por orden; sin ninguno,
    // la Agencia normal.
    QList<Escenario> Escenarios;
    QList<PeticionRecibida> Peticiones;
    // Clave del registro → veces que la Agencia lo registró (0 o 1).
    QHash<QString, int> Registrados;
    // Se llama con el número (desde 1) de cada petición que llega, antes de
    // contestarla.
    std::function<void(int)> AlRecibir;

    // Registra la clave como si la hubiera enviado otro sistema, con ese
    // estado (Correcta, AceptadaConErrores, Anulada).
    void RegistrarDeAntes(const RegistroRecibido& r,
                          const QString& estado = QStringLiteral("Correcta"));

private:
    void Atender(QSslSocket* s);
    QByteArray Contestar(PeticionRecibida& p, const Escenario& e, int& estadoHttp);

    QSslServer servidor_;
    const ValidadorAgencia& validador_;
    QHash<QString, QString> idPeticion_;       // clave → IdPeticion que la registró
    QHash<QString, QString> estadoRegistrado_; // clave → Correcta / AceptadaConErrores
    int cuenta_ = 0;
};

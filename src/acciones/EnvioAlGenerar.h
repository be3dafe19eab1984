#pragma once

// El envío a la Agencia Tributaria (modo VERI*FACTU) sin ventanas: la
// credencial de la sesión, el envío de la cola en un hilo y el que sigue a
// cada factura generada, que se programa solo cuando la Agencia pide esperar.

#include "AjustesEnvio.h"
#include "ColaEnvio.h"
#include "CredencialEnvio.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class Dialogos;
class QThread;

// Lo que comparten la ventana y el hilo que envía.
struct TrabajoEnvio {
    std::atomic<bool> cancelado{false};
    ResultadoEnvio resultado;
    QString error;
};

// La credencial de la sesión, o la del certificado abierto ahora con su
// contraseña pedida en su diálogo (si `pedir`); nullopt si se canceló o no
// sirve. Lo que no sirve va a `motivo` si se da; si no, se dice en un diálogo.
std::optional<CredencialEnvio> CredencialDeSesion(const QString& carpeta, Dialogos& dialogos,
                                                  bool pedir = true, QString* motivo = nullptr);

// Envía la cola del libro `base` en el hilo que llama (con su propia
// conexión: una conexión no se comparte entre hilos) y deja lo que pasó en
// el trabajo. alSalir, antes de cada petición, con sus registros y su
// número. Nunca lanza.
void EnviarEnEsteHilo(TrabajoEnvio& trabajo, const QString& base, const AjustesEnvio& ajustes,
                      const CredencialEnvio& credencial, bool ahora,
                      const std::function<void(qsizetype, int)>& alSalir);

// Lo que dice de la cola la línea de estado de la ventana principal; vacío
// fuera de VERI*FACTU con la cola vacía (o sin libro).
QString TextoEnvioDeCarpeta(const QString& carpeta);

// El envío que sigue a cada factura generada en VERI*FACTU: lo que espera
// sale a la Agencia en otro hilo, sin espera modal, uno a la vez. La
// contraseña se pide solo al generar y si la sesión aún no la tiene; si la
// Agencia pidió esperar, un temporizador lo envía cuando acaba la espera (y
// lo mismo con el reintento de lo que no tuvo respuesta). La cola del libro
// manda: lo que no salió sale la próxima vez.
class EnvioAlGenerar : public QObject {
public:
    EnvioAlGenerar(QString carpeta, Dialogos& dialogos, QObject* padre = nullptr);
    // Espera la respuesta de la petición en curso; no sale ninguna más.
    ~EnvioAlGenerar() override;

    // Tras generar: envía ya o lo programa. Devuelve lo que decir en la
    // línea de estado (vacío fuera de VERI*FACTU o sin nada que enviar).
    // pedirClave: false si el usuario acaba de cancelarla al generar.
    QString TrasGenerar(bool pedirClave = true);
    bool Enviando() const { return hilo_ != nullptr; }
    // No sale ninguna petición más (la que ya salió se espera) ni se programa.
    void Detener();
    // Cuándo saldrá lo programado; inválida si nada.
    QDateTime Programado() const { return programado_; }

    // Al acabar cada envío (y al saltar lo programado), con lo que decir en
    // la línea de estado.
    std::function<void(const QString&)> AlTerminar;

private:
    QString Intentar(bool pedirClave, bool decirSinClave);
    void Programar(const QDateTime& hasta);
    void Terminado();

    QString carpeta_;
    Dialogos& dialogos_;
    QTimer temporizador_;
    QDateTime programado_;
    QThread* hilo_ = nullptr;
    std::shared_ptr<TrabajoEnvio> trabajo_;
    bool detenido_ = false;
};

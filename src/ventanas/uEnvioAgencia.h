#pragma once

// «Enviar ahora» desde la ventana (modo VERI*FACTU): lo que espera en la cola
// sale a la Agencia Tributaria en otro hilo, con una espera que enseña lo que
// se envía y se puede cancelar entre peticiones; la ventana sigue
// pintándose. La contraseña del certificado se pide una vez por sesión
// (SesionEnvio) y lo que respondió la Agencia de cada registro se dice al
// terminar, con lo que hay que hacer.

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

class Dialogos;
class QThread;
class QWidget;
struct TrabajoEnvio;

// Envía lo que espera en el libro de la carpeta, respetando la espera de la
// Agencia (si hay que esperar, dice hasta cuándo y no pide nada). Devuelve
// true si salió alguna petición (el libro cambió).
bool EnviarAhora(const QString& carpeta, Dialogos& dialogos, QWidget* padre);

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

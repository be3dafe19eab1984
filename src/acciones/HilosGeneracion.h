#pragma once

// Los hilos con los que "generar" comprueba y escribe a la vez que compone:
// la lectura de un documento grande mientras se va componiendo, y un hilo que
// hace en orden lo que se le encarga (en una tanda, comprobar y escribir cada
// factura mientras se prepara la siguiente).

#include "LectorFacturae.h"

#include <QByteArray>
#include <QByteArrayView>

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

// La lectura de la comprobación de un documento grande (de varios trozos) en
// otro hilo, a la vez que se compone y se escribe: generar cuesta poco más
// que comprobar. Los trozos pasan por unas pocas piezas fijas que se
// reutilizan (la memoria no crece con el documento ni se pide y se suelta un
// búfer por trozo). Lo que oye el lector (la comprobación y el asiento) corre
// en ese hilo; el libro, no.
class LecturaEnHilo {
public:
    explicit LecturaEnHilo(LectorFacturae::Oyente oyente);
    ~LecturaEnHilo();
    LecturaEnHilo(const LecturaEnHilo&) = delete;
    LecturaEnHilo& operator=(const LecturaEnHilo&) = delete;

    void Dar(QByteArrayView trozo);
    // Espera a que se lea todo lo dado; relanza lo que lanzó la lectura.
    LectorFacturae::Resultado Terminar();

private:
    void Poner(QByteArrayView pieza, bool fin);
    void Correr();

    LectorFacturae lector_;
    std::mutex mutex_;
    std::condition_variable hay_, hueco_;
    std::deque<std::pair<QByteArray, bool>> cola_;
    std::vector<QByteArray> libres_;
    bool acabado_ = false;
    LectorFacturae::Resultado resultado_;
    std::exception_ptr fallo_;
    std::thread hilo_;
};

// Un hilo que hace, uno tras otro y en el orden dado, lo que se le encarga.
// Al destruirse acaba lo encargado.
class HiloDeTrabajo {
public:
    HiloDeTrabajo();
    ~HiloDeTrabajo();
    HiloDeTrabajo(const HiloDeTrabajo&) = delete;
    HiloDeTrabajo& operator=(const HiloDeTrabajo&) = delete;

    // Lo encargado no lanza: lo que salga mal lo deja dicho en sus datos.
    std::future<void> Encargar(std::function<void()> tarea);

private:
    void Correr();

    std::mutex mutex_;
    std::condition_variable hay_;
    std::deque<std::packaged_task<void()>> cola_;
    bool fin_ = false;
    std::thread hilo_;
};

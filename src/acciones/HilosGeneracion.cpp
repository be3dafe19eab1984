/*
 * Runs two kinds of background thread for generation. LecturaEnHilo feeds a document to a
 * LectorFacturae on its own thread through a bounded queue: Dar copies pieces into a fixed set of
 * reused buffers, Correr hands them to the reader and returns each buffer, and Terminar sends the
 * end mark, joins the thread, and gives back the result or rethrows the reader's exception.
 * HiloDeTrabajo runs queued tasks one at a time in the order given.
 */
#include "HilosGeneracion.h"

#include <algorithm>
#include <cstring>

namespace {

// Pieces are at most 256 KiB and three buffers circulate, so a 600 KiB chunk goes as 256, 256 and
// 88 KiB.
constexpr qsizetype kPieza = qsizetype(256) * 1024;
constexpr std::size_t kPiezas = 3;

} // namespace

LecturaEnHilo::LecturaEnHilo(LectorFacturae::Oyente oyente) : lector_(std::move(oyente)) {
    libres_.resize(kPiezas);
    hilo_ = std::thread([this] { Correr(); });
}

LecturaEnHilo::~LecturaEnHilo() {
    if (hilo_.joinable()) {
        Poner({}, true);
        hilo_.join();
    }
}

void LecturaEnHilo::Dar(QByteArrayView trozo) {
    while (!trozo.isEmpty()) {
        const qsizetype n = std::min(trozo.size(), kPieza);
        Poner(trozo.first(n), false);
        trozo = trozo.sliced(n);
    }
}

LectorFacturae::Resultado LecturaEnHilo::Terminar() {
    Poner({}, true);
    hilo_.join();
    if (fallo_)
        std::rethrow_exception(fallo_);
    return resultado_;
}

// Copia la pieza en un búfer libre (espera a que lo haya) y la encola; el fin
// no ocupa ninguno.
void LecturaEnHilo::Poner(QByteArrayView pieza, bool fin) {
    std::unique_lock cerrojo(mutex_);
    QByteArray bufer;
    if (!fin) {
        // Blocks the caller while all three buffers are in use; once the reader has finished, even
        // by an exception, the piece is dropped rather than waiting forever.
        hueco_.wait(cerrojo, [this] { return !libres_.empty() || acabado_; });
        if (acabado_)
            return;
        bufer = std::move(libres_.back());
        libres_.pop_back();
        // The copy is made without the lock, so the reader thread can keep taking pieces in the
        // meantime.
        cerrojo.unlock();
        // Dentro de la capacidad que ya tiene: sin pedir memoria.
        bufer.resize(pieza.size());
        std::memcpy(bufer.data(), pieza.data(), std::size_t(pieza.size()));
        cerrojo.lock();
    } else if (acabado_) {
        return;
    }
    cola_.push_back({std::move(bufer), fin});
    hay_.notify_one();
}

void LecturaEnHilo::Correr() {
    try {
        for (;;) {
            std::pair<QByteArray, bool> siguiente;
            {
                std::unique_lock cerrojo(mutex_);
                hay_.wait(cerrojo, [this] { return !cola_.empty(); });
                siguiente = std::move(cola_.front());
                cola_.pop_front();
            }
            if (siguiente.second)
                break;
            lector_.Dar(siguiente.first);
            std::lock_guard cerrojo(mutex_);
            libres_.push_back(std::move(siguiente.first));
            hueco_.notify_one();
        }
        resultado_ = lector_.Terminar();
    } catch (...) {
        fallo_ = std::current_exception();
    }
    // acabado_ is set on both the normal and the failing path, and notify_all wakes any Poner
    // still waiting for a buffer.
    std::lock_guard cerrojo(mutex_);
    acabado_ = true;
    hueco_.notify_all();
}

HiloDeTrabajo::HiloDeTrabajo() : hilo_([this] { Correr(); }) {}

HiloDeTrabajo::~HiloDeTrabajo() {
    {
        std::lock_guard cerrojo(mutex_);
        fin_ = true;
    }
    hay_.notify_one();
    hilo_.join();
}

std::future<void> HiloDeTrabajo::Encargar(std::function<void()> tarea) {
    std::packaged_task<void()> t(std::move(tarea));
    std::future<void> hecha = t.get_future();
    {
        std::lock_guard cerrojo(mutex_);
        cola_.push_back(std::move(t));
    }
    hay_.notify_one();
    return hecha;
}

void HiloDeTrabajo::Correr() {
    for (;;) {
        std::packaged_task<void()> t;
        {
            std::unique_lock cerrojo(mutex_);
            hay_.wait(cerrojo, [this] { return !cola_.empty() || fin_; });
            // Returns only when fin_ is set and the queue is empty, so the destructor lets every
            // queued task run first.
            if (cola_.empty())
                return;
            t = std::move(cola_.front());
            cola_.pop_front();
        }
        t();
    }
}

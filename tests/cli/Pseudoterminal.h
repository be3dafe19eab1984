#pragma once

// Un terminal de mentira para las órdenes que se portan distinto ante una
// persona (la línea de progreso, la contraseña sin eco).
#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

// Un pseudoterminal para el hijo: el lado maestro y el esclavo, abierto
// también aquí para que lo escrito siga ahí cuando el hijo cierre y para
// mirar su modo.
class Pseudoterminal {
public:
    Pseudoterminal() : maestro_(::posix_openpt(O_RDWR | O_NOCTTY)) {
        if (maestro_ < 0 || ::grantpt(maestro_) != 0 || ::unlockpt(maestro_) != 0)
            return;
        esclavo_ = QString::fromLocal8Bit(::ptsname(maestro_));
        propio_ = ::open(QFile::encodeName(esclavo_).constData(), O_RDWR | O_NOCTTY);
    }
    ~Pseudoterminal() {
        if (propio_ >= 0)
            ::close(propio_);
        if (maestro_ >= 0)
            ::close(maestro_);
    }
    Pseudoterminal(const Pseudoterminal&) = delete;
    Pseudoterminal& operator=(const Pseudoterminal&) = delete;

    bool Abierto() const { return propio_ >= 0; }
    const QString& Esclavo() const { return esclavo_; }
    // Como si se tecleara.
    bool Teclear(const QByteArray& texto) const {
        return ::write(maestro_, texto.constData(), std::size_t(texto.size())) ==
               ssize_t(texto.size());
    }
    // El terminal repite lo que se teclea.
    bool ConEco() const {
        termios t{};
        return ::tcgetattr(propio_, &t) == 0 && (t.c_lflag & ECHO) != 0;
    }
    // Lo que hay por leer en el lado maestro.
    QByteArray Leer() const {
        QByteArray leido;
        char trozo[4096];
        for (;;) {
            pollfd pf{maestro_, POLLIN, 0};
            if (::poll(&pf, 1, 200) <= 0)
                break;
            const ssize_t n = ::read(maestro_, trozo, sizeof trozo);
            if (n <= 0)
                break;
            leido.append(trozo, n);
        }
        return leido;
    }

private:
    int maestro_ = -1, propio_ = -1;
    QString esclavo_;
};

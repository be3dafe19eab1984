// La contraseña del certificado en velandra-cli (ClaveCli.h).
#include "ClaveCli.h"

#include "Certificado.h"
#include "Sesion.h"

#include "Error.h"

#include <QByteArray>
#include <openssl/crypto.h>

#include <array>
#include <cstdio>
#include <optional>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <termios.h>
#include <unistd.h>
#endif

namespace {

// Una línea de contraseña más larga no es una contraseña: es otro fichero
// dado por error a la entrada estándar.
constexpr std::size_t LargoMaximoClave = 1024;

#ifdef Q_OS_UNIX

// El terminal tal como estaba antes de quitarle el eco, para devolvérselo
// aunque una señal (Ctrl+C) corte la espera: si no, quedaría sin eco.
termios terminalAntes{};
volatile std::sig_atomic_t sinEco = 0;
constexpr std::array SenalesQueCortan{SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void DevolverTerminalYSalir(int senal) {
    if (sinEco) {
        ::tcsetattr(STDIN_FILENO, TCSANOW, &terminalAntes);
        [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, "\n", 1);
    }
    std::signal(senal, SIG_DFL);
    std::raise(senal);
}

// Mientras vive, el terminal de la entrada estándar no repite lo que se
// escribe.
class SinEco {
public:
    SinEco() {
        if (::tcgetattr(STDIN_FILENO, &terminalAntes) != 0)
            return;
        activo_ = true;
        struct sigaction accion {};
        accion.sa_handler = DevolverTerminalYSalir;
        sigemptyset(&accion.sa_mask);
        for (std::size_t i = 0; i < SenalesQueCortan.size(); ++i)
            ::sigaction(SenalesQueCortan[i], &accion, &antes_[i]);
        termios callado = terminalAntes;
        callado.c_lflag &= ~tcflag_t(ECHO);
        sinEco = 1;
        if (::tcsetattr(STDIN_FILENO, TCSAFLUSH, &callado) != 0)
            sinEco = 0;
    }
    ~SinEco() {
        if (!activo_)
            return;
        if (sinEco)
            ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &terminalAntes);
        sinEco = 0;
        for (std::size_t i = 0; i < SenalesQueCortan.size(); ++i)
            ::sigaction(SenalesQueCortan[i], &antes_[i], nullptr);
    }
    SinEco(const SinEco&) = delete;
    SinEco& operator=(const SinEco&) = delete;

private:
    bool activo_ = false;
    std::array<struct sigaction, SenalesQueCortan.size()> antes_{};
};

} // namespace

bool EntradaEsTerminal() {
    return ::isatty(STDIN_FILENO) == 1;
}

namespace {

// Un byte de la entrada estándar, sin búfer de por medio que guarde una
// copia; -1 al final.
int LeerByte() {
    unsigned char c = 0;
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n == 1)
            return c;
        if (n < 0 && errno == EINTR)
            continue;
        return -1;
    }
}

} // namespace

#else

// Fuera de Unix no se pregunta en el terminal: la contraseña llega con
// --clave-stdin.
} // namespace

bool EntradaEsTerminal() {
    return false;
}

namespace {

int LeerByte() {
    static const bool sinBufer = std::setvbuf(stdin, nullptr, _IONBF, 0) == 0;
    Q_UNUSED(sinBufer);
    const int c = std::fgetc(stdin);
    return c == EOF ? -1 : c;
}

} // namespace

#endif

// La primera línea de la entrada estándar, sin su fin de línea ("\n" o
// "\r\n"). En un terminal, sin eco y tras la pregunta en la salida de error.
ClaveSecreta LeerClave(const QString& queNoSeHace) {
    const bool terminal = EntradaEsTerminal();
    std::array<char, LargoMaximoClave> bytes{};
    std::size_t largo = 0;
    bool algo = false, larga = false;
    {
#ifdef Q_OS_UNIX
        std::optional<SinEco> callado;
        if (terminal)
            callado.emplace();
#endif
        if (terminal) {
            static const QByteArray pregunta =
                QStringLiteral("Contraseña del certificado: ").toLocal8Bit();
            std::fwrite(pregunta.constData(), 1, std::size_t(pregunta.size()), stderr);
            std::fflush(stderr);
        }
        for (int c = LeerByte(); c >= 0; c = LeerByte()) {
            algo = true;
            if (c == '\n')
                break;
            // Lo que sobra se lee hasta el fin de la línea y se tira: en un
            // terminal, quedaría para el intérprete de órdenes.
            if (largo == bytes.size())
                larga = true;
            else
                bytes[largo++] = char(c);
        }
        // Sin eco, el salto de línea de Intro no se ha visto.
        if (terminal) {
            std::fputc('\n', stderr);
            std::fflush(stderr);
        }
    }
    if (largo > 0 && bytes[largo - 1] == '\r')
        --largo;
    if (larga || !algo) {
        OPENSSL_cleanse(bytes.data(), bytes.size());
        throw ErrorVelandra(
            larga ? QStringLiteral("La contraseña del certificado es demasiado larga (más de %1 "
                                   "bytes): %2.")
                        .arg(LargoMaximoClave)
                        .arg(queNoSeHace)
                  : QStringLiteral("No se ha dado la contraseña del certificado: %1.")
                        .arg(queNoSeHace));
    }
    // Del texto del sistema a UTF-8, como la guarda ClaveSecreta; cada copia
    // se pone a cero.
    QString texto = QString::fromLocal8Bit(bytes.data(), qsizetype(largo));
    OPENSSL_cleanse(bytes.data(), bytes.size());
    return ClaveSecreta::DesdeTexto(texto);
}

std::shared_ptr<const CertificadoFirma>
CertificadoEnSesion(const QString& carpeta, const QString& ruta, const QString& queNoSeHace) {
    return Sesion::DelPrograma().Abrir(carpeta, ruta, [&queNoSeHace](const QString& fichero) {
        return std::optional<CertificadoFirma>(
            CertificadoFirma::Abrir(fichero, LeerClave(queNoSeHace)));
    });
}

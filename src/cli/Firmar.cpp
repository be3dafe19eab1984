// velandra-cli firmar: firma una factura Facturae sin firmar con el
// certificado del propio proveedor (un fichero PKCS#12), sin AutoFirma. La
// firmada va junto a ella con el nombre que le daría AutoFirma (...XSIG), o
// en --salida; después se anota en el libro de facturas.
//
// Antes de pedir la contraseña se mira todo lo que no la necesita: la
// factura (la comprobación: con errores no se firma; los avisos se dicen),
// el destino y que el certificado se pueda leer. La contraseña se pide en el
// terminal sin eco o, con --clave-stdin, se lee de la primera línea de la
// entrada estándar; nunca se escribe y se borra de la memoria en cuanto ha
// abierto el certificado.
#include "AccionFirmar.h"
#include "Certificado.h"
#include "ClaveSecreta.h"
#include "Comprobacion.h"
#include "Error.h"
#include "EscrituraAtomica.h"
#include "Firma.h"
#include "FirmaXades.h"
#include "Orden.h"
#include "VerificacionFirma.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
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

bool EntradaEsTerminal() {
    return ::isatty(STDIN_FILENO) == 1;
}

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

#else

// Fuera de Unix no se pregunta en el terminal: la contraseña llega con
// --clave-stdin.
bool EntradaEsTerminal() {
    return false;
}

int LeerByte() {
    static const bool sinBufer = std::setvbuf(stdin, nullptr, _IONBF, 0) == 0;
    Q_UNUSED(sinBufer);
    const int c = std::fgetc(stdin);
    return c == EOF ? -1 : c;
}

#endif

// La primera línea de la entrada estándar, sin su fin de línea ("\n" o
// "\r\n"). En un terminal, sin eco y tras la pregunta en la salida de error.
ClaveSecreta LeerClave() {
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
                                   "bytes): no se firma nada.")
                        .arg(LargoMaximoClave)
                  : QStringLiteral("No se ha dado la contraseña del certificado: no se firma "
                                   "nada."));
    }
    // Del texto del sistema a UTF-8, como la guarda ClaveSecreta; cada copia
    // se pone a cero.
    QString texto = QString::fromLocal8Bit(bytes.data(), qsizetype(largo));
    OPENSSL_cleanse(bytes.data(), bytes.size());
    return ClaveSecreta::DesdeTexto(texto);
}

void Aviso(const QString& texto) {
    Escribir(stderr, QStringLiteral("Aviso: ") + texto);
}

int Firmar(const QStringList& argumentos) {
    const Argumentos args(argumentos, {QStringLiteral("--certificado"), QStringLiteral("--salida")},
                          {QStringLiteral("--clave-stdin")});
    if (!args.Error().isEmpty())
        return ErrorUso(args.Error());
    if (args.Posicionales().isEmpty())
        return ErrorUso(QStringLiteral("falta la factura que firmar."));
    if (args.Posicionales().size() > 1)
        return ErrorUso(QStringLiteral("sobra el argumento \"%1\".").arg(args.Posicionales()[1]));
    const QString certificado = args.Valor(QStringLiteral("--certificado"));
    if (certificado.isEmpty())
        return ErrorUso(QStringLiteral("falta el certificado: --certificado FICHERO.p12."));
    if (!args.Tiene(QStringLiteral("--clave-stdin")) && !EntradaEsTerminal())
        return ErrorUso(QStringLiteral("no hay un terminal donde preguntar la contraseña del "
                                       "certificado: désela en la primera línea de la entrada "
                                       "estándar con --clave-stdin."));
    const QString fichero = args.Posicionales().front();
    const QString pedida = args.Valor(QStringLiteral("--salida"));

    try {
        ComprobarLegible(fichero, QStringLiteral("la factura"));
        const QString entrada = QFileInfo(fichero).absoluteFilePath();
        // Un enlace no tiene "junto a": /dev/stdin daría /dev/stdXSIG.
        if (pedida.isEmpty() && QFileInfo(fichero).isSymLink())
            throw ErrorVelandra(
                QStringLiteral("La factura %1 es un enlace simbólico: la firmada no se escribe "
                               "junto a él; indique dónde con --salida.")
                    .arg(QDir::toNativeSeparators(fichero)));
        const QString salida = pedida.isEmpty() ? NombreSalidaFirma(entrada)
                                                : SalidaPedida(pedida, QStringLiteral("XSIG"));
        if (const QString problema = ProblemaDestino(salida, {entrada}); !problema.isEmpty())
            throw ErrorVelandra(MensajeNoSeEscribe(salida, problema));
        ComprobarLegible(certificado, QStringLiteral("el certificado"));

        // Comprobar (con errores no se firma; los avisos se dicen), pedir la
        // contraseña, firmar, verificar y anotar: la misma acción que la
        // ventana.
        PeticionFirma peticion;
        peticion.carpeta = CarpetaDelPrograma();
        peticion.entrada = entrada;
        peticion.salida = salida;
        const ResultadoFirmaPropia r = FirmarFacturaPropia(
            peticion,
            [&] {
                const ClaveSecreta clave = LeerClave();
                return std::optional<CertificadoFirma>(CertificadoFirma::Abrir(certificado, clave));
            },
            [](const QStringList& avisos) {
                for (const QString& a : avisos)
                    Aviso(a);
                return true;
            });
        if (!r.errores.isEmpty())
            throw ErrorVelandra(r.errores.join(u'\n'));
        // La firma está hecha aunque el libro no la pueda anotar.
        if (!r.avisoLibro.isEmpty())
            Escribir(stderr, r.avisoLibro);
        Escribir(stdout, QDir::toNativeSeparators(salida));
        return SalidaBien;
    } catch (const ErrorVelandra& e) {
        Escribir(stderr, e.mensaje());
        return SalidaDatos;
    }
}

} // namespace

OrdenCli OrdenFirmar() {
    return {
        QStringLiteral("firmar"),
        QStringLiteral("firmar FACTURA.XML --certificado FICHERO.p12 [--salida FICHERO.XSIG]\n"
                       "                       [--clave-stdin]"),
        QStringLiteral("Firma la factura electrónica con el certificado del proveedor (PKCS#12,\n"
                       ".p12 o .pfx), sin AutoFirma: XAdES-EPES con la política de Facturae 3.1.\n"
                       "La firmada va junto a ella, con su nombre sin sus tres últimas letras y\n"
                       "XSIG (f.XML da f.XSIG), o en --salida; muestra su ruta y anota la firma\n"
                       "en el libro de facturas. Antes comprueba la factura, como «comprobar»:\n"
                       "con errores no la firma. Un certificado caducado, sin uso de firma o con\n"
                       "una clave RSA de menos de 2048 bits no firma.\n"
                       "La contraseña se pregunta en el terminal, sin eco; con --clave-stdin se\n"
                       "lee de la primera línea de la entrada estándar. Nunca se guarda."),
        Firmar};
}

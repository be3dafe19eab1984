#include "AccionGenerar.h"

#include "AnotarFactura.h"
#include "ApartarAnterior.h"
#include "ClientePorDefecto.h"
#include "Cuentas.h"
#include "Documento.h"
#include "Error.h"
#include "EscrituraAtomica.h"
#include "Factura.h"
#include "Registro.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <thread>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Qué fichero es el libro: si otro lo reemplaza, lo borra o lo escribe
// encima, la conexión guardada ya no sirve y se abre de nuevo.
QByteArray Identidad(const QString& ruta) {
#ifdef Q_OS_UNIX
    struct stat datos {};
    if (::stat(QFile::encodeName(ruta).constData(), &datos) != 0)
        return {};
        // También el tamaño y la hora: un fichero escrito encima por otro
        // programa (una copia de seguridad puesta en su lugar) es otro libro.
#ifdef Q_OS_LINUX
    const qint64 ns = qint64(datos.st_mtim.tv_sec) * 1000000000 + datos.st_mtim.tv_nsec;
#else
    const qint64 ns = qint64(datos.st_mtime) * 1000000000;
#endif
    return QByteArray::number(quint64(datos.st_dev)) + ':' +
           QByteArray::number(quint64(datos.st_ino)) + ':' +
           QByteArray::number(qint64(datos.st_size)) + ':' + QByteArray::number(ns);
#else
    return QFileInfo::exists(ruta) ? QByteArray("1") : QByteArray();
#endif
}

struct LibroGuardado {
    std::shared_ptr<LibroFacturas> libro;
    QByteArray identidad;
};

FabricaExtension& Fabrica() {
    static FabricaExtension fabrica;
    return fabrica;
}

ExtensionGeneracion Extension(const QString& carpeta, const CertificadoFirma* certificado) {
    return Fabrica() ? Fabrica()(carpeta, certificado) : ExtensionGeneracion{};
}

std::map<QString, LibroGuardado>& Guardados() {
    static std::map<QString, LibroGuardado> guardados;
    static const bool limpieza = [] {
        // Las conexiones de Qt SQL se cierran antes que la aplicación.
        qAddPostRoutine(CerrarLibros);
        return true;
    }();
    Q_UNUSED(limpieza);
    return guardados;
}

// La lectura de la comprobación en otro hilo, a la vez que se compone y se
// escribe: generar cuesta poco más que comprobar. Los trozos pasan por unas
// pocas piezas fijas que se reutilizan (la memoria no crece con el documento
// ni se pide y se suelta un búfer por trozo). Lo que oye el lector (la
// comprobación y el asiento) corre en ese hilo; el libro, no.
class LecturaEnHilo {
public:
    explicit LecturaEnHilo(LectorFacturae::Oyente oyente) : lector_(std::move(oyente)) {
        libres_.resize(kPiezas);
    }
    ~LecturaEnHilo() {
        if (hilo_.joinable()) {
            Poner({}, true);
            hilo_.join();
        }
    }
    LecturaEnHilo(const LecturaEnHilo&) = delete;
    LecturaEnHilo& operator=(const LecturaEnHilo&) = delete;

    // El hilo solo arranca con el segundo trozo: una factura de las de
    // siempre cabe en uno y se lee aquí mismo, sin hilo.
    void Dar(QByteArrayView trozo) {
        if (!hilo_.joinable()) {
            if (!hayPrimero_) {
                primero_ = QByteArray(trozo.data(), trozo.size());
                hayPrimero_ = true;
                return;
            }
            hilo_ = std::thread([this] { Correr(); });
            Enviar(primero_);
            primero_ = QByteArray();
        }
        Enviar(trozo);
    }

    LectorFacturae::Resultado Terminar() {
        if (!hilo_.joinable()) {
            if (hayPrimero_)
                lector_.Dar(primero_);
            return lector_.Terminar();
        }
        Poner({}, true);
        hilo_.join();
        if (fallo_)
            std::rethrow_exception(fallo_);
        return resultado_;
    }

private:
    static constexpr qsizetype kPieza = qsizetype(256) * 1024;
    static constexpr std::size_t kPiezas = 3;

    void Enviar(QByteArrayView trozo) {
        while (!trozo.isEmpty()) {
            const qsizetype n = std::min(trozo.size(), kPieza);
            Poner(trozo.first(n), false);
            trozo = trozo.sliced(n);
        }
    }

    // Copia la pieza en un búfer libre (espera a que lo haya) y la encola;
    // el fin no ocupa ninguno.
    void Poner(QByteArrayView pieza, bool fin) {
        std::unique_lock cerrojo(mutex_);
        QByteArray bufer;
        if (!fin) {
            hueco_.wait(cerrojo, [this] { return !libres_.empty() || acabado_; });
            if (acabado_)
                return;
            bufer = std::move(libres_.back());
            libres_.pop_back();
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

    void Correr() {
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
        std::lock_guard cerrojo(mutex_);
        acabado_ = true;
        hueco_.notify_all();
    }

    LectorFacturae lector_;
    QByteArray primero_;
    bool hayPrimero_ = false;
    std::mutex mutex_;
    std::condition_variable hay_, hueco_;
    std::deque<std::pair<QByteArray, bool>> cola_;
    std::vector<QByteArray> libres_;
    bool acabado_ = false;
    LectorFacturae::Resultado resultado_;
    std::exception_ptr fallo_;
    std::thread hilo_;
};

// Las pruebas de interrupción matan el proceso en un punto dado de la
// escritura (VELANDRA_PARADA=punto): así se ve que cada punto deja el libro
// en condiciones de saberlo todo al abrirse. Sin la variable, nada.
void PuntoDeParada(const char* punto) {
#ifdef Q_OS_UNIX
    static const QByteArray pedido = qgetenv("VELANDRA_PARADA");
    if (!pedido.isEmpty() && pedido == punto)
        ::kill(::getpid(), SIGKILL);
#else
    Q_UNUSED(punto);
#endif
}

} // namespace

void PonerExtensionGeneracion(FabricaExtension fabrica) {
    Fabrica() = std::move(fabrica);
}

QString UrlQrAlGenerar(const QString& carpeta, Factura& factura) {
    if (!Fabrica())
        return {};
    const ExtensionGeneracion e = Fabrica()(carpeta, nullptr);
    return e.urlQr ? e.urlQr(factura) : QString();
}

std::shared_ptr<LibroFacturas> LibroAbierto(const QString& carpeta) {
    const QString clave = QFileInfo(carpeta).absoluteFilePath();
    const bool principal =
        QCoreApplication::instance() && QThread::currentThread() == qApp->thread();
    if (!principal)
        return std::make_shared<LibroFacturas>(carpeta, Extension(carpeta, nullptr));
    auto& guardados = Guardados();
    const auto it = guardados.find(clave);
    if (it != guardados.end()) {
        if (!it->second.identidad.isEmpty() &&
            Identidad(it->second.libro->Ruta()) == it->second.identidad)
            return it->second.libro;
        guardados.erase(it);
    }
    auto libro = std::make_shared<LibroFacturas>(carpeta, Extension(carpeta, nullptr));
    guardados[clave] = {libro, Identidad(libro->Ruta())};
    return libro;
}

void CerrarLibros() {
    Guardados().clear();
}

void PonerDatosDeArranque(const QString& carpeta, Factura& factura) {
    factura.Lineas.Abrir();
    factura.FechaFactura = QDate::currentDate();
    factura.FechaVencimiento = QDate::currentDate();
    // Según el tipo de persona; sin fichero no cambia nada. El IBAN es el de
    // la cuenta leída.
    LeerMisDatos(carpeta, factura.Emisor);
    SeguirCuenta(factura.Emisor, factura.CuentaCompleta);
}

void NuevaFactura(const QString& carpeta, Factura& factura) {
    PonerClientePorDefecto(factura);
    PonerDatosDeArranque(carpeta, factura);
}

struct LoteGeneracion::Estado {
    QString carpeta;
    std::shared_ptr<LibroFacturas> libro;
    QString motivoLibro; // por qué no se pudo abrir
    bool abierto = false;
    const CertificadoFirma* certificado = nullptr;
    std::optional<ExtensionGeneracion> extension;

    const ExtensionGeneracion& Generacion() {
        if (!extension)
            extension = Extension(carpeta, certificado);
        return *extension;
    }

    struct Preparada {
        std::unique_ptr<EscrituraAtomica> fichero;
        AsientoFactura asiento;
        ResultadoGeneracion resultado;
        // La de la misma serie y número que esta reemplaza, y lo que se lee.
        std::optional<AsientoFactura> anterior;
        QStringList entradas;
    };
    std::vector<Preparada> preparadas;

    LibroFacturas* Libro() {
        if (!abierto) {
            abierto = true;
            try {
                libro = LibroAbierto(carpeta);
            } catch (const ErrorVelandra& e) {
                motivoLibro = e.mensaje();
            }
        }
        return libro.get();
    }
};

LoteGeneracion::LoteGeneracion(QString carpeta) : e_(std::make_unique<Estado>()) {
    e_->carpeta = std::move(carpeta);
}

LoteGeneracion::~LoteGeneracion() = default;

void LoteGeneracion::UsarCertificado(const CertificadoFirma* certificado) {
    e_->certificado = certificado;
    e_->extension.reset();
}

std::size_t LoteGeneracion::Pendientes() const {
    return e_->preparadas.size();
}

bool LoteGeneracion::Choca(const QString& destino, const QString& serie,
                           const QString& numero) const {
    const QString ruta = QFileInfo(destino).absoluteFilePath();
    for (const Estado::Preparada& p : e_->preparadas)
        if (p.asiento.Ruta == ruta || (p.asiento.Serie == serie && p.asiento.Numero == numero))
            return true;
    return false;
}

std::optional<ResultadoGeneracion> LoteGeneracion::Preparar(Factura& factura,
                                                            const PeticionGeneracion& peticion,
                                                            const Preguntar& seguir) {
    ResultadoGeneracion r;
    try {
        // Lo que impediría hacer su registro, antes de escribir nada.
        if (const QString impide = e_->Generacion().impide; !impide.isEmpty()) {
            r.errores = QStringList{impide};
            return r;
        }
        // Lo que haría fallar el documento, antes de abrir el fichero.
        PrepararDocumento(factura);
        const ExtensionGeneracion& extension = e_->Generacion();
        factura.UrlQr = extension.urlQr ? extension.urlQr(factura) : QString();
        LectorAsiento asiento;
        OpcionesComprobacion opciones;
        opciones.hoy = peticion.hoy;
        opciones.reglasRegistro = extension.reglasRegistro;
        ComprobacionFactura comprobacion(opciones);
        auto fichero = std::make_unique<EscrituraAtomica>(peticion.destino, peticion.entradas);
        LecturaEnHilo lector(UnirOyentes(comprobacion.Oyente(), asiento.Oyente()));
        // Los mismos bytes a la comprobación, a la huella y al fichero.
        EscribirDocumento(factura, [&](QByteArrayView trozo) {
            lector.Dar(trozo);
            asiento.Dar(trozo);
            fichero->Escribir(trozo);
        });
        // Mientras se acaba de comprobar (en el otro hilo o, una factura
        // corta, aquí mismo), lo que si no iría después, uno tras otro: el
        // disco ya escribiendo el fichero y el libro abierto.
        fichero->EmpezarASincronizar();
        e_->Libro();
        const LectorFacturae::Resultado lectura = lector.Terminar();
        ResultadoComprobacion comprobada = comprobacion.Terminar(lectura);
        if (comprobada.HayErrores()) {
            r.errores = comprobada.Errores();
            return r;
        }
        AsientoFactura anotable =
            asiento.Terminar(lectura, peticion.destino, QDateTime::currentDateTime());
        // La misma serie y número ya emitida con otro contenido, en el libro.
        std::optional<AsientoFactura> anterior;
        if (LibroFacturas* libro = e_->Libro()) {
            try {
                anterior = libro->Duplicado(anotable.Serie, anotable.Numero, anotable.Sha256);
                if (anterior)
                    comprobada.hallazgos.push_back({Hallazgo::Gravedad::Aviso,
                                                    QStringLiteral("Numero"),
                                                    MensajeDuplicado(*anterior)});
            } catch (const ErrorVelandra&) {
                // Un libro que no se puede leer lo dice la anotación.
            }
        }
        r.avisos = comprobada.Avisos();
        if (!r.avisos.isEmpty() && seguir && !seguir(r.avisos)) {
            r.rechazada = true;
            return r;
        }
        fichero->Sincronizar();
        PuntoDeParada("sincronizada");
        e_->preparadas.push_back({std::move(fichero), std::move(anotable), std::move(r),
                                  std::move(anterior), peticion.entradas});
        return std::nullopt;
    } catch (const ErrorVelandra& e) {
        r.errores = QStringList{e.mensaje()};
        return r;
    }
}

std::vector<ResultadoGeneracion> LoteGeneracion::Cerrar() {
    std::vector<Estado::Preparada> preparadas = std::move(e_->preparadas);
    e_->preparadas.clear();
    std::vector<ResultadoGeneracion> resultados;
    if (preparadas.empty())
        return resultados;

    // Primero, que el libro sepa lo que va a aparecer.
    LibroFacturas* libro = e_->Libro();
    QString motivo = e_->motivoLibro;
    std::vector<qint64> pendientes;
    const ExtensionAnotacion alGenerar = e_->Generacion().alGenerar;
    if (libro && e_->certificado && alGenerar) {
        // Con la contraseña a mano, lo que quedó sin su registro firmado.
        try {
            libro->Reconciliar(alGenerar);
        } catch (const ErrorVelandra&) {
            // Queda para otra vez; no impide anotar esta tanda.
        }
    }
    if (libro) {
        std::vector<FicheroPendiente> ficheros;
        ficheros.reserve(preparadas.size());
        for (const Estado::Preparada& p : preparadas)
            ficheros.push_back(
                {p.asiento.Ruta, p.fichero->Temporal(), p.asiento.Sha256, p.asiento.Escrita});
        try {
            pendientes = libro->AnotarPendientes(ficheros);
            PuntoDeParada("pendientes");
        } catch (const ErrorVelandra& e) {
            motivo = e.mensaje();
        }
    }

    // Después, cada fichero a su sitio, y sus carpetas al disco.
    std::vector<Confirmacion> confirmaciones;
    QSet<QString> carpetas;
    for (std::size_t i = 0; i < preparadas.size(); ++i) {
        Estado::Preparada& p = preparadas[i];
        const qint64 pendiente = i < pendientes.size() ? pendientes[i] : 0;
        try {
            // Los ficheros de la que esta reemplaza, aparte antes de que la
            // nueva ocupe quizá su nombre.
            if (p.anterior && motivo.isEmpty())
                p.resultado.apartados =
                    ApartarAnterior(libro, *p.anterior, p.asiento.Ruta, p.entradas).aviso;
            p.fichero->Terminar(false);
            PuntoDeParada("renombrada");
            p.resultado.escrito = p.fichero->Ruta();
            carpetas.insert(QFileInfo(p.asiento.Ruta).absolutePath());
            confirmaciones.push_back({pendiente, p.asiento});
        } catch (const ErrorVelandra& e) {
            p.resultado.errores = QStringList{e.mensaje()};
            if (pendiente > 0)
                confirmaciones.push_back({pendiente, std::nullopt});
        }
        p.fichero.reset();
    }
    for (const QString& carpeta : std::as_const(carpetas))
        SincronizarCarpeta(carpeta);
    PuntoDeParada("renombradas");

    // Por último, lo escrito al libro.
    std::vector<AsientoFactura> anotados;
    if (libro && motivo.isEmpty()) {
        try {
            anotados = libro->Confirmar(confirmaciones, alGenerar);
            PuntoDeParada("anotadas");
        } catch (const ErrorVelandra& e) {
            motivo = e.mensaje();
        }
    }
    std::size_t siguiente = 0;
    for (Estado::Preparada& p : preparadas) {
        if (p.resultado.Escrita()) {
            if (motivo.isEmpty() && siguiente < anotados.size())
                p.resultado.asiento = anotados[siguiente++];
            else
                p.resultado.avisoLibro = MensajeNoAnotada(p.resultado.escrito, motivo);
        }
        resultados.push_back(std::move(p.resultado));
    }
    return resultados;
}

ResultadoGeneracion GenerarFacturaEnLibro(const QString& carpeta, Factura& factura,
                                          const PeticionGeneracion& peticion,
                                          const Preguntar& seguir,
                                          const CertificadoFirma* certificado) {
    LoteGeneracion lote(carpeta);
    if (certificado)
        lote.UsarCertificado(certificado);
    if (std::optional<ResultadoGeneracion> sin = lote.Preparar(factura, peticion, seguir))
        return *sin;
    return lote.Cerrar().front();
}

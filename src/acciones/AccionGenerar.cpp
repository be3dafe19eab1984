#include "AccionGenerar.h"

#include "AnotarFactura.h"
#include "ApartarAnterior.h"
#include "ClientePorDefecto.h"
#include "Cuentas.h"
#include "DatosFactura.h"
#include "Documento.h"
#include "Error.h"
#include "EscrituraAtomica.h"
#include "Factura.h"
#include "HilosGeneracion.h"
#include "LibroAbierto.h"
#include "Registro.h"
#include "RegistrosAlGenerar.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QScopeGuard>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <array>
#include <future>
#include <map>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Las pruebas de interrupción matan el proceso en un punto dado de la
// escritura (VELANDRA_PARADA=punto): así se ve que cada punto deja el libro
// en condiciones de saberlo todo al abrirse. Solo en el velandra-cli de las
// pruebas (VELANDRA_PUNTOS_DE_PARADA): el que se instala no mira la variable.
void PuntoDeParada(const char* punto) {
#if defined(Q_OS_UNIX) && defined(VELANDRA_PUNTOS_DE_PARADA)
    static const QByteArray pedido = qgetenv("VELANDRA_PARADA");
    if (!pedido.isEmpty() && pedido == punto)
        ::kill(::getpid(), SIGKILL);
#else
    Q_UNUSED(punto);
#endif
}

} // namespace

QString UrlQrAlGenerar(const QString& carpeta, Factura& factura) {
    const PasoRegistros paso = RegistrosAlGenerar(carpeta, nullptr);
    return paso.urlQr ? paso.urlQr(factura) : QString();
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
    std::optional<PasoRegistros> registros;

    // El registro de facturación de cada factura, dentro de esta acción:
    // el modo de la carpeta con el certificado abierto para esta generación.
    const PasoRegistros& Registros() {
        if (!registros)
            registros = RegistrosAlGenerar(carpeta, certificado);
        return *registros;
    }

    // Una factura de Preparar a Cerrar. La de siempre (el documento en un
    // solo trozo) se comprueba en un hilo y se escribe y sincroniza en otro
    // mientras aquí se prepara la siguiente; una grande se escribe y se
    // comprueba mientras se compone. Lo demás (el libro, la pregunta) va
    // aquí, en orden, al terminarla.
    struct Trabajo {
        explicit Trabajo(OpcionesComprobacion opciones) : comprobacion(std::move(opciones)) {}

        QString destino;
        QStringList entradas;
        Preguntar seguir;
        QString ruta, serie, numero; // para Choca
        QByteArray documento;        // el de un trozo, que leen los otros hilos
        ComprobacionFactura comprobacion;
        LectorAsiento asiento;
        // Con registros, lo que el suyo toma de la factura, de la misma
        // lectura: se hace antes de que el fichero tenga nombre.
        bool conRegistro = false;
        FacturaParaRegistro paraRegistro;

        // Quien lee lo que se escribe: la comprobación, el asiento y, con
        // registros, lo del registro.
        LectorFacturae::Oyente Oyentes() {
            LectorFacturae::Oyente o = UnirOyentes(comprobacion.Oyente(), asiento.Oyente());
            return conRegistro ? UnirOyentes(std::move(o), RecogerParaRegistro(paraRegistro)) : o;
        }

        // Lo que hacen los hilos; lo que sale mal, dicho aquí.
        std::unique_ptr<EscrituraAtomica> fichero;
        QString falloAlAbrir, falloAlEscribir, falloAlLeer;
        std::optional<LectorFacturae::Resultado> lectura;
        std::optional<ResultadoComprobacion> comprobada;
        std::future<void> escrito, leido;

        // Terminada: lista para ponerla en su sitio, o su resultado sin nada
        // escrito.
        bool preparada = false;
        AsientoFactura anotable;
        // La de la misma serie y número que esta reemplaza.
        std::optional<AsientoFactura> anterior;
        ResultadoGeneracion resultado;

        bool Lista() const {
            const auto lista = [](const std::future<void>& f) {
                return !f.valid() ||
                       f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
            };
            return lista(escrito) && lista(leido);
        }
    };
    std::vector<std::shared_ptr<Trabajo>> trabajos;
    std::size_t terminados = 0; // los primeros de `trabajos`
    // Los hilos, desde la primera factura de un trozo: uno comprueba y dos
    // escriben, por turnos (mientras uno espera al disco, el otro ya crea y
    // escribe el fichero siguiente).
    std::unique_ptr<HiloDeTrabajo> hiloLectura;
    std::array<std::unique_ptr<HiloDeTrabajo>, 2> hilosEscritura;
    std::size_t turnoEscritura = 0;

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

    void Encargar(const std::shared_ptr<Trabajo>& t) {
        if (!hiloLectura) {
            hiloLectura = std::make_unique<HiloDeTrabajo>();
            for (auto& h : hilosEscritura)
                h = std::make_unique<HiloDeTrabajo>();
        }
        HiloDeTrabajo& escritura = *hilosEscritura[turnoEscritura++ % hilosEscritura.size()];
        t->escrito = escritura.Encargar([t] {
            try {
                t->fichero = std::make_unique<EscrituraAtomica>(t->destino, t->entradas);
            } catch (const ErrorVelandra& e) {
                t->falloAlAbrir = e.mensaje();
                return;
            } catch (const std::bad_alloc&) {
                t->falloAlAbrir = SinMemoria();
                return;
            }
            try {
                const QByteArray& documento = t->documento;
                t->fichero->Escribir(documento);
                // Al disco ya, sin esperar a la comprobación: si no pasa, el
                // temporal se borra y nada más.
                t->fichero->Sincronizar();
            } catch (const ErrorVelandra& e) {
                t->falloAlEscribir = e.mensaje();
            } catch (const std::bad_alloc&) {
                t->falloAlEscribir = SinMemoria();
            }
        });
        t->leido = hiloLectura->Encargar([t] {
            try {
                LectorFacturae lector(t->Oyentes());
                const QByteArray& documento = t->documento;
                lector.Dar(documento);
                t->lectura = lector.Terminar();
                t->comprobada = t->comprobacion.Terminar(*t->lectura);
            } catch (const ErrorVelandra& e) {
                t->falloAlLeer = e.mensaje();
            } catch (const std::bad_alloc&) {
                t->falloAlLeer = SinMemoria();
            }
        });
    }

    // El paso de los registros para las de esta tanda: cada una con lo que
    // se recogió al comprobarla; otra (no debería haberla), leyendo su
    // fichero.
    PasoAlAnotar ConLoRecogido(const std::vector<Trabajo*>& preparadas) {
        const PasoRegistros& paso = Registros();
        if (!paso.conFactura)
            return paso.alGenerar;
        QHash<QByteArray, const FacturaParaRegistro*> recogidas;
        for (const Trabajo* p : preparadas)
            if (p->conRegistro)
                recogidas.insert(p->anotable.Sha256, &p->paraRegistro);
        return [&paso, recogidas](QSqlDatabase& db, const AsientoFactura& a) {
            if (const auto it = recogidas.constFind(a.Sha256); it != recogidas.cend())
                paso.conFactura(db, a, **it);
            else
                paso.alGenerar(db, a);
        };
    }

    static QString SinMemoria() {
        return QStringLiteral("No hay memoria para comprobar la factura.");
    }

    // Termina, en orden, las que ya están hechas; si quedan más de
    // `enVuelo` sin terminar, espera a las primeras.
    void TerminarHechos(std::size_t enVuelo) {
        while (terminados < trabajos.size()) {
            Trabajo& t = *trabajos[terminados];
            if (!t.Lista() && trabajos.size() - terminados <= enVuelo)
                return;
            Terminar(t);
            ++terminados;
        }
    }

    void Terminar(Trabajo& t) {
        if (t.escrito.valid())
            t.escrito.get();
        if (t.leido.valid())
            t.leido.get();
        // Lo leído ya no hace falta, salga como salga.
        const auto soltar = qScopeGuard([&t] {
            t.documento = QByteArray();
            t.lectura.reset();
        });
        ResultadoGeneracion& r = t.resultado;
        const auto fallo = [&](QStringList errores) {
            r.errores = std::move(errores);
            t.fichero.reset();
        };
        try {
            if (!t.falloAlAbrir.isEmpty())
                return fallo({t.falloAlAbrir});
            if (!t.falloAlLeer.isEmpty())
                return fallo({t.falloAlLeer});
            ResultadoComprobacion& comprobada = *t.comprobada;
            if (comprobada.HayErrores())
                return fallo(comprobada.Errores());
            if (!t.falloAlEscribir.isEmpty())
                return fallo({t.falloAlEscribir});
            // Su registro, antes de escribir nada: lo que no podría
            // hacerse (lanza) deja la factura sin escribir.
            if (t.conRegistro)
                DatosAltaDeCabecera(t.paraRegistro.cabecera, t.paraRegistro.descripcion);
            AsientoFactura anotable =
                t.asiento.Terminar(*t.lectura, t.destino, QDateTime::currentDateTime());
            // La misma serie y número ya emitida con otro contenido, en el
            // libro.
            if (LibroFacturas* l = Libro()) {
                try {
                    t.anterior = l->Duplicado(anotable.Serie, anotable.Numero, anotable.Sha256);
                    if (t.anterior)
                        comprobada.hallazgos.push_back({Hallazgo::Gravedad::Aviso,
                                                        QStringLiteral("Numero"),
                                                        MensajeDuplicado(*t.anterior)});
                } catch (const ErrorVelandra&) {
                    // Un libro que no se puede leer lo dice la anotación.
                }
            }
            r.avisos = comprobada.Avisos();
            if (!r.avisos.isEmpty() && t.seguir && !t.seguir(r.avisos)) {
                r.rechazada = true;
                t.fichero.reset();
                return;
            }
            t.fichero->Sincronizar();
            PuntoDeParada("sincronizada");
            t.anotable = std::move(anotable);
            t.preparada = true;
        } catch (const ErrorVelandra& e) {
            fallo({e.mensaje()});
        } catch (const std::bad_alloc&) {
            fallo({SinMemoria()});
        }
    }
};

LoteGeneracion::LoteGeneracion(QString carpeta) : e_(std::make_unique<Estado>()) {
    e_->carpeta = std::move(carpeta);
}

LoteGeneracion::~LoteGeneracion() {
    // Cada trabajo guarda el futuro de su tarea en los otros hilos, y la
    // tarea guarda el trabajo: se espera a que acabe y se suelta el futuro,
    // para que el trabajo se destruya y su temporal se borre.
    for (const auto& t : e_->trabajos) {
        for (std::future<void>* f : {&t->escrito, &t->leido})
            if (f->valid())
                f->wait();
        t->escrito = {};
        t->leido = {};
        t->fichero.reset();
    }
}

void LoteGeneracion::UsarCertificado(const CertificadoFirma* certificado) {
    e_->certificado = certificado;
    e_->registros.reset();
}

QString LoteGeneracion::Impide() {
    return e_->Registros().impide;
}

std::size_t LoteGeneracion::Pendientes() const {
    return e_->trabajos.size();
}

bool LoteGeneracion::Choca(const QString& destino, const QString& serie,
                           const QString& numero) const {
    const QString ruta = QFileInfo(destino).absoluteFilePath();
    for (const auto& t : e_->trabajos)
        if (t->ruta == ruta || (t->serie == serie && t->numero == numero))
            return true;
    return false;
}

std::optional<ResultadoGeneracion> LoteGeneracion::Preparar(Factura& factura,
                                                            const PeticionGeneracion& peticion,
                                                            const Preguntar& seguir) {
    // Unas pocas en vuelo bastan para tener ocupados los otros hilos.
    constexpr std::size_t kEnVuelo = 8;
    ResultadoGeneracion r;
    try {
        // Lo que impediría hacer su registro, antes de escribir nada.
        if (const QString impide = e_->Registros().impide; !impide.isEmpty()) {
            r.errores = QStringList{impide};
            return r;
        }
        // Lo que haría fallar el documento, antes de abrir el fichero.
        PrepararDocumento(factura);
        const PasoRegistros& registros = e_->Registros();
        factura.UrlQr = registros.urlQr ? registros.urlQr(factura) : QString();
        OpcionesComprobacion opciones;
        opciones.hoy = peticion.hoy;
        opciones.reglasRegistro = registros.reglasRegistro;
        auto t = std::make_shared<Estado::Trabajo>(opciones);
        t->destino = peticion.destino;
        t->entradas = peticion.entradas;
        t->seguir = seguir;
        t->ruta = QFileInfo(peticion.destino).absoluteFilePath();
        t->serie = factura.Serie;
        t->numero = factura.Numero;
        t->conRegistro = static_cast<bool>(registros.conFactura);
        std::optional<LecturaEnHilo> grande;
        bool primero = true;
        // Los mismos bytes a la comprobación, a la huella y al fichero.
        EscribirDocumento(factura, [&](QByteArrayView trozo) {
            t->asiento.Dar(trozo);
            if (primero) {
                primero = false;
                t->documento = trozo.toByteArray();
                return;
            }
            if (!grande) {
                // Más de un trozo: se escribe y se comprueba a la vez que se
                // compone, sin guardarlo entero.
                t->fichero = std::make_unique<EscrituraAtomica>(t->destino, t->entradas);
                grande.emplace(t->Oyentes());
                grande->Dar(t->documento);
                t->fichero->Escribir(t->documento);
                t->documento = QByteArray();
            }
            grande->Dar(trozo);
            t->fichero->Escribir(trozo);
        });
        if (grande) {
            // Mientras se acaba de comprobar en el otro hilo, lo que si no
            // iría después, uno tras otro: el disco ya escribiendo el fichero
            // y el libro abierto.
            t->fichero->EmpezarASincronizar();
            e_->Libro();
            t->lectura = grande->Terminar();
            t->comprobada = t->comprobacion.Terminar(*t->lectura);
        } else {
            e_->Encargar(t);
            e_->Libro();
        }
        e_->trabajos.push_back(std::move(t));
        e_->TerminarHechos(kEnVuelo);
        return std::nullopt;
    } catch (const ErrorVelandra& e) {
        r.errores = QStringList{e.mensaje()};
        return r;
    }
}

std::vector<ResultadoGeneracion> LoteGeneracion::Cerrar() {
    e_->TerminarHechos(0);
    std::vector<std::shared_ptr<Estado::Trabajo>> trabajos = std::move(e_->trabajos);
    e_->trabajos.clear();
    e_->terminados = 0;
    std::vector<Estado::Trabajo*> preparadas;
    for (const auto& t : trabajos)
        if (t->preparada)
            preparadas.push_back(t.get());

    std::vector<AsientoFactura> anotados;
    QString motivo = e_->motivoLibro;
    if (!preparadas.empty()) {
        // Primero, que el libro sepa lo que va a aparecer.
        LibroFacturas* libro = e_->Libro();
        motivo = e_->motivoLibro;
        std::vector<qint64> pendientes;
        const PasoAlAnotar alGenerar = e_->Registros().alGenerar;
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
            for (const Estado::Trabajo* p : preparadas)
                ficheros.push_back({p->anotable.Ruta, p->fichero->Temporal(), p->anotable.Sha256,
                                    p->anotable.Escrita});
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
            Estado::Trabajo& p = *preparadas[i];
            const qint64 pendiente = i < pendientes.size() ? pendientes[i] : 0;
            try {
                // Los ficheros de la que esta reemplaza, aparte antes de que la
                // nueva ocupe quizá su nombre.
                if (p.anterior && motivo.isEmpty())
                    p.resultado.apartados =
                        ApartarAnterior(libro, *p.anterior, p.anotable.Ruta, p.entradas).aviso;
                p.fichero->Terminar(false);
                PuntoDeParada("renombrada");
                p.resultado.escrito = p.fichero->Ruta();
                carpetas.insert(QFileInfo(p.anotable.Ruta).absolutePath());
                confirmaciones.push_back({pendiente, p.anotable});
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
        if (libro && motivo.isEmpty()) {
            try {
                anotados = libro->Confirmar(confirmaciones, e_->ConLoRecogido(preparadas));
                PuntoDeParada("anotadas");
            } catch (const ErrorVelandra& e) {
                motivo = e.mensaje();
            }
        }
    }
    std::vector<ResultadoGeneracion> resultados;
    resultados.reserve(trabajos.size());
    std::size_t siguiente = 0;
    for (const auto& t : trabajos) {
        ResultadoGeneracion& r = t->resultado;
        if (t->preparada && r.Escrita()) {
            if (motivo.isEmpty() && siguiente < anotados.size())
                r.asiento = anotados[siguiente++];
            else
                r.avisoLibro = MensajeNoAnotada(r.escrito, motivo);
        }
        resultados.push_back(std::move(r));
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

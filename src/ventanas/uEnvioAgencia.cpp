#include "uEnvioAgencia.h"

#include "AjustesEnvio.h"
#include "Certificado.h"
#include "ColaEnvio.h"
#include "CredencialEnvio.h"
#include "Dialogos.h"
#include "EnvioAhora.h"
#include "Error.h"
#include "FirmaCertificado.h"
#include "FormatoUsuario.h"
#include "LibroFacturas.h"
#include "Registro.h"
#include "SesionEnvio.h"

#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>

// Lo que comparten la ventana y el hilo que envía.
struct TrabajoEnvio {
    std::atomic<bool> cancelado{false};
    ResultadoEnvio resultado;
    QString error;
};

namespace {

const QString kTitulo = QStringLiteral("Velandra");
using Trabajo = TrabajoEnvio;

// La espera mientras se envía: qué sale y un botón para cancelar. Cerrarla
// es cancelar; se cierra sola cuando el hilo termina.
class EsperaEnvio : public QDialog {
public:
    EsperaEnvio(std::shared_ptr<Trabajo> trabajo, int registros, QWidget* padre)
        : QDialog(padre), trabajo_(std::move(trabajo)) {
        setObjectName(QStringLiteral("EsperaEnvio"));
        setWindowTitle(QStringLiteral("Enviar a la Agencia Tributaria"));
        setModal(true);
        texto = new QLabel(
            QStringLiteral("Enviando %1 a la Agencia Tributaria…").arg(CuantosRegistros(registros)),
            this);
        texto->setObjectName(QStringLiteral("TextoEspera"));
        texto->setWordWrap(true);
        texto->setMinimumWidth(420);
        auto* barra = new QProgressBar(this);
        barra->setRange(0, 0); // ocupado: la Agencia no dice cuánto falta
        barra->setTextVisible(false);
        cancelar_ = new QPushButton(QStringLiteral("Cancelar"), this);
        cancelar_->setObjectName(QStringLiteral("BotonCancelarEnvio"));
        connect(cancelar_, &QPushButton::clicked, this, &EsperaEnvio::reject);
        auto* botones = new QHBoxLayout;
        botones->addStretch(1);
        botones->addWidget(cancelar_);
        auto* capa = new QVBoxLayout(this);
        capa->addWidget(texto);
        capa->addWidget(barra);
        capa->addLayout(botones);
    }

    void reject() override {
        // No se cierra: la petición que ya salió se espera hasta su respuesta,
        // que se anota; no sale ninguna más.
        trabajo_->cancelado = true;
        cancelar_->setEnabled(false);
        texto->setText(QStringLiteral("Cancelando: se espera la respuesta de la petición que "
                                      "ya salió; no saldrá ninguna más."));
    }

    QLabel* texto;

private:
    std::shared_ptr<Trabajo> trabajo_;
    QPushButton* cancelar_;
};

// La credencial de la sesión, o la del certificado abierto ahora con su
// contraseña (si `pedir`); nullopt si se canceló o no sirve. Lo que no sirve
// va a `motivo` si se da; si no, se dice en un diálogo.
std::optional<CredencialEnvio> CredencialDeSesion(const QString& carpeta, Dialogos& dialogos,
                                                  bool pedir = true, QString* motivo = nullptr) {
    const auto fallo = [&](const QString& texto) {
        if (motivo)
            *motivo = texto;
        else
            dialogos.Error(texto);
        return std::nullopt;
    };
    QString elegido;
    try {
        elegido = LeerCertificadoFirma(carpeta);
    } catch (const ErrorVelandra& e) {
        return fallo(e.mensaje());
    }
    if (elegido.isEmpty())
        return fallo(QStringLiteral("No hay certificado con que presentarse a la Agencia "
                                    "Tributaria: elíjalo en «Certificado de firma»."));
    const QString ruta = QDir(carpeta).absoluteFilePath(elegido);
    if (auto guardada = SesionEnvio::Credencial(ruta))
        return guardada;
    if (!pedir)
        return std::nullopt;
    std::optional<CertificadoFirma> abierto = AbrirCertificadoPidiendoClave(ruta, dialogos);
    if (!abierto)
        return std::nullopt;
    try {
        const CredencialEnvio c = CredencialEnvio::DesdeCertificado(*abierto);
        SesionEnvio::Guardar(ruta, c);
        return c;
    } catch (const ErrorVelandra& e) {
        return fallo(e.mensaje());
    }
}

// Envía la cola del libro en el hilo que llama (abre su propia conexión: una
// conexión no se comparte entre hilos) y deja lo que pasó en el trabajo.
// alSalir, antes de cada petición, con sus registros y su número.
void EnviarEnEsteHilo(Trabajo& trabajo, const QString& base, const AjustesEnvio& ajustes,
                      const CredencialEnvio& credencial, bool ahora,
                      const std::function<void(qsizetype, int)>& alSalir) {
    try {
        const ConexionEnvio conexion(base);
        ColaEnvio cola(conexion.Base());
        OpcionesEnvio opciones;
        opciones.Ahora = ahora;
        int peticion = 0;
        opciones.AntesDePeticion = [&](qsizetype registros) {
            if (trabajo.cancelado)
                return false;
            if (alSalir)
                alSalir(registros, ++peticion);
            return true;
        };
        trabajo.resultado = cola.EnviarPendientes(ajustes, credencial, opciones);
    } catch (const ErrorVelandra& e) {
        trabajo.error = e.mensaje();
    } catch (const std::exception& e) {
        trabajo.error = QStringLiteral("No se pudo enviar a la Agencia Tributaria: %1")
                            .arg(QString::fromLocal8Bit(e.what()));
    }
}

} // namespace

bool EnviarAhora(const QString& carpeta, Dialogos& dialogos, QWidget* padre) {
    AjustesEnvio ajustes;
    AntesDeEnviar antes;
    const QString base = LibroFacturas::RutaLibro(carpeta);
    try {
        ajustes = LeerAjustesEnvio(carpeta);
        if (!ajustes.ModoVerifactu)
            throw ErrorVelandra(QStringLiteral("El modo VERI*FACTU no está elegido (en «Registro "
                                               "Aplicación»): no se envía nada a la Agencia "
                                               "Tributaria."));
        if (!QFileInfo(base).isFile()) {
            antes.Texto = QStringLiteral("No hay registros esperando su envío.");
        } else {
            const ConexionEnvio conexion(base);
            const ColaEnvio cola(conexion.Base());
            antes = MirarAntesDeEnviar(cola);
        }
    } catch (const ErrorVelandra& e) {
        dialogos.Error(e.mensaje());
        return false;
    }
    // Sin nada que enviar, o con la espera de la Agencia, no se pide nada.
    if (!antes.Enviar()) {
        dialogos.Mensaje(kTitulo, antes.Texto, Dialogos::Icono::Informacion);
        return false;
    }
    const std::optional<CredencialEnvio> credencial = CredencialDeSesion(carpeta, dialogos);
    if (!credencial)
        return false;

    auto trabajo = std::make_shared<Trabajo>();
    EsperaEnvio espera(trabajo, antes.Esperando, padre);
    QLabel* texto = espera.texto;
    QThread* hilo = QThread::create([trabajo, base, ajustes, c = *credencial, texto] {
        EnviarEnEsteHilo(*trabajo, base, ajustes, c, true, [texto](qsizetype registros, int n) {
            const QString t = QStringLiteral("Enviando %1 a la Agencia Tributaria (petición %2)…")
                                  .arg(CuantosRegistros(registros))
                                  .arg(n);
            QMetaObject::invokeMethod(
                texto, [texto, t] { texto->setText(t); }, Qt::QueuedConnection);
        });
    });
    QEventLoop bucle;
    QObject::connect(hilo, &QThread::finished, &bucle, &QEventLoop::quit);
    hilo->start();
    espera.show();
    bucle.exec();
    hilo->wait();
    delete hilo;
    espera.hide();

    if (!trabajo->error.isEmpty()) {
        dialogos.Error(trabajo->error);
        return false;
    }
    const ResultadoEnvio& r = trabajo->resultado;
    bool mal = r.OtroProceso || !r.Avisos.isEmpty();
    for (const SalidaRegistro& s : r.Registros)
        mal = mal || s.Resultado == Desenlace::Incorrecto || s.Resultado == Desenlace::Detenido ||
              s.Resultado == Desenlace::Reintentar || s.Resultado == Desenlace::AceptadoConErrores;
    QString resumen = ResumenEnvio(r);
    if (trabajo->cancelado)
        resumen = QStringLiteral("Envío cancelado: lo que no salió sigue esperando.\n") + resumen;
    dialogos.Mensaje(kTitulo, resumen, mal ? Dialogos::Icono::Aviso : Dialogos::Icono::Informacion);
    return r.Peticiones > 0;
}

QString TextoEnvioDeCarpeta(const QString& carpeta) {
    const AjustesModo modo = LeerModoRegistros(carpeta);
    const bool verifactu = modo.Modo == ModoRegistros::Verifactu;
    const QString base = LibroFacturas::RutaLibro(carpeta);
    CuentasEnvio cuentas;
    if (QFileInfo(base).isFile()) {
        try {
            const ConexionEnvio conexion(base);
            cuentas = ColaEnvio(conexion.Base()).Cuentas();
        } catch (const ErrorVelandra& e) {
            return verifactu ? e.mensaje() : QString();
        }
    }
    return TextoEstadoEnvio(cuentas, verifactu);
}

EnvioAlGenerar::EnvioAlGenerar(QString carpeta, Dialogos& dialogos, QObject* padre)
    : QObject(padre), carpeta_(std::move(carpeta)), dialogos_(dialogos) {
    temporizador_.setSingleShot(true);
    connect(&temporizador_, &QTimer::timeout, this, [this] {
        programado_ = QDateTime();
        // Lo programado no pregunta nada: sin la contraseña en la sesión,
        // espera a la próxima factura o a «Enviar ahora».
        const QString nota = Intentar(false, false);
        if (AlTerminar && !nota.isEmpty())
            AlTerminar(nota);
    });
}

EnvioAlGenerar::~EnvioAlGenerar() {
    temporizador_.stop();
    if (hilo_) {
        trabajo_->cancelado = true;
        hilo_->wait();
        delete hilo_;
    }
}

void EnvioAlGenerar::Detener() {
    detenido_ = true;
    temporizador_.stop();
    programado_ = QDateTime();
    if (trabajo_)
        trabajo_->cancelado = true;
}

QString EnvioAlGenerar::TrasGenerar(bool pedirClave) {
    return Intentar(pedirClave, true);
}

QString EnvioAlGenerar::Intentar(bool pedirClave, bool decirSinClave) {
    if (detenido_)
        return {};
    // Uno a la vez: lo que se encoló mientras sale lo recoge el final de este.
    if (hilo_)
        return QStringLiteral("El registro saldrá tras el envío en curso.");
    AjustesEnvio ajustes;
    AntesDeEnviar antes;
    int pendientes = 0;
    const QString base = LibroFacturas::RutaLibro(carpeta_);
    // Fuera de VERI*FACTU (o con un Registro.Ini que no se lee, que la
    // generación ya dijo) no se habla con la red ni se dice nada.
    try {
        if (LeerModoRegistros(carpeta_).Modo != ModoRegistros::Verifactu)
            return {};
    } catch (const ErrorVelandra&) {
        return {};
    }
    try {
        ajustes = LeerAjustesEnvio(carpeta_);
        if (!ajustes.ModoVerifactu || !QFileInfo(base).isFile())
            return {};
        const ConexionEnvio conexion(base);
        const ColaEnvio cola(conexion.Base());
        antes = MirarAntesDeEnviar(cola);
        // Los detenidos por la Agencia esperan a que el usuario los reanude.
        pendientes = cola.Cuentas().Pendientes;
    } catch (const ErrorVelandra& e) {
        return QStringLiteral("No se ha enviado a la Agencia Tributaria: %1").arg(e.mensaje());
    }
    if (pendientes == 0)
        return {};
    QString motivo;
    const std::optional<CredencialEnvio> credencial =
        CredencialDeSesion(carpeta_, dialogos_, pedirClave, &motivo);
    if (!credencial) {
        if (!decirSinClave)
            return {};
        if (motivo.isEmpty())
            motivo = QStringLiteral("Sin la contraseña del certificado no se ha enviado");
        return motivo + QStringLiteral(" El registro sigue en la cola de envío: sale con la "
                                       "próxima factura o con «Enviar ahora» en «Facturas "
                                       "emitidas».");
    }
    if (!antes.Enviar()) {
        if (!antes.Hasta.isValid())
            return {};
        Programar(antes.Hasta);
        return QStringLiteral("La Agencia Tributaria pide esperar entre envíos: lo que espera "
                              "saldrá el %1.")
            .arg(MomentoLocalUsuario(antes.Hasta));
    }
    trabajo_ = std::make_shared<TrabajoEnvio>();
    hilo_ = QThread::create([t = trabajo_, base, ajustes, c = *credencial] {
        EnviarEnEsteHilo(*t, base, ajustes, c, false, {});
    });
    connect(hilo_, &QThread::finished, this, &EnvioAlGenerar::Terminado);
    hilo_->start();
    return QStringLiteral("Enviando %1 a la Agencia Tributaria…").arg(CuantosRegistros(pendientes));
}

void EnvioAlGenerar::Programar(const QDateTime& hasta) {
    // Un poco después de la hora: la espera de la Agencia ya ha pasado.
    const qint64 ms = std::max<qint64>(QDateTime::currentDateTimeUtc().msecsTo(hasta), 0) + 500;
    programado_ = hasta;
    temporizador_.start(int(std::min<qint64>(ms, 24LL * 3600 * 1000)));
}

void EnvioAlGenerar::Terminado() {
    hilo_->wait();
    delete hilo_;
    hilo_ = nullptr;
    const std::shared_ptr<TrabajoEnvio> t = std::move(trabajo_);
    QString nota;
    if (!t->error.isEmpty()) {
        nota = t->error;
    } else {
        const ResultadoEnvio& r = t->resultado;
        bool pide = false;
        for (const SalidaRegistro& s : r.Registros)
            pide = pide || s.Resultado == Desenlace::Incorrecto ||
                   s.Resultado == Desenlace::Detenido ||
                   s.Resultado == Desenlace::AceptadoConErrores;
        if (r.OtroProceso)
            nota = QStringLiteral("Otro proceso de Velandra está enviando los registros: lo que "
                                  "espera sale con él.");
        else if (r.Registros.size() == 1)
            nota = LineaEstadoEnvio(r.Registros.front().Registro);
        else if (!r.Registros.empty())
            nota = QStringLiteral("%1 enviados a la Agencia Tributaria%2")
                       .arg(CuantosRegistros(qsizetype(r.Registros.size())))
                       .arg(pide ? QStringLiteral(": alguno pide algo, véalo en «Facturas "
                                                  "emitidas».")
                                 : QStringLiteral("."));
        if (!r.Avisos.isEmpty())
            nota = (nota.isEmpty() ? QString() : nota + u' ') + r.Avisos.first();
        // Lo que quedó (encolado mientras salía, la espera de la Agencia o un
        // reintento) sale cuando toque; sin petición ni hora futura no se
        // insiste, para no dar vueltas.
        const QDateTime ahora = QDateTime::currentDateTimeUtc();
        if (!t->cancelado && !detenido_ && r.Pendientes > 0 && r.ProximoEnvio.isValid() &&
            (r.Peticiones > 0 || r.ProximoEnvio > ahora))
            Programar(r.ProximoEnvio);
    }
    if (AlTerminar)
        AlTerminar(nota);
}

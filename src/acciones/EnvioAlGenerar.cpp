#include "EnvioAlGenerar.h"

#include "AjustesEnvio.h"
#include "Certificado.h"
#include "Dialogos.h"
#include "EnvioAhora.h"
#include "Error.h"
#include "FirmaCertificado.h"
#include "FormatoUsuario.h"
#include "LibroFacturas.h"
#include "Registro.h"
#include "Sesion.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <algorithm>

// La credencial de la sesión, o la del certificado abierto ahora con su
// contraseña (si `pedir`); nullopt si se canceló o no sirve. Lo que no sirve
// va a `motivo` si se da; si no, se dice en un diálogo.
std::optional<CredencialEnvio> CredencialDeSesion(const QString& carpeta, Dialogos& dialogos,
                                                  bool pedir, QString* motivo) {
    const auto fallo = [&](const QString& texto) {
        if (motivo)
            *motivo = texto;
        else
            dialogos.Error(texto);
        return std::nullopt;
    };
    QString ruta;
    try {
        ruta = Sesion::FicheroDelCertificado(carpeta);
    } catch (const ErrorVelandra& e) {
        return fallo(e.mensaje());
    }
    if (ruta.isEmpty())
        return fallo(QStringLiteral("No hay certificado con que presentarse a la Agencia "
                                    "Tributaria: elíjalo en «Certificado de firma»."));
    Sesion& sesion = Sesion::DelPrograma();
    try {
        if (auto guardada = sesion.Credencial(carpeta, ruta))
            return guardada;
        if (!pedir)
            return std::nullopt;
        if (!sesion.Abrir(carpeta, ruta, [&dialogos](const QString& fichero) {
                return AbrirCertificadoPidiendoClave(fichero, dialogos);
            }))
            return std::nullopt;
        return sesion.Credencial(carpeta, ruta);
    } catch (const ErrorVelandra& e) {
        return fallo(e.mensaje());
    }
}

// Envía la cola del libro en el hilo que llama (abre su propia conexión: una
// conexión no se comparte entre hilos) y deja lo que pasó en el trabajo.
// alSalir, antes de cada petición, con sus registros y su número.
void EnviarEnEsteHilo(TrabajoEnvio& trabajo, const QString& base, const AjustesEnvio& ajustes,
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
        return QStringLiteral("%1: lo que espera saldrá el %2.")
            .arg(antes.Quien, MomentoLocalUsuario(antes.Hasta));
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

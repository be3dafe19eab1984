#include "ResumenEventos.h"

#include "AccionGenerar.h"
#include "Error.h"
#include "Registro.h"
#include "Sesion.h"

#include <QCoreApplication>
#include <QDateTime>

#include <algorithm>

ResumenEventos::ResumenEventos(QString carpeta, QObject* padre, qint64 cadaSegundos,
                               Preparar preparar)
    : QObject(padre), carpeta_(std::move(carpeta)), cada_(cadaSegundos),
      preparar_(std::move(preparar)) {
    if (!preparar_)
        preparar_ = [carpeta = carpeta_](std::shared_ptr<const CertificadoFirma> c) {
            return PrepararFirmaEventos(carpeta, std::move(c));
        };
    // Se mira a menudo (cuesta poco): el resumen toca cuando han pasado
    // `cada` segundos desde el anterior, no desde que se abrió el programa.
    reloj_.setInterval(int(std::clamp<qint64>(cada_ / 6, 1, 3600) * 1000));
    connect(&reloj_, &QTimer::timeout, this, &ResumenEventos::Periodico);
    reloj_.start();
    if (QCoreApplication::instance() != nullptr)
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
                &ResumenEventos::AlCerrar);
    inicio_ = QDateTime::currentDateTime();
    // Cuando el usuario abre uno (para generar, exportar...), lo aplazado sale.
    connect(&Sesion::DelPrograma(), &Sesion::CertificadoPuesto, this,
            &ResumenEventos::CertificadoPuesto, Qt::QueuedConnection);
}

ResumenEventos::~ResumenEventos() {
    // La clave privada no vive más que la sesión.
    Sesion::DelPrograma().Olvidar();
}

void ResumenEventos::Periodico() {
    Intentar({});
}

void ResumenEventos::AlCerrar() {
    Intentar(QDateTime::currentDateTime().addSecs(1));
}

void ResumenEventos::CertificadoPuesto() {
    // Lo que dejó sin resumir una sesión anterior (cerrada sin certificado
    // abierto) y lo que se aplazó en esta.
    QDateTime antesDe = aplazadoAntesDe_;
    if (deAntes_ && (!antesDe.isValid() || inicio_ > antesDe))
        antesDe = inicio_;
    Intentar(antesDe);
}

void ResumenEventos::Intentar(const QDateTime& sinEsperarAntesDe) {
    if (LeerModoRegistros(carpeta_).Modo != ModoRegistros::NoVerifactu)
        return;
    const std::shared_ptr<const CertificadoFirma> certificado =
        Sesion::DelPrograma().Certificado(carpeta_);
    if (!certificado) {
        // Sin contraseña no se firma: se espera al certificado, sin pedirlo.
        aplazado_ = true;
        if (sinEsperarAntesDe.isValid() &&
            (!aplazadoAntesDe_.isValid() || sinEsperarAntesDe > aplazadoAntesDe_))
            aplazadoAntesDe_ = sinEsperarAntesDe;
        return;
    }
    try {
        const QString ruta = LibroAbierto(carpeta_)->Ruta();
        const ObligadoEmision obligado = ObligadoDelRegistro(carpeta_);
        ConBaseDeRegistros(ruta, UsoBase::Escribir, [&](QSqlDatabase& db) {
            const std::optional<DatosEvento> resumen = ResumenDebido(
                db, obligado.nif, QDateTime::currentDateTime(), cada_, sinEsperarAntesDe);
            if (resumen)
                AnotarEventos(db, preparar_(certificado), {*resumen});
        });
        deAntes_ = false;
        aplazado_ = false;
        aplazadoAntesDe_ = QDateTime();
    } catch (const ErrorVelandra&) {
        // Un libro que no se puede abrir, sin datos del obligado...: se
        // vuelve a intentar más tarde; lo dicen las acciones del usuario.
        aplazado_ = true;
    }
}

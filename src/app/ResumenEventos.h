#pragma once

// El resumen de eventos del modo «NO VERI*FACTU» mientras el programa corre:
// cada `cada` segundos (si desde el último resumen pasó ese tiempo y hay algo
// nuevo) y al cerrar. Se firma con el certificado que el usuario ya abrió en
// esta sesión (Sesion); si no hay ninguno, se aplaza hasta que lo
// haya (en esta sesión o en la siguiente), sin pedir nunca la contraseña.

#include "RegistrosDelLibro.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>

class ResumenEventos : public QObject {
    Q_OBJECT
public:
    // Lo que firma el resumen con el certificado abierto; sin función, el
    // obligado de «Registro Aplicación» y el sistema de esta instalación.
    using Preparar = std::function<FirmaEventos(std::shared_ptr<const CertificadoFirma>)>;

    static constexpr qint64 CadaSegundos = 6 * 3600;

    explicit ResumenEventos(QString carpeta, QObject* padre = nullptr,
                            qint64 cadaSegundos = CadaSegundos, Preparar preparar = {});
    ~ResumenEventos() override;

    // Lo que hacen el reloj y la salida del programa (aboutToQuit).
    void Periodico();
    void AlCerrar();
    // Cuando alguien abre el certificado (Sesion): lo aplazado.
    void CertificadoPuesto();
    // ¿Espera un resumen a que haya certificado?
    bool Aplazado() const { return aplazado_; }

private:
    // sinEsperarAntesDe: como en ResumenDebido.
    void Intentar(const QDateTime& sinEsperarAntesDe);

    QString carpeta_;
    qint64 cada_;
    Preparar preparar_;
    QTimer reloj_;
    QDateTime inicio_;          // de esta sesión
    bool deAntes_ = true;       // aún no se miró lo que dejó la sesión anterior
    QDateTime aplazadoAntesDe_; // lo que se aplazó al cerrar sin certificado
    bool aplazado_ = false;
};

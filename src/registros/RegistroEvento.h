#pragma once

// Los registros de evento del sistema informático (modalidad no VERI*FACTU):
// su propia cadena, su huella y su XML (RegistroEvento como raíz). El
// esquema pide la firma dentro de Evento: el texto que sale de aquí aún no
// la lleva (FirmaRegistros la añade) y no es válido hasta que la lleve.

#include "RegistroFacturacion.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>

// Quién está obligado a expedir las facturas de las que habla el evento.
struct ObligadoEmision {
    QString nombreRazon, nif;
};

// El tipo del evento (lista L2E) y sus datos propios, ya en XML (hijos de
// DatosPropiosEvento, con el prefijo "sf"). Se hacen con las funciones Evento*.
struct DatosEvento {
    QString tipo;
    QByteArray datosPropios; // vacío: sin DatosPropiosEvento
    QString otrosDatos;      // OtrosDatosEvento (hasta 100 caracteres)
};

// El eslabón que un evento deja al siguiente.
struct EslabonEvento {
    QString tipo, fechaHoraHuso, huella;
};

struct EventoHecho {
    QString tipo, fechaHoraHuso, huellaAnterior, huella, nifObligado;
    QByteArray xml; // sin firmar

    EslabonEvento Eslabon() const { return {tipo, fechaHoraHuso, huella}; }
};

// Compone el evento encadenado a `anterior` (nullopt: el primero).
EventoHecho ConstruirEvento(const DatosEvento& datos, const ObligadoEmision& obligado,
                            const std::optional<EslabonEvento>& anterior,
                            const SistemaInformatico& sistema, const QDateTime& momento);

// 01: inicio del funcionamiento como «NO VERI*FACTU».
DatosEvento EventoInicioNoVerifactu();

// 03: se lanzó la comprobación de los registros de facturación; cuántos se
// revisaron en cada comprobación (huellas, firmas, cadena, fechas).
DatosEvento EventoComprobacionRegistros(int registros);
// 05: lo mismo de los registros de evento.
DatosEvento EventoComprobacionEventos(int eventos);

// 04: una anomalía en los registros de facturación (tipo de la lista de
// anomalías: "01" huella, "02" firma, "04" falta el anterior, "08" la huella
// anterior no coincide, "11" fecha anterior a la del registro anterior...),
// con el registro al que se refiere si se sabe.
DatosEvento EventoAnomaliaRegistro(const QString& tipoAnomalia, const QString& detalle,
                                   const std::optional<EslabonRegistro>& registro);
// 06: una anomalía en los registros de evento.
DatosEvento EventoAnomaliaEvento(const QString& tipoAnomalia, const QString& detalle,
                                 const std::optional<EslabonEvento>& evento);

// Lo que resume una exportación o un periodo de registros de facturación.
struct ResumenRegistros {
    QDateTime desde, hasta; // del periodo
    std::optional<EslabonRegistro> primero, ultimo;
    qint64 altas = 0, anulaciones = 0;
    qint64 sumaCuota = 0, sumaImporte = 0; // céntimos, de las altas
};

// 08: exportación de los registros de facturación de un periodo. Sin
// registros en él no hay evento que hacer (el esquema pide el primero y el
// último): nullopt.
std::optional<DatosEvento> EventoExportacion(const ResumenRegistros& resumen);

// 10: resumen de los eventos y los registros de un periodo; `eventos` da
// cuántos hubo de cada tipo.
DatosEvento EventoResumen(const QList<QPair<QString, int>>& eventos,
                          const ResumenRegistros& registros);

// Lo que se lee de vuelta de un evento escrito para rehacer su huella.
struct EventoLeido {
    QString nifProductor, idOtroProductor, idSistema, version, numeroInstalacion, nifObligado;
    QString tipo, fechaHoraHuso, huella;
    bool primero = false;
    EslabonEvento anterior;

    QString HuellaCalculada() const;
};
std::optional<EventoLeido> LeerEvento(const QByteArray& xml);
// Lo mismo desde la raíz de un documento ya analizado con libxml2.
std::optional<EventoLeido> LeerEvento(const _xmlNode* raiz);

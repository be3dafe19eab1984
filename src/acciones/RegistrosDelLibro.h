#pragma once

// Lo que hacen con los registros del libro tanto velandra-cli como las
// ventanas: anotar eventos firmados (modo «NO VERI*FACTU»), exportar con su
// evento, lo que se dice del registro de cada factura y de la cadena entera,
// y el resumen periódico de los eventos.

#include "AlmacenRegistros.h"

#include <QHash>
#include <QSqlDatabase>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CertificadoFirma;

// Lo que hace falta para anotar eventos firmados.
struct FirmaEventos {
    std::shared_ptr<const CertificadoFirma> certificado;
    ObligadoEmision obligado;
    SistemaInformatico sistema;
};

// El obligado a expedir: quien se registró en «Registro Aplicación». Lanza
// ErrorVelandra si faltan su nombre o su NIF.
ObligadoEmision ObligadoDelRegistro(const QString& carpetaPrograma);

// Con el certificado ya abierto: el obligado y el sistema de esta
// instalación (le da un número de instalación si no lo tiene). Lanza.
FirmaEventos PrepararFirmaEventos(const QString& carpetaPrograma,
                                  std::shared_ptr<const CertificadoFirma> certificado);

// Anota los eventos, juntos o ninguno, en una transacción propia. Lanza.
void AnotarEventos(QSqlDatabase& db, const FirmaEventos& firma,
                   const std::vector<DatosEvento>& datos);

// Los eventos que deja una comprobación: la de los registros, la de los
// eventos y cada anomalía hallada.
std::vector<DatosEvento> EventosDeComprobacion(const ComprobacionRegistros& c);

// Exporta todo a `carpeta` (ExportarRegistros) y, con `firma`, anota el
// evento de la exportación (si hubo registros que exportar). `exportado`
// recibe lo escrito antes de anotar (lo escrito se dice aunque no se pueda
// anotar). Lanza.
struct ExportacionAnotada {
    ResultadoExportacion resultado;
    bool eventoAnotado = false;
};
ExportacionAnotada
ExportarYAnotar(QSqlDatabase& db, const QString& carpeta, const FirmaEventos* firma,
                const std::function<void(const ResultadoExportacion&)>& exportado = {});

// La base `rutaBase` (Facturas.db) en una conexión propia de este hilo
// mientras dura `hacer`: para escribir, con las tablas de registros
// preparadas; solo para leer, tal como esté (sin tablas de registros si aún
// no se hizo ninguno: HayTablasDeRegistros). Lanza.
enum class UsoBase { Escribir, SoloLeer };
void ConBaseDeRegistros(const QString& rutaBase, UsoBase uso,
                        const std::function<void(QSqlDatabase&)>& hacer);
// ¿Tiene la base las tablas de registros?
bool HayTablasDeRegistros(QSqlDatabase& db);

// El último registro de cada factura, por ClaveFactura.
struct RegistroDeFactura {
    qint64 orden = 0;
    bool anulacion = false, subsanacion = false;
    QString huella, generado;
};
QString ClaveFactura(const QString& numSerie, const QString& fechaRegistro);
QHash<QString, RegistroDeFactura> RegistrosPorFactura(QSqlDatabase& db);

// Lo que la tabla de facturas dice del registro de una: "Alta 3F2A9C1B",
// "Subsanación 3F2A9C1B", "Anulada 3F2A9C1B" o "Sin registro".
QString TextoRegistroFactura(const RegistroDeFactura* registro);

// Una línea para el usuario sobre la cadena: intacta (con cuántos registros
// y eventos se comprobaron) o lo que falla, nombrando los primeros
// registros afectados.
QString LineaCadena(const ComprobacionRegistros& c);

// El resumen de los eventos y registros del obligado desde su último resumen
// (o desde el principio), si toca: hay algo nuevo desde él y, o han pasado
// `cadaSegundos` desde el resumen anterior (o desde lo más antiguo sin
// resumir), o algo de lo nuevo es anterior a `sinEsperarAntesDe` (al cerrar
// el programa: ahora; lo que dejó sin resumir una sesión anterior: el
// principio de esta). nullopt si no toca.
std::optional<DatosEvento> ResumenDebido(QSqlDatabase& db, const QString& nifObligado,
                                         const QDateTime& ahora, qint64 cadaSegundos,
                                         const QDateTime& sinEsperarAntesDe = {});

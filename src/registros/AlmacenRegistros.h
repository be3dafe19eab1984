#pragma once

// Los registros de facturación y de evento guardados en el libro de facturas
// (Facturas.db): sus tablas, con una versión de esquema propia que convive
// con la del libro; anotar un registro o un evento dentro de la transacción
// que ya abrió quien llama (la misma de la fila del libro, para que factura y
// registro queden o no queden juntos); la última huella de cada cadena; la
// comprobación de todo lo guardado y la exportación para la Agencia.
// Los registros nunca se cambian ni se borran: unos disparadores de la base
// de datos lo impiden.

#include "RegistroEvento.h"
#include "RegistroFacturacion.h"

#include "EsquemaLibro.h"
#include <QByteArray>
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <optional>
#include <vector>

class CertificadoFirma;

// La versión más nueva de las tablas de registros que conoce el programa.
int VersionRegistrosConocida();

// Las tablas de los registros en Facturas.db (registros y eventos), para
// abrir el libro con ellas.
TablasLibro TablasRegistros();

// Crea o pone al día solo las tablas de registros en la base abierta (con el
// corredor del libro). Abre y confirma su propia transacción: se llama fuera
// de una. Lanza ErrorLibro si no se puede o si las tablas son de una versión
// más nueva.
void PrepararRegistros(QSqlDatabase& db);

// Un registro anotado.
struct RegistroAnotado {
    qint64 orden = 0; // orden de generación en el libro
    RegistroHecho registro;
    QByteArray xml;    // firmado, tal como se guardó
    bool nuevo = true; // false: ya había uno idéntico de esa factura y no se hizo otro
};

// Dentro de la transacción abierta por quien llama: hace el registro de
// alta encadenado al último del mismo emisor, lo firma y lo guarda. Si la
// serie y número ya tenían un registro de alta vigente con otro contenido, el
// nuevo se marca como subsanación; con el mismo contenido, no se hace otro y
// se devuelve el que había. Lanza ErrorVelandra (y quien llama deshace su
// transacción) si no se puede.
RegistroAnotado AnotarRegistroAlta(QSqlDatabase& db, DatosRegistroAlta datos,
                                   const SistemaInformatico& sistema,
                                   const CertificadoFirma& certificado,
                                   const QDateTime& momento = {});
// Lo mismo con el certificado si lo hay; sin él (modo VERI*FACTU) el
// registro se guarda sin firmar.
RegistroAnotado AnotarRegistroAlta(QSqlDatabase& db, DatosRegistroAlta datos,
                                   const SistemaInformatico& sistema,
                                   const CertificadoFirma* certificado,
                                   const QDateTime& momento = {});
RegistroAnotado AnotarRegistroAnulacion(QSqlDatabase& db, const DatosRegistroAnulacion& datos,
                                        const SistemaInformatico& sistema,
                                        const CertificadoFirma& certificado,
                                        const QDateTime& momento = {});
// Sin certificado (modo VERI*FACTU), sin firmar.
RegistroAnotado AnotarRegistroAnulacion(QSqlDatabase& db, const DatosRegistroAnulacion& datos,
                                        const SistemaInformatico& sistema,
                                        const CertificadoFirma* certificado,
                                        const QDateTime& momento = {});
// Lo mismo con un evento, encadenado al último evento del mismo obligado.
EventoHecho AnotarEvento(QSqlDatabase& db, const DatosEvento& datos,
                         const ObligadoEmision& obligado, const SistemaInformatico& sistema,
                         const CertificadoFirma& certificado, const QDateTime& momento = {});

// El último registro de la cadena de un emisor y el último evento de un
// obligado; nullopt si aún no hay ninguno.
std::optional<EslabonRegistro> UltimoRegistro(QSqlDatabase& db, const QString& nifEmisor);
std::optional<EslabonEvento> UltimoEvento(QSqlDatabase& db, const QString& nifObligado);

// Una fila de la tabla de registros.
struct FilaRegistro {
    qint64 orden = 0;
    QString tipo; // "alta" o "anulacion"
    QString nifEmisor, numSerie, fecha, generado, huella, huellaAnterior;
    QString cuotaTotal, importeTotal;
    bool subsanacion = false;
    QByteArray xml; // solo si se pidió
};
// Los registros en orden de generación (de un emisor, o todos con nif
// vacío), sin tenerlos todos en memoria: `cada` recibe uno a uno.
void RecorrerRegistros(QSqlDatabase& db, const QString& nifEmisor, bool conXml,
                       const std::function<void(const FilaRegistro&)>& cada);
std::vector<FilaRegistro> ListarRegistros(QSqlDatabase& db, const QString& nifEmisor = {});

// Una anomalía hallada al comprobar: su tipo de la lista de la Agencia, el
// registro (o evento) al que se refiere y lo que se dice al usuario.
struct AnomaliaHallada {
    QString tipoAnomalia;
    qint64 orden = 0;                        // 0 si no es de una fila concreta
    std::optional<EslabonRegistro> registro; // de un registro de facturación
    std::optional<EslabonEvento> evento;     // de un registro de evento
    QString mensaje;
};

struct ComprobacionRegistros {
    qint64 registros = 0, eventos = 0;
    bool interrumpida = false; // se pidió parar antes de acabar: no dice nada
    std::vector<AnomaliaHallada> anomaliasRegistros, anomaliasEventos;
    bool Correcta() const { return anomaliasRegistros.empty() && anomaliasEventos.empty(); }
    // Una línea por anomalía, para el usuario.
    QStringList Mensajes() const;
};

// Rehace la huella de cada registro y de cada evento, sigue sus cadenas y sus
// fechas, comprueba cada firma y que no falte ninguna fila. `ahora` (vacío:
// el momento actual) sirve para ver registros con fecha futura. No escribe.
// Si `parar` se pone a true (desde otro hilo), acaba en seguida, sin acabar
// de comprobar (interrumpida).
ComprobacionRegistros ComprobarRegistros(QSqlDatabase& db, const QDateTime& ahora = {},
                                         const std::atomic<bool>* parar = nullptr);

// Lo que dejó una exportación.
struct ResultadoExportacion {
    QStringList ficheros;     // rutas completas, en orden
    ResumenRegistros resumen; // de los registros exportados
    qint64 eventos = 0;
};

// Suma una fila (de un registro de alta o de anulación) al resumen de un
// periodo o de una exportación.
void SumarAlResumen(ResumenRegistros& resumen, const FilaRegistro& fila);

// Escribe en `carpeta` todos los registros como registros-0001.xml,
// registros-0002.xml... (cada uno un RegFactuSistemaFacturacion de un solo
// emisor con hasta 1 000 registros, en orden de generación) y cada evento
// como evento-000001.xml...; todo validado con el esquema oficial antes de
// escribirlo, cada fichero reemplazado de una vez. Lanza ErrorVelandra si no
// se puede (la carpeta no existe, un destino es un enlace simbólico, un
// registro no cumple el esquema...).
ResultadoExportacion ExportarRegistros(QSqlDatabase& db, const QString& carpeta);

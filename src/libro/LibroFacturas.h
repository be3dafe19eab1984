#pragma once

// El libro de facturas emitidas: una base de datos SQLite (Facturas.db, en la
// carpeta de Registro.Ini) donde queda anotada cada factura escrita, para no
// repetir una serie y un número y para sumar el trimestre.
//
// Importes en céntimos y tipos en centésimas de punto (2100 es el 21 %): las
// sumas del libro son exactas, sin errores de coma flotante.
//
// Un proceso abre el libro una vez (LibroAbierto lo guarda) y lo usa para todas
// sus acciones; se cierra al destruir el objeto. Varios procesos pueden
// escribir a la vez: cada escritura es una transacción corta que espera su
// turno mientras quien lo tiene avance. Un fichero dañado se dice con su ruta
// y no se toca.
//
// Ninguna factura escrita queda fuera: antes de que el fichero aparezca con
// su nombre se anota como pendiente (AnotarPendientes, ya en el disco), y al
// ponerlo en su sitio se anota de verdad y se quita de pendientes
// (Confirmar). Lo que un proceso muerto deje pendiente lo resuelve el
// siguiente que abra el libro (Reconciliar): si el fichero está y es el
// anotado, se anota leyéndolo; si no, se olvida y se borra su temporal.

#include "Error.h"
#include "EsquemaLibro.h"
#include "Rectificativa.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct IvaAsiento {
    qint64 Tipo = 0;          // centésimas de punto
    qint64 BaseImponible = 0; // céntimos
    qint64 Cuota = 0;         // céntimos
    bool operator==(const IvaAsiento&) const = default;
};

// Una factura del libro.
struct AsientoFactura {
    qint64 Id = 0; // 0 hasta que se anota
    QString Serie, Numero;
    QDate FechaFactura, FechaVencimiento; // inválidas si el fichero no las trae
    QString NIFComprador, NombreComprador;
    // Códigos DIR3 de los tres centros del comprador.
    QString OrganoGestor, OficinaContable, UnidadTramitadora;
    qint64 TotalBruto = 0, TotalDescuento = 0, BaseImponible = 0, CuotaIva = 0;
    std::vector<IvaAsiento> IvaPorTipo; // de mayor a menor tipo
    qint64 TipoIRPF = 0, CuotaIRPF = 0, TotalFactura = 0;
    QString Ruta;        // ruta completa del fichero escrito
    QByteArray Sha256;   // del fichero, en hexadecimal (minúsculas)
    QDateTime Escrita;   // cuándo se escribió
    QString RutaFirmada; // la copia firmada, si la hay
    QDateTime Firmada;
    // La factura que reemplazó a esta (misma serie y número, otro
    // contenido); 0 si está en vigor. Reemplaza: la que esta reemplazó, la
    // más reciente; 0 si ninguna. Los dos los pone el libro.
    qint64 ReemplazadaPor = 0, Reemplaza = 0;
    // Si es rectificativa, la factura que rectifica y cómo: lo que dice su
    // documento (el bloque Corrective).
    std::optional<DatosRectificativa> Rectifica;
    // Lo pone el libro: las rectificativas en vigor de esta factura, como
    // "A 2024/016", por orden de anotación.
    std::vector<QString> RectificadaPor;
    // Cuándo se anuló su registro (Anular registro); inválida si no lo está.
    // Una anulada sigue en el libro, pero no suma.
    QDateTime Anulada;

    bool EnVigor() const { return ReemplazadaPor == 0; }
    bool EstaAnulada() const { return Anulada.isValid(); }
};

struct FiltroLibro {
    int Anio = 0;         // 0: todos los años
    int Trimestre = 0;    // 1 a 4 dentro del año; 0: el año entero
    QString NIFComprador; // vacío: todos los compradores
    // También las reemplazadas por otra de la misma serie y número. Las sumas
    // nunca las cuentan: la que vale es la que la reemplazó.
    bool Reemplazadas = false;
};

struct SumasLibro {
    qint64 Facturas = 0;
    qint64 TotalBruto = 0, TotalDescuento = 0, BaseImponible = 0, CuotaIva = 0, CuotaIRPF = 0,
           TotalFactura = 0;
    std::vector<IvaAsiento> IvaPorTipo; // de mayor a menor tipo
};

struct CompradorLibro {
    QString NIF, Nombre; // el nombre de su factura más reciente
};

// Lo que sale mal con el libro, con el motivo en español.
class ErrorLibro : public ErrorVelandra {
public:
    enum class Tipo {
        Danado,       // no es una base de datos, está cortada o SQLite la ve dañada
        VersionNueva, // la escribió una versión de Velandra más nueva
        Ocupado,      // otro proceso no la suelta
        Otro,         // no se puede abrir o escribir (permisos, disco...)
    };
    ErrorLibro(Tipo tipo, QString mensaje) : ErrorVelandra(std::move(mensaje)), tipo_(tipo) {}
    Tipo tipo() const { return tipo_; }

private:
    Tipo tipo_;
};

// Un fichero de factura ya escrito y sincronizado en su temporal, aún sin su
// nombre.
struct FicheroPendiente {
    QString ruta, temporal;
    QByteArray sha256;
    QDateTime escrita;
};

// Un pendiente que se resuelve: con asiento, se anota; sin él, se olvida
// (el fichero no llegó a su sitio).
struct Confirmacion {
    qint64 pendiente = 0; // 0: ninguno (se anota sin haber estado pendiente)
    std::optional<AsientoFactura> asiento;
};

// Lo que quien anota escribe en la misma transacción que el asiento de una
// factura generada (su registro de facturación): recibe la conexión, con la
// transacción abierta, y el asiento. Si lanza, no se anota nada.
using PasoAlAnotar = std::function<void(QSqlDatabase& db, const AsientoFactura& anotado)>;

class LibroFacturas {
public:
    // La versión del esquema que escribe este programa.
    static const int VersionEsquema;

    // carpeta/Facturas.db, junto a Registro.Ini.
    static QString RutaLibro(const QString& carpeta);

    // Abre el libro de la carpeta; si no existe lo crea, y pone al día sus
    // tablas y las `otras` que guardan otras partes en el mismo fichero (una
    // sola tabla de versiones: EsquemaLibro.h). No resuelve lo que dejó
    // pendiente un proceso muerto: eso es Reconciliar, con el paso de quien
    // sabe hacer el registro de cada factura. Lanza ErrorLibro.
    explicit LibroFacturas(const QString& carpeta, const std::vector<TablasLibro>& otras = {});
    ~LibroFacturas();
    LibroFacturas(const LibroFacturas&) = delete;
    LibroFacturas& operator=(const LibroFacturas&) = delete;

    QString Ruta() const;

    // La factura en vigor con esa serie y número y otro contenido (otro
    // SHA-256): la que una nueva emisión reemplazaría. nullopt si no hay
    // ninguna o si es la misma.
    std::optional<AsientoFactura> Duplicado(const QString& serie, const QString& numero,
                                            const QByteArray& sha256) const;
    // La factura en vigor con esa serie y número, si la hay.
    std::optional<AsientoFactura> EnVigor(const QString& serie, const QString& numero) const;

    // Anota una factura escrita. El mismo contenido otra vez (el mismo
    // SHA-256) no es otra factura: se pone al día el asiento que había (ruta
    // y momento) y vuelve a estar en vigor. Otro contenido con la misma serie
    // y número queda en vigor y marca como reemplazada a la anterior.
    // Devuelve el asiento como quedó. Lanza ErrorLibro.
    AsientoFactura Anotar(const AsientoFactura& asiento);

    // La factura de ese contenido queda firmada en esa ruta a ese momento.
    // false si no está en el libro. Lanza ErrorLibro.
    bool AnotarFirma(const QByteArray& sha256, const QString& rutaFirmada,
                     const QDateTime& momento);
    // En una transacción: la factura, si no estaba, y después su firma.
    AsientoFactura AnotarFirmada(const AsientoFactura& factura, const QString& rutaFirmada,
                                 const QDateTime& momento);

    // Los ficheros de la factura `id` se apartaron (ApartarAnterior): su
    // ruta y la de su copia firmada pasan a ser esas (vacía o sin firma
    // anotada: la firmada queda como estaba).
    // Lanza ErrorLibro.
    void MoverFicheros(qint64 id, const QString& ruta, const QString& rutaFirmada);

    // Los ficheros que van a aparecer, en una transacción que está en el
    // disco al volver. Devuelve sus números, en el mismo orden.
    std::vector<qint64> AnotarPendientes(const std::vector<FicheroPendiente>& ficheros);
    // Resuelve los pendientes en una transacción, con `alGenerar` (vacío: sin
    // nada más) dentro de ella para cada factura anotada; devuelve los
    // asientos anotados, en orden.
    std::vector<AsientoFactura> Confirmar(const std::vector<Confirmacion>& lista,
                                          const PasoAlAnotar& alGenerar);
    // Resuelve lo que dejaron pendiente procesos que ya no viven, cada uno
    // con `alGenerar` en su transacción. Uno cuyo alGenerar no puede hacer lo
    // suyo (lanza ErrorVelandra) sigue pendiente para la próxima vez.
    // Devuelve cuántas facturas se anotaron así.
    int Reconciliar(const PasoAlAnotar& alGenerar);

    // Las facturas del filtro, por fecha, serie y número.
    std::vector<AsientoFactura> Listar(const FiltroLibro& filtro) const;
    // Las sumas de las facturas en vigor del filtro. Una rectificativa por
    // diferencias suma lo que lleva (sus líneas son las diferencias); una
    // íntegra sustituye a la que rectifica: suma lo suyo menos lo de aquella
    // (si está en el libro), en el trimestre de la rectificativa, sin tocar
    // lo ya sumado del trimestre de la rectificada.
    SumasLibro Sumar(const FiltroLibro& filtro) const;
    // El asiento de ese contenido, si está.
    std::optional<AsientoFactura> Buscar(const QByteArray& sha256) const;
    std::vector<CompradorLibro> Compradores() const;
    std::vector<int> Anios() const; // de más reciente a más antiguo
    // La serie de la rectificativa anotada la última; vacía si no hay ninguna.
    QString UltimaSerieRectificativa() const;
    // Los números de las facturas de esa serie (todas, también reemplazadas).
    std::vector<QString> Numeros(const QString& serie) const;

    // Hace `hacer` en una transacción de escritura, con la conexión; si
    // lanza, no queda nada. Lanza ErrorLibro.
    void EnTransaccion(const QString& accion, const std::function<void(QSqlDatabase&)>& hacer);

    // Copia coherente del libro en el fichero destino (reemplazado de una vez
    // al final), aunque otro proceso esté escribiendo. Antes comprueba que el
    // libro no esté dañado. Lanza ErrorLibro.
    void CopiaDeSeguridad(const QString& destino) const;

    // Recorre el libro entero buscando daños (lento en un libro grande).
    // Lanza ErrorLibro de tipo Danado.
    void Comprobar() const;

private:
    // Pone Rectifica y RectificadaPor a los asientos leídos.
    void Enlazar(std::vector<AsientoFactura>& asientos) const;
    // Las de esas huellas, en ese orden (todas deben estar).
    std::vector<AsientoFactura> BuscarVarias(const std::vector<QByteArray>& sha256s) const;
    // Las que cumplen `donde` (" WHERE ..." sobre facturas f, o vacío), con
    // su I.V.A. y sus rectificaciones.
    std::vector<AsientoFactura> LeerAsientos(const QString& donde,
                                             const QVariantList& valores) const;

    struct Estado;
    std::unique_ptr<Estado> e_;
};

// "A 2024/015": la serie y el número como los ve el usuario.
QString SerieNumero(const QString& serie, const QString& numero);

// "Rectifica A 2024/015" y "Rectificada por A 2024/016, R 2024/002": el
// enlace entre rectificativa y rectificada tal como lo ve el usuario; vacío
// si no lo hay.
QString TextoRectificacion(const AsientoFactura& asiento);
// Lo mismo precedido de "Anulada el 13/12/2026" si su registro se anuló
// (LibroAnulaciones.cpp).
QString TextoEstadoRectificacion(const AsientoFactura& asiento);

// "La factura A 2024/015 ya se emitió el 12/03/2024: /ruta/al/fichero.XML"
QString MensajeDuplicado(const AsientoFactura& anterior);

// "La factura se escribió en /ruta/f.XML pero no se anotó en el libro: motivo"
QString MensajeNoAnotada(const QString& ruta, const QString& motivo);

// Céntimos con coma decimal y dos decimales, sin millares, como los lee una
// hoja de cálculo en el CSV: "-1234,50" (lo que ve el usuario, con millares:
// CentimosUsuario). Centésimas de punto de un tipo: "21" o "5,5".
QString CentimosATexto(qint64 centimos);
QString TipoATexto(qint64 centesimas);
// Un importe leído (con sus decimales) en céntimos, redondeado al céntimo.
qint64 ACentimos(double importe);

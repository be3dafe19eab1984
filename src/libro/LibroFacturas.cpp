// El libro de facturas emitidas sobre SQLite: abrirlo y ponerlo al día
// (versiones del esquema y migraciones), anotar, buscar, listar, sumar y
// copiar, y los textos de sus importes y avisos. Pasa de 500 líneas porque el
// esquema, sus consultas y la conversión de cada fila van juntos: partirlos
// obligaría a leer dos ficheros para cada cambio de una columna.
#include "LibroFacturas.h"

#include "AnotarFactura.h"
#include "EscrituraAtomica.h"
#include "FormatoUsuario.h"
#include "LecturaAcotada.h"
#include "LibroAnulaciones.h"

#include <QCryptographicHash>

#include <QAtomicInteger>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryFile>
#include <QThread>
#include <QVariant>

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <memory>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <utility>

const int LibroFacturas::VersionEsquema = 4;

namespace {

// Las migraciones, una por versión y en orden: la de la versión N lleva un
// libro de la N-1 a la N. Nunca se cambia una ya publicada; se añade otra.
// Cada una es una lista de sentencias que van en la misma transacción.
const std::vector<std::vector<const char*>> kMigraciones = {
    // 1: el libro.
    {
        R"(CREATE TABLE facturas (
  id INTEGER PRIMARY KEY,
  serie TEXT NOT NULL,
  numero TEXT NOT NULL,
  fecha_factura TEXT,        -- AAAA-MM-DD
  fecha_vencimiento TEXT,
  nif_comprador TEXT NOT NULL,
  nombre_comprador TEXT NOT NULL,
  organo_gestor TEXT NOT NULL,      -- códigos DIR3
  oficina_contable TEXT NOT NULL,
  unidad_tramitadora TEXT NOT NULL,
  total_bruto INTEGER NOT NULL,     -- importes en céntimos
  total_descuento INTEGER NOT NULL,
  base_imponible INTEGER NOT NULL,
  cuota_iva INTEGER NOT NULL,
  tipo_irpf INTEGER NOT NULL,       -- centésimas de punto: 1500 es el 15 %
  cuota_irpf INTEGER NOT NULL,
  total_factura INTEGER NOT NULL,
  ruta TEXT NOT NULL,
  sha256 TEXT NOT NULL UNIQUE CHECK (length(sha256) = 64),
  escrita TEXT NOT NULL,            -- ISO 8601, UTC
  ruta_firmada TEXT,
  firmada TEXT,
  -- La de la misma serie y número que la reemplazó; NULL si está en vigor.
  reemplazada_por INTEGER REFERENCES facturas(id) DEFERRABLE INITIALLY DEFERRED,
  CHECK (reemplazada_por IS NULL OR reemplazada_por <> id),
  CHECK ((ruta_firmada IS NULL) = (firmada IS NULL))
) STRICT)",
        "CREATE INDEX facturas_fecha ON facturas(fecha_factura)",
        "CREATE INDEX facturas_comprador ON facturas(nif_comprador)",
        // Solo las reemplazadas, que son pocas: "en vigor" (IS NULL) no lo
        // usa y las consultas por fechas van por facturas_fecha.
        "CREATE INDEX facturas_reemplazada ON facturas(reemplazada_por) "
        "WHERE reemplazada_por IS NOT NULL",
        // Una sola en vigor por serie y número.
        "CREATE UNIQUE INDEX facturas_en_vigor ON facturas(serie, numero) "
        "WHERE reemplazada_por IS NULL",
        R"(CREATE TABLE iva (
  factura INTEGER NOT NULL REFERENCES facturas(id) ON DELETE CASCADE,
  tipo INTEGER NOT NULL,            -- centésimas de punto
  base_imponible INTEGER NOT NULL,  -- céntimos
  cuota INTEGER NOT NULL,
  PRIMARY KEY (factura, tipo)
) STRICT, WITHOUT ROWID)",
    },
    // 2: las facturas a punto de ponerse en su sitio. Se anotan antes de que
    // el fichero aparezca con su nombre y se quitan al anotarla: lo que un
    // proceso muerto deja aquí lo resuelve quien abre el libro después.
    {
        R"(CREATE TABLE pendientes (
  id INTEGER PRIMARY KEY,
  ruta TEXT NOT NULL,               -- dónde aparecerá la factura
  temporal TEXT NOT NULL,           -- el temporal ya escrito y sincronizado
  sha256 TEXT NOT NULL CHECK (length(sha256) = 64),
  escrita TEXT NOT NULL,            -- ISO 8601, UTC
  proceso TEXT NOT NULL             -- quién la escribe: "pid:arranque"
) STRICT)",
    },
    // 3: las rectificativas y la factura que rectifica cada una, por serie y
    // número (la rectificada puede no estar en el libro, o anotarse después).
    {
        R"(CREATE TABLE rectificaciones (
  factura INTEGER PRIMARY KEY REFERENCES facturas(id) ON DELETE CASCADE,
  serie TEXT NOT NULL,              -- de la rectificada
  numero TEXT NOT NULL,
  fecha TEXT,                       -- AAAA-MM-DD
  motivo TEXT NOT NULL,             -- código del esquema: "01" a "16", "80" a "85"
  metodo TEXT NOT NULL CHECK (metodo IN ('01', '02')),  -- íntegra o por diferencias
  inicio_periodo TEXT,
  fin_periodo TEXT
) STRICT)",
        "CREATE INDEX rectificaciones_rectificada ON rectificaciones(serie, numero)",
    },
    // 4: las facturas cuyo registro se anuló («Anular registro»). Como los
    // registros, no se cambian ni se borran.
    {
        R"(CREATE TABLE anulaciones (
  factura INTEGER PRIMARY KEY REFERENCES facturas(id),
  anulada TEXT NOT NULL             -- ISO 8601, UTC
) STRICT)",
        R"(CREATE TRIGGER anulaciones_sin_cambios BEFORE UPDATE ON anulaciones
BEGIN SELECT RAISE(ABORT, 'Las anulaciones no se modifican'); END)",
        R"(CREATE TRIGGER anulaciones_sin_borrado BEFORE DELETE ON anulaciones
BEGIN SELECT RAISE(ABORT, 'Las anulaciones no se borran'); END)",
    },
};

// Una escritura espera su turno mientras quien lo tiene avanza (el libro o
// su registro de escritura cambian); sin ningún cambio en este tiempo, otro
// proceso se ha quedado con él y se dice. Nunca más que kEsperaMaximaMs.
constexpr int kSinAvanceMs = 30000;
constexpr int kEsperaMaximaMs = 10 * 60 * 1000;

QString Nativa(const QString& ruta) {
    return QDir::toNativeSeparators(ruta);
}

QString TextoMomento(const QDateTime& momento) {
    return momento.isValid() ? momento.toUTC().toString(Qt::ISODateWithMs) : QString();
}

QVariant TextoFecha(const QDate& fecha) {
    return fecha.isValid() ? QVariant(fecha.toString(Qt::ISODate)) : QVariant();
}

// Las cifras de texto[desde, desde + n); -1 si alguna no lo es.
int Cifras(QStringView texto, qsizetype desde, qsizetype n) {
    int valor = 0;
    for (qsizetype i = desde; i < desde + n; ++i) {
        const char16_t c = texto[i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        valor = valor * 10 + (c - u'0');
    }
    return valor;
}

// Las fechas y los momentos del libro, leídos a mano: QDate::fromString y
// QDateTime::fromString se llevaban casi un tercio del tiempo de listar.
QDate FechaDeTexto(QStringView t) {
    if (t.size() < 10 || t[4] != u'-' || t[7] != u'-')
        return {};
    return QDate(Cifras(t, 0, 4), Cifras(t, 5, 2), Cifras(t, 8, 2));
}

QDate FechaDeTexto(const QVariant& v) {
    return v.isNull() ? QDate() : FechaDeTexto(QStringView(v.toString()));
}

// "AAAA-MM-DDTHH:MM:SS.mmmZ", como lo escribe TextoMomento.
QDateTime MomentoDeTexto(const QVariant& v) {
    if (v.isNull())
        return {};
    const QString texto = v.toString();
    const QStringView t(texto);
    if (t.size() != 24 || t[10] != u'T' || t[13] != u':' || t[16] != u':' || t[19] != u'.' ||
        t[23] != u'Z')
        return QDateTime::fromString(texto, Qt::ISODateWithMs);
    return QDateTime(FechaDeTexto(t),
                     QTime(Cifras(t, 11, 2), Cifras(t, 14, 2), Cifras(t, 17, 2), Cifras(t, 20, 3)),
                     Qt::UTC);
}

// Tamaño y hora de cambio de un fichero, en un número que cambia si cambian.
qint64 Huella(const QByteArray& ruta) {
    struct stat datos {};
    if (::stat(ruta.constData(), &datos) != 0)
        return 0;
#if defined(Q_OS_LINUX)
    const qint64 ns = qint64(datos.st_mtim.tv_sec) * 1000000000 + datos.st_mtim.tv_nsec;
#else
    const qint64 ns = qint64(datos.st_mtime) * 1000000000;
#endif
    return qint64(datos.st_size) * 1000003 ^ ns;
}

// Lo que sabe la espera del turno de escribir entre una llamada y otra.
struct EsperaTurno {
    QByteArray libro, registro; // Facturas.db y Facturas.db-wal
    qint64 visto = 0;
    QElapsedTimer desdeAvance, total;
};

// El manejador de SQLite para un libro ocupado: espera mientras quien lo
// tiene avance. Devuelve 0 para rendirse.
int EsperarTurno(void* datos, int veces) {
    auto* e = static_cast<EsperaTurno*>(datos);
    const qint64 ahora = Huella(e->libro) * 31 + Huella(e->registro);
    if (veces == 0) {
        e->visto = ahora;
        e->desdeAvance.start();
        e->total.start();
    } else if (ahora != e->visto) {
        e->visto = ahora;
        e->desdeAvance.restart();
    }
    if (e->desdeAvance.elapsed() > kSinAvanceMs || e->total.elapsed() > kEsperaMaximaMs)
        return 0;
    QThread::msleep(std::min(1 + veces, 20));
    return 1;
}

// Este proceso, de forma que otro que lleve su número más tarde no pase por
// él: el número y, en Linux, el momento en que arrancó.
QString ArranqueDe(qint64 pid) {
#ifdef Q_OS_LINUX
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray linea = stat.read(4096);
    // El campo 22, contado tras el nombre entre paréntesis (que puede llevar blancos).
    const qsizetype cierre = linea.lastIndexOf(')');
    if (cierre < 0)
        return {};
    const QList<QByteArray> campos = linea.mid(cierre + 2).split(' ');
    return campos.size() > 19 ? QString::fromLatin1(campos[19]) : QString();
#else
    Q_UNUSED(pid);
    return QStringLiteral("0");
#endif
}

QString EsteProceso() {
    static const QString propio =
        QStringLiteral("%1:%2").arg(::getpid()).arg(ArranqueDe(::getpid()));
    return propio;
}

// El proceso "pid:arranque" sigue vivo.
bool ProcesoVivo(const QString& proceso) {
    const qsizetype dos = proceso.indexOf(QLatin1Char(':'));
    bool bien = false;
    const qint64 pid = proceso.left(dos).toLongLong(&bien);
    if (!bien || pid <= 0)
        return false;
    if (proceso == EsteProceso())
        return true;
#ifdef Q_OS_UNIX
    if (::kill(pid_t(pid), 0) != 0 && errno != EPERM)
        return false;
#endif
    return ArranqueDe(pid) == proceso.mid(dos + 1);
}

// Una sentencia ejecutada, para leer sus filas. Al soltarla se termina
// (sqlite3_reset): una lectura a medias no deja abierta en la conexión una
// instantánea vieja del libro. Si es una de las guardadas, vuelve a estar
// libre para la próxima llamada.
class Sentencia {
public:
    Sentencia(QSqlQuery* guardada, bool* enUso) : q_(guardada), enUso_(enUso) { *enUso_ = true; }
    explicit Sentencia(QSqlQuery propia)
        : propia_(std::make_unique<QSqlQuery>(std::move(propia))), q_(propia_.get()) {}
    Sentencia(Sentencia&& otra) noexcept
        : propia_(std::move(otra.propia_)), q_(std::exchange(otra.q_, nullptr)),
          enUso_(std::exchange(otra.enUso_, nullptr)) {}
    Sentencia(const Sentencia&) = delete;
    Sentencia& operator=(const Sentencia&) = delete;
    Sentencia& operator=(Sentencia&&) = delete;
    ~Sentencia() {
        if (q_)
            q_->finish();
        if (enUso_)
            *enUso_ = false;
    }

    QSqlQuery& Consulta() { return *q_; }
    const QSqlQuery& Consulta() const { return *q_; }
    bool next() { return q_->next(); }
    QVariant value(int i) const { return q_->value(i); }
    int numRowsAffected() const { return q_->numRowsAffected(); }
    QVariant lastInsertId() const { return q_->lastInsertId(); }

private:
    std::unique_ptr<QSqlQuery> propia_;
    QSqlQuery* q_ = nullptr;
    bool* enUso_ = nullptr;
};

QString NuevaConexion() {
    static QAtomicInteger<quint64> contador;
    return QStringLiteral("velandra-libro-%1").arg(contador.fetchAndAddRelaxed(1));
}

} // namespace

struct LibroFacturas::Estado {
    QString ruta;
    QString conexion;
    QSqlDatabase db;
    EsperaTurno espera;
    ExtensionAnotacion alAnotar;
    ExtensionGeneracion extension;

    // Cada sentencia se prepara una vez por conexión: analizar su SQL en
    // cada llamada costaba más que ejecutarla (en una tanda de facturas, la
    // cuarta parte del tiempo). La que está en uso (una lectura que se
    // recorre mientras se pide la misma) no se presta: se prepara otra.
    struct Guardada {
        std::unique_ptr<QSqlQuery> consulta;
        bool enUso = false;
    };
    mutable std::unordered_map<QString, Guardada> guardadas;

    ~Estado() {
        // Antes que la conexión.
        guardadas.clear();
        if (db.isValid()) {
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(conexion);
        }
    }

    [[noreturn]] void Fallo(const QSqlError& error, const QString& accion) const {
        const int codigo = error.nativeErrorCode().toInt() & 0xff;
        const QString motivo =
            error.databaseText().isEmpty() ? error.driverText() : error.databaseText();
        if (codigo == SQLITE_CORRUPT || codigo == SQLITE_NOTADB)
            throw ErrorLibro(ErrorLibro::Tipo::Danado, MensajeDanado(motivo));
        if (codigo == SQLITE_BUSY || codigo == SQLITE_LOCKED)
            throw ErrorLibro(ErrorLibro::Tipo::Ocupado,
                             QStringLiteral("El libro de facturas %1 está ocupado por otro "
                                            "programa; vuelva a intentarlo en un momento.")
                                 .arg(Nativa(ruta)));
        throw ErrorLibro(ErrorLibro::Tipo::Otro, QStringLiteral("No se pudo %1 el libro de "
                                                                "facturas %2: %3.")
                                                     .arg(accion, Nativa(ruta), motivo));
    }

    QString MensajeDanado(const QString& motivo) const {
        return QStringLiteral("El libro de facturas %1 está dañado (%2): se deja como está, "
                              "sin tocarlo.")
            .arg(Nativa(ruta), motivo);
    }

    QSqlQuery Preparar(const QString& sql, const QString& accion) const {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!q.prepare(sql))
            Fallo(q.lastError(), accion);
        return q;
    }

    void Ejecutar(QSqlQuery& q, const QString& accion) const {
        if (!q.exec())
            Fallo(q.lastError(), accion);
    }

    Sentencia Ejecutar(const QString& sql, const QVariantList& valores,
                       const QString& accion) const {
        Guardada& g = guardadas[sql];
        if (!g.enUso && !g.consulta)
            g.consulta = std::make_unique<QSqlQuery>(Preparar(sql, accion));
        Sentencia s =
            g.enUso ? Sentencia(Preparar(sql, accion)) : Sentencia(g.consulta.get(), &g.enUso);
        for (qsizetype i = 0; i < valores.size(); ++i)
            s.Consulta().bindValue(int(i), valores[i]);
        Ejecutar(s.Consulta(), accion);
        return s;
    }

    QVariant Valor(const QString& sql, const QVariantList& valores, const QString& accion) const {
        Sentencia q = Ejecutar(sql, valores, accion);
        return q.next() ? q.value(0) : QVariant();
    }

    // Transacción de escritura: BEGIN IMMEDIATE toma el turno de escribir al
    // empezar (esperando a otro proceso si hace falta), así que nada de lo que
    // se lee dentro cambia antes de escribir.
    class Transaccion {
    public:
        Transaccion(const Estado& e, QString accion) : e_(e), accion_(std::move(accion)) {
            QSqlQuery q(e_.db);
            if (!q.exec(QStringLiteral("BEGIN IMMEDIATE")))
                e_.Fallo(q.lastError(), accion_);
        }
        ~Transaccion() {
            if (!hecha_)
                QSqlQuery(e_.db).exec(QStringLiteral("ROLLBACK"));
        }
        void Confirmar() {
            QSqlQuery q(e_.db);
            if (!q.exec(QStringLiteral("COMMIT")))
                e_.Fallo(q.lastError(), accion_);
            hecha_ = true;
        }

    private:
        const Estado& e_;
        QString accion_;
        bool hecha_ = false;
    };

    int VersionDelLibro() const;
    void PonerAlDia();
    // Anota dentro de una transacción abierta; devuelve el sha256 anotado.
    QByteArray AnotarDentro(const AsientoFactura& a);
    void AnotarFirmaDentro(const QByteArray& sha256, const QString& rutaFirmada,
                           const QDateTime& momento, const QString& accion, bool* anotada);
};

int LibroFacturas::Estado::VersionDelLibro() const {
    const QString accion = QStringLiteral("leer");
    const int tablas =
        Valor(QStringLiteral("SELECT count(*) FROM sqlite_schema WHERE type = 'table'"), {}, accion)
            .toInt();
    if (tablas == 0)
        return 0;
    const bool conVersion =
        Valor(QStringLiteral("SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND "
                             "name = 'version_esquema'"),
              {}, accion)
            .toInt() == 1;
    if (!conVersion)
        throw ErrorLibro(ErrorLibro::Tipo::Danado,
                         MensajeDanado(QStringLiteral("no es un libro de facturas de Velandra")));
    return Valor(QStringLiteral("SELECT coalesce(max(version), 0) FROM version_esquema"), {},
                 accion)
        .toInt();
}

void LibroFacturas::Estado::PonerAlDia() {
    const int ultima = int(kMigraciones.size());
    const int version = VersionDelLibro();
    if (version > ultima)
        throw ErrorLibro(ErrorLibro::Tipo::VersionNueva,
                         QStringLiteral("El libro de facturas %1 es de una versión más nueva de "
                                        "Velandra (esquema %2; este programa conoce hasta el %3). "
                                        "No se ha tocado: actualice Velandra.")
                             .arg(Nativa(ruta))
                             .arg(version)
                             .arg(ultima));
    const QString accion = QStringLiteral("poner al día");
    // El registro de escritura deja leer mientras otro escribe. Se queda en
    // el fichero, pero un libro restaurado de una copia (que va sin él) lo
    // recupera aquí. Fuera de una transacción, como pide SQLite.
    Ejecutar(QStringLiteral("PRAGMA journal_mode = WAL"), {}, accion);
    if (version == ultima)
        return;

    Transaccion t(*this, accion);
    // Otro proceso pudo adelantarse mientras se esperaba el turno.
    const int desde = VersionDelLibro();
    if (desde == 0)
        Ejecutar(QStringLiteral("CREATE TABLE version_esquema (\n"
                                "  version INTEGER PRIMARY KEY,\n"
                                "  aplicada TEXT NOT NULL  -- ISO 8601, UTC\n"
                                ") STRICT"),
                 {}, accion);
    for (int v = desde + 1; v <= ultima; ++v) {
        for (const char* sentencia : kMigraciones[v - 1])
            Ejecutar(QString::fromUtf8(sentencia), {}, accion);
        Ejecutar(QStringLiteral("INSERT INTO version_esquema (version, aplicada) VALUES (?, ?)"),
                 {v, TextoMomento(QDateTime::currentDateTimeUtc())}, accion);
    }
    t.Confirmar();
}

QString LibroFacturas::RutaLibro(const QString& carpeta) {
    return QDir(carpeta).filePath(QStringLiteral("Facturas.db"));
}

LibroFacturas::LibroFacturas(const QString& carpeta, ExtensionGeneracion extension)
    : e_(std::make_unique<Estado>()) {
    e_->extension = std::move(extension);
    // Un fichero que no es una base de datos, o una cortada, lo ve SQLite al
    // leer la cabecera, antes de escribir nada.
    e_->ruta = QFileInfo(RutaLibro(carpeta)).absoluteFilePath();
    if (!QFileInfo(carpeta).isDir())
        throw ErrorLibro(ErrorLibro::Tipo::Otro,
                         QStringLiteral("No se pudo abrir el libro de facturas %1: no existe la "
                                        "carpeta.")
                             .arg(Nativa(e_->ruta)));

    // Un fichero que no empieza como una base de datos SQLite no se le da a
    // SQLite: uno corto lo tomaría por vacío y, con el registro de escritura
    // de otro libro al lado, por ese otro libro.
    // (Por la lectura acotada: lo que no es un fichero normal no se espera.)
    if (FicheroLectura fichero; fichero.Abrir(e_->ruta) && fichero.SelloActual().valido &&
                                fichero.SelloActual().tamano > 0) {
        QByteArray cabecera(16, '\0');
        const qint64 n = fichero.Leer(cabecera.data(), cabecera.size());
        cabecera.truncate(n > 0 ? n : 0);
        if (cabecera != QByteArray("SQLite format 3", 16))
            throw ErrorLibro(ErrorLibro::Tipo::Danado,
                             e_->MensajeDanado(QStringLiteral("file is not a database")));
    }

    e_->conexion = NuevaConexion();
    e_->db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), e_->conexion);
    if (!e_->db.isValid())
        throw ErrorLibro(ErrorLibro::Tipo::Otro,
                         QStringLiteral("No se pudo abrir el libro de facturas %1: falta el "
                                        "controlador SQLite de Qt.")
                             .arg(Nativa(e_->ruta)));
    e_->db.setDatabaseName(e_->ruta);
    if (!e_->db.open())
        e_->Fallo(e_->db.lastError(), QStringLiteral("abrir"));
    if (const QVariant manejador = e_->db.driver()->handle();
        manejador.isValid() && qstrcmp(manejador.typeName(), "sqlite3*") == 0) {
        e_->espera.libro = QFile::encodeName(e_->ruta);
        e_->espera.registro = e_->espera.libro + "-wal";
        sqlite3_busy_handler(*static_cast<sqlite3* const*>(manejador.constData()), EsperarTurno,
                             &e_->espera);
    }
    e_->Ejecutar(QStringLiteral("PRAGMA foreign_keys = ON"), {}, QStringLiteral("abrir"));
    // El libro se abre una vez por proceso y queda abierto: cada anotación
    // confirmada está en el disco al volver (FULL sincroniza el registro de
    // escritura en cada confirmación), y un corte de luz nunca lo deja dañado.
    e_->Ejecutar(QStringLiteral("PRAGMA synchronous = FULL"), {}, QStringLiteral("abrir"));
    e_->PonerAlDia();
    if (e_->extension.alAbrir)
        e_->extension.alAbrir(e_->conexion);
    // Lo que no se pueda resolver ahora (otro proceso tiene el turno
    // demasiado rato) queda para la siguiente vez: no impide usar el libro.
    try {
        Reconciliar();
    } catch (const ErrorLibro& e) {
        if (e.tipo() == ErrorLibro::Tipo::Danado)
            throw;
    }
}

LibroFacturas::~LibroFacturas() = default;

QString LibroFacturas::Ruta() const {
    return e_->ruta;
}

namespace {

const QString kColumnas = QStringLiteral(
    "f.id, f.serie, f.numero, f.fecha_factura, f.fecha_vencimiento, f.nif_comprador, "
    "f.nombre_comprador, f.organo_gestor, f.oficina_contable, f.unidad_tramitadora, "
    "f.total_bruto, f.total_descuento, f.base_imponible, f.cuota_iva, f.tipo_irpf, "
    "f.cuota_irpf, f.total_factura, f.ruta, f.sha256, f.escrita, f.ruta_firmada, f.firmada, "
    "f.reemplazada_por, (SELECT max(r.id) FROM facturas r WHERE r.reemplazada_por = f.id), "
    "(SELECT a.anulada FROM anulaciones a WHERE a.factura = f.id)");

AsientoFactura AsientoDeFila(const QSqlQuery& q) {
    AsientoFactura a;
    int i = 0;
    a.Id = q.value(i++).toLongLong();
    a.Serie = q.value(i++).toString();
    a.Numero = q.value(i++).toString();
    a.FechaFactura = FechaDeTexto(q.value(i++));
    a.FechaVencimiento = FechaDeTexto(q.value(i++));
    a.NIFComprador = q.value(i++).toString();
    a.NombreComprador = q.value(i++).toString();
    a.OrganoGestor = q.value(i++).toString();
    a.OficinaContable = q.value(i++).toString();
    a.UnidadTramitadora = q.value(i++).toString();
    a.TotalBruto = q.value(i++).toLongLong();
    a.TotalDescuento = q.value(i++).toLongLong();
    a.BaseImponible = q.value(i++).toLongLong();
    a.CuotaIva = q.value(i++).toLongLong();
    a.TipoIRPF = q.value(i++).toLongLong();
    a.CuotaIRPF = q.value(i++).toLongLong();
    a.TotalFactura = q.value(i++).toLongLong();
    a.Ruta = q.value(i++).toString();
    a.Sha256 = q.value(i++).toString().toLatin1();
    a.Escrita = MomentoDeTexto(q.value(i++));
    a.RutaFirmada = q.value(i++).toString();
    a.Firmada = MomentoDeTexto(q.value(i++));
    a.ReemplazadaPor = q.value(i++).toLongLong();
    a.Reemplaza = q.value(i++).toLongLong();
    a.Anulada = MomentoDeTexto(q.value(i++));
    return a;
}

// La condición SQL de un filtro sobre la tabla facturas f, con sus valores.
struct Condicion {
    QString sql;
    QVariantList valores;
};

Condicion Donde(const FiltroLibro& filtro, bool soloEnVigor) {
    Condicion c;
    QStringList partes;
    if (filtro.Anio > 0) {
        QDate desde(filtro.Anio, 1, 1);
        int meses = 12;
        if (filtro.Trimestre >= 1 && filtro.Trimestre <= 4) {
            desde = QDate(filtro.Anio, 3 * (filtro.Trimestre - 1) + 1, 1);
            meses = 3;
        }
        // Un intervalo de fechas, no una función de la fecha: así sirve el índice.
        partes << QStringLiteral("f.fecha_factura >= ? AND f.fecha_factura < ?");
        c.valores << desde.toString(Qt::ISODate) << desde.addMonths(meses).toString(Qt::ISODate);
    }
    if (!filtro.NIFComprador.isEmpty()) {
        partes << QStringLiteral("f.nif_comprador = ?");
        c.valores << filtro.NIFComprador;
    }
    if (soloEnVigor || !filtro.Reemplazadas)
        partes << QStringLiteral("f.reemplazada_por IS NULL");
    // Las sumas no cuentan las anuladas.
    if (soloEnVigor)
        partes << CondicionNoAnulada(QStringLiteral("f"));
    c.sql = partes.isEmpty() ? QString() : QStringLiteral(" WHERE ") + partes.join(u" AND ");
    return c;
}

} // namespace

std::optional<AsientoFactura> LibroFacturas::Buscar(const QByteArray& sha256) const {
    Sentencia q =
        e_->Ejecutar(QStringLiteral("SELECT %1 FROM facturas f WHERE f.sha256 = ?").arg(kColumnas),
                     {QString::fromLatin1(sha256)}, QStringLiteral("leer"));
    if (!q.next())
        return std::nullopt;
    AsientoFactura a = AsientoDeFila(q.Consulta());
    Sentencia iva = e_->Ejecutar(QStringLiteral("SELECT tipo, base_imponible, cuota FROM iva "
                                                "WHERE factura = ? ORDER BY tipo DESC"),
                                 {a.Id}, QStringLiteral("leer"));
    while (iva.next())
        a.IvaPorTipo.push_back(
            {iva.value(0).toLongLong(), iva.value(1).toLongLong(), iva.value(2).toLongLong()});
    std::vector<AsientoFactura> uno{std::move(a)};
    Enlazar(uno);
    return std::move(uno.front());
}

std::optional<AsientoFactura> LibroFacturas::EnVigor(const QString& serie,
                                                     const QString& numero) const {
    const QVariant sha =
        e_->Valor(QStringLiteral("SELECT sha256 FROM facturas WHERE serie = ? AND numero = ? AND "
                                 "reemplazada_por IS NULL"),
                  {serie, numero}, QStringLiteral("leer"));
    if (!sha.isValid())
        return std::nullopt;
    return Buscar(sha.toString().toLatin1());
}

std::optional<AsientoFactura> LibroFacturas::Duplicado(const QString& serie, const QString& numero,
                                                       const QByteArray& sha256) const {
    std::optional<AsientoFactura> otra = EnVigor(serie, numero);
    if (otra && otra->Sha256 == sha256.toLower())
        return std::nullopt;
    return otra;
}

QByteArray LibroFacturas::Estado::AnotarDentro(const AsientoFactura& a) {
    const QString accion = QStringLiteral("anotar la factura en");
    const QByteArray sha = a.Sha256.toLower();
    if (sha.size() != 64)
        throw ErrorLibro(ErrorLibro::Tipo::Otro,
                         QStringLiteral("No se pudo anotar la factura en el libro: falta la huella "
                                        "SHA-256 del fichero."));
    const QDateTime escrita = a.Escrita.isValid() ? a.Escrita : QDateTime::currentDateTimeUtc();
    const QVariantList datos = {
        a.Serie,
        a.Numero,
        TextoFecha(a.FechaFactura),
        TextoFecha(a.FechaVencimiento),
        a.NIFComprador,
        a.NombreComprador,
        a.OrganoGestor,
        a.OficinaContable,
        a.UnidadTramitadora,
        a.TotalBruto,
        a.TotalDescuento,
        a.BaseImponible,
        a.CuotaIva,
        a.TipoIRPF,
        a.CuotaIRPF,
        a.TotalFactura,
        QDir::cleanPath(a.Ruta),
        TextoMomento(escrita),
    };
    // Quita de en vigor la que lo estaba con esa serie y número.
    const auto reemplazar = [&](qint64 por) {
        Ejecutar(QStringLiteral("UPDATE facturas SET reemplazada_por = ? WHERE serie = ? AND "
                                "numero = ? AND reemplazada_por IS NULL AND id <> ?"),
                 {por, a.Serie, a.Numero, por}, accion);
    };

    // Lo que rectifica, si es rectificativa; el mismo contenido lo repite.
    const auto anotarRectificacion = [&](qint64 id) {
        if (!a.Rectifica)
            return;
        const DatosRectificativa& r = *a.Rectifica;
        Ejecutar(QStringLiteral("INSERT OR REPLACE INTO rectificaciones (factura, serie, numero, "
                                "fecha, motivo, metodo, inicio_periodo, fin_periodo) VALUES (?, "
                                "?, ?, ?, ?, ?, ?, ?)"),
                 {id, r.SerieRectificada, r.NumeroRectificada, TextoFecha(r.FechaRectificada),
                  r.Motivo, CodigoMetodo(r.Metodo), TextoFecha(r.InicioPeriodo),
                  TextoFecha(r.FinPeriodo)},
                 accion);
    };

    const QVariant existente = Valor(QStringLiteral("SELECT id FROM facturas WHERE sha256 = ?"),
                                     {QString::fromLatin1(sha)}, accion);
    if (existente.isValid()) {
        // El mismo contenido: el mismo asiento, con la última ruta y el
        // último momento, y en vigor aunque otra lo hubiera reemplazado.
        const qint64 id = existente.toLongLong();
        reemplazar(id);
        Ejecutar(QStringLiteral("UPDATE facturas SET serie = ?, numero = ?, fecha_factura = ?, "
                                "fecha_vencimiento = ?, nif_comprador = ?, "
                                "nombre_comprador = ?, organo_gestor = ?, "
                                "oficina_contable = ?, unidad_tramitadora = ?, "
                                "total_bruto = ?, total_descuento = ?, base_imponible = ?, "
                                "cuota_iva = ?, tipo_irpf = ?, cuota_irpf = ?, "
                                "total_factura = ?, ruta = ?, escrita = ?, "
                                "reemplazada_por = NULL WHERE id = ?"),
                 datos + QVariantList{id}, accion);
        anotarRectificacion(id);
    } else {
        // El número que tendrá: la anterior apunta a ella antes de que
        // exista (la clave ajena se mira al confirmar).
        const qint64 id =
            Valor(QStringLiteral("SELECT coalesce(max(id), 0) + 1 FROM facturas"), {}, accion)
                .toLongLong();
        reemplazar(id);
        Ejecutar(
            QStringLiteral("INSERT INTO facturas (serie, numero, fecha_factura, "
                           "fecha_vencimiento, nif_comprador, nombre_comprador, organo_gestor, "
                           "oficina_contable, unidad_tramitadora, total_bruto, total_descuento, "
                           "base_imponible, cuota_iva, tipo_irpf, cuota_irpf, total_factura, "
                           "ruta, escrita, id, sha256) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                           "?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            datos + QVariantList{id, QString::fromLatin1(sha)}, accion);
        for (const IvaAsiento& i : a.IvaPorTipo)
            Ejecutar(QStringLiteral("INSERT INTO iva (factura, tipo, base_imponible, cuota) "
                                    "VALUES (?, ?, ?, ?)"),
                     {id, i.Tipo, i.BaseImponible, i.Cuota}, accion);
        anotarRectificacion(id);
    }
    if (alAnotar)
        alAnotar(conexion, a);
    return sha;
}

AsientoFactura LibroFacturas::Anotar(const AsientoFactura& a) {
    Estado::Transaccion t(*e_, QStringLiteral("anotar la factura en"));
    const QByteArray sha = e_->AnotarDentro(a);
    t.Confirmar();
    return *Buscar(sha);
}

void LibroFacturas::Estado::AnotarFirmaDentro(const QByteArray& sha256, const QString& rutaFirmada,
                                              const QDateTime& momento, const QString& accion,
                                              bool* anotada) {
    Sentencia q = Ejecutar(
        QStringLiteral("UPDATE facturas SET ruta_firmada = ?, firmada = ? WHERE sha256 = ?"),
        {QDir::cleanPath(rutaFirmada),
         TextoMomento(momento.isValid() ? momento : QDateTime::currentDateTimeUtc()),
         QString::fromLatin1(sha256.toLower())},
        accion);
    if (anotada)
        *anotada = q.numRowsAffected() > 0;
}

bool LibroFacturas::AnotarFirma(const QByteArray& sha256, const QString& rutaFirmada,
                                const QDateTime& momento) {
    const QString accion = QStringLiteral("anotar la firma en");
    Estado::Transaccion t(*e_, accion);
    bool anotada = false;
    e_->AnotarFirmaDentro(sha256, rutaFirmada, momento, accion, &anotada);
    t.Confirmar();
    return anotada;
}

AsientoFactura LibroFacturas::AnotarFirmada(const AsientoFactura& factura,
                                            const QString& rutaFirmada, const QDateTime& momento) {
    const QString accion = QStringLiteral("anotar la firma en");
    Estado::Transaccion t(*e_, accion);
    const QByteArray sha = factura.Sha256.toLower();
    const bool esta = e_->Valor(QStringLiteral("SELECT 1 FROM facturas WHERE sha256 = ?"),
                                {QString::fromLatin1(sha)}, accion)
                          .isValid();
    // Primero la factura, si no estaba (la escribió otro programa), y luego
    // su firma: el libro nunca tiene una firma sin su factura.
    if (!esta)
        e_->AnotarDentro(factura);
    e_->AnotarFirmaDentro(sha, rutaFirmada, momento, accion, nullptr);
    t.Confirmar();
    return *Buscar(sha);
}

void LibroFacturas::MoverFicheros(qint64 id, const QString& ruta, const QString& rutaFirmada) {
    const QString accion = QStringLiteral("anotar en");
    Estado::Transaccion t(*e_, accion);
    // Sin firmada la ruta firmada queda como estaba (NULL va con "sin firmar").
    e_->Ejecutar(QStringLiteral("UPDATE facturas SET ruta = ?, ruta_firmada = CASE WHEN "
                                "ruta_firmada IS NULL OR ? = '' THEN ruta_firmada ELSE ? END "
                                "WHERE id = ?"),
                 {QDir::cleanPath(ruta), rutaFirmada,
                  rutaFirmada.isEmpty() ? QString() : QDir::cleanPath(rutaFirmada), id},
                 accion);
    t.Confirmar();
}

void LibroFacturas::AlAnotar(ExtensionAnotacion extension) {
    e_->alAnotar = std::move(extension);
}

std::vector<qint64> LibroFacturas::AnotarPendientes(const std::vector<FicheroPendiente>& ficheros) {
    const QString accion = QStringLiteral("anotar la factura en");
    std::vector<qint64> ids;
    if (ficheros.empty())
        return ids;
    Estado::Transaccion t(*e_, accion);
    QSqlQuery q = e_->Preparar(QStringLiteral("INSERT INTO pendientes (ruta, temporal, sha256, "
                                              "escrita, proceso) VALUES (?, ?, ?, ?, ?)"),
                               accion);
    for (const FicheroPendiente& f : ficheros) {
        q.bindValue(0, QDir::cleanPath(QFileInfo(f.ruta).absoluteFilePath()));
        q.bindValue(1, f.temporal);
        q.bindValue(2, QString::fromLatin1(f.sha256.toLower()));
        q.bindValue(
            3, TextoMomento(f.escrita.isValid() ? f.escrita : QDateTime::currentDateTimeUtc()));
        q.bindValue(4, EsteProceso());
        e_->Ejecutar(q, accion);
        ids.push_back(q.lastInsertId().toLongLong());
    }
    t.Confirmar();
    return ids;
}

std::vector<AsientoFactura> LibroFacturas::Confirmar(const std::vector<Confirmacion>& lista,
                                                     const ExtensionAnotacion& alGenerar) {
    const QString accion = QStringLiteral("anotar la factura en");
    const ExtensionAnotacion& generada = alGenerar ? alGenerar : e_->extension.alGenerar;
    std::vector<QByteArray> anotadas;
    {
        Estado::Transaccion t(*e_, accion);
        for (const Confirmacion& c : lista) {
            if (c.asiento) {
                anotadas.push_back(e_->AnotarDentro(*c.asiento));
                if (generada)
                    generada(e_->conexion, *c.asiento);
            }
            if (c.pendiente > 0)
                e_->Ejecutar(QStringLiteral("DELETE FROM pendientes WHERE id = ?"), {c.pendiente},
                             accion);
        }
        t.Confirmar();
    }
    return BuscarVarias(anotadas);
}

std::vector<AsientoFactura>
LibroFacturas::BuscarVarias(const std::vector<QByteArray>& sha256s) const {
    // Toda una tanda en tres consultas, no tres por factura: las huellas van
    // como una lista JSON en un solo valor, así la sentencia es siempre la
    // misma.
    if (sha256s.empty())
        return {};
    QByteArray lista = "[";
    for (const QByteArray& sha : sha256s) {
        if (lista.size() > 1)
            lista += ',';
        lista += '"' + sha + '"';
    }
    lista += ']';
    const std::vector<AsientoFactura> leidos =
        LeerAsientos(QStringLiteral(" WHERE f.sha256 IN (SELECT value FROM json_each(?))"),
                     {QString::fromLatin1(lista)});
    QHash<QByteArray, std::size_t> porHuella;
    for (std::size_t i = 0; i < leidos.size(); ++i)
        porHuella.insert(leidos[i].Sha256, i);
    std::vector<AsientoFactura> r;
    r.reserve(sha256s.size());
    for (const QByteArray& sha : sha256s) {
        const auto it = porHuella.constFind(sha);
        if (it == porHuella.cend())
            throw ErrorLibro(ErrorLibro::Tipo::Otro,
                             QStringLiteral("No se pudo leer del libro de facturas la factura "
                                            "recién anotada."));
        r.push_back(leidos[*it]);
    }
    return r;
}

int LibroFacturas::Reconciliar(const ExtensionAnotacion& alGenerar) {
    const QString accion = QStringLiteral("poner al día");
    const ExtensionAnotacion& generada = alGenerar ? alGenerar : e_->extension.alGenerar;
    struct Fila {
        qint64 id;
        QString ruta, temporal, proceso;
        QByteArray sha;
        QDateTime escrita;
    };
    std::vector<Fila> filas;
    {
        Sentencia q = e_->Ejecutar(QStringLiteral("SELECT id, ruta, temporal, sha256, escrita, "
                                                  "proceso FROM pendientes ORDER BY id"),
                                   {}, accion);
        while (q.next())
            filas.push_back({q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString(),
                             q.value(5).toString(), q.value(3).toString().toLatin1(),
                             MomentoDeTexto(q.value(4))});
    }
    int recuperadas = 0;
    for (const Fila& f : filas) {
        // La de un proceso que sigue vivo está a medio escribir: es suya.
        if (ProcesoVivo(f.proceso))
            continue;
        std::optional<AsientoFactura> asiento;
        try {
            AsientoFactura leido = AsientoDeFichero(f.ruta);
            if (leido.Sha256 == f.sha) {
                leido.Escrita = f.escrita;
                asiento = std::move(leido);
            }
        } catch (const ErrorVelandra&) {
            // No está, o ya es otro fichero: la factura no llegó a su sitio.
        }
        if (!asiento) {
            // El temporal de una factura que nunca se dio por escrita, si
            // sigue ahí y es el que se anotó, sobra.
            // Se lee por la lectura acotada: solo un fichero normal, sin
            // esperar a nadie y no más de lo que ocupa una factura.
            const QByteArray temporal = QFile::encodeName(f.temporal);
            FicheroLectura fichero;
            if (fichero.Abrir(f.temporal)) {
                const Sello sello = fichero.SelloActual();
                if (sello.valido && sello.tamano <= LectorFacturae::TamanoMaximo) {
                    QCryptographicHash huella(QCryptographicHash::Sha256);
                    QByteArray bloque(1 << 16, Qt::Uninitialized);
                    qint64 n;
                    while ((n = fichero.Leer(bloque.data(), bloque.size())) > 0)
                        huella.addData(QByteArrayView(bloque.constData(), n));
                    if (n == 0 && huella.result().toHex() == f.sha)
                        ::unlink(temporal.constData());
                }
            }
        }
        Estado::Transaccion t(*e_, accion);
        // Otro proceso pudo resolverla mientras tanto.
        if (e_->Valor(QStringLiteral("SELECT 1 FROM pendientes WHERE id = ?"), {f.id}, accion)
                .isValid()) {
            if (asiento) {
                e_->AnotarDentro(*asiento);
                if (generada) {
                    try {
                        generada(e_->conexion, *asiento);
                    } catch (const ErrorLibro&) {
                        throw;
                    } catch (const ErrorVelandra&) {
                        // Sin su registro no se anota: sigue pendiente (la
                        // transacción se deshace) hasta que se pueda.
                        continue;
                    }
                }
                ++recuperadas;
            }
            e_->Ejecutar(QStringLiteral("DELETE FROM pendientes WHERE id = ?"), {f.id}, accion);
        }
        t.Confirmar();
    }
    return recuperadas;
}

std::vector<AsientoFactura> LibroFacturas::Listar(const FiltroLibro& filtro) const {
    const Condicion c = Donde(filtro, false);
    return LeerAsientos(c.sql, c.valores);
}

std::vector<AsientoFactura> LibroFacturas::LeerAsientos(const QString& donde,
                                                        const QVariantList& valores) const {
    const QString accion = QStringLiteral("leer");
    std::vector<AsientoFactura> asientos;
    QHash<qint64, std::size_t> indice;
    {
        Sentencia q = e_->Ejecutar(QStringLiteral("SELECT %1 FROM facturas f%2 ORDER BY "
                                                  "f.fecha_factura, f.serie, f.numero, f.id")
                                       .arg(kColumnas, donde),
                                   valores, accion);
        while (q.next()) {
            asientos.push_back(AsientoDeFila(q.Consulta()));
            indice.insert(asientos.back().Id, asientos.size() - 1);
        }
    }
    Sentencia q = e_->Ejecutar(QStringLiteral("SELECT i.factura, i.tipo, i.base_imponible, "
                                              "i.cuota FROM iva i JOIN facturas f ON f.id = "
                                              "i.factura%1 ORDER BY i.factura, i.tipo DESC")
                                   .arg(donde),
                               valores, accion);
    while (q.next()) {
        const auto it = indice.constFind(q.value(0).toLongLong());
        if (it != indice.cend())
            asientos[*it].IvaPorTipo.push_back(
                {q.value(1).toLongLong(), q.value(2).toLongLong(), q.value(3).toLongLong()});
    }
    Enlazar(asientos);
    return asientos;
}

void LibroFacturas::Enlazar(std::vector<AsientoFactura>& asientos) const {
    // Las rectificativas son pocas: se leen todas y se cruzan en memoria.
    Sentencia q = e_->Ejecutar(
        // Una rectificativa anulada ya no rectifica nada.
        QStringLiteral("SELECT r.factura, r.serie, r.numero, r.fecha, r.motivo, r.metodo, "
                       "r.inicio_periodo, r.fin_periodo, f.serie, f.numero, "
                       "f.reemplazada_por IS NULL AND %1 FROM rectificaciones r JOIN facturas f "
                       "ON f.id = r.factura ORDER BY r.factura")
            .arg(CondicionNoAnulada(QStringLiteral("f"))),
        {}, QStringLiteral("leer"));
    QHash<qint64, std::size_t> porId;
    QHash<QString, std::size_t> enVigor; // serie y número de las que están en vigor
    const auto clave = [](const QString& serie, const QString& numero) {
        return serie + QChar(0) + numero;
    };
    bool leidos = false;
    while (q.next()) {
        if (!leidos) {
            leidos = true;
            for (std::size_t i = 0; i < asientos.size(); ++i) {
                porId.insert(asientos[i].Id, i);
                if (asientos[i].EnVigor())
                    enVigor.insert(clave(asientos[i].Serie, asientos[i].Numero), i);
            }
        }
        const QString serie = q.value(1).toString(), numero = q.value(2).toString();
        const auto propia = porId.constFind(q.value(0).toLongLong());
        if (propia != porId.cend()) {
            DatosRectificativa r;
            r.SerieRectificada = serie;
            r.NumeroRectificada = numero;
            r.FechaRectificada = FechaDeTexto(q.value(3));
            r.Motivo = q.value(4).toString();
            r.Metodo = MetodoDeCodigo(q.value(5).toString()).value_or(MetodoRectificacion::Integra);
            r.InicioPeriodo = FechaDeTexto(q.value(6));
            r.FinPeriodo = FechaDeTexto(q.value(7));
            asientos[*propia].Rectifica = r;
        }
        if (!q.value(10).toBool())
            continue;
        const auto rectificada = enVigor.constFind(clave(serie, numero));
        if (rectificada != enVigor.cend())
            asientos[*rectificada].RectificadaPor.push_back(
                SerieNumero(q.value(8).toString(), q.value(9).toString()));
    }
}

SumasLibro LibroFacturas::Sumar(const FiltroLibro& filtro) const {
    const QString accion = QStringLiteral("leer");
    const Condicion c = Donde(filtro, true);
    SumasLibro s;
    Sentencia q = e_->Ejecutar(
        QStringLiteral("SELECT count(*), coalesce(sum(f.total_bruto), 0), "
                       "coalesce(sum(f.total_descuento), 0), coalesce(sum(f.base_imponible), 0), "
                       "coalesce(sum(f.cuota_iva), 0), coalesce(sum(f.cuota_irpf), 0), "
                       "coalesce(sum(f.total_factura), 0) FROM facturas f%1")
            .arg(c.sql),
        c.valores, accion);
    if (q.next()) {
        s.Facturas = q.value(0).toLongLong();
        s.TotalBruto = q.value(1).toLongLong();
        s.TotalDescuento = q.value(2).toLongLong();
        s.BaseImponible = q.value(3).toLongLong();
        s.CuotaIva = q.value(4).toLongLong();
        s.CuotaIRPF = q.value(5).toLongLong();
        s.TotalFactura = q.value(6).toLongLong();
    }
    Sentencia iva = e_->Ejecutar(QStringLiteral("SELECT i.tipo, sum(i.base_imponible), "
                                                "sum(i.cuota) FROM iva i JOIN facturas f ON f.id "
                                                "= i.factura%1 GROUP BY i.tipo ORDER BY i.tipo "
                                                "DESC")
                                     .arg(c.sql),
                                 c.valores, accion);
    while (iva.next())
        s.IvaPorTipo.push_back(
            {iva.value(0).toLongLong(), iva.value(1).toLongLong(), iva.value(2).toLongLong()});

    // Una rectificativa íntegra sustituye a la que rectifica: resta lo de
    // aquella, que está en vigor en el libro; si ya la sustituyó otra
    // íntegra, lo de esa (la segunda reemplaza a la primera, y nada se resta
    // dos veces).
    const QString sustituidas =
        QStringLiteral(" JOIN rectificaciones r ON r.factura = f.id AND r.metodo = '01' JOIN "
                       "facturas o ON ") +
        CondicionSustituida(QStringLiteral("f"), QStringLiteral("r"), QStringLiteral("o"));
    Sentencia resta = e_->Ejecutar(
        QStringLiteral("SELECT coalesce(sum(o.total_bruto), 0), coalesce(sum(o.total_descuento), "
                       "0), coalesce(sum(o.base_imponible), 0), coalesce(sum(o.cuota_iva), 0), "
                       "coalesce(sum(o.cuota_irpf), 0), coalesce(sum(o.total_factura), 0) FROM "
                       "facturas f%1%2")
            .arg(sustituidas, c.sql),
        c.valores, accion);
    if (resta.next()) {
        s.TotalBruto -= resta.value(0).toLongLong();
        s.TotalDescuento -= resta.value(1).toLongLong();
        s.BaseImponible -= resta.value(2).toLongLong();
        s.CuotaIva -= resta.value(3).toLongLong();
        s.CuotaIRPF -= resta.value(4).toLongLong();
        s.TotalFactura -= resta.value(5).toLongLong();
    }
    Sentencia restaIva = e_->Ejecutar(
        QStringLiteral("SELECT i.tipo, sum(i.base_imponible), sum(i.cuota) FROM facturas f%1 "
                       "JOIN iva i ON i.factura = o.id%2 GROUP BY i.tipo")
            .arg(sustituidas, c.sql),
        c.valores, accion);
    bool restado = false;
    while (restaIva.next()) {
        restado = true;
        const qint64 tipo = restaIva.value(0).toLongLong();
        auto it = std::find_if(s.IvaPorTipo.begin(), s.IvaPorTipo.end(),
                               [tipo](const IvaAsiento& v) { return v.Tipo == tipo; });
        if (it == s.IvaPorTipo.end())
            it = s.IvaPorTipo.insert(s.IvaPorTipo.end(), IvaAsiento{tipo, 0, 0});
        it->BaseImponible -= restaIva.value(1).toLongLong();
        it->Cuota -= restaIva.value(2).toLongLong();
    }
    if (restado) {
        // Un tipo que la sustitución deja en nada no se enseña.
        std::erase_if(s.IvaPorTipo,
                      [](const IvaAsiento& v) { return v.BaseImponible == 0 && v.Cuota == 0; });
        std::sort(s.IvaPorTipo.begin(), s.IvaPorTipo.end(),
                  [](const IvaAsiento& x, const IvaAsiento& y) { return x.Tipo > y.Tipo; });
    }
    return s;
}

QString LibroFacturas::UltimaSerieRectificativa() const {
    return e_
        ->Valor(QStringLiteral("SELECT f.serie FROM rectificaciones r JOIN facturas f ON f.id = "
                               "r.factura ORDER BY f.id DESC LIMIT 1"),
                {}, QStringLiteral("leer"))
        .toString();
}

std::vector<QString> LibroFacturas::Numeros(const QString& serie) const {
    std::vector<QString> r;
    Sentencia q =
        e_->Ejecutar(QStringLiteral("SELECT DISTINCT numero FROM facturas WHERE serie = ?"),
                     {serie}, QStringLiteral("leer"));
    while (q.next())
        r.push_back(q.value(0).toString());
    return r;
}

void LibroFacturas::EnTransaccion(const QString& accion,
                                  const std::function<void(const QString&)>& hacer) {
    Estado::Transaccion t(*e_, accion);
    hacer(e_->conexion);
    t.Confirmar();
}

std::vector<CompradorLibro> LibroFacturas::Compradores() const {
    std::vector<CompradorLibro> r;
    Sentencia q = e_->Ejecutar(
        QStringLiteral("SELECT nif_comprador, nombre_comprador FROM facturas WHERE id IN (SELECT "
                       "max(id) FROM facturas GROUP BY nif_comprador) ORDER BY nombre_comprador, "
                       "nif_comprador"),
        {}, QStringLiteral("leer"));
    while (q.next())
        r.push_back({q.value(0).toString(), q.value(1).toString()});
    return r;
}

std::vector<int> LibroFacturas::Anios() const {
    std::vector<int> r;
    Sentencia q = e_->Ejecutar(QStringLiteral("SELECT DISTINCT substr(fecha_factura, 1, 4) FROM "
                                              "facturas WHERE fecha_factura IS NOT NULL ORDER BY "
                                              "1 DESC"),
                               {}, QStringLiteral("leer"));
    while (q.next())
        r.push_back(q.value(0).toInt());
    return r;
}

void LibroFacturas::Comprobar() const {
    Sentencia q = e_->Ejecutar(QStringLiteral("PRAGMA quick_check"), {}, QStringLiteral("leer"));
    QStringList problemas;
    while (q.next()) {
        const QString fila = q.value(0).toString();
        if (fila != QLatin1String("ok") && problemas.size() < 3)
            problemas << fila;
    }
    if (!problemas.isEmpty())
        throw ErrorLibro(ErrorLibro::Tipo::Danado, e_->MensajeDanado(problemas.join(u"; ")));
}

void LibroFacturas::CopiaDeSeguridad(const QString& destino) const {
    const auto fallo = [&](const QString& motivo) {
        throw ErrorLibro(ErrorLibro::Tipo::Otro,
                         QStringLiteral("No se pudo hacer la copia del libro de facturas en %1: "
                                        "%2.")
                             .arg(Nativa(destino), motivo));
    };
    const QFileInfo info(destino);
    // Ni por un enlace, ni en una carpeta o un dispositivo, ni sobre el libro.
    const QString problema = ProblemaDestino(destino, {e_->ruta});
    if (!problema.isEmpty())
        fallo(problema);

    Comprobar();

    const QVariant manejador = e_->db.driver()->handle();
    if (!manejador.isValid() || qstrcmp(manejador.typeName(), "sqlite3*") != 0)
        fallo(QStringLiteral("el controlador de Qt no es el de SQLite"));
    sqlite3* origen = *static_cast<sqlite3* const*>(manejador.constData());

    // Con el escritor atómico de todos los ficheros: SQLite copia en su
    // temporal, que se lleva al disco y reemplaza al destino solo cuando está
    // entero (con la carpeta sincronizada). Una copia fallida no deja un
    // fichero a medias. Donde el escritor no tiene temporal propio, la copia
    // se hace aparte y se le da por trozos.
    std::unique_ptr<EscrituraAtomica> fichero;
    try {
        fichero = std::make_unique<EscrituraAtomica>(destino, QStringList{e_->ruta});
    } catch (const ErrorVelandra& e) {
        throw ErrorLibro(ErrorLibro::Tipo::Otro, e.mensaje());
    }
    QTemporaryFile aparte(info.absoluteDir().filePath(QStringLiteral(".Facturas-copia-XXXXXX")));
    QString enTemporal = fichero->Temporal();
    if (enTemporal.isEmpty()) {
        if (!aparte.open())
            fallo(aparte.errorString());
        aparte.close();
        enTemporal = aparte.fileName();
    }
    const QByteArray nombre = QFile::encodeName(enTemporal);
    sqlite3* copia = nullptr;
    int rc = sqlite3_open_v2(nombre.constData(), &copia, SQLITE_OPEN_READWRITE, nullptr);
    QString motivo;
    if (rc == SQLITE_OK) {
        sqlite3_backup* b = sqlite3_backup_init(copia, "main", origen, "main");
        if (!b) {
            rc = sqlite3_errcode(copia);
        } else {
            // De una vez: en modo WAL, leer no para a quien escribe.
            rc = sqlite3_backup_step(b, -1);
            sqlite3_backup_finish(b);
            if (rc == SQLITE_DONE)
                rc = SQLITE_OK;
        }
        // La copia, un fichero suelto: sin registro de escritura al lado.
        if (rc == SQLITE_OK)
            rc = sqlite3_exec(copia, "PRAGMA journal_mode = DELETE", nullptr, nullptr, nullptr);
    }
    if (rc != SQLITE_OK)
        motivo = QString::fromUtf8(copia ? sqlite3_errmsg(copia) : sqlite3_errstr(rc));
    if (sqlite3_close(copia) != SQLITE_OK && motivo.isEmpty())
        motivo = QStringLiteral("no se pudo cerrar la copia");
    if (!motivo.isEmpty())
        fallo(motivo);

    try {
        if (enTemporal != fichero->Temporal()) {
            if (!aparte.open())
                fallo(aparte.errorString());
            QByteArray trozo(1 << 20, Qt::Uninitialized);
            for (qint64 n; (n = aparte.read(trozo.data(), trozo.size())) != 0;) {
                if (n < 0)
                    fallo(aparte.errorString());
                fichero->Escribir(QByteArrayView(trozo.constData(), n));
            }
        }
        fichero->Terminar();
    } catch (const ErrorLibro&) {
        throw;
    } catch (const ErrorVelandra& e) {
        throw ErrorLibro(ErrorLibro::Tipo::Otro, e.mensaje());
    }
}

QString SerieNumero(const QString& serie, const QString& numero) {
    return serie.isEmpty() ? numero : serie + QLatin1Char(' ') + numero;
}

QString TextoRectificacion(const AsientoFactura& a) {
    QStringList partes;
    if (a.Rectifica)
        partes << QStringLiteral("Rectifica %1")
                      .arg(SerieNumero(a.Rectifica->SerieRectificada,
                                       a.Rectifica->NumeroRectificada));
    if (!a.RectificadaPor.empty())
        partes << QStringLiteral("Rectificada por %1")
                      .arg(QStringList(a.RectificadaPor.begin(), a.RectificadaPor.end())
                               .join(QStringLiteral(", ")));
    return partes.join(QStringLiteral("; "));
}

QString MensajeDuplicado(const AsientoFactura& anterior) {
    const QDate fecha = anterior.FechaFactura.isValid() ? anterior.FechaFactura
                                                        : anterior.Escrita.toLocalTime().date();
    return QStringLiteral("La factura %1 ya se emitió el %2: %3")
        .arg(SerieNumero(anterior.Serie, anterior.Numero), FechaUsuario(fecha),
             Nativa(anterior.Ruta));
}

QString MensajeNoAnotada(const QString& ruta, const QString& motivo) {
    return QStringLiteral("La factura se escribió en %1 pero no se anotó en el libro: %2")
        .arg(Nativa(QFileInfo(ruta).absoluteFilePath()), motivo);
}

QString CentimosATexto(qint64 centimos) {
    const bool negativo = centimos < 0;
    const quint64 valor = negativo ? 0 - quint64(centimos) : quint64(centimos);
    return (negativo ? QStringLiteral("-") : QString()) + QString::number(valor / 100) +
           QLatin1Char(',') + QStringLiteral("%1").arg(valor % 100, 2, 10, QLatin1Char('0'));
}

QString TipoATexto(qint64 centesimas) {
    QString texto = CentimosATexto(centesimas);
    while (texto.endsWith(QLatin1Char('0')) && texto.contains(QLatin1Char(',')))
        texto.chop(1);
    if (texto.endsWith(QLatin1Char(',')))
        texto.chop(1);
    return texto;
}

qint64 ACentimos(double importe) {
    if (!std::isfinite(importe) || std::fabs(importe) > 9e15)
        return 0;
    return std::llround(importe * 100);
}

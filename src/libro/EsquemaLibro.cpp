#include "EsquemaLibro.h"

#include "ConsultaSql.h"
#include "LibroEstado.h"

#include <QSqlQuery>

#include <map>

namespace {

// Lo que un Velandra de antes de version_tablas lee en version_esquema.
constexpr int kVersionParaLosAntiguos = 1000;

// Antes cada parte llevaba su propia tabla de versiones.
struct TablaAntigua {
    const char* parte;
    const char* tabla;
};
constexpr TablaAntigua kTablasAntiguas[] = {
    {"libro", "version_esquema"}, {"registros", "version_registros"}, {"envio", "envio_version"}};

QString TablaAntiguaDe(const QString& parte) {
    for (const TablaAntigua& t : kTablasAntiguas)
        if (parte == QLatin1String(t.parte))
            return QString::fromLatin1(t.tabla);
    return {};
}

// Las migraciones, una por versión y en orden: la de la versión N lleva un
// libro de la N-1 a la N. Nunca se cambia una ya publicada; se añade otra.
// Cada una es una lista de sentencias que van en la misma transacción.
const std::vector<std::vector<const char*>> kMigracionesLibro = {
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

// Las versiones de cada parte; un libro sin version_tablas no tiene
// ninguna aún (o es de antes y las lleva cada parte en su tabla).
struct Versiones {
    bool tablas = false; // la base tiene alguna tabla
    bool unica = false;  // tiene version_tablas
    std::map<QString, int> de;
};

QString Ruta(const QSqlDatabase& db) {
    return db.databaseName();
}

QSqlQuery Ejecutar(QSqlDatabase& db, const QString& sql, const QVariantList& valores,
                   const QString& accion) {
    return EjecutarSql(db, sql, valores,
                       [&](const QSqlError& e) { FalloLibro(e, Ruta(db), accion); });
}

bool HayTabla(QSqlDatabase& db, const QString& nombre) {
    QSqlQuery q = Ejecutar(db,
                           QStringLiteral("SELECT 1 FROM sqlite_schema WHERE type = 'table' AND "
                                          "name = ?"),
                           {nombre}, QStringLiteral("leer"));
    return q.next();
}

Versiones Leer(QSqlDatabase& db, const std::vector<TablasLibro>& partes) {
    Versiones v;
    QSqlQuery q = Ejecutar(db,
                           QStringLiteral("SELECT count(*) FROM sqlite_schema WHERE type = "
                                          "'table'"),
                           {}, QStringLiteral("leer"));
    v.tablas = q.next() && q.value(0).toInt() > 0;
    v.unica = v.tablas && HayTabla(db, QStringLiteral("version_tablas"));
    for (const TablasLibro& p : partes) {
        int version = 0;
        if (v.unica) {
            QSqlQuery r = Ejecutar(db,
                                   QStringLiteral("SELECT coalesce(max(version), 0) FROM "
                                                  "version_tablas WHERE parte = ?"),
                                   {p.parte}, QStringLiteral("leer"));
            version = r.next() ? r.value(0).toInt() : 0;
        } else if (const QString antigua = TablaAntiguaDe(p.parte);
                   v.tablas && !antigua.isEmpty() && HayTabla(db, antigua)) {
            QSqlQuery r = Ejecutar(
                db, QStringLiteral("SELECT coalesce(max(version), 0) FROM %1").arg(antigua), {},
                QStringLiteral("leer"));
            version = r.next() ? r.value(0).toInt() : 0;
        }
        v.de[p.parte] = version;
    }
    return v;
}

// Lo que este programa no sabe leer no se toca.
void ComprobarConocidas(QSqlDatabase& db, const Versiones& v,
                        const std::vector<TablasLibro>& partes) {
    bool deVelandra = v.unica;
    for (const TablasLibro& p : partes) {
        const int version = v.de.at(p.parte);
        deVelandra = deVelandra || version > 0;
        if (version > p.Version())
            throw ErrorLibro(ErrorLibro::Tipo::VersionNueva,
                             QStringLiteral("El libro de facturas %1 tiene %2 de una versión más "
                                            "nueva de Velandra (versión %3; este programa conoce "
                                            "hasta la %4). No se ha tocado: actualice Velandra.")
                                 .arg(Nativa(Ruta(db)), p.nombre)
                                 .arg(version)
                                 .arg(p.Version()));
    }
    if (v.tablas && !deVelandra)
        throw ErrorLibro(ErrorLibro::Tipo::Danado,
                         MensajeLibroDanado(Ruta(db), QStringLiteral("no es un libro de facturas "
                                                                     "de Velandra")));
}

// Los libros de antes llevaban una tabla de versiones por parte: sus filas
// pasan a version_tablas. version_esquema se queda con una versión que
// ningún Velandra de entonces conoce, así que uno de ellos dice que el libro
// es más nuevo en lugar de tomarlo por dañado o de ponerlo al día a su modo.
void UnaSolaTabla(QSqlDatabase& db, const QString& momento, const QString& accion) {
    Ejecutar(db,
             QStringLiteral("CREATE TABLE version_tablas (\n"
                            "  parte TEXT NOT NULL,\n"
                            "  version INTEGER NOT NULL,\n"
                            "  aplicada TEXT NOT NULL,  -- ISO 8601, UTC\n"
                            "  PRIMARY KEY (parte, version)\n"
                            ") STRICT"),
             {}, accion);
    for (const TablaAntigua& t : kTablasAntiguas) {
        const QString tabla = QString::fromLatin1(t.tabla);
        if (!HayTabla(db, tabla))
            continue;
        Ejecutar(db,
                 QStringLiteral("INSERT INTO version_tablas (parte, version, aplicada) SELECT ?, "
                                "version, aplicada FROM %1")
                     .arg(tabla),
                 {QString::fromLatin1(t.parte)}, accion);
        if (tabla != u"version_esquema")
            Ejecutar(db, QStringLiteral("DROP TABLE %1").arg(tabla), {}, accion);
    }
    if (HayTabla(db, QStringLiteral("version_esquema")))
        Ejecutar(db, QStringLiteral("DELETE FROM version_esquema"), {}, accion);
    else
        Ejecutar(db,
                 QStringLiteral("CREATE TABLE version_esquema (version INTEGER PRIMARY KEY, "
                                "aplicada TEXT NOT NULL) STRICT"),
                 {}, accion);
    Ejecutar(db, QStringLiteral("INSERT INTO version_esquema (version, aplicada) VALUES (?, ?)"),
             {kVersionParaLosAntiguos, momento}, accion);
}

} // namespace

const int LibroFacturas::VersionEsquema = int(kMigracionesLibro.size());

TablasLibro TablasDelLibro() {
    return {QStringLiteral("libro"), QStringLiteral("las facturas"), kMigracionesLibro};
}

void PonerTablasAlDia(QSqlDatabase& db, const std::vector<TablasLibro>& partes) {
    const auto alDia = [&partes](const Versiones& v) {
        if (!v.unica)
            return false;
        for (const TablasLibro& p : partes)
            if (v.de.at(p.parte) != p.Version())
                return false;
        return true;
    };
    const Versiones vistas = Leer(db, partes);
    ComprobarConocidas(db, vistas, partes);
    if (alDia(vistas))
        return;
    const QString accion = QStringLiteral("poner al día");
    // Inmediata: toma el turno de escribir antes de leer nada.
    Ejecutar(db, QStringLiteral("BEGIN IMMEDIATE"), {}, accion);
    try {
        // Otro proceso pudo adelantarse mientras se esperaba el turno.
        const Versiones v = Leer(db, partes);
        ComprobarConocidas(db, v, partes);
        const QString momento = TextoMomento(QDateTime::currentDateTimeUtc());
        if (!v.unica)
            UnaSolaTabla(db, momento, accion);
        for (const TablasLibro& p : partes)
            for (int n = v.de.at(p.parte) + 1; n <= p.Version(); ++n) {
                for (const char* sentencia : p.migraciones[size_t(n - 1)])
                    Ejecutar(db, QString::fromUtf8(sentencia), {}, accion);
                Ejecutar(db,
                         QStringLiteral("INSERT INTO version_tablas (parte, version, aplicada) "
                                        "VALUES (?, ?, ?)"),
                         {p.parte, n, momento}, accion);
            }
        Ejecutar(db, QStringLiteral("COMMIT"), {}, accion);
    } catch (...) {
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        throw;
    }
}

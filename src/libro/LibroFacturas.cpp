// El libro de facturas emitidas sobre SQLite: abrirlo con sus tablas al día,
// anotar una factura, su firma o dónde quedaron sus ficheros, y las
// transacciones de quien escribe con él.
#include "LibroFacturas.h"

#include "AnotarFactura.h"
#include "EsquemaLibro.h"
#include "LecturaAcotada.h"
#include "LibroAnulaciones.h"
#include "LibroEstado.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDriver>

#include <sqlite3.h>

QString LibroFacturas::RutaLibro(const QString& carpeta) {
    return QDir(carpeta).filePath(QStringLiteral("Facturas.db"));
}

LibroFacturas::LibroFacturas(const QString& carpeta, const std::vector<TablasLibro>& otras)
    : e_(std::make_unique<Estado>()) {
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
    std::vector<TablasLibro> partes{TablasDelLibro()};
    partes.insert(partes.end(), otras.begin(), otras.end());
    PonerTablasAlDia(e_->db, partes);
    // El registro de escritura deja leer mientras otro escribe. Se queda en
    // el fichero, pero un libro restaurado de una copia (que va sin él) lo
    // recupera aquí. Fuera de una transacción, como pide SQLite, y después
    // de ver que el libro es de este programa: lo que no lo es no se toca.
    e_->Ejecutar(QStringLiteral("PRAGMA journal_mode = WAL"), {}, QStringLiteral("abrir"));
}

LibroFacturas::~LibroFacturas() = default;

QString LibroFacturas::Ruta() const {
    return e_->ruta;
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

void LibroFacturas::EnTransaccion(const QString& accion,
                                  const std::function<void(QSqlDatabase&)>& hacer) {
    Estado::Transaccion t(*e_, accion);
    hacer(e_->db);
    t.Confirmar();
}

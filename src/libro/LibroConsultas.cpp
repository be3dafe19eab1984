// Lo que se lee del libro: buscar una factura, listarlas con su I.V.A. y sus
// rectificaciones, sumarlas por trimestre y los compradores, años, series y
// números que ya tiene.
#include "LibroFacturas.h"

#include "LibroAnulaciones.h"
#include "LibroEstado.h"

#include <QHash>

#include <algorithm>

namespace {

// AsientoDeFila reads these columns by position. The second-to-last is the highest id among the
// rows this invoice replaced, or NULL if none. The last is the annulment time, or NULL.
const QString kColumnas = QStringLiteral(
    "f.id, f.serie, f.numero, f.fecha_factura, f.fecha_vencimiento, f.nif_comprador, "
    "f.nombre_comprador, f.organo_gestor, f.oficina_contable, f.unidad_tramitadora, "
    "f.total_bruto, f.total_descuento, f.base_imponible, f.cuota_iva, f.tipo_irpf, "
    "f.cuota_irpf, f.total_factura, f.ruta, f.sha256, f.escrita, f.ruta_firmada, f.firmada, "
    "f.reemplazada_por, (SELECT max(r.id) FROM facturas r WHERE r.reemplazada_por = f.id), "
    "(SELECT a.anulada FROM anulaciones a WHERE a.factura = f.id)");

// The running index follows the kColumnas order, so a new column has to be added at the same place
// in both. A NULL id becomes 0 through toLongLong.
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

// Builds the WHERE text and the positional values in the same order as the placeholders. With no
// parts the text is empty, so callers append it right after "facturas f".
Condicion Donde(const FiltroLibro& filtro, bool soloEnVigor) {
    Condicion c;
    QStringList partes;
    // Anio <= 0 means no date filter. A Trimestre outside 1 to 4 falls back to the whole year.
    if (filtro.Anio > 0) {
        QDate desde(filtro.Anio, 1, 1);
        int meses = 12;
        if (filtro.Trimestre >= 1 && filtro.Trimestre <= 4) {
            desde = QDate(filtro.Anio, 3 * (filtro.Trimestre - 1) + 1, 1);
            meses = 3;
        }
        // Un intervalo de fechas, no una función de la fecha: así sirve el índice.
        partes << QStringLiteral("f.fecha_factura >= ? AND f.fecha_factura < ?");
        // The end is exclusive. Example: Anio 2024 and Trimestre 3 give 2024-07-01 to 2024-10-01,
        // and the whole year gives 2024-01-01 to 2025-01-01. Text comparison works because dates
        // are stored as AAAA-MM-DD, and rows with a NULL date never match.
        c.valores << desde.toString(Qt::ISODate) << desde.addMonths(meses).toString(Qt::ISODate);
    }
    if (!filtro.NIFComprador.isEmpty()) {
        partes << QStringLiteral("f.nif_comprador = ?");
        c.valores << filtro.NIFComprador;
    }
    // Sums always keep only rows in force. Listings keep replaced rows only when Reemplazadas is
    // set, and they keep annulled ones.
    if (soloEnVigor || !filtro.Reemplazadas)
        partes << QStringLiteral("f.reemplazada_por IS NULL");
    // Las sumas no cuentan las anuladas.
    if (soloEnVigor)
        partes << CondicionNoAnulada(QStringLiteral("f"));
    c.sql = partes.isEmpty() ? QString() : QStringLiteral(" WHERE ") + partes.join(u" AND ");
    return c;
}

} // namespace

// The sha256 text must match the stored value exactly, because it is not lowercased here.
std::optional<AsientoFactura> LibroFacturas::Buscar(const QByteArray& sha256) const {
    Sentencia q =
        e_->Ejecutar(QStringLiteral("SELECT %1 FROM facturas f WHERE f.sha256 = ?").arg(kColumnas),
                     {QString::fromLatin1(sha256)}, QStringLiteral("leer"));
    if (!q.next())
        return std::nullopt;
    AsientoFactura a = AsientoDeFila(q.Consulta());
    // IVA rows come highest rate first, which is the same order LeerAsientos and Sumar produce.
    Sentencia iva = e_->Ejecutar(QStringLiteral("SELECT tipo, base_imponible, cuota FROM iva "
                                                "WHERE factura = ? ORDER BY tipo DESC"),
                                 {a.Id}, QStringLiteral("leer"));
    while (iva.next())
        a.IvaPorTipo.push_back(
            {iva.value(0).toLongLong(), iva.value(1).toLongLong(), iva.value(2).toLongLong()});
    // Enlazar takes a vector, so the single asiento is wrapped in one to get Rectifica and
    // RectificadaPor filled like in a listing.
    std::vector<AsientoFactura> uno{std::move(a)};
    Enlazar(uno);
    return std::move(uno.front());
}

// This takes two steps: first the hash of the row with that series and number that was not
// replaced, then Buscar for the full asiento. Annulled invoices are not excluded.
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

// Only a different document counts as a duplicate. The same hash (the argument is lowercased)
// yields nullopt, as does no invoice in force.
std::optional<AsientoFactura> LibroFacturas::Duplicado(const QString& serie, const QString& numero,
                                                       const QByteArray& sha256) const {
    std::optional<AsientoFactura> otra = EnVigor(serie, numero);
    if (otra && otra->Sha256 == sha256.toLower())
        return std::nullopt;
    return otra;
}

std::vector<AsientoFactura> LibroFacturas::Listar(const FiltroLibro& filtro) const {
    const Condicion c = Donde(filtro, false);
    return LeerAsientos(c.sql, c.valores);
}

// Both queries use the same WHERE text and values. The IVA query joins back to facturas f so the
// filter reaches its rows, and indice maps each invoice id to its slot in asientos.
std::vector<AsientoFactura> LibroFacturas::LeerAsientos(const QString& donde,
                                                        const QVariantList& valores) const {
    const QString accion = QStringLiteral("leer");
    std::vector<AsientoFactura> asientos;
    QHash<qint64, std::size_t> indice;
    {
        // The braces end this statement before the IVA query runs. SQLite sorts NULL dates first
        // in ascending order.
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
        // An IVA row whose invoice was not read is skipped.
        if (it != indice.cend())
            asientos[*it].IvaPorTipo.push_back(
                {q.value(1).toLongLong(), q.value(2).toLongLong(), q.value(3).toLongLong()});
    }
    Enlazar(asientos);
    return asientos;
}

// Every row of rectificaciones is read, joined to the rectificativa itself. If the rectificativa
// is in asientos, its Rectifica is filled. If it is also in force and not annulled, its series and
// number are added to RectificadaPor of the listed in-force invoice it rectifies.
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
    // The NUL separator keeps keys apart that plain concatenation would merge, such as "A1"+"2"
    // and "A"+"12".
    const auto clave = [](const QString& serie, const QString& numero) {
        return serie + QChar(0) + numero;
    };
    // The indexes are built only when the first row arrives, so a book with no rectificativas
    // builds no hash tables.
    bool leidos = false;
    while (q.next()) {
        if (!leidos) {
            leidos = true;
            for (std::size_t i = 0; i < asientos.size(); ++i) {
                porId.insert(asientos[i].Id, i);
                // Only asientos whose EnVigor() is true are keyed, so replaced versions never
                // receive RectificadaPor.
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
            // An unknown method code falls back to Integra.
            r.Metodo = MetodoDeCodigo(q.value(5).toString()).value_or(MetodoRectificacion::Integra);
            r.InicioPeriodo = FechaDeTexto(q.value(6));
            r.FinPeriodo = FechaDeTexto(q.value(7));
            asientos[*propia].Rectifica = r;
        }
        // A replaced or annulled rectificativa still describes itself above, but it no longer
        // marks the invoice it rectified.
        if (!q.value(10).toBool())
            continue;
        const auto rectificada = enVigor.constFind(clave(serie, numero));
        if (rectificada != enVigor.cend())
            asientos[*rectificada].RectificadaPor.push_back(
                SerieNumero(q.value(8).toString(), q.value(9).toString()));
    }
}

// Adds up the filtered invoices that are in force and not annulled, then subtracts what each
// integral rectificativa among them substitutes. The filter applies to the rectificativa, not to
// the substituted invoice. Example: an original with a base of 10000 cents in Q1 and its integral
// rectificativa with 12000 cents in Q2 give Q1 = 10000 and Q2 = 12000 - 10000 = 2000.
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
    // coalesce makes every sum 0 when no row matches.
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
    // The joins come before the filter text, so c.sql's conditions on f restrict the
    // rectificativas. The amounts taken are those of o, the substituted invoice.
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
    // This query has no ORDER BY. A rate found only in the substituted invoice is inserted with
    // zero amounts and ends up negative.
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
    // Rows left at zero are dropped. The list is re-sorted highest rate first because inserted
    // rates were appended at the end, and without any subtraction the SQL order already holds.
    if (restado) {
        // Un tipo que la sustitución deja en nada no se enseña.
        std::erase_if(s.IvaPorTipo,
                      [](const IvaAsiento& v) { return v.BaseImponible == 0 && v.Cuota == 0; });
        std::sort(s.IvaPorTipo.begin(), s.IvaPorTipo.end(),
                  [](const IvaAsiento& x, const IvaAsiento& y) { return x.Tipo > y.Tipo; });
    }
    return s;
}

// Returns the series of the rectificativa with the highest invoice id, which is the most recently
// recorded one.
QString LibroFacturas::UltimaSerieRectificativa() const {
    return e_
        ->Valor(QStringLiteral("SELECT f.serie FROM rectificaciones r JOIN facturas f ON f.id = "
                               "r.factura ORDER BY f.id DESC LIMIT 1"),
                {}, QStringLiteral("leer"))
        .toString();
}

// Includes numbers of replaced and annulled invoices, without duplicates and in no set order.
std::vector<QString> LibroFacturas::Numeros(const QString& serie) const {
    std::vector<QString> r;
    Sentencia q =
        e_->Ejecutar(QStringLiteral("SELECT DISTINCT numero FROM facturas WHERE serie = ?"),
                     {serie}, QStringLiteral("leer"));
    while (q.next())
        r.push_back(q.value(0).toString());
    return r;
}

// Gives one entry per NIF, taken from its highest-id row, so the name is the one most recently
// recorded. The list is ordered by name, then NIF.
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

// The year is the first four characters of the AAAA-MM-DD text, newest first. Invoices without a
// date are left out.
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

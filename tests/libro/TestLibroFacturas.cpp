// El libro de facturas emitidas, sobre la base de datos de verdad en carpetas
// temporales: lo que anota de un fichero escrito por el documento, las
// repetidas (aviso, reemplazo, el mismo contenido otra vez), las sumas del
// trimestre frente a las de los propios XML, el CSV leído de vuelta, dos
// procesos anotando a la vez, un libro dañado que no se toca, el disco lleno
// y la copia de seguridad.
#include "AlmacenRegistros.h"
#include "AnotarEnLibro.h"
#include "Comprobacion.h"
#include "Documento.h"
#include "FormatoUsuario.h"
#include "Generacion.h"
#include "LibroAbierto.h"
#include "LibroCsv.h"
#include "LibroFacturas.h"
#include "TablasEnvio.h"
#include "Totales.h"
#include "comun/DiscoPrueba.h"
#include "comun/Ficheros.h"
#include "document/FacturasPrueba.h"
#include "libro/LibroPrueba.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <cmath>
#include <map>

namespace {

// SHA-256 of the file's bytes as lowercase hex, the same form as `Sha256` in a book entry.
QByteArray Huella(const QString& ruta) {
    return QCryptographicHash::hash(Bytes(ruta), QCryptographicHash::Sha256).toHex();
}

// Los textos de los elementos de esa ruta, en orden.
QStringList Valores(const QStringList& plano, const QString& ruta) {
    // `Aplanar` yields entries of the form "path=text". Requiring '=' right after the path stops a
    // path from also matching longer paths that start with it. Values come back in file order, so
    // parallel lists (rates, bases, amounts) line up by index.
    QStringList r;
    for (const QString& s : plano)
        if (s.startsWith(ruta + QLatin1Char('=')))
            r << s.mid(ruta.size() + 1);
    return r;
}

// Decimal text to integer cents, rounding to the nearest cent, so "37.35" becomes 3735 even when
// the double product is slightly below 3735.
qint64 Centimos(const QString& texto) {
    return std::llround(texto.toDouble() * 100);
}

// Prefix for invoice-level paths in the flattened XML. Party paths such as
// "Parties/BuyerParty/..." are matched without it.
const QString kInvoice = QStringLiteral("Invoices/Invoice/");

// Una factura escrita con el documento en la carpeta; `ajustar` la cambia
// antes de escribirla. Devuelve la ruta.
QString EscribirFactura(const QString& carpeta, const QString& nombre,
                        const std::function<void(Factura&)>& ajustar = {}) {
    // Fills a standard invoice, then applies `ajustar`. The copy into `CentrosOcultos` and
    // `CalcularTotales` run after it, so centre codes and lines added by `ajustar` end up in the
    // written file and its totals.
    Factura f;
    FacturaJuridica(f);
    if (ajustar)
        ajustar(f);
    for (std::size_t i = 0; i < f.Centros.size(); ++i)
        f.CentrosOcultos[i] = f.Centros[i];
    CalcularTotales(f);
    const QString ruta = QDir(carpeta).filePath(nombre);
    // The written file is what `AnotarFichero` and the hash checks read back, so the path is the
    // only link between the invoice and the book.
    GuardarDocumento(ruta, ConstruirDocumento(f));
    return ruta;
}

// Sumas de un conjunto de ficheros, leídas de los propios XML.
struct SumasXml {
    // All amounts are integer cents. `porTipo` is keyed by rate in hundredths (21 % is 2100) and
    // holds base and amount in cents.
    qint64 facturas = 0, base = 0, iva = 0, irpf = 0, total = 0;
    std::map<qint64, std::pair<qint64, qint64>> porTipo; // tipo -> base, cuota
};

// Runs `accion` and returns the type of the `ErrorLibro` it throws, copying its message if asked.
// Returns `Tipo(-1)` when nothing is thrown, so a test expecting an error fails its comparison.
// Other exceptions are not caught.
ErrorLibro::Tipo TipoError(const std::function<void()>& accion, QString* mensaje = nullptr) {
    try {
        accion();
    } catch (const ErrorLibro& e) {
        if (mensaje)
            *mensaje = e.mensaje();
        return e.tipo();
    }
    return ErrorLibro::Tipo(-1);
}

// Un CSV sencillo: punto y coma, comillas dobles con "" dentro, CRLF.
QList<QStringList> LeerCsv(const QString& texto) {
    // Only rows ending in CRLF are returned. A last row without CRLF is never appended. A lone CR
    // or LF outside quotes stays in the field.
    QList<QStringList> filas;
    QStringList fila;
    QString campo;
    bool comillas = false;
    for (qsizetype i = 0; i < texto.size(); ++i) {
        const QChar c = texto[i];
        if (comillas) {
            // Inside quotes, a doubled quote adds one quote character and skips the second one.
            if (c == u'"' && i + 1 < texto.size() && texto[i + 1] == u'"') {
                campo += u'"';
                ++i;
            } else if (c == u'"') {
                comillas = false;
            } else {
                campo += c;
            }
        } else if (c == u'"') {
            comillas = true;
        } else if (c == u';') {
            fila << campo;
            campo.clear();
        } else if (c == u'\r' && i + 1 < texto.size() && texto[i + 1] == u'\n') {
            fila << campo;
            filas << fila;
            fila.clear();
            campo.clear();
            ++i;
        } else {
            campo += c;
        }
    }
    return filas;
}

// Un libro con unas cuantas facturas de prueba, cerrado.
void LlenarLibro(const QString& carpeta, int cuantas) {
    // Series B, dated in 2023 with month 1 + i % 12 and day 1 + i % 28 (i = 12 gives 13 January).
    // The book is closed when `libro` leaves scope at the end of the call.
    LibroFacturas libro(carpeta);
    for (int i = 1; i <= cuantas; ++i)
        libro.Anotar(AsientoPrueba(QStringLiteral("B"), i, QDate(2023, 1 + i % 12, 1 + i % 28)));
}

// Reads the first column of the first row through a separate read-only connection. Returns an
// invalid value if the file does not open, the query fails or there is no row.
QVariant ValorSql(const QString& ruta, const QString& sql) {
    QVariant v;
    {
        // The database and query objects live in this inner block, so they are gone before
        // `removeDatabase` drops the "p" connection. The name can then be reused on the next call.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("p"));
        db.setDatabaseName(ruta);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(sql) && q.next())
                v = q.value(0);
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("p"));
    return v;
}

} // namespace

// Lets `ErrorLibro::Tipo` be a `QFETCH` column in `libroDanadoNoSeToca_data`.
Q_DECLARE_METATYPE(ErrorLibro::Tipo)

class TestLibroFacturas : public QObject {
    Q_OBJECT

    QTemporaryDir anio_;
    // Paths of the invoices written and noted once into `anio_` by `FacturasDelAnio`. Every row of
    // `sumasFrenteALosXml` reuses them and the same book.
    QStringList rutasAnio_;

    // Una factura por mes de 2024 y una a cada lado del año, escritas y
    // anotadas una vez para todas las filas de la tabla de sumas.
    const QStringList& FacturasDelAnio() {
        // Already built by an earlier data row: the files and book entries are not written twice.
        if (!rutasAnio_.isEmpty())
            return rutasAnio_;
        // i = 0–11 fall in 2024, in month i + 1 on day 1 + 2i (i = 11 gives 23 December). i = 12
        // is 31 December 2023 and i = 13 is 1 January 2025, one invoice on each side of the year
        // to test the year and quarter edges.
        for (int i = 0; i < 14; ++i) {
            const QDate fecha = i == 12   ? QDate(2023, 12, 31)
                                : i == 13 ? QDate(2025, 1, 1)
                                          : QDate(2024, i + 1, 1 + 2 * i);
            rutasAnio_ << EscribirFactura(
                anio_.path(), QStringLiteral("T%1.XML").arg(i), [&](Factura& f) {
                    f.Serie = QStringLiteral("T");
                    f.Numero = QStringLiteral("%1/%2").arg(fecha.year()).arg(i);
                    f.FechaFactura = fecha;
                    // IRPF 15 only when i is a multiple of 3. Odd i switch the buyer. i = 1, 5, 9
                    // and 13 get an extra line at 4 %, so several VAT rates appear.
                    f.ItemIRPF = i % 3 == 0 ? QStringLiteral("15") : QStringLiteral("0");
                    if (i % 2) {
                        f.Cliente.NIF = QStringLiteral("P1507800G");
                        f.Cliente.Nombre = QStringLiteral("CONCELLO DE SANTIAGO DE COMPOSTELA");
                    }
                    AnadirLinea(f, {QStringLiteral("Horas"), double(i + 1), 37.35, 0, 21});
                    if (i % 4 == 1)
                        AnadirLinea(f, {QStringLiteral("Libros"), 3, 9.99 + i, 0, 4});
                });
            // Each file is noted into the shared book right after it is written, so the book holds
            // all 14.
            AnotarFichero(anio_.path(), rutasAnio_.back());
        }
        return rutasAnio_;
    }

private Q_SLOTS:
    // Lo anotado es lo que dice el fichero escrito por el documento.
    void anotaLoQueDiceElFichero() {
        QTemporaryDir dir;
        const QString ruta =
            EscribirFactura(dir.path(), QStringLiteral("A-17.XML"), [](Factura& f) {
                f.Centros[OrganoGestor].Codigo = QStringLiteral("L01150019");
                f.Centros[OficinaContable].Codigo = QStringLiteral("LA0007537");
                f.Centros[UnidadTramitadora].Codigo = QStringLiteral("LA0007538");
                f.ItemIRPF = QStringLiteral("15");
            });
        // The flattened text of the written file is the reference every field of the entry is
        // compared against.
        const QStringList plano = Aplanar(Bytes(ruta));

        // Noting the file creates `Facturas.db` in the folder when it is not there. A fresh
        // `LibroFacturas` on the same folder then reads back the same entry.
        const AsientoFactura a = AnotarFichero(dir.path(), ruta);
        QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("Facturas.db"))));
        LibroFacturas libro(dir.path());
        const std::vector<AsientoFactura> filas = libro.Listar({});
        QCOMPARE(filas.size(), 1u);
        const AsientoFactura& l = filas[0];
        QCOMPARE(l.Id, a.Id);

        const QString cabecera = kInvoice + QStringLiteral("InvoiceHeader/");
        QCOMPARE(l.Serie, Valores(plano, cabecera + QStringLiteral("InvoiceSeriesCode")).value(0));
        QCOMPARE(l.Numero, Valores(plano, cabecera + QStringLiteral("InvoiceNumber")).value(0));
        QCOMPARE(l.FechaFactura.toString(Qt::ISODate),
                 Valores(plano, kInvoice + QStringLiteral("InvoiceIssueData/IssueDate")).value(0));
        QCOMPARE(l.FechaVencimiento.toString(Qt::ISODate),
                 Valores(plano, kInvoice + QStringLiteral("PaymentDetails/Installment/"
                                                          "InstallmentDueDate"))
                     .value(0));
        QCOMPARE(l.NIFComprador,
                 Valores(plano, QStringLiteral("Parties/BuyerParty/TaxIdentification/"
                                               "TaxIdentificationNumber"))
                     .value(0));
        QCOMPARE(l.NombreComprador,
                 Valores(plano, QStringLiteral("Parties/BuyerParty/LegalEntity/CorporateName"))
                     .value(0));
        const QString centro =
            QStringLiteral("Parties/BuyerParty/AdministrativeCentres/AdministrativeCentre/");
        const QStringList codigos = Valores(plano, centro + QStringLiteral("CentreCode"));
        const QStringList roles = Valores(plano, centro + QStringLiteral("RoleTypeCode"));
        // Role "02" is compared with the managing body, "01" with the accounting office and "03"
        // with the processing unit. The three distinct codes checked next make any swap of these
        // roles fail.
        QCOMPARE(l.OrganoGestor, codigos.value(roles.indexOf(QStringLiteral("02"))));
        QCOMPARE(l.OficinaContable, codigos.value(roles.indexOf(QStringLiteral("01"))));
        QCOMPARE(l.UnidadTramitadora, codigos.value(roles.indexOf(QStringLiteral("03"))));
        QCOMPARE(QSet<QString>(codigos.begin(), codigos.end()).size(), 3);

        // Bruto y descuentos: las sumas de las líneas (el fichero pone la
        // base en TotalGrossAmount y ningún descuento general).
        const QString linea = kInvoice + QStringLiteral("Items/InvoiceLine/");
        // Gross is the sum of each line's `TotalCost`, and discount the sum of the line discounts.
        // The invoice-level totals are not used for these two.
        qint64 bruto = 0, descuentos = 0;
        for (const QString& v : Valores(plano, linea + QStringLiteral("TotalCost")))
            bruto += Centimos(v);
        for (const QString& v :
             Valores(plano, linea + QStringLiteral("DiscountsAndRebates/Discount/DiscountAmount")))
            descuentos += Centimos(v);
        // Both checks require a real discount and a real withholding, so a zero on both sides
        // cannot pass by accident.
        QVERIFY(descuentos > 0);
        QCOMPARE(l.TotalBruto, bruto);
        QCOMPARE(l.TotalDescuento, descuentos);
        const QString totales = kInvoice + QStringLiteral("InvoiceTotals/");
        QCOMPARE(
            l.BaseImponible,
            Centimos(
                Valores(plano, totales + QStringLiteral("TotalGrossAmountBeforeTaxes")).value(0)));
        QCOMPARE(l.CuotaIva,
                 Centimos(Valores(plano, totales + QStringLiteral("TotalTaxOutputs")).value(0)));
        QCOMPARE(l.CuotaIRPF,
                 Centimos(Valores(plano, totales + QStringLiteral("TotalTaxesWithheld")).value(0)));
        QVERIFY(l.CuotaIRPF > 0);
        QCOMPARE(l.TotalFactura,
                 Centimos(Valores(plano, totales + QStringLiteral("InvoiceTotal")).value(0)));
        // The IRPF rate is stored in hundredths, so "15.00" in the file becomes 1500.
        QCOMPARE(
            l.TipoIRPF,
            Centimos(
                Valores(plano, kInvoice + QStringLiteral("TaxesWithheld/Tax/TaxRate")).value(0)));

        // El IVA por tipo, el del resumen de la factura (no el de las líneas).
        const QString iva = kInvoice + QStringLiteral("TaxesOutputs/Tax/");
        const QStringList tipos = Valores(plano, iva + QStringLiteral("TaxRate"));
        const QStringList bases = Valores(plano, iva + QStringLiteral("TaxableBase/TotalAmount"));
        const QStringList cuotas = Valores(plano, iva + QStringLiteral("TaxAmount/TotalAmount"));
        std::vector<IvaAsiento> esperado;
        for (qsizetype i = 0; i < tipos.size(); ++i)
            esperado.push_back({Centimos(tipos[i]), Centimos(bases[i]), Centimos(cuotas[i])});
        // Sorted by rate from highest to lowest, the order in which the entry is expected to hold
        // its per-rate VAT.
        std::sort(esperado.begin(), esperado.end(),
                  [](const IvaAsiento& x, const IvaAsiento& y) { return x.Tipo > y.Tipo; });
        QVERIFY(esperado.size() >= 3);
        QCOMPARE(l.IvaPorTipo, esperado);

        QCOMPARE(l.Ruta, QFileInfo(ruta).absoluteFilePath());
        QCOMPARE(l.Sha256, Huella(ruta));
        // The time the file was written is its modification time, compared to the millisecond.
        QCOMPARE(l.Escrita.toMSecsSinceEpoch(), QFileInfo(ruta).lastModified().toMSecsSinceEpoch());
        QVERIFY(l.RutaFirmada.isEmpty() && !l.Firmada.isValid());
        QVERIFY(l.EnVigor());

        // La firma: la copia firmada y cuándo, por el contenido del fichero.
        const QDateTime firmada(QDate(2024, 3, 6), QTime(9, 30, 15, 250), Qt::UTC);
        const QString xsig = dir.filePath(QStringLiteral("A-17.XSIG"));
        // A signature is attached by content hash. A hash not in the book (64 'a' characters) is
        // refused with false.
        QVERIFY(libro.AnotarFirma(l.Sha256, xsig, firmada));
        QVERIFY(!libro.AnotarFirma(QByteArray(64, 'a'), xsig, firmada));
        const AsientoFactura f = *libro.Buscar(l.Sha256);
        QCOMPARE(f.RutaFirmada, xsig);
        QCOMPARE(f.Firmada, firmada);

        // Un libro de verdad: su versión de esquema y el registro de escritura.
        const QString db = libro.Ruta();
        // The book's schema version is recorded under part 'libro', and the book uses SQLite's WAL
        // journal.
        QCOMPARE(ValorSql(db, QStringLiteral("SELECT max(version) FROM version_tablas WHERE "
                                             "parte = 'libro'"))
                     .toInt(),
                 LibroFacturas::VersionEsquema);
        QCOMPARE(ValorSql(db, QStringLiteral("PRAGMA journal_mode")).toString(),
                 QStringLiteral("wal"));
    }

    // Misma serie y número con otro contenido: aviso que nombra la anterior;
    // anotada, quedan las dos y la nueva reemplaza a la anterior. El mismo
    // fichero otra vez: ni aviso ni otro asiento.
    void repetidas() {
        QTemporaryDir dir;
        const auto serie = [](Factura& f) {
            f.Serie = QStringLiteral("A");
            f.Numero = QStringLiteral("2024/015");
            f.FechaFactura = QDate(2024, 3, 12);
        };
        const QString primera = EscribirFactura(dir.path(), QStringLiteral("primera.XML"), serie);
        const QString segunda =
            EscribirFactura(dir.path(), QStringLiteral("segunda.XML"), [&](Factura& f) {
                serie(f);
                f.FechaFactura = QDate(2024, 3, 14);
                AnadirLinea(f, {QStringLiteral("Olvidada"), 1, 30, 0, 21});
            });
        const AsientoFactura a1 = AnotarFichero(dir.path(), primera);
        // `AsientoDeFichero` only reads the file into an entry and does not touch the book.
        // `AnotarFichero` above does both.
        const AsientoFactura a2 = AsientoDeFichero(segunda);
        QCOMPARE(a2.Serie, a1.Serie);
        QCOMPARE(a2.Numero, a1.Numero);
        QVERIFY(a2.Sha256 != a1.Sha256);

        LibroFacturas libro(dir.path());
        // Not a duplicate when the hash is the same, or when the number differs. It is one only
        // with the same series and number and a different hash, and then the earlier entry is
        // returned.
        QVERIFY(!libro.Duplicado(a1.Serie, a1.Numero, a1.Sha256));
        QVERIFY(!libro.Duplicado(a1.Serie, QStringLiteral("2024/016"), a2.Sha256));
        const std::optional<AsientoFactura> anterior =
            libro.Duplicado(a2.Serie, a2.Numero, a2.Sha256);
        QVERIFY(anterior);
        QCOMPARE(anterior->Id, a1.Id);
        // The warning gives series, number, issue date as dd/MM/yyyy and the earlier file's
        // absolute path with native separators.
        QCOMPARE(MensajeDuplicado(*anterior),
                 QStringLiteral("La factura A 2024/015 ya se emitió el 12/03/2024: ") +
                     QDir::toNativeSeparators(QFileInfo(primera).absoluteFilePath()));

        // Seguir: quedan las dos; vale la nueva y las sumas solo la cuentan a ella.
        const AsientoFactura n2 = libro.Anotar(a2);
        // Both entries stay. The default listing and every sum show only the one in force, while
        // `Reemplazadas` lists the replaced one too.
        QCOMPARE(n2.Reemplaza, a1.Id);
        QVERIFY(n2.EnVigor());
        QCOMPARE(libro.Buscar(a1.Sha256)->ReemplazadaPor, n2.Id);
        QCOMPARE(libro.Listar({}).size(), 1u);
        FiltroLibro todas;
        todas.Reemplazadas = true;
        QCOMPARE(libro.Listar(todas).size(), 2u);
        QCOMPARE(libro.Sumar(todas).Facturas, 1);
        QCOMPARE(libro.Sumar(todas).TotalFactura, a2.TotalFactura);
        // Once the new content is noted it is the one in force, so checking it again raises no
        // warning.
        QVERIFY(!libro.Duplicado(a2.Serie, a2.Numero, a2.Sha256));

        // El mismo fichero escrito otra vez (en otra ruta): el mismo asiento,
        // con la ruta y el momento nuevos; sin aviso.
        const QString copia = dir.filePath(QStringLiteral("segunda-otra-vez.XML"));
        QVERIFY(QFile::copy(segunda, copia));
        // Same bytes under another name: same hash, so the same Id comes back with the path
        // updated and no new row.
        const AsientoFactura n3 = libro.Anotar(AsientoDeFichero(copia));
        QCOMPARE(n3.Id, n2.Id);
        QCOMPARE(n3.Ruta, QFileInfo(copia).absoluteFilePath());
        QCOMPARE(libro.Listar(todas).size(), 2u);

        // Volver a emitir el contenido de la primera: vuelve a estar en vigor
        // y la segunda queda reemplazada por ella.
        QVERIFY(libro.Duplicado(a1.Serie, a1.Numero, a1.Sha256));
        // Noting it again reuses its old Id rather than adding a row. The sums then follow the
        // first content.
        const AsientoFactura n4 = libro.Anotar(AsientoDeFichero(primera));
        QCOMPARE(n4.Id, a1.Id);
        QVERIFY(n4.EnVigor());
        QCOMPARE(libro.Buscar(a2.Sha256)->ReemplazadaPor, a1.Id);
        QCOMPARE(libro.Listar(todas).size(), 2u);
        QCOMPARE(libro.Sumar({}).TotalFactura, a1.TotalFactura);
    }

    // La consulta del libro dentro de la comprobación de la factura que se va
    // a escribir: otra con la misma serie y número es un aviso que la nombra;
    // la misma factura otra vez, no. La huella del documento compuesto es la
    // del fichero que se escribe.
    void repetidaEnLaComprobacion() {
        QTemporaryDir dir;
        const auto ajustar = [](Factura& f) {
            f.Serie = QStringLiteral("A");
            f.Numero = QStringLiteral("2024/015");
            f.FechaFactura = QDate(2024, 3, 12);
        };
        const QString escrita = EscribirFactura(dir.path(), QStringLiteral("a.XML"), ajustar);
        AnotarFichero(dir.path(), escrita);

        // `false` rebuilds exactly the written invoice, and `true` adds a line so that only series
        // and number match.
        for (const bool otra : {false, true}) {
            Factura f;
            FacturaJuridica(f);
            ajustar(f);
            if (otra)
                AnadirLinea(f, {QStringLiteral("Olvidada"), 1, 30, 0, 21});
            for (std::size_t i = 0; i < f.Centros.size(); ++i)
                f.CentrosOcultos[i] = f.Centros[i];
            CalcularTotales(f);
            // The hash of the composed document must equal the hash of the file it produces, or
            // the book lookup would miss it.
            if (!otra)
                QCOMPARE(HuellaDocumento(f), Huella(escrita));
            int huellas = 0;
            OpcionesComprobacion opciones;
            opciones.hoy = QDate(2024, 3, 20);
            // The hash is computed through the callback, and the counter checks that the check
            // asks for it exactly once.
            opciones.extra = RepetidasEnLibro(dir.path(), [&] {
                ++huellas;
                return HuellaDocumento(f);
            });
            const ResultadoComprobacion r = ComprobarTexto(ConstruirDocumento(f), opciones);
            QCOMPARE(huellas, 1);
            const QString aviso =
                QStringLiteral("La factura A 2024/015 ya se emitió el 12/03/2024: ") +
                QDir::toNativeSeparators(QFileInfo(escrita).absoluteFilePath());
            // The warning appears once, and only when the content differs. The same invoice again
            // gives none.
            QCOMPARE(r.Avisos().contains(aviso), otra);
            QCOMPARE(r.Avisos().filter(QStringLiteral("ya se emitió")).size(), otra ? 1 : 0);
        }
    }

    // Las sumas de un trimestre, un año y un comprador, frente a las sumas
    // hechas leyendo los XML escritos.
    void sumasFrenteALosXml_data() {
        QTest::addColumn<int>("anio");
        QTest::addColumn<int>("trimestre");
        QTest::addColumn<QString>("nif");
        QTest::newRow("2024, primer trimestre") << 2024 << 1 << QString();
        QTest::newRow("2024, segundo trimestre") << 2024 << 2 << QString();
        QTest::newRow("2024, cuarto trimestre") << 2024 << 4 << QString();
        QTest::newRow("2024 entero") << 2024 << 0 << QString();
        QTest::newRow("2023, cuarto trimestre") << 2023 << 4 << QString();
        QTest::newRow("2024, tercero, un comprador") << 2024 << 3 << QStringLiteral("P1507800G");
        // Year 0 and quarter 0 mean no date filter at all.
        QTest::newRow("todo, un comprador") << 0 << 0 << QStringLiteral("P1500100A");
        QTest::newRow("todo") << 0 << 0 << QString();
    }
    void sumasFrenteALosXml() {
        QFETCH(int, anio);
        QFETCH(int, trimestre);
        QFETCH(QString, nif);
        const QStringList& rutas = FacturasDelAnio();
        SumasXml x;
        for (const QString& r : rutas) {
            // Each XML is read with the header listener, and the captured header gives the date,
            // buyer and amounts.
            CabeceraLeida c;
            LectorFacturae::Oyente o;
            o.AlLeerCabecera = [&c](const CabeceraLeida& leida) { c = leida; };
            QVERIFY(LectorFacturae::LeerFichero(r, o).Correcto());
            const QDate f = c.fechaExpedicion;
            if (anio && f.year() != anio)
                continue;
            // Quarter from month: (month − 1) / 3 + 1, so February gives 1 and December gives 4.
            if (trimestre && (f.month() - 1) / 3 + 1 != trimestre)
                continue;
            if (!nif.isEmpty() && c.comprador.nif != nif)
                continue;
            ++x.facturas;
            // Each invoice is rounded to cents before adding, as the book stores cents per
            // invoice.
            x.base += std::llround(*c.baseImponible * 100);
            x.iva += std::llround(*c.cuotaIva * 100);
            x.irpf += std::llround(*c.retenido * 100);
            x.total += std::llround(*c.total * 100);
            for (const ImpuestoLeido& i : c.impuestos) {
                auto& [base, cuota] = x.porTipo[std::llround(*i.tasa * 100)];
                base += std::llround(*i.base * 100);
                cuota += std::llround(*i.cuota * 100);
            }
        }
        // Each data row must select at least one invoice, or comparing zero with zero would prove
        // nothing.
        QVERIFY(x.facturas > 0);

        FiltroLibro filtro;
        filtro.Anio = anio;
        filtro.Trimestre = trimestre;
        filtro.NIFComprador = nif;
        LibroFacturas libro(anio_.path());
        const SumasLibro s = libro.Sumar(filtro);
        QCOMPARE(s.Facturas, x.facturas);
        QCOMPARE(s.BaseImponible, x.base);
        QCOMPARE(s.CuotaIva, x.iva);
        QCOMPARE(s.CuotaIRPF, x.irpf);
        QCOMPARE(s.TotalFactura, x.total);
        std::map<qint64, std::pair<qint64, qint64>> porTipo;
        for (const IvaAsiento& i : s.IvaPorTipo)
            porTipo[i.Tipo] = {i.BaseImponible, i.Cuota};
        // Per-rate base and amount must match for every rate, with no extra or missing rate.
        QCOMPARE(porTipo, x.porTipo);

        // Las filas son las del filtro, y suman lo mismo.
        const std::vector<AsientoFactura> filas = libro.Listar(filtro);
        QCOMPARE(qint64(filas.size()), x.facturas);
        qint64 total = 0;
        for (const AsientoFactura& a : filas)
            total += a.TotalFactura;
        QCOMPARE(total, x.total);
    }

    // El CSV leído de vuelta: marca de orden de bytes, punto y coma, coma
    // decimal, y un nombre con separadores, comillas y un "=" delante.
    void csvLeidoDeVuelta() {
        QTemporaryDir dir;
        // The name starts with '=' and holds a separator and quotes, so quoting, quote doubling
        // and the formula guard are all exercised.
        const QString nombre = QStringLiteral("=Concello; de \"Proba\"");
        const QString ruta = EscribirFactura(dir.path(), QStringLiteral("c.XML"), [&](Factura& f) {
            f.Cliente.Nombre = nombre;
            f.ItemIRPF = QStringLiteral("15");
        });
        AnotarFichero(dir.path(), ruta);
        LibroFacturas libro(dir.path());
        // A second, hand-made entry dated 2 May that has no 4 % VAT.
        libro.Anotar(AsientoPrueba(QStringLiteral("B"), 7, QDate(2024, 5, 2)));
        const std::vector<AsientoFactura> filas = libro.Listar({});

        const QString csv = dir.filePath(QStringLiteral("libro.csv"));
        GuardarCsv(csv, filas);
        const QByteArray bytes = Bytes(csv);
        QCOMPARE(bytes, TextoCsv(filas));
        // The file starts with the UTF-8 byte order mark, stripped with `mid(3)` before parsing.
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        const QList<QStringList> t = LeerCsv(QString::fromUtf8(bytes.mid(3)));
        // One title row plus the two entries.
        QCOMPARE(t.size(), 3);
        const QStringList& titulos = t[0];
        for (const QStringList& fila : t)
            QCOMPARE(fila.size(), titulos.size());
        // A missing column yields a readable placeholder, so the comparison fails and shows which
        // title was absent.
        const auto columna = [&](const QStringList& fila, const QString& titulo) {
            const qsizetype i = titulos.indexOf(titulo);
            return i < 0 ? QStringLiteral("<sin columna %1>").arg(titulo) : fila.value(i);
        };
        // Las filas van por fecha: la factura escrita (marzo) primero.
        const QStringList plano = Aplanar(Bytes(ruta));
        const QString totales = kInvoice + QStringLiteral("InvoiceTotals/");
        // The CSV uses a decimal comma, so XML amounts are converted before comparing.
        const auto coma = [](QString s) { return s.replace(u'.', u','); };
        const QStringList& f = t[1];
        // A leading apostrophe is expected before a name beginning with '='.
        QCOMPARE(columna(f, QStringLiteral("Comprador")), QLatin1Char('\'') + nombre);
        QCOMPARE(columna(f, QStringLiteral("Fecha")), QStringLiteral("05/03/2024"));
        QCOMPARE(columna(f, QStringLiteral("Total")),
                 coma(Valores(plano, totales + QStringLiteral("InvoiceTotal")).value(0)));
        QCOMPARE(
            columna(f, QStringLiteral("Base imponible")),
            coma(Valores(plano, totales + QStringLiteral("TotalGrossAmountBeforeTaxes")).value(0)));
        QCOMPARE(columna(f, QStringLiteral("Retención IRPF")),
                 coma(Valores(plano, totales + QStringLiteral("TotalTaxesWithheld")).value(0)));
        QCOMPARE(columna(f, QStringLiteral("Tipo IRPF")), QStringLiteral("15"));
        // The first per-rate item of the written invoice is its highest rate, given the descending
        // order the book keeps.
        QCOMPARE(columna(f, QStringLiteral("Base IVA 21 %")),
                 CentimosATexto(filas[0].IvaPorTipo.front().BaseImponible));
        QCOMPARE(columna(f, QStringLiteral("SHA-256")), QString::fromLatin1(Huella(ruta)));
        QCOMPARE(columna(f, QStringLiteral("Fichero")),
                 QDir::toNativeSeparators(QFileInfo(ruta).absoluteFilePath()));
        // La otra no tiene IVA al 4 %: su casilla queda vacía.
        QCOMPARE(columna(t[2], QStringLiteral("Base IVA 4 %")), QString());
        // The hand-made entry's number 7 is written as plain "7".
        QCOMPARE(columna(t[2], QStringLiteral("Número")), QStringLiteral("7"));
    }

    void importesEnTexto_data() {
        QTest::addColumn<qint64>("centimos");
        QTest::addColumn<QString>("simple");
        QTest::addColumn<QString>("conMiles");
        // `CentimosATexto` uses no thousands separator, while `CentimosUsuario` groups thousands
        // with '.'. Both use a decimal comma and a leading minus.
        QTest::newRow("cero") << qint64(0) << "0,00"
                              << "0,00";
        QTest::newRow("céntimos") << qint64(5) << "0,05"
                                  << "0,05";
        QTest::newRow("negativo") << qint64(-150) << "-1,50"
                                  << "-1,50";
        QTest::newRow("mil") << qint64(123450) << "1234,50"
                             << "1.234,50";
        QTest::newRow("millones") << qint64(-123456789) << "-1234567,89"
                                  << "-1.234.567,89";
    }
    void importesEnTexto() {
        QFETCH(qint64, centimos);
        QFETCH(QString, simple);
        QFETCH(QString, conMiles);
        QCOMPARE(CentimosATexto(centimos), simple);
        QCOMPARE(CentimosUsuario(centimos), conMiles);
        // Rates are in hundredths: 2100 gives "21" with no decimals, 550 gives "5,5".
        QCOMPARE(TipoATexto(2100), QStringLiteral("21"));
        QCOMPARE(TipoATexto(550), QStringLiteral("5,5"));
    }

    // Dos procesos anotan a la vez en un libro que aún no existe, abriéndolo
    // para cada factura: ninguna se pierde, y de los números que anotan los
    // dos con distinto contenido queda uno solo en vigor.
    void dosProcesosALaVez() {
        QTemporaryDir dir;
        // Each helper process notes its own series of `cuantas` numbers plus `compartidas` numbers
        // in shared series "C", each with different content.
        const int cuantas = 200, compartidas = 30;
        QProcess p1, p2;
        for (QProcess* p : {&p1, &p2})
            p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p1.start(QStringLiteral(ANOTADOR_LIBRO),
                 {dir.path(), QStringLiteral("P1"), QString::number(cuantas),
                  QString::number(compartidas)});
        p2.start(QStringLiteral(ANOTADOR_LIBRO),
                 {dir.path(), QStringLiteral("P2"), QString::number(cuantas),
                  QString::number(compartidas)});
        for (QProcess* p : {&p1, &p2}) {
            // Each helper gets up to 100 seconds, must exit normally with code 0, and passes its
            // stderr through.
            QVERIFY(p->waitForFinished(100000));
            QCOMPARE(p->exitStatus(), QProcess::NormalExit);
            QCOMPARE(p->exitCode(), 0);
        }
        LibroFacturas libro(dir.path());
        FiltroLibro todas;
        todas.Reemplazadas = true;
        const std::vector<AsientoFactura> filas = libro.Listar(todas);
        QMap<QString, QSet<QString>> numeros;
        QMap<QString, int> enVigor;
        for (const AsientoFactura& a : filas) {
            numeros[a.Serie].insert(a.Numero);
            if (a.EnVigor())
                ++enVigor[a.Serie + QLatin1Char('/') + a.Numero];
        }
        // No number is lost: 200 per own series and 30 shared. Rows: 2 × 200 + 2 × 30 = 460. In
        // force: 2 × 200 + 30 = 430, with each shared number in force exactly once.
        QCOMPARE(numeros.value(QStringLiteral("P1")).size(), cuantas);
        QCOMPARE(numeros.value(QStringLiteral("P2")).size(), cuantas);
        QCOMPARE(numeros.value(QStringLiteral("C")).size(), compartidas);
        QCOMPARE(int(filas.size()), 2 * cuantas + 2 * compartidas);
        for (auto it = enVigor.cbegin(); it != enVigor.cend(); ++it)
            QVERIFY2(it.value() == 1, qPrintable(it.key()));
        QCOMPARE(libro.Sumar({}).Facturas, 2 * cuantas + compartidas);
    }

    // Otro proceso se queda con el turno de escribir más de lo que se
    // esperaba antes (5 s): quien quiere anotar espera y anota, no se rinde.
    void esperaAQuienTieneElTurno() {
        QTemporaryDir dir;
        QProcess otro;
        otro.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        otro.start(QStringLiteral(ANOTADOR_LIBRO),
                   {dir.path(), QStringLiteral("--retener"), QStringLiteral("6500")});
        // Timing starts only after the helper prints "dentro", so the write turn is already held
        // when `Anotar` begins.
        QVERIFY(otro.waitForReadyRead(30000));
        QCOMPARE(otro.readLine().trimmed(), QByteArray("dentro"));
        QElapsedTimer reloj;
        reloj.start();
        LibroFacturas libro(dir.path());
        const AsientoFactura a =
            libro.Anotar(AsientoPrueba(QStringLiteral("E"), 1, QDate(2024, 5, 1)));
        // The helper holds the turn for 6500 ms, so getting through means waiting past 5000 ms
        // instead of failing.
        QVERIFY(reloj.elapsed() > 5000);
        QVERIFY(a.Id > 0);
        QVERIFY(otro.waitForFinished(30000));
        QCOMPARE(otro.exitCode(), 0);
    }

    // Un libro de cuando cada parte llevaba su tabla de versiones (el libro,
    // los registros y la cola de envío, con dos facturas en VERI*FACTU) se
    // abre con una sola tabla de versiones y sin perder una fila; un Velandra
    // de entonces lo ve como más nuevo, no como dañado.
    void libroDeTresTablasDeVersiones() {
        QTemporaryDir dir;
        const QString db = LibroFacturas::RutaLibro(dir.path());
        QVERIFY(QFile::copy(
            QStringLiteral(VELANDRA_DATOS_PRUEBA "/libro/Facturas-tres-versiones.db"), db));
        // Gives the owner read and write permission so the copied book can be opened for writing
        // whatever permissions the copy carried.
        QVERIFY(QFile::setPermissions(db, QFile::ReadOwner | QFile::WriteOwner));
        // Concatenates the key columns of the invoice, record and send tables, so one string
        // detects any row lost or changed by the conversion.
        const QString contenido = QStringLiteral(
            "SELECT (SELECT group_concat(sha256 || serie || numero || total_factura) "
            "FROM facturas) || (SELECT group_concat(huella || xml) FROM registros) "
            "|| (SELECT group_concat(id || estado || xml) FROM envio_registros)");
        const QString antes = ValorSql(db, contenido).toString();
        QVERIFY(!antes.isEmpty());

        // Opened twice: the second pass sees an already converted book and must leave it intact
        // too.
        for (int vez = 0; vez < 2; ++vez) {
            const std::shared_ptr<LibroFacturas> libro = LibroAbierto(dir.path());
            QCOMPARE(libro->Listar({}).size(), size_t(2));
            CerrarLibros();
        }
        QCOMPARE(ValorSql(db, contenido).toString(), antes);
        const auto version = [&db](const char* parte) {
            return ValorSql(db, QStringLiteral("SELECT max(version) FROM version_tablas WHERE "
                                               "parte = '%1'")
                                    .arg(QLatin1String(parte)))
                .toInt();
        };
        QCOMPARE(version("libro"), LibroFacturas::VersionEsquema);
        QCOMPARE(version("registros"), VersionRegistrosConocida());
        QCOMPARE(version("envio"), TablasEnvio().Version());
        // The per-part version tables no longer exist after conversion.
        QCOMPARE(ValorSql(db, QStringLiteral("SELECT count(*) FROM sqlite_schema WHERE name IN "
                                             "('version_registros', 'envio_version')"))
                     .toInt(),
                 0);
        // `version_esquema` still holds a number above the current schema, the value the comment
        // above says an older program reads as a newer book.
        QVERIFY(ValorSql(db, QStringLiteral("SELECT max(version) FROM version_esquema")).toInt() >
                LibroFacturas::VersionEsquema);
    }

    // Un libro dañado se dice con su ruta y queda byte a byte como estaba.
    void libroDanadoNoSeToca_data() {
        QTest::addColumn<QString>("caso");
        QTest::addColumn<ErrorLibro::Tipo>("tipo");
        QTest::newRow("no es una base de datos") << "texto" << ErrorLibro::Tipo::Danado;
        QTest::newRow("cortado por la mitad") << "cortado" << ErrorLibro::Tipo::Danado;
        QTest::newRow("una página borrada") << "pagina" << ErrorLibro::Tipo::Danado;
        QTest::newRow("base de datos de otro programa") << "otro" << ErrorLibro::Tipo::Danado;
        QTest::newRow("de una versión más nueva") << "nueva" << ErrorLibro::Tipo::VersionNueva;
    }
    void libroDanadoNoSeToca() {
        QFETCH(QString, caso);
        QFETCH(ErrorLibro::Tipo, tipo);
        QTemporaryDir dir;
        const QString db = LibroFacturas::RutaLibro(dir.path());
        // Each case builds a broken book in place: plain text, another program's database, a valid
        // book that is then cut, zeroed or marked with a newer version.
        if (caso == QLatin1String("texto")) {
            QVERIFY(Escribir(db, QByteArray("Facturas de 2024\n").repeated(300)));
        } else if (caso == QLatin1String("otro")) {
            QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), caso);
            d.setDatabaseName(db);
            QVERIFY(d.open());
            QVERIFY(QSqlQuery(d).exec(QStringLiteral("CREATE TABLE notas (texto TEXT)")));
            d.close();
            d = QSqlDatabase();
            QSqlDatabase::removeDatabase(caso);
        } else {
            LlenarLibro(dir.path(), 100);
            // No WAL file may exist, so every row is in the main file before it is tampered with.
            QVERIFY(!QFileInfo::exists(db + QLatin1String("-wal")));
            QFile f(db);
            QVERIFY(f.open(QIODevice::ReadWrite));
            if (caso == QLatin1String("cortado"))
                QVERIFY(f.resize(f.size() / 2));
            else if (caso == QLatin1String("pagina"))
                QVERIFY(f.seek(f.size() / 2 / 4096 * 4096) && f.write(QByteArray(4096, '\0')));
            f.close();
            if (caso == QLatin1String("nueva")) {
                QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), caso);
                d.setDatabaseName(db);
                QVERIFY(d.open());
                // Version 99 for 'libro' marks the book as newer. Switching to DELETE journaling
                // writes the change into the main file and leaves no WAL beside it.
                QVERIFY(QSqlQuery(d).exec(QStringLiteral(
                    "INSERT INTO version_tablas VALUES ('libro', 99, '2030-01-01T00:00:00Z')")));
                QVERIFY(QSqlQuery(d).exec(QStringLiteral("PRAGMA journal_mode = DELETE")));
                d.close();
                d = QSqlDatabase();
                QSqlDatabase::removeDatabase(caso);
            }
        }
        // Snapshot of the bytes, compared after the failed attempt to prove the book was not
        // touched.
        const QByteArray antes = Bytes(db);
        QVERIFY(!antes.isEmpty());

        QString mensaje;
        const ErrorLibro::Tipo visto = TipoError(
            [&] {
                LibroFacturas libro(dir.path());
                // Un daño en medio del fichero solo lo ve quien lo recorre.
                if (caso == QLatin1String("pagina"))
                    libro.Comprobar();
                // Opening alone must not write. The write attempt is what has to fail with the
                // expected type.
                libro.Anotar(AsientoPrueba(QStringLiteral("Z"), 1, QDate(2024, 1, 1)));
            },
            &mensaje);
        QCOMPARE(visto, tipo);
        // The error message must name the book's path with native separators.
        QVERIFY2(mensaje.contains(QDir::toNativeSeparators(db)), qPrintable(mensaje));
        QCOMPARE(Bytes(db), antes);
    }

    // Con el disco lleno la factura no se anota, se dice por qué, y el libro
    // sigue entero: lo anotado antes está y se puede seguir anotando.
    void discoLlenoNoPierdeElLibro() {
        // A 1 MiB test disk. The test is skipped with the reason when it cannot be mounted.
        DiscoPrueba disco(1024 * 1024);
        if (!disco.Montado())
            QSKIP(qPrintable(disco.Motivo()));
        LlenarLibro(disco.Ruta(), 20);
        QString mensaje;
        {
            LibroFacturas libro(disco.Ruta());
            QVERIFY(disco.Llenar());
            const ErrorLibro::Tipo tipo = TipoError(
                [&] {
                    // Up to 500 entries, enough to hit the full disk. `TipoError` stops at the
                    // first `ErrorLibro`.
                    for (int i = 0; i < 500; ++i)
                        libro.Anotar(AsientoPrueba(QStringLiteral("L"), i, QDate(2024, 2, 1)));
                },
                &mensaje);
            QCOMPARE(tipo, ErrorLibro::Tipo::Otro);
        }
        QVERIFY2(
            mensaje.startsWith(QStringLiteral("No se pudo anotar la factura en el libro de "
                                              "facturas ") +
                               QDir::toNativeSeparators(LibroFacturas::RutaLibro(disco.Ruta()))),
            qPrintable(mensaje));
        // Deleting the filler file frees space. The book then passes a full check, still lists the
        // 20 earlier entries (all dated 2023) and accepts a new one.
        QVERIFY(QFile::remove(disco.Ruta(DiscoPrueba::NombreRelleno())));
        LibroFacturas libro(disco.Ruta());
        libro.Comprobar();
        FiltroLibro serieB;
        serieB.Anio = 2023;
        QCOMPARE(libro.Listar(serieB).size(), 20u);
        libro.Anotar(AsientoPrueba(QStringLiteral("L"), 9999, QDate(2024, 2, 1)));
    }

    // La copia de seguridad: un fichero suelto que se abre como libro con
    // las mismas filas; reemplaza un destino anterior y no sigue enlaces.
    void copiaDeSeguridad() {
        QTemporaryDir dir;
        LlenarLibro(dir.path(), 50);
        const QString carpetaCopia = dir.filePath(QStringLiteral("copia"));
        QVERIFY(QDir().mkpath(carpetaCopia));
        const QString destino = LibroFacturas::RutaLibro(carpetaCopia);
        QVERIFY(Escribir(destino, "una copia anterior"));
        FiltroLibro todas;
        todas.Reemplazadas = true;
        std::vector<AsientoFactura> original;
        {
            LibroFacturas libro(dir.path());
            // Variant 1 of B 3 has new content under an existing number, so it replaces that entry
            // and the book holds a replaced row. This is why the copy is compared with
            // `Reemplazadas` on.
            libro.Anotar(AsientoPrueba(QStringLiteral("B"), 3, QDate(2023, 4, 4), 1));
            original = libro.Listar(todas);
            libro.CopiaDeSeguridad(destino);
            // Lo que se anota después no está en la copia.
            libro.Anotar(AsientoPrueba(QStringLiteral("B"), 51, QDate(2023, 4, 4)));
        }
        QVERIFY(!QFileInfo::exists(destino + QLatin1String("-wal")));
        // Byte 18 of an SQLite header is the write format version: 1 means rollback journal, 2
        // means WAL.
        QCOMPARE(Bytes(destino).at(18), '\1'); // sin registro de escritura
        const QStringList sobrantes =
            QDir(carpetaCopia).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
        // Only the book file is left in the copy folder: the earlier destination was replaced,
        // with no journal or temporary files beside it.
        QCOMPARE(sobrantes, QStringList{QStringLiteral("Facturas.db")});
        LibroFacturas copia(carpetaCopia);
        copia.Comprobar();
        // Abierta como libro, vuelve a llevar registro de escritura.
        QCOMPARE(ValorSql(destino, QStringLiteral("PRAGMA journal_mode")).toString(),
                 QStringLiteral("wal"));
        // Row by row, the copy keeps hash, replacement link and per-rate VAT in the same order as
        // the book at the time of the copy.
        const std::vector<AsientoFactura> copiadas = copia.Listar(todas);
        QCOMPARE(copiadas.size(), original.size());
        for (std::size_t i = 0; i < original.size(); ++i) {
            QCOMPARE(copiadas[i].Sha256, original[i].Sha256);
            QCOMPARE(copiadas[i].ReemplazadaPor, original[i].ReemplazadaPor);
            QCOMPARE(copiadas[i].IvaPorTipo, original[i].IvaPorTipo);
        }

        const QString enlace = dir.filePath(QStringLiteral("enlace.db"));
        // A symbolic link to the earlier copy: writing the backup through it must fail with a
        // message that names the link. Copying a book onto its own path fails as well.
        QVERIFY(QFile::link(destino, enlace));
        LibroFacturas libro(dir.path());
        QString mensaje;
        QCOMPARE(TipoError([&] { libro.CopiaDeSeguridad(enlace); }, &mensaje),
                 ErrorLibro::Tipo::Otro);
        QVERIFY2(mensaje.contains(QStringLiteral("enlace simbólico")), qPrintable(mensaje));
        QCOMPARE(TipoError([&] { libro.CopiaDeSeguridad(libro.Ruta()); }), ErrorLibro::Tipo::Otro);
    }
};

// Creates a core application without a GUI for the tests.
QTEST_GUILESS_MAIN(TestLibroFacturas)
#include "TestLibroFacturas.moc"

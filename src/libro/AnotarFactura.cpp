/*
 * Builds a ledger entry from one pass over a Facturae file. LectorAsiento's listener keeps the
 * header and footer and adds up line costs and discounts as the reader reports them, and each
 * chunk read goes to its Dar. Terminar then turns what was gathered into an AsientoFactura, with
 * the SHA-256 from huella_. UnirOyentes lets a verification pass share that same single read, and
 * the file also supplies the signing time and a document hash.
 */
#include "AnotarFactura.h"

#include "CodigosFacturae.h"

#include "Documento.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <new>

#include <openssl/evp.h>

namespace {

// An amount missing from the file counts as 0, so sums and entry fields always get a number.
qint64 Centimos(const ImporteLeido& importe) {
    return importe ? ACentimos(*importe) : 0;
}

} // namespace

// Throws bad_alloc if the context cannot be created or SHA-256 cannot start, so a constructed
// object always has a digest under way.
HuellaSha256::HuellaSha256() : contexto_(EVP_MD_CTX_new()) {
    if (!contexto_ ||
        EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(contexto_), EVP_sha256(), nullptr) != 1)
        throw std::bad_alloc();
}

HuellaSha256::~HuellaSha256() {
    EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(contexto_));
}

void HuellaSha256::Dar(QByteArrayView trozo) {
    if (!trozo.isEmpty())
        EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(contexto_), trozo.data(),
                         std::size_t(trozo.size()));
}

// The first call finishes the digest and caches its lowercase hex (64 characters for SHA-256).
// Later calls return the cache, so the hash covers only what Dar received before that first call.
QByteArray HuellaSha256::Hex() const {
    if (hecha_.isEmpty()) {
        unsigned char valor[EVP_MAX_MD_SIZE];
        unsigned int largo = 0;
        EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(contexto_), valor, &largo);
        hecha_ = QByteArray(reinterpret_cast<const char*>(valor), qsizetype(largo)).toHex();
    }
    return hecha_;
}

LectorAsiento::LectorAsiento() = default;

// The callbacks capture this, so the LectorAsiento must outlive the read. The header and footer
// are overwritten, while each line adds its cost and discount in cents.
LectorFacturae::Oyente LectorAsiento::Oyente() {
    LectorFacturae::Oyente o;
    o.AlLeerCabecera = [this](const CabeceraLeida& c) { cabecera_ = c; };
    o.AlLeerLinea = [this](const LineaLeida& l) {
        bruto_ += Centimos(l.coste);
        descuentos_ += Centimos(l.dtoImporte);
    };
    o.AlTerminar = [this](const PieLeido& p) { pie_ = p; };
    return o;
}

AsientoFactura LectorAsiento::Terminar(const LectorFacturae::Resultado& lectura,
                                       const QString& ruta, const QDateTime& escrita) {
    // An unread file throws, giving the reader's first error, or a generic message when there is
    // none.
    if (!lectura.leido)
        throw ErrorVelandra(QStringLiteral("No se pudo leer la factura %1: %2")
                                .arg(QDir::toNativeSeparators(ruta),
                                     lectura.errores.isEmpty()
                                         ? QStringLiteral("no es una factura Facturae 3.2.1")
                                         : lectura.errores.first()));
    const CabeceraLeida& c = cabecera_;
    AsientoFactura a;
    a.Serie = c.serie;
    a.Numero = c.numero;
    a.FechaFactura = c.fechaExpedicion;
    a.FechaVencimiento = pie_.vencimiento;
    a.NIFComprador = c.comprador.nif;
    a.NombreComprador = c.comprador.NombreVisible();
    // For each of the three roles the first centre with a code wins; centres with other roles are
    // ignored.
    for (const CentroLeido& centro : c.centros) {
        QString* codigo = centro.rol == facturae::RolOrganoGestor        ? &a.OrganoGestor
                          : centro.rol == facturae::RolOficinaContable   ? &a.OficinaContable
                          : centro.rol == facturae::RolUnidadTramitadora ? &a.UnidadTramitadora
                                                                         : nullptr;
        if (codigo && codigo->isEmpty())
            *codigo = centro.codigo;
    }
    a.TotalBruto = bruto_;
    // The entry's discount is the sum of the line discounts plus the general discounts from the
    // header.
    a.TotalDescuento = descuentos_ + Centimos(c.descuentosGenerales);
    a.BaseImponible = Centimos(c.baseImponible);
    a.CuotaIva = Centimos(c.cuotaIva);
    // VAT taxes are grouped by rate, summing base and quota, then sorted from highest rate to
    // lowest. Rates 21, 10 and 21 give two groups, with 21 first.
    for (const ImpuestoLeido& i : c.impuestos) {
        if (i.codigo != facturae::ImpuestoIva)
            continue;
        const qint64 tipo = Centimos(i.tasa);
        auto it = std::find_if(a.IvaPorTipo.begin(), a.IvaPorTipo.end(),
                               [tipo](const IvaAsiento& v) { return v.Tipo == tipo; });
        if (it == a.IvaPorTipo.end())
            it = a.IvaPorTipo.insert(a.IvaPorTipo.end(), IvaAsiento{tipo, 0, 0});
        it->BaseImponible += Centimos(i.base);
        it->Cuota += Centimos(i.cuota);
    }
    std::sort(a.IvaPorTipo.begin(), a.IvaPorTipo.end(),
              [](const IvaAsiento& x, const IvaAsiento& y) { return x.Tipo > y.Tipo; });
    if (c.rectificativa) {
        const RectificativaLeida& l = *c.rectificativa;
        DatosRectificativa r;
        r.SerieRectificada = l.serie;
        r.NumeroRectificada = l.numero;
        // The date comes back from the clarification text and is invalid if it is not written
        // there; an unknown method code is taken as Integra.
        r.FechaRectificada = FechaDeAclaracion(l.aclaracion);
        r.Motivo = l.motivo;
        r.Metodo = MetodoDeCodigo(l.metodo).value_or(MetodoRectificacion::Integra);
        r.InicioPeriodo = l.inicioPeriodo;
        r.FinPeriodo = l.finPeriodo;
        a.Rectifica = r;
    }
    qint64 retenido = 0;
    for (const ImpuestoLeido& i : c.retenciones) {
        if (i.codigo != facturae::ImpuestoIrpf)
            continue;
        // The first nonzero IRPF rate is kept. The withheld total from the header, if present,
        // overrides the sum of the IRPF quotas.
        if (a.TipoIRPF == 0)
            a.TipoIRPF = Centimos(i.tasa);
        retenido += Centimos(i.cuota);
    }
    a.CuotaIRPF = c.retenido ? Centimos(c.retenido) : retenido;
    a.TotalFactura = Centimos(c.total);
    // Hex() is called here, which closes the digest.
    a.Ruta = QFileInfo(ruta).absoluteFilePath();
    a.Sha256 = huella_.Hex();
    a.Escrita = escrita;
    return a;
}

AsientoFactura AsientoDeFichero(const QString& ruta) {
    LectorAsiento lector;
    const LectorFacturae::Resultado lectura = LectorFacturae::LeerFichero(
        ruta, lector.Oyente(), [&lector](QByteArrayView trozo) { lector.Dar(trozo); });
    // The file's modification time is stored as the moment the invoice was written.
    return lector.Terminar(lectura, ruta, QFileInfo(ruta).lastModified());
}

QDateTime MomentoDeFirma(const QString& firmada) {
    // La hora que la firma dice de sí misma (SigningTime, cubierta por la
    // firma); sin ella, la del fichero.
    QDateTime momento;
    LectorFacturae::Oyente oyente;
    oyente.AlTerminar = [&momento](const PieLeido& pie) {
        if (pie.firma && pie.firma->momento.isValid())
            momento = pie.firma->momento;
    };
    // Whether the read succeeds is not checked: an unreadable file or a missing signing time falls
    // back to the file's modification time, which is invalid if the file does not exist.
    LectorFacturae::LeerFichero(firmada, oyente);
    return momento.isValid() ? momento : QFileInfo(firmada).lastModified();
}

// Each combined callback holds copies of both listeners, calls a before b, and skips any callback
// that is empty.
LectorFacturae::Oyente UnirOyentes(LectorFacturae::Oyente a, LectorFacturae::Oyente b) {
    LectorFacturae::Oyente o;
    o.AlLeerCabecera = [a, b](const CabeceraLeida& c) {
        if (a.AlLeerCabecera)
            a.AlLeerCabecera(c);
        if (b.AlLeerCabecera)
            b.AlLeerCabecera(c);
    };
    o.AlLeerLinea = [a, b](const LineaLeida& l) {
        if (a.AlLeerLinea)
            a.AlLeerLinea(l);
        if (b.AlLeerLinea)
            b.AlLeerLinea(l);
    };
    o.AlTerminar = [a, b](const PieLeido& p) {
        if (a.AlTerminar)
            a.AlTerminar(p);
        if (b.AlTerminar)
            b.AlTerminar(p);
    };
    return o;
}

ComprobacionConAsiento ComprobarYAsentar(const QString& ruta,
                                         const OpcionesComprobacion& opciones) {
    // One read serves both the check and the entry, with the check's callbacks running first.
    ComprobacionFactura comprobacion(opciones);
    LectorAsiento asiento;
    const LectorFacturae::Resultado lectura =
        LectorFacturae::LeerFichero(ruta, UnirOyentes(comprobacion.Oyente(), asiento.Oyente()),
                                    [&asiento](QByteArrayView trozo) { asiento.Dar(trozo); });
    ComprobacionConAsiento r;
    r.comprobacion = comprobacion.Terminar(lectura);
    if (lectura.leido) {
        // An ErrorVelandra from Terminar leaves the entry at its default while the check result is
        // still returned.
        try {
            r.asiento = asiento.Terminar(lectura, ruta, QFileInfo(ruta).lastModified());
        } catch (const ErrorVelandra&) {
        }
    }
    return r;
}

QString MensajeFirmaNoAnotada(const QString& motivo) {
    return QStringLiteral("La factura se firmó pero la firma no se anotó en el libro: %1")
        .arg(motivo);
}

// Hashes the bytes EscribirDocumento emits, chunk by chunk, into the same hex form.
QByteArray HuellaDocumento(Factura& factura) {
    HuellaSha256 huella;
    EscribirDocumento(factura, [&huella](QByteArrayView trozo) { huella.Dar(trozo); });
    return huella.Hex();
}

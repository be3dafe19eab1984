// De cada elemento leído al modelo que recibe el oyente: la cabecera, cada
// línea y el pie. Aparte del analizador para que se lea qué dato sale de qué
// elemento sin pasar por libxml2.

#include "CodigosFacturae.h"
#include "EstadoLector.h"
#include "Rotulos.h"

#include <QDateTime>
#include <QStringList>

using namespace lectorfacturae;

namespace {

// Centros administrativos que se guardan (una factura lleva tres o cuatro).
constexpr std::size_t CentrosMaximos = 16;

// Empty values count as zero, so the sum always holds a value after the first call. For example,
// 10 plus an empty amount gives 10, and repeated elements keep adding to the same total.
void Sumar(ImporteLeido& suma, const ImporteLeido& valor) {
    suma = suma.value_or(0) + valor.value_or(0);
}

} // namespace

// Accepts only one of the four prefixes followed by at least one more character. Text that is
// exactly a prefix returns false, as does text longer than 1000 characters.
bool EsUrlQrTributario(const QString& texto) {
    static const QLatin1String kPrefijos[] = {
        QLatin1String("https://www2.agenciatributaria.gob.es/wlpl/TIKE-CONT/ValidarQR?"),
        QLatin1String("https://www2.agenciatributaria.gob.es/wlpl/TIKE-CONT/ValidarQRNoVerifactu?"),
        QLatin1String("https://prewww2.aeat.es/wlpl/TIKE-CONT/ValidarQR?"),
        QLatin1String("https://prewww2.aeat.es/wlpl/TIKE-CONT/ValidarQRNoVerifactu?"),
    };
    // Una sola dirección, sin espacios ni nada más: la del registro.
    if (texto.size() > 1000)
        return false;
    // Any character outside printable ASCII (0x21 to 0x7e) rejects the whole text. This covers
    // spaces, line breaks and accented letters, so a URL embedded in other text never passes.
    for (const QChar c : texto)
        if (c.isSpace() || c.unicode() < 0x21 || c.unicode() > 0x7e)
            return false;
    // The size check requires something after the question mark that ends each prefix.
    for (const QLatin1String& prefijo : kPrefijos)
        if (texto.startsWith(prefijo) && texto.size() > prefijo.size())
            return true;
    return false;
}

// Among the accepted prefixes, only those ending in "/ValidarQR?" pass. The "NoVerifactu" variants
// continue with "N" after "QR", so they do not contain "/ValidarQR?".
bool EsUrlQrVerifactu(const QString& url) {
    return EsUrlQrTributario(url) && url.contains(QLatin1String("/ValidarQR?"));
}

// The company name wins whenever it is set. Otherwise the non-empty name and surnames are joined
// with single spaces, so a missing first surname leaves no double space, and if all are empty the
// result is an empty string.
QString ParteLeida::NombreVisible() const {
    if (!razonSocial.isEmpty())
        return razonSocial;
    QStringList partes;
    for (const QString* p : {&nombre, &apellido1, &apellido2})
        if (!p->isEmpty())
            partes << *p;
    return partes.join(u' ');
}

// The flag is set even when the listener has no callback, so the header is offered at most once.
// It is called when Items or the first line opens, and again when Invoice closes, so the listener
// sees it before any line, or at the end if the invoice has no lines.
void LectorFacturae::Estado::EntregarCabecera() {
    if (cabeceraEntregada)
        return;
    cabeceraEntregada = true;
    if (oyente.AlLeerCabecera)
        oyente.AlLeerCabecera(cabecera);
}

// Runs when an element opens and sets which model object later closing elements write into.
// Everything is skipped while inside a second or later invoice.
void LectorFacturae::Estado::Abrir(E e) {
    if (enOtraFactura)
        return;
    switch (e) {
    case E::SellerParty:
        parte = &cabecera.emisor;
        break;
    case E::BuyerParty:
        parte = &cabecera.comprador;
        break;
    // Only the first CentrosMaximos (16) centres are stored. Later ones write into
    // centroDescartado, which is cleared each time, so the closing code can always write through
    // centro without checking for the limit.
    case E::AdministrativeCentre:
        if (cabecera.centros.size() < CentrosMaximos) {
            cabecera.centros.emplace_back();
            centro = &cabecera.centros.back();
        } else {
            centroDescartado = {};
            centro = &centroDescartado;
        }
        break;
    // The first Invoice counts as 1 and is read. Each later one sets enOtraFactura and records a
    // note; Cerrar clears the flag when that Invoice closes, so its contents are never read.
    case E::Invoice:
        if (++facturas > 1) {
            enOtraFactura = true;
            Anotar(QStringLiteral("El fichero lleva más de una factura: el punto de entrada "
                                  "solo admite una factura por fichero."),
                   QStringLiteral("Facturas"), LineaFichero());
        }
        break;
    case E::Items:
        EntregarCabecera();
        break;
    // Each line starts from a fresh LineaLeida, and pie.lineas numbers the lines from 1. The
    // discount counter restarts so that only the first discount of this line keeps its reason and
    // rate.
    case E::InvoiceLine:
        EntregarCabecera();
        enLinea = true;
        linea = LineaLeida{};
        linea.numero = ++pie.lineas;
        descuentosLinea = 0;
        break;
    // Taxes found inside a line go to that line's list; outside a line they go to the header.
    case E::TaxesOutputs:
        destinoImpuesto = enLinea ? &linea.impuestos : &cabecera.impuestos;
        break;
    case E::TaxesWithheld:
        destinoImpuesto = enLinea ? &linea.retenciones : &cabecera.retenciones;
        break;
    // The tax is reset on opening and only pushed into destinoImpuesto when Tax closes.
    case E::Tax:
        impuesto = ImpuestoLeido{};
        break;
    // Discounts are only counted inside a line. Cerrar reads the reason and rate only while the
    // count is 1, but it sums the amounts of every discount.
    case E::Discount:
        if (enLinea)
            ++descuentosLinea;
        break;
    // Payment details are read only while the count is 1, which is the first installment, while
    // the amounts of all installments are summed.
    case E::Installment:
        ++pie.plazos;
        break;
    case E::Corrective:
        if (!cabecera.rectificativa)
            cabecera.rectificativa.emplace();
        break;
    // The signature is tracked only when the stack holds two entries and profundidadFirma is still
    // negative. After it is read, profundidadFirma becomes 0, so a later signature never starts
    // tracking again.
    case E::Signature:
        if (pila.size() == 2 && profundidadFirma < 0)
            profundidadFirma = 2;
        break;
    default:
        break;
    }
}

// Runs when an element closes, with the parent element used to tell apart elements that share a
// name. The closing root is noted even inside a second invoice.
void LectorFacturae::Estado::Cerrar(E e, E padre) {
    if (e == E::Facturae) {
        raizCerrada = true;
        return;
    }
    // Inside a second invoice everything is ignored until that invoice's own Invoice element
    // closes.
    if (enOtraFactura) {
        if (e == E::Invoice)
            enOtraFactura = false;
        return;
    }
    CabeceraLeida& c = cabecera;
    ParteLeida* p = parte;
    switch (e) {
    // Cabecera del fichero.
    case E::SchemaVersion:
        c.versionEsquema = TextoRecortado();
        break;
    case E::Modality:
        c.modalidad = TextoRecortado();
        break;
    case E::InvoiceIssuerType:
        c.tipoEmisor = TextoRecortado();
        break;
    case E::BatchIdentifier:
        c.lote = Texto();
        break;
    case E::InvoicesCount:
        c.facturasEnLote = TextoRecortado();
        break;
    case E::TotalAmount:
        // TotalAmount appears under several parents; the parent decides the target, and an unknown
        // parent drops the value. The tax amounts fill the ImpuestoLeido that opened with Tax.
        switch (padre) {
        case E::TotalInvoicesAmount:
            c.loteTotal = Importe();
            break;
        case E::TotalOutstandingAmount:
            c.lotePendiente = Importe();
            break;
        case E::TotalExecutableAmount:
            c.loteEjecutable = Importe();
            break;
        case E::TaxableBase:
            impuesto.base = Importe();
            break;
        case E::TaxAmount:
            impuesto.cuota = Importe();
            break;
        case E::EquivalenceSurchargeAmount:
            impuesto.recargo = Importe();
            break;
        default:
            break;
        }
        break;
    case E::InvoiceCurrencyCode:
        // Only the issue-data currency is kept; a currency code under any other parent is ignored.
        if (padre == E::InvoiceIssueData)
            c.moneda = TextoRecortado();
        break;

    // Las partes.
    case E::SellerParty:
    case E::BuyerParty:
        // Clearing the party makes party fields met after it closes be ignored instead of
        // overwriting the seller or buyer.
        parte = nullptr;
        break;
    case E::PersonTypeCode:
        if (p)
            p->tipoPersona = TextoRecortado();
        break;
    case E::ResidenceTypeCode:
        if (p)
            p->residencia = TextoRecortado();
        break;
    case E::TaxIdentificationNumber:
        if (p)
            p->nif = Texto();
        break;
    case E::CorporateName:
        if (p)
            p->razonSocial = Texto();
        break;
    case E::TradeName:
        if (p)
            p->nombreComercial = Texto();
        break;
    case E::Name:
        // Inside a centre the name belongs to the centre. While a centre is open, centro is
        // non-null, so the party's own name and address fields are skipped and a centre's data
        // cannot overwrite the party's.
        if (padre == E::AdministrativeCentre && centro)
            centro->nombre = Texto();
        else if (p && !centro)
            p->nombre = Texto();
        break;
    case E::FirstSurname:
        if (p)
            p->apellido1 = Texto();
        break;
    case E::SecondSurname:
        if (p)
            p->apellido2 = Texto();
        break;
    case E::Address:
        if (p && !centro)
            p->direccion = Texto();
        break;
    case E::PostCode:
        if (p && !centro)
            p->cp = Texto();
        break;
    case E::PostCodeAndTown:
        if (p && !centro)
            p->poblacion = Texto();
        break;
    // Both PostCodeAndTown and Town write poblacion, so whichever closes last is kept.
    case E::Town:
        if (p && !centro)
            p->poblacion = Texto();
        break;
    case E::Province:
        if (p && !centro)
            p->provincia = Texto();
        break;
    case E::CountryCode:
        if (p && !centro)
            p->pais = TextoRecortado();
        break;
    case E::ElectronicMail:
        if (p && !centro)
            p->correo = Texto();
        break;
    case E::CentreCode:
        if (centro)
            centro->codigo = Texto();
        break;
    case E::RoleTypeCode:
        if (centro)
            centro->rol = TextoRecortado();
        break;
    case E::CentreDescription:
        if (centro)
            centro->descripcion = Texto();
        break;
    case E::AdministrativeCentre:
        CerrarCentro();
        break;

    // La factura.
    // El número y la serie del bloque Corrective son los de la factura que
    // se rectifica, no los de esta.
    case E::InvoiceNumber:
        // The number is taken only from Corrective or InvoiceHeader; under any other parent it is
        // ignored.
        if (padre == E::Corrective && c.rectificativa)
            c.rectificativa->numero = Texto();
        else if (padre == E::InvoiceHeader)
            c.numero = Texto();
        break;
    case E::InvoiceSeriesCode:
        if (padre == E::Corrective && c.rectificativa)
            c.rectificativa->serie = Texto();
        else if (padre == E::InvoiceHeader)
            c.serie = Texto();
        break;
    case E::ReasonCode:
    case E::ReasonDescription:
    case E::StartDate:
    case E::EndDate:
    case E::CorrectionMethod:
    case E::CorrectionMethodDescription:
    case E::AdditionalReasonDescription:
        // These fields exist only in the Corrective block and are written only if that block was
        // opened.
        CerrarRectificativa(e, padre);
        break;
    case E::InvoiceDocumentType:
        c.tipoDocumento = TextoRecortado();
        break;
    case E::InvoiceClass:
        c.clase = TextoRecortado();
        break;
    case E::IssueDate:
        // Both the trimmed text and the parsed date are kept, so the text is still available when
        // the date cannot be parsed.
        c.textoFechaExpedicion = TextoRecortado();
        c.fechaExpedicion = Fecha(texto);
        break;
    case E::TaxTypeCode:
        impuesto.codigo = TextoRecortado();
        break;
    case E::TaxRate:
        impuesto.tasa = Importe();
        break;
    case E::Tax:
        // A tax with no open Taxes block is dropped, and each list stops growing at 1000 entries.
        if (destinoImpuesto && destinoImpuesto->size() < 1000)
            destinoImpuesto->push_back(impuesto);
        break;
    case E::TaxesOutputs:
    case E::TaxesWithheld:
        destinoImpuesto = nullptr;
        break;
    case E::TotalGrossAmount:
        c.totalBruto = Importe();
        break;
    case E::TotalGeneralDiscounts:
        c.descuentosGenerales = Importe();
        break;
    case E::TotalGeneralSurcharges:
        c.cargosGenerales = Importe();
        break;
    case E::TotalGrossAmountBeforeTaxes:
        c.baseImponible = Importe();
        break;
    case E::TotalTaxOutputs:
        c.cuotaIva = Importe();
        break;
    case E::TotalTaxesWithheld:
        c.retenido = Importe();
        break;
    case E::InvoiceTotal:
        c.total = Importe();
        break;
    case E::TotalOutstandingAmount:
        if (padre == E::InvoiceTotals)
            c.pendiente = Importe();
        break;
    case E::TotalExecutableAmount:
        if (padre == E::InvoiceTotals)
            c.ejecutable = Importe();
        break;
    case E::SubsidyAmount:
        // Repeated subsidy and withholding elements add up instead of replacing each other.
        Sumar(c.subvenciones, Importe());
        break;
    case E::TotalPaymentsOnAccount:
        c.anticipos = Importe();
        break;
    case E::WithholdingAmount:
        Sumar(c.retenidoGarantia, Importe());
        break;
    case E::TotalReimbursableExpenses:
        c.suplidos = Importe();
        break;
    case E::TotalFinancialExpenses:
        c.gastosFinancieros = Importe();
        break;

    // Las líneas.
    case E::FileReference:
        if (enLinea)
            linea.expediente = Texto();
        break;
    case E::FileDate:
        if (enLinea)
            linea.fechaExpediente = Fecha(texto);
        break;
    case E::ItemDescription:
        linea.descripcion = Texto();
        break;
    case E::Quantity:
        linea.cantidad = Importe();
        break;
    case E::UnitPriceWithoutTax:
        linea.precio = Importe();
        break;
    case E::TotalCost:
        linea.coste = Importe();
        break;
    case E::DiscountReason:
        // Only the first discount of the line, when descuentosLinea is 1, supplies the reason and
        // rate.
        if (enLinea && descuentosLinea == 1)
            linea.dtoMotivo = Texto();
        break;
    case E::DiscountRate:
        if (enLinea && descuentosLinea == 1)
            linea.dtoTasa = Importe();
        break;
    case E::DiscountAmount:
        if (enLinea)
            Sumar(linea.dtoImporte, Importe());
        break;
    case E::ChargeAmount:
        if (enLinea)
            Sumar(linea.cargos, Importe());
        break;
    case E::GrossAmount:
        linea.bruto = Importe();
        break;
    case E::SpecialTaxableEventCode:
        // The line is marked exempt only when the trimmed code equals facturae::OperacionExenta;
        // any other code leaves it false.
        if (enLinea)
            linea.exenta = TextoRecortado() == facturae::OperacionExenta;
        break;
    case E::SpecialTaxableEventReason:
        if (enLinea)
            linea.motivoExencion = Texto();
        break;
    case E::InvoiceLine:
        // Clearing enLinea before delivery sends taxes that appear after the line to the header.
        enLinea = false;
        if (oyente.AlLeerLinea)
            oyente.AlLeerLinea(linea);
        break;
    case E::Invoice:
        // An invoice without Items or lines gets its header delivered here. If it was already
        // delivered, the flag makes this call do nothing.
        EntregarCabecera();
        break;

    // El pago.
    case E::InstallmentDueDate:
        // The due date, payment means, IBAN and account come from the first installment only.
        // hayIban is set even if the IBAN text is empty.
        if (pie.plazos == 1) {
            pie.textoVencimiento = TextoRecortado();
            pie.vencimiento = Fecha(texto);
        }
        break;
    case E::InstallmentAmount:
        Sumar(pie.importePago, Importe());
        break;
    case E::PaymentMeans:
        if (pie.plazos == 1)
            pie.medioPago = TextoRecortado();
        break;
    case E::IBAN:
        if (pie.plazos == 1) {
            pie.iban = TextoRecortado();
            pie.hayIban = true;
        }
        break;
    case E::AccountNumber:
        if (pie.plazos == 1)
            pie.cuenta = TextoRecortado();
        break;

    // La dirección del QR tributario, solo si es entera una de las de cotejo
    // de la Agencia: otro texto de información adicional no lleva QR.
    case E::InvoiceAdditionalInformation:
        // The URL is taken only from AdditionalData, and only when the whole trimmed text passes
        // EsUrlQrTributario.
        if (padre == E::AdditionalData && EsUrlQrTributario(TextoRecortado()))
            pie.urlQr = TextoRecortado();
        break;

    // La firma: quién y cuándo, sin juzgarla.
    case E::X509Certificate:
        // Only the first certificate inside the tracked signature is used, and only while
        // profundidadFirma is positive.
        if (profundidadFirma > 0 && !certificadoVisto) {
            certificadoVisto = true;
            sujetoCertificado = SujetoDeCertificado(texto);
        }
        break;
    case E::X509SubjectName:
        if (profundidadFirma > 0 && !sujetoTexto)
            sujetoTexto = SujetoDeTexto(Texto());
        break;
    case E::SigningTime:
        // The first signing time creates pie.firma. The code tries ISO with milliseconds, then
        // plain ISO; if both fail, momento stays an invalid QDateTime.
        if (profundidadFirma > 0 && !pie.firma) {
            pie.firma = FirmaLeida{};
            QDateTime momento = QDateTime::fromString(TextoRecortado(), Qt::ISODateWithMs);
            if (!momento.isValid())
                momento = QDateTime::fromString(TextoRecortado(), Qt::ISODate);
            pie.firma->momento = momento;
        }
        break;
    case E::Signature:
        // Reached when the tracked signature closes at the depth where it opened. The signer comes
        // from the certificate subject if one was read, otherwise from the subject name text,
        // otherwise it is empty, and the signing time read earlier is kept.
        if (int(pila.size()) == profundidadFirma) {
            profundidadFirma = 0; // ya leída; otras firmas no cuentan
            const FirmaLeida leida = sujetoCertificado ? sujetoCertificado->Firma()
                                     : sujetoTexto     ? sujetoTexto->Firma()
                                                       : FirmaLeida{};
            if (!pie.firma)
                pie.firma = FirmaLeida{};
            pie.firma->firmante = leida.firmante;
            pie.firma->nif = leida.nif;
        }
        break;
    default:
        break;
    }
}

// Un dato del bloque Corrective.
void LectorFacturae::Estado::CerrarRectificativa(E e, E padre) {
    // Nothing is written unless Corrective was opened. The period dates count only under
    // TaxPeriod.
    if (!cabecera.rectificativa)
        return;
    RectificativaLeida& r = *cabecera.rectificativa;
    switch (e) {
    case E::ReasonCode:
        r.motivo = TextoRecortado();
        break;
    case E::ReasonDescription:
        r.descripcionMotivo = Texto();
        break;
    case E::StartDate:
        if (padre == E::TaxPeriod) {
            r.textoInicioPeriodo = TextoRecortado();
            r.inicioPeriodo = Fecha(texto);
        }
        break;
    case E::EndDate:
        if (padre == E::TaxPeriod) {
            r.textoFinPeriodo = TextoRecortado();
            r.finPeriodo = Fecha(texto);
        }
        break;
    case E::CorrectionMethod:
        r.metodo = TextoRecortado();
        break;
    case E::CorrectionMethodDescription:
        r.descripcionMetodo = Texto();
        break;
    case E::AdditionalReasonDescription:
        r.aclaracion = Texto();
        break;
    default:
        break;
    }
}

// Los fallos del esquema en un centro se dicen con su nombre en la
// ventana, que depende del rol, y el rol va después del código.
void LectorFacturae::Estado::CerrarCentro() {
    // Each pending schema fault is given the centre's label for its role, and its field becomes
    // "Centro:" followed by the role text; for role R the field is "Centro:R". A null centro uses
    // the label for an empty role.
    const QString nombre = centro ? Rotulos::Centro(centro->rol) : Rotulos::Centro({});
    const QString rol = centro ? centro->rol : QString();
    for (Fallo& f : fallosCentro) {
        f.mensaje.replace(QStringLiteral("%CENTRO%"), nombre);
        f.campo = QStringLiteral("Centro:") + rol;
        resultado.errores << f.mensaje;
        resultado.fallos.push_back(f);
    }
    // Clearing the faults stops them being added twice. Setting centro to null lets the party's
    // own address fields be written again.
    fallosCentro.clear();
    centro = nullptr;
}

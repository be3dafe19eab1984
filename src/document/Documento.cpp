#include "Documento.h"

#include "Calculo.h"
#include "CodigosFacturae.h"
#include "EscritorXml.h"
#include "Factura.h"
#include "Textos.h"

#include <cstring>
#include <string_view>

#include <cmath>

namespace {

// Bytes aproximados de una línea de factura en el texto, para reservar de una vez.
constexpr qsizetype BytesPorLinea = 1300;
constexpr qsizetype BytesFijos = 8192;
// Lo que se junta antes de entregarlo al escribir por trozos: poco más que
// lo que cabe en la caché, y poca memoria por trozo en vuelo.
constexpr qsizetype BytesPorTrozo = qsizetype(256) * 1024;

// El texto de un importe (ImporteATexto) sin pasar por QString.
class Importe {
public:
    explicit Importe(double valor) : largo_(ImporteAAscii(valor, texto_)) {}
    // Las líneas de canon llevan seis decimales; un importe no finito (NaN,
    // INF) queda como está, que "INF0000" no es un número.
    void SeisDecimales() {
        if (largo_ == 0 || texto_[largo_ - 1] < '0' || texto_[largo_ - 1] > '9')
            return;
        std::memcpy(texto_ + largo_, "0000", 4);
        largo_ += 4;
    }
    std::string_view Texto() const { return {texto_, static_cast<std::size_t>(largo_)}; }

private:
    char texto_[ImporteAsciiMaximo + 4];
    int largo_;
};

void Direccion(EscritorXml& x, const QString& direccion, const QString& cp,
               const QString& poblacion, const QString& provincia) {
    x.Abrir("AddressInSpain");
    x.Elemento("Address", direccion);
    x.Elemento("PostCode", cp);
    x.Elemento("Town", poblacion);
    x.Elemento("Province", provincia);
    x.Elemento("CountryCode", u"ESP");
    x.Cerrar();
}

void Identificacion(EscritorXml& x, bool fisica, const QString& nif) {
    x.Abrir("TaxIdentification");
    x.Elemento("PersonTypeCode", fisica ? u"F" : u"J");
    x.Elemento("ResidenceTypeCode", u"R");
    x.Elemento("TaxIdentificationNumber", nif);
    x.Cerrar();
}

// Un código de Facturae (CodigosFacturae.h): ASCII, nada que escapar.
void Codigo(EscritorXml& x, std::string_view nombre, QLatin1String codigo) {
    x.ElementoAscii(nombre, std::string_view(codigo.data(), std::size_t(codigo.size())));
}

// Bloque de un impuesto: tipo, tasa, base e importe.
void Impuesto(EscritorXml& x, QLatin1String codigo, double tasa, const Importe& base,
              double cuota) {
    x.Abrir("Tax");
    Codigo(x, "TaxTypeCode", codigo);
    x.ElementoAscii("TaxRate", Importe(tasa).Texto());
    x.Abrir("TaxableBase");
    x.ElementoAscii("TotalAmount", base.Texto());
    x.Cerrar();
    x.Abrir("TaxAmount");
    x.ElementoAscii("TotalAmount", Importe(cuota).Texto());
    x.Cerrar();
    x.Cerrar();
}

void CabeceraFichero(EscritorXml& x, const Factura& f) {
    const QString total = ImporteATexto(f.TotalFactura);
    x.Abrir("FileHeader");
    x.Elemento("SchemaVersion", u"3.2.1");
    x.Elemento("Modality", u"I");
    x.Elemento("InvoiceIssuerType", u"EM");
    x.Abrir("Batch");
    x.Elemento("BatchIdentifier", f.Cliente.NIF + f.Serie);
    x.Elemento("InvoicesCount", u"1");
    for (const char* grupo :
         {"TotalInvoicesAmount", "TotalOutstandingAmount", "TotalExecutableAmount"}) {
        x.Abrir(grupo);
        x.Elemento("TotalAmount", total);
        x.Cerrar();
    }
    x.Elemento("InvoiceCurrencyCode", u"EUR");
    x.Cerrar();
    x.Cerrar();
}

void Vendedor(EscritorXml& x, const DatosEmisor& e) {
    const bool fisica = e.TipoPersona == QLatin1Char('F');
    x.Abrir("SellerParty");
    Identificacion(x, fisica, e.NIF);
    if (fisica) {
        x.Abrir("Individual");
        x.Elemento("Name", e.Nombre);
        x.Elemento("FirstSurname", e.Apellido1);
        x.Elemento("SecondSurname", e.Apellido2);
    } else {
        x.Abrir("LegalEntity");
        x.Elemento("CorporateName", e.Nombre);
        x.Elemento("TradeName", e.Contacto);
    }
    Direccion(x, e.Direccion, e.CP, e.Poblacion, e.Provincia);
    x.Abrir("ContactDetails");
    x.Elemento("ElectronicMail", e.Mail);
    x.Cerrar();
    x.Cerrar();
    x.Cerrar();
}

void Comprador(EscritorXml& x, const Factura& f) {
    const DatosCliente& c = f.Cliente;
    const bool fisica = c.TipoPersona == QLatin1Char('F');
    x.Abrir("BuyerParty");
    Identificacion(x, fisica, c.NIF);
    if (f.AdmonEstado) {
        x.Abrir("AdministrativeCentres");
        for (IndiceCentro i : {OrganoGestor, UnidadTramitadora, OficinaContable}) {
            const CentroAdministrativo& centro = f.CentrosOcultos[i];
            x.Abrir("AdministrativeCentre");
            x.Elemento("CentreCode", centro.Codigo);
            x.Elemento("RoleTypeCode", RolCentro(i));
            x.Elemento("Name", centro.Nombre);
            Direccion(x, c.Direccion, c.CP, c.Poblacion, c.Provincia);
            x.Elemento("CentreDescription", centro.Nombre);
            x.Cerrar();
        }
        x.Cerrar();
    }
    if (fisica) {
        // Con un comprador persona física, su nombre y apellidos están en las
        // casillas visibles de la oficina contable y de la unidad tramitadora.
        x.Abrir("Individual");
        x.Elemento("Name", f.Centros[OficinaContable].Nombre);
        x.Elemento("FirstSurname", f.Centros[OficinaContable].Codigo);
        x.Elemento("SecondSurname", f.Centros[UnidadTramitadora].Nombre);
    } else {
        x.Abrir("LegalEntity");
        x.Elemento("CorporateName", c.Nombre);
        x.Elemento("TradeName", c.Contacto);
    }
    Direccion(x, c.Direccion, c.CP, c.Poblacion, c.Provincia);
    x.Cerrar();
    x.Cerrar();
}

// Resumen del IVA: los grupos con base positiva (en una rectificativa, los
// que tengan líneas), ya calculados.
void ResumenIva(EscritorXml& x, Memoria& m, bool rectificativa) {
    x.Abrir("TaxesOutputs");
    for (const GrupoIva& g : ResumenIvaDocumento(m, rectificativa))
        Impuesto(x, facturae::ImpuestoIva, g.tipo, Importe(g.base), g.cuota);
    x.Cerrar();
}

void Lineas(EscritorXml& x, Memoria& m, double tasaIRPF) {
    x.Abrir("Items");
    for (m.Primero(); !m.Fin(); m.Siguiente()) {
        const Linea& l = m.LineaActual();
        const double cantidad = l.Numero(CampoLinea::Cantidad);
        const double precio = l.Numero(CampoLinea::Precio);
        const double dto = l.Numero(CampoLinea::Dto);
        const double total = l.Numero(CampoLinea::Total);
        const bool canon = l.Descripcion == QStringView(DescripcionCanon);
        x.Abrir("InvoiceLine");
        if (!l.Expediente.isEmpty()) {
            x.Elemento("FileReference", l.Expediente);
            if (!EsFechaCero(l.FechaExpediente()))
                x.Elemento("FileDate", FechaISO(l.FechaExpediente()));
        }
        x.Elemento("ItemDescription", l.Descripcion);
        x.ElementoAscii("Quantity", Importe(cantidad).Texto());
        Codigo(x, "UnitOfMeasure", facturae::UnidadUnidades);
        x.ElementoAscii("UnitPriceWithoutTax", Importe(precio).Texto());
        const double importeBruto = ImporteBruto(l);
        Importe coste(importeBruto);
        if (canon && std::isfinite(importeBruto))
            coste.SeisDecimales();
        x.ElementoAscii("TotalCost", coste.Texto());
        if (dto > 0) {
            x.Abrir("DiscountsAndRebates");
            x.Abrir("Discount");
            x.Elemento("DiscountReason", u"Dto. General");
            x.ElementoAscii("DiscountRate", Importe(dto).Texto());
            x.ElementoAscii("DiscountAmount", Importe(l.Numero(CampoLinea::DESCUENTO)).Texto());
            x.Cerrar();
            x.Cerrar();
        }
        const Importe base(total);
        Importe bruto = base;
        // Seis decimales solo para un número: NaN o INF quedan como están.
        if (canon && std::isfinite(total))
            bruto.SeisDecimales();
        x.ElementoAscii("GrossAmount", bruto.Texto());
        if (tasaIRPF > 0) {
            x.Abrir("TaxesWithheld");
            Impuesto(x, facturae::ImpuestoIrpf, tasaIRPF, base, RetencionLinea(total, tasaIRPF));
            x.Cerrar();
        }
        x.Abrir("TaxesOutputs");
        Impuesto(x, facturae::ImpuestoIva, l.Numero(CampoLinea::iva), base, l.IvaLinea());
        x.Cerrar();
        if (l.EsExento()) {
            x.Abrir("SpecialTaxableEvent");
            Codigo(x, "SpecialTaxableEventCode", facturae::OperacionExenta);
            x.Elemento("SpecialTaxableEventReason",
                       u"Exento de IVA según lo indicado en el artículo 8 del Real Decreto Ley "
                       u"15/2020");
            x.Cerrar();
        }
        x.Cerrar();
    }
    x.Cerrar();
}

// El bloque Corrective de una rectificativa: la factura que corrige, el
// motivo, el periodo y el método, con sus descripciones oficiales.
void Rectificacion(EscritorXml& x, const DatosRectificativa& r) {
    x.Abrir("Corrective");
    x.Elemento("InvoiceNumber", r.NumeroRectificada);
    if (!r.SerieRectificada.isEmpty())
        x.Elemento("InvoiceSeriesCode", r.SerieRectificada);
    x.Elemento("ReasonCode", r.Motivo);
    x.Elemento("ReasonDescription", DescripcionMotivo(r.Motivo));
    x.Abrir("TaxPeriod");
    x.Elemento("StartDate", FechaISO(r.InicioPeriodo));
    x.Elemento("EndDate", FechaISO(r.FinPeriodo));
    x.Cerrar();
    x.Elemento("CorrectionMethod", CodigoMetodo(r.Metodo));
    x.Elemento("CorrectionMethodDescription", DescripcionMetodo(r.Metodo));
    if (r.FechaRectificada.isValid())
        x.Elemento("AdditionalReasonDescription", AclaracionRectificativa(r));
    x.Cerrar();
}

void SeccionFactura(EscritorXml& x, Factura& f) {
    x.Abrir("Invoices");
    x.Abrir("Invoice");

    x.Abrir("InvoiceHeader");
    x.Elemento("InvoiceNumber", f.Numero);
    x.Elemento("InvoiceSeriesCode", f.Serie);
    x.Elemento("InvoiceDocumentType", u"FC");
    if (f.Rectificativa) {
        x.Elemento("InvoiceClass", u"OR");
        Rectificacion(x, *f.Rectificativa);
    } else {
        x.Elemento("InvoiceClass", u"OO");
    }
    x.Cerrar();

    x.Abrir("InvoiceIssueData");
    x.Elemento("IssueDate", FechaISO(f.FechaFactura));
    x.Elemento("InvoiceCurrencyCode", u"EUR");
    x.Elemento("TaxCurrencyCode", u"EUR");
    x.Elemento("LanguageName", u"es");
    x.Cerrar();

    ResumenIva(x, f.Lineas, f.Rectificativa.has_value());

    const double tasaIRPF = TasaIRPFExigida(f);
    if (tasaIRPF > 0) {
        x.Abrir("TaxesWithheld");
        Impuesto(x, facturae::ImpuestoIrpf, tasaIRPF, Importe(f.BaseImponible), f.CuotaIRPF);
        x.Cerrar();
    }

    const QString base = ImporteATexto(f.BaseImponible);
    const QString total = ImporteATexto(f.TotalFactura);
    x.Abrir("InvoiceTotals");
    x.Elemento("TotalGrossAmount", base);
    x.Elemento("TotalGeneralDiscounts", u"0.00");
    x.Elemento("TotalGeneralSurcharges", u"0.00");
    x.Elemento("TotalGrossAmountBeforeTaxes", base);
    x.Elemento("TotalTaxOutputs", ImporteATexto(f.CuotaIva));
    x.Elemento("TotalTaxesWithheld", ImporteATexto(f.CuotaIRPF));
    x.Elemento("InvoiceTotal", total);
    x.Elemento("TotalOutstandingAmount", total);
    x.Elemento("TotalExecutableAmount", total);
    x.Elemento("TotalReimbursableExpenses", u"0.00");
    x.Cerrar();

    Lineas(x, f.Lineas, tasaIRPF);

    x.Abrir("PaymentDetails");
    x.Abrir("Installment");
    x.Elemento("InstallmentDueDate", FechaISO(f.FechaVencimiento));
    x.Elemento("InstallmentAmount", total);
    Codigo(x, "PaymentMeans", facturae::PagoTransferencia);
    x.Abrir("AccountToBeCredited");
    x.Elemento("IBAN", f.Emisor.IBAN);
    x.Cerrar();
    x.Cerrar();
    x.Cerrar();

    // La dirección del QR tributario del registro de la factura, en el dato
    // libre de la factura (hasta 2 500 caracteres; LegalReference se queda
    // en 250, que una serie larga codificada puede pasar, y Extensions obliga
    // a un esquema propio que el punto de entrada no conoce). Solo la llevan
    // las facturas con registro; sin ella el documento es el de siempre.
    if (!f.UrlQr.isEmpty()) {
        x.Abrir("AdditionalData");
        x.Elemento("InvoiceAdditionalInformation", f.UrlQr);
        x.Cerrar();
    }

    x.Cerrar();
    x.Cerrar();
}

void Componer(EscritorXml& x, Factura& factura) {
    x.Empezar("fe:Facturae", {{"xmlns:ds", EspacioFirmaXml}, {"xmlns:fe", EspacioFacturae}});
    CabeceraFichero(x, factura);
    x.Abrir("Parties");
    Vendedor(x, factura.Emisor);
    Comprador(x, factura);
    x.Cerrar();
    SeccionFactura(x, factura);
}

} // namespace

QByteArray ConstruirDocumento(Factura& factura) {
    // Una línea a medio editar se asienta antes de empezar: así la cabecera
    // lleva los mismos totales que el resto del documento.
    factura.Lineas.Asentar();

    EscritorXml x(BytesFijos + BytesPorLinea * factura.Lineas.Cuantas());
    Componer(x, factura);
    return x.Terminar();
}

void EscribirDocumento(Factura& factura, const std::function<void(QByteArrayView)>& destino) {
    factura.Lineas.Asentar();
    EscritorXml x(destino, BytesPorTrozo);
    Componer(x, factura);
    x.Terminar();
}

void PrepararDocumento(Factura& factura) {
    // Ir a la primera línea asienta la pendiente y, con la tabla cerrada, da el
    // mismo error que los recorridos del documento; no hace falta recorrerla.
    factura.Lineas.Primero();
    TasaIRPFExigida(factura);
}

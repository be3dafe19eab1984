#pragma once

// Los elementos de una factura que el lector reconoce, por su nombre en el
// fichero: una lista larga que va aparte para que no tape cómo se lee. Solo
// para las piezas del lector.

#include <QtGlobal>
#include <libxml/xmlstring.h>

#include <cstring>

namespace lectorfacturae {

enum class E : quint8 {
    Otro,
    Facturae,
    SchemaVersion,
    Modality,
    InvoiceIssuerType,
    Batch,
    BatchIdentifier,
    InvoicesCount,
    TotalInvoicesAmount,
    TotalOutstandingAmount,
    TotalExecutableAmount,
    TotalAmount,
    InvoiceCurrencyCode,
    SellerParty,
    BuyerParty,
    PersonTypeCode,
    ResidenceTypeCode,
    TaxIdentificationNumber,
    AdministrativeCentres,
    AdministrativeCentre,
    CentreCode,
    RoleTypeCode,
    Name,
    CentreDescription,
    CorporateName,
    TradeName,
    FirstSurname,
    SecondSurname,
    Address,
    PostCode,
    Town,
    Province,
    CountryCode,
    PostCodeAndTown,
    ElectronicMail,
    Invoices,
    Invoice,
    InvoiceNumber,
    InvoiceSeriesCode,
    InvoiceDocumentType,
    InvoiceClass,
    InvoiceHeader,
    // El bloque de una rectificativa.
    Corrective,
    ReasonCode,
    ReasonDescription,
    TaxPeriod,
    StartDate,
    EndDate,
    CorrectionMethod,
    CorrectionMethodDescription,
    AdditionalReasonDescription,
    InvoiceIssueData,
    IssueDate,
    TaxesOutputs,
    TaxesWithheld,
    Tax,
    TaxTypeCode,
    TaxRate,
    TaxableBase,
    TaxAmount,
    EquivalenceSurchargeAmount,
    InvoiceTotals,
    TotalGrossAmount,
    TotalGeneralDiscounts,
    TotalGeneralSurcharges,
    TotalGrossAmountBeforeTaxes,
    TotalTaxOutputs,
    TotalTaxesWithheld,
    InvoiceTotal,
    SubsidyAmount,
    TotalPaymentsOnAccount,
    WithholdingAmount,
    TotalReimbursableExpenses,
    TotalFinancialExpenses,
    Items,
    InvoiceLine,
    FileReference,
    FileDate,
    ItemDescription,
    Quantity,
    UnitPriceWithoutTax,
    TotalCost,
    Discount,
    DiscountReason,
    DiscountRate,
    DiscountAmount,
    ChargeAmount,
    GrossAmount,
    SpecialTaxableEventCode,
    SpecialTaxableEventReason,
    PaymentDetails,
    Installment,
    InstallmentDueDate,
    InstallmentAmount,
    PaymentMeans,
    AccountToBeCredited,
    IBAN,
    AccountNumber,
    AdditionalData,
    InvoiceAdditionalInformation,
    // De la firma (otros espacios de nombres).
    Signature,
    X509Certificate,
    X509SubjectName,
    SigningTime,
};

inline bool Igual(const xmlChar* a, const char* b) {
    return a && std::strcmp(reinterpret_cast<const char*>(a), b) == 0;
}

// El de Facturae (sin espacio de nombres) que se llama así; Otro si no es
// ninguno de los que interesan.
E BuscarFacturae(const xmlChar* nombre);

} // namespace lectorfacturae

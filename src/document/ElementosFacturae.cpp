/*
 * Maps the name of a Facturae element, as read from the XML, to its value in the E enumeration. A
 * constant array pairs each name with its value. The first call to BuscarFacturae copies that
 * array into a hash map, and every later call answers from the map. Names not in the array come
 * back as E::Otro; this includes the root Facturae and the signature elements, since neither
 * appears in the array.
 */
#include "ElementosFacturae.h"

#include <iterator>
#include <string_view>
#include <unordered_map>

namespace lectorfacturae {

namespace {

// One row of the table. The name is a string literal, so it lives for the whole program, and the
// map below can key on views of it without copying.
struct NombreElemento {
    const char* nombre;
    E elemento;
};

// Los elementos de Facturae, que no llevan espacio de nombres salvo la raíz.
constexpr NombreElemento kFacturae[] = {
    {"SchemaVersion", E::SchemaVersion},
    {"Modality", E::Modality},
    {"InvoiceIssuerType", E::InvoiceIssuerType},
    {"Batch", E::Batch},
    {"BatchIdentifier", E::BatchIdentifier},
    {"InvoicesCount", E::InvoicesCount},
    {"TotalInvoicesAmount", E::TotalInvoicesAmount},
    {"TotalOutstandingAmount", E::TotalOutstandingAmount},
    {"TotalExecutableAmount", E::TotalExecutableAmount},
    {"TotalAmount", E::TotalAmount},
    {"InvoiceCurrencyCode", E::InvoiceCurrencyCode},
    {"SellerParty", E::SellerParty},
    {"BuyerParty", E::BuyerParty},
    {"PersonTypeCode", E::PersonTypeCode},
    {"ResidenceTypeCode", E::ResidenceTypeCode},
    {"TaxIdentificationNumber", E::TaxIdentificationNumber},
    {"AdministrativeCentres", E::AdministrativeCentres},
    {"AdministrativeCentre", E::AdministrativeCentre},
    {"CentreCode", E::CentreCode},
    {"RoleTypeCode", E::RoleTypeCode},
    {"Name", E::Name},
    {"CentreDescription", E::CentreDescription},
    {"CorporateName", E::CorporateName},
    {"TradeName", E::TradeName},
    {"FirstSurname", E::FirstSurname},
    {"SecondSurname", E::SecondSurname},
    {"Address", E::Address},
    {"PostCode", E::PostCode},
    {"Town", E::Town},
    {"Province", E::Province},
    {"CountryCode", E::CountryCode},
    {"PostCodeAndTown", E::PostCodeAndTown},
    {"ElectronicMail", E::ElectronicMail},
    {"Invoices", E::Invoices},
    {"Invoice", E::Invoice},
    {"InvoiceNumber", E::InvoiceNumber},
    {"InvoiceSeriesCode", E::InvoiceSeriesCode},
    {"InvoiceDocumentType", E::InvoiceDocumentType},
    {"InvoiceClass", E::InvoiceClass},
    {"InvoiceHeader", E::InvoiceHeader},
    {"Corrective", E::Corrective},
    {"ReasonCode", E::ReasonCode},
    {"ReasonDescription", E::ReasonDescription},
    {"TaxPeriod", E::TaxPeriod},
    {"StartDate", E::StartDate},
    {"EndDate", E::EndDate},
    {"CorrectionMethod", E::CorrectionMethod},
    {"CorrectionMethodDescription", E::CorrectionMethodDescription},
    {"AdditionalReasonDescription", E::AdditionalReasonDescription},
    {"InvoiceIssueData", E::InvoiceIssueData},
    {"IssueDate", E::IssueDate},
    {"TaxesOutputs", E::TaxesOutputs},
    {"TaxesWithheld", E::TaxesWithheld},
    {"Tax", E::Tax},
    {"TaxTypeCode", E::TaxTypeCode},
    {"TaxRate", E::TaxRate},
    {"TaxableBase", E::TaxableBase},
    {"TaxAmount", E::TaxAmount},
    {"EquivalenceSurchargeAmount", E::EquivalenceSurchargeAmount},
    {"InvoiceTotals", E::InvoiceTotals},
    {"TotalGrossAmount", E::TotalGrossAmount},
    {"TotalGeneralDiscounts", E::TotalGeneralDiscounts},
    {"TotalGeneralSurcharges", E::TotalGeneralSurcharges},
    {"TotalGrossAmountBeforeTaxes", E::TotalGrossAmountBeforeTaxes},
    {"TotalTaxOutputs", E::TotalTaxOutputs},
    {"TotalTaxesWithheld", E::TotalTaxesWithheld},
    {"InvoiceTotal", E::InvoiceTotal},
    {"SubsidyAmount", E::SubsidyAmount},
    {"TotalPaymentsOnAccount", E::TotalPaymentsOnAccount},
    {"WithholdingAmount", E::WithholdingAmount},
    {"TotalReimbursableExpenses", E::TotalReimbursableExpenses},
    {"TotalFinancialExpenses", E::TotalFinancialExpenses},
    {"Items", E::Items},
    {"InvoiceLine", E::InvoiceLine},
    {"FileReference", E::FileReference},
    {"FileDate", E::FileDate},
    {"ItemDescription", E::ItemDescription},
    {"Quantity", E::Quantity},
    {"UnitPriceWithoutTax", E::UnitPriceWithoutTax},
    {"TotalCost", E::TotalCost},
    {"Discount", E::Discount},
    {"DiscountReason", E::DiscountReason},
    {"DiscountRate", E::DiscountRate},
    {"DiscountAmount", E::DiscountAmount},
    {"ChargeAmount", E::ChargeAmount},
    {"GrossAmount", E::GrossAmount},
    {"SpecialTaxableEventCode", E::SpecialTaxableEventCode},
    {"SpecialTaxableEventReason", E::SpecialTaxableEventReason},
    {"PaymentDetails", E::PaymentDetails},
    {"Installment", E::Installment},
    {"InstallmentDueDate", E::InstallmentDueDate},
    {"InstallmentAmount", E::InstallmentAmount},
    {"PaymentMeans", E::PaymentMeans},
    {"AccountToBeCredited", E::AccountToBeCredited},
    {"IBAN", E::IBAN},
    {"AccountNumber", E::AccountNumber},
    {"AdditionalData", E::AdditionalData},
    {"InvoiceAdditionalInformation", E::InvoiceAdditionalInformation},
};

} // namespace

// Matches the whole name exactly, case included. nombre must point to a NUL-terminated string,
// because its length is found by scanning for the terminator when the string_view is built.
E BuscarFacturae(const xmlChar* nombre) {
    // Cada lectura tiene su propio diccionario de nombres, así que la caché
    // del lector empieza vacía en cada factura: la tabla, una vez y con
    // búsqueda por hash, no recorrida nombre a nombre.
    static const std::unordered_map<std::string_view, E> porNombre = [] {
        // Built by the lambda on the first call only. C++ runs the initialization of a
        // function-local static once, even if several threads call at the same time.
        std::unordered_map<std::string_view, E> m;
        // Reserving for the array's size up front lets every insertion below go in without a
        // rehash.
        m.reserve(std::size(kFacturae));
        // emplace does not overwrite, so if a name ever appeared twice, the first row would be the
        // one found.
        for (const NombreElemento& n : kFacturae)
            m.emplace(n.nombre, n.elemento);
        return m;
    }();
    // xmlChar is libxml2's unsigned char, so the cast only relabels the bytes. For example,
    // "TaxRate" finds E::TaxRate, while "taxrate" or "TaxRate " finds nothing.
    const auto it = porNombre.find(reinterpret_cast<const char*>(nombre));
    // Any name without a row, the root included, yields Otro rather than failing.
    return it == porNombre.end() ? E::Otro : it->second;
}

} // namespace lectorfacturae

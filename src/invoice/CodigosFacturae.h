#pragma once

// Los códigos de Facturae 3.2.1 que el programa escribe o lee, con su
// nombre: los roles de los centros administrativos, los tipos de impuesto,
// los medios de pago y los espacios de nombres. Un solo sitio para que el
// documento, su lectura, la comprobación, el libro y el PDF digan lo mismo.

#include <QString>

namespace facturae {

// RoleTypeCode de un centro administrativo (AdministrativeCentre).
inline constexpr QLatin1String RolOficinaContable{"01"};
inline constexpr QLatin1String RolOrganoGestor{"02"};
inline constexpr QLatin1String RolUnidadTramitadora{"03"};
inline constexpr QLatin1String RolOrganoProponente{"04"};

// TaxTypeCode.
inline constexpr QLatin1String ImpuestoIva{"01"};
inline constexpr QLatin1String ImpuestoIrpf{"04"};

// PaymentMeans.
inline constexpr QLatin1String PagoTransferencia{"04"};

// SpecialTaxableEventCode: operación no sujeta o exenta.
inline constexpr QLatin1String OperacionExenta{"02"};

// UnitOfMeasure: unidades.
inline constexpr QLatin1String UnidadUnidades{"01"};

// Espacios de nombres.
inline constexpr QLatin1String NsFacturae321{
    "http://www.facturae.es/Facturae/2014/v3.2.1/Facturae"};
inline constexpr QLatin1String NsFirma{"http://www.w3.org/2000/09/xmldsig#"};

} // namespace facturae

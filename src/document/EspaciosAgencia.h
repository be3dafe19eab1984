#pragma once

// Los espacios de nombres de los esquemas de la Agencia Tributaria para los
// registros de facturación, su envío y su respuesta: uno solo para quien
// hace los registros y para quien los envía.

inline constexpr char NsSoap[] = "http://schemas.xmlsoap.org/soap/envelope/";
inline constexpr char NsSuministroLR[] =
    "https://www2.agenciatributaria.gob.es/static_files/common/internet/dep/aplicaciones/es/aeat/"
    "tike/cont/ws/SuministroLR.xsd";
inline constexpr char NsSuministroInformacion[] =
    "https://www2.agenciatributaria.gob.es/static_files/common/internet/dep/aplicaciones/es/aeat/"
    "tike/cont/ws/SuministroInformacion.xsd";
inline constexpr char NsRespuestaSuministro[] =
    "https://www2.agenciatributaria.gob.es/static_files/common/internet/dep/aplicaciones/es/aeat/"
    "tike/cont/ws/RespuestaSuministro.xsd";

#pragma once

// La sección RECTIFICATIVA de un fichero de importación: con ella la factura
// importada es una rectificativa de la factura que nombra.
//
//   [RECTIFICATIVA]
//   SERIE=A                    serie de la factura rectificada (puede faltar)
//   FACTURA=2024/0012          su número
//   FECHA=05/03/2024           su fecha, en la forma de las demás fechas
//   MOTIVO=16                  código del motivo: 01 a 16, 80 a 85
//   METODO=DIFERENCIAS         INTEGRA o DIFERENCIAS (o sus códigos 01 y 02)
//   INICIOPERIODO=01/01/2024   periodo en que tributó la rectificada; sin las
//   FINPERIODO=31/03/2024      dos, el trimestre de FECHA

#include "Factura.h"

#include <QDate>
#include <QLatin1String>
#include <QString>
#include <functional>
#include <optional>

class TIniFile;

inline const QString SeccionRectificativa = QStringLiteral("RECTIFICATIVA");

// Lee la sección para la factura, que ya tiene su serie, su número y su
// fecha. Sin la sección, nullopt: una factura ordinaria. Un dato que falta o
// no vale lanza ErrorVelandra con un mensaje que nombra la clave
// ("[RECTIFICATIVA] MOTIVO: «17» no es un código de motivo (01 a 16 u 80 a
// 85)."). `fecha` convierte el texto de una clave en fecha, o lanza.
using LectorFechaImportacion = std::function<QDate(QLatin1String clave, const QString& texto)>;
std::optional<DatosRectificativa> LeerRectificativa(const TIniFile& ini, const Factura& factura,
                                                    const LectorFechaImportacion& fecha);

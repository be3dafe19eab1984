#pragma once

// Los esquemas oficiales de los registros (SuministroLR.xsd con
// SuministroInformacion.xsd, y EventosSIF.xsd), dentro del programa y
// compilados una vez por proceso a través de un esquema envoltorio que
// importa primero la copia local de la firma XML: la validación no toca la
// red ni el disco.

#include <QByteArray>
#include <QString>

// Valida un documento entero (RegFactuSistemaFacturacion, RegistroAlta,
// RegistroAnulacion o RegistroEvento) contra su esquema. Vacío si es válido;
// si no, el primer error con su línea.
QString ErroresEsquemaRegistros(const QByteArray& xml);

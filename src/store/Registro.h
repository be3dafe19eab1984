#pragma once

#include "Factura.h"

#include <QString>

// Los tres ficheros, por sus nombres exactos, respecto a la carpeta del programa.
QString RutaRegistro(const QString& carpetaPrograma);    // Registro.Ini
QString RutaConcellos(const QString& carpetaPrograma);   // Concellos.Ini
QString RutaImportacion(const QString& carpetaPrograma); // Importa/Factura.Ini

// Sección AUTOFIRMA de Registro.Ini.
struct AjustesAutoFirma {
    QString RUTAPROGRAMA, PROGRAMA, COMANDO, FIRMA;
};

// Lee las cuatro claves (vacías si falta el fichero o la sección).
AjustesAutoFirma LeerAutoFirma(const QString& carpetaPrograma);
// Escribe las cuatro claves en su orden.
void GuardarAutoFirma(const QString& carpetaPrograma, const AjustesAutoFirma& ajustes);

// Sección MISDATOS. Lee con la regla del tipo de persona: las cinco claves del
// banco siempre; el resto solo si la primera letra de PERSONA es 'J' o 'F'
// (mayúscula). Devuelve esa letra, o un QChar nulo si no es ninguna; en ese
// caso el emisor conserva todo salvo las cinco claves del banco. Si el
// fichero no existe no toca nada y devuelve nulo.
QChar LeerMisDatos(const QString& carpetaPrograma, DatosEmisor& emisor);
// Escribe como la ventana de registro: banco, PERSONA y solo las claves de su tipo.
void GuardarMisDatos(const QString& carpetaPrograma, const DatosEmisor& emisor);

#pragma once

#include "Dialogos.h"
#include "Factura.h"

#include <QString>
#include <QStringList>
#include <array>
#include <optional>

// Registro de concellos, Concellos.Ini en la carpeta del programa.

// Los tres centros de un concello, por IndiceCentro (Nombre y Codigo).
using CentrosConcello = std::array<CentroAdministrativo, 3>;

// Carga de la lista: los nombres de CONCELLOS en los índices 0 a CUANTOS de
// REGISTRO, por orden de índice; los vacíos no salen, no se ordenan y los
// repetidos salen repetidos.
QStringList CargarConcellos(const QString& carpetaPrograma);

// Elección de un concello: los seis valores de su sección (NOMBRE_ORGANO,
// Nombre_Oficina, Nombre_Unidad, ORGANO, Oficina, Unidad); vacíos si faltan.
CentrosConcello LeerCentrosConcello(const QString& carpetaPrograma, const QString& concello);

// El nombre tecleado en mayúsculas: solo cambian las letras de la a a la z.
QString NombreConcelloEnMayusculas(const QString& tecleado);

// Un nombre más largo no cabe en la lista (que lo leería cortado) y ningún
// concello lo necesita.
inline constexpr int LargoMaximoConcello = 100;

// Por qué un nombre no puede guardarse como sección (más de
// LargoMaximoConcello caracteres, "[", "]", saltos de línea, blancos en los
// extremos, entre comillas); vacío si vale.
QString ProblemaNombreConcello(const QString& nombre);

// Guardar concello: pide el nombre (título "Guardar Datos Admón."), lo pasa a
// mayúsculas y escribe los seis valores de los centros en su sección; si el
// nombre no está en la lista lo añade en CUANTOS + 1. Devuelve el nombre
// guardado, o nullopt si se cancela o el nombre no vale (avisado, sin
// escribir nada). Una escritura que falla lanza ErrorVelandra.
std::optional<QString> GuardarConcello(const QString& carpetaPrograma,
                                       const CentrosConcello& centros, Dialogos& dialogos);

// La provincia de un concello cuya sección no la dice, para que un
// Concellos.Ini sin esa clave siga valiendo.
inline const QString ProvinciaPorDefecto = QStringLiteral("A CORUÑA");

// NOMBRE, DIRECCION, CP, POBLACION, NIF y PROVINCIA (ProvinciaPorDefecto si
// falta) de la sección del concello. El contacto y el tipo de persona del
// comprador no cambian.
void LeerCompradorConcello(const QString& carpetaPrograma, const QString& concello,
                           DatosCliente& cliente);

// Pone en el comprador de la factura lo que es del concello (nombre,
// dirección, C.P., población, provincia y N.I.F.); el contacto y el tipo de
// persona quedan.
void TomarComprador(DatosCliente& cliente, const DatosCliente& delConcello);

// Un concello entero: el comprador (sin contacto ni tipo de persona) y sus
// tres centros.
struct DatosConcello {
    DatosCliente Comprador;
    CentrosConcello Centros;
};

// El concello de ese nombre, si su sección está en Concellos.Ini.
std::optional<DatosConcello> LeerConcello(const QString& carpetaPrograma, const QString& concello);

// Guardar el concello entero: como GuardarConcello, y además las claves del
// comprador (NOMBRE, DIRECCION, CP, POBLACION, NIF, PROVINCIA).
std::optional<QString> GuardarConcelloCompleto(const QString& carpetaPrograma,
                                               const DatosConcello& concello, Dialogos& dialogos);

// Pide el nombre nuevo (en mayúsculas como al guardar) y mueve a él la
// sección entera y su sitio en la lista. nullopt si se cancela, el nombre no
// vale o ya es de otro concello (avisado, sin escribir nada).
std::optional<QString> RenombrarConcello(const QString& carpetaPrograma, const QString& concello,
                                         Dialogos& dialogos);

// Quita el concello: su sección y su nombre de la lista.
void QuitarConcello(const QString& carpetaPrograma, const QString& concello);

#pragma once

#include "FormatoUsuario.h"

#include <QDate>
#include <QString>
#include <optional>

// La fecha cero (30-12-1899): lo que lee una fecha vacía; significa "sin fecha".
QDate FechaCero();
bool EsFechaCero(const QDate& fecha);

// Textos del documento: importe con punto y dos decimales, fecha año-mes-día.
QString ImporteATexto(double importe);
// ImporteATexto en ASCII, escrito en destino sin pedir memoria (hasta
// ImporteAsciiMaximo bytes, sin cero final); devuelve cuántos escribe.
inline constexpr int ImporteAsciiMaximo = 320;
int ImporteAAscii(double importe, char* destino);
QString FechaISO(const QDate& fecha);
QString RellenarCeros(long long numero, int ancho);
QString ReemplazarTodo(const QString& texto, const QString& viejo, const QString& nuevo);

// Nombre de fichero sin su extensión (desde el último punto, si tras él no hay
// separador de carpeta ni dos puntos de unidad).
QString QuitarExtension(const QString& nombre);

// Los primeros `maximo` caracteres del texto, contando lo que el usuario ve
// como un carácter (un emoji, una letra con su acento combinado): el corte
// nunca parte uno.
QString CortarCaracteres(const QString& texto, int maximo);

// FormatoVentana, lo que ve el usuario, en FormatoUsuario.h.

// Conversión de texto a número con la coma decimal de las ventanas: signo
// opcional, cifras, coma, exponente opcional; sin separador de millares.
// Los blancos de los extremos no cuentan. nullopt si no convierte.
std::optional<double> TextoADecimal(const QString& texto);
std::optional<double> TextoADecimal(QStringView texto);

// Entero decimal, o hexadecimal con "0x"/"$"; nullopt si no lo es o no cabe
// en 32 bits.
std::optional<int> TextoAEntero(const QString& texto);

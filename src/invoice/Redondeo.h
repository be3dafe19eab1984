#pragma once

#include <QString>
#include <optional>

// Redondeo a dos decimales de las casillas numéricas: mitades lejos del cero,
// decidido sobre las 18 cifras significativas del valor (0.125 -> 0.13,
// 2.675 -> 2.67 porque el double está justo por debajo).
double Redondear2(double valor);

// El mismo redondeo en forma de texto decimal exacto: "-" si es negativo,
// la parte entera sin ceros a la izquierda, "." y dos decimales.
// Un negativo que redondea a cero da "-0.00"; quien lo use decide.
QString Redondear2Texto(double valor);

// Redondear2Texto en ASCII, escrito en destino sin pedir memoria (hasta
// Redondear2AsciiMaximo bytes, sin cero final); devuelve cuántos escribe.
inline constexpr int Redondear2AsciiMaximo = 320;
int Redondear2Ascii(double valor, char* destino);

// Siempre por el texto de 18 cifras, sin atajos: la referencia del camino rápido.
QString Redondear2TextoExacto(double valor);

// Entero más cercano, mitades al par (3.5 y 4.5 dan 4).
double RedondearAlPar(double valor);

// El valor × 100 en entero, mitades lejos del cero: un importe en céntimos,
// un tipo en centésimas de punto (21.00 y 21 dan 2100). Se redondea el
// producto tal como queda en double, no las 18 cifras de Redondear2: 1.005 da
// 100 y 2.675 da 268. nullopt si no es un número; más allá de lo que cabe en
// qint64, el extremo de su signo, para que quien compare con un máximo lo vea
// de más. No lanza.
std::optional<qint64> ACentesimas(double valor);

#pragma once

// Lo que comparten «Enviar ahora» de la ventana y velandra-cli registros
// enviar: lo que se mira antes de pedir la contraseña, lo que se dice del
// envío y de la cola, y el estado de envío de cada factura del libro.

#include "ColaEnvio.h"
#include "LibroFacturas.h"

#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

// Antes de enviar: si hay algo que enviar y si la Agencia deja enviarlo ya.
struct AntesDeEnviar {
    int Esperando = 0; // los que saldrían (los detenidos también: se reanudan)
    QDateTime Hasta;   // UTC: la espera entre envíos; inválida si ya se puede
    QString Quien;     // quién pide esa espera (EsperaEntreEnvios::Quien)
    QString Texto;     // por qué no se envía ahora; vacío si se envía
    bool Enviar() const { return Texto.isEmpty(); }
};
AntesDeEnviar MirarAntesDeEnviar(const ColaEnvio& cola);

// "F-2 del 03-02-2025 (registro 2): Rechazado por la Agencia Tributaria…".
QString LineaEstadoEnvio(const EstadoRegistroEnvio& e);

// Lo que dice la línea de estado de la ventana principal: cuántos registros
// esperan su envío o fallaron. Vacío con la cola vacía fuera de VERI*FACTU.
QString TextoEstadoEnvio(const CuentasEnvio& cuentas, bool modoVerifactu);

// Lo que se le dice al usuario tras enviar: una línea por registro (las
// primeras `maximo`), los avisos de las peticiones fallidas y lo que sigue
// esperando.
QString ResumenEnvio(const ResultadoEnvio& resultado, int maximo = 25);

// El estado de envío en pocas palabras, para la columna del libro:
// "Pendiente", "Correcto", "Incorrecto (1100)"...
QString EstadoBreve(const EstadoRegistroEnvio& e);

// El registro de alta de cada fila del libro (en el orden de `filas`), o
// nada si no lo tiene. Las filas con la misma serie, número y fecha (una
// factura emitida otra vez) se emparejan desde la última con los registros
// de esa factura en el orden de la cadena.
std::vector<std::optional<EstadoRegistroEnvio>>
EnviosDeFacturas(const std::vector<EstadoRegistroEnvio>& registros,
                 const std::vector<AsientoFactura>& filas);

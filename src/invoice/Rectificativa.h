#pragma once

// La factura rectificativa: qué factura corrige, por qué y cómo. Los códigos
// y sus textos son los del esquema Facturae 3.2.1 (los motivos 01 a 16 son
// errores de la factura; del 80 al 85, los del artículo 80 de la Ley del IVA),
// escritos tal como el esquema los enumera, que es lo que el punto de entrada
// acepta. Aquí también, para los registros de facturación, el tipo de factura
// rectificativa (R1 a R4) que corresponde a cada motivo y el tipo de
// rectificación (S o I) de cada método.

#include <QDate>
#include <QString>

#include <optional>
#include <span>
#include <utility>

// Cómo corrige: la factura entera de nuevo, o solo lo que cambia.
enum class MetodoRectificacion {
    Integra,     // "01": las líneas son las de la factura ya corregida
    Diferencias, // "02": las líneas llevan solo las diferencias, en negativo si restan
};

// Lo que una factura rectificativa lleva además de una ordinaria.
struct DatosRectificativa {
    // La factura que se rectifica: serie (puede ir vacía), número y fecha.
    QString SerieRectificada, NumeroRectificada;
    QDate FechaRectificada;
    QString Motivo; // código del motivo: "01" a "16", "80" a "85"
    MetodoRectificacion Metodo = MetodoRectificacion::Integra;
    // El periodo en que tributó la factura rectificada.
    QDate InicioPeriodo, FinPeriodo;
};

// Un motivo de rectificación con su descripción oficial y el tipo de factura
// rectificativa que le corresponde en los registros de facturación.
struct MotivoRectificacion {
    const char16_t* codigo;
    const char16_t* descripcion;
    const char* tipoRegistro; // "R1", "R2" o "R4"
};

// Los 22 motivos, en el orden del esquema.
std::span<const MotivoRectificacion> MotivosRectificacion();
// El motivo de ese código; nullptr si no es uno de ellos.
const MotivoRectificacion* BuscarMotivo(const QString& codigo);
// La descripción oficial del motivo ("Base imponible"); vacía si no lo es.
QString DescripcionMotivo(const QString& codigo);

// El tipo de factura de su registro de facturación: R1 (error fundado en
// derecho y artículo 80 Uno, Dos y Seis de la Ley del IVA: cuotas, tipos y
// bases mal determinados, envases, descuentos, resolución firme), R2
// (artículo 80.Tres, concurso del destinatario) o R4 (el resto: errores de
// los datos de la factura y de la retención). R3 (artículo 80.Cuatro,
// créditos incobrables) no tiene motivo propio en Facturae: quien lo necesite
// lo elige aparte. Vacío si el código no es un motivo.
QString TipoFacturaRegistro(const QString& motivo);

// "01" o "02", y "Rectificación íntegra" o "Rectificación por diferencias".
QString CodigoMetodo(MetodoRectificacion metodo);
QString DescripcionMetodo(MetodoRectificacion metodo);
// El método de un código del esquema ("01", "02"); nullopt si es otro.
std::optional<MetodoRectificacion> MetodoDeCodigo(const QString& codigo);
// TipoRectificativa del registro: "S" (sustitución) para la íntegra, "I"
// (diferencias) para la de diferencias.
QString TipoRectificativaRegistro(MetodoRectificacion metodo);

// La factura rectificada como se nombra: "A 2024/0012", o solo el número.
QString NombreFacturaRectificada(const QString& serie, const QString& numero);
// La aclaración que el documento lleva en AdditionalReasonDescription, con
// la fecha de la factura rectificada (el bloque Corrective no tiene dónde
// ponerla): "Rectifica la factura A 2024/0012 de fecha 05/03/2024."
QString AclaracionRectificativa(const DatosRectificativa& datos);
// La fecha de la factura rectificada en una aclaración escrita así; inválida
// si no lo está.
QDate FechaDeAclaracion(const QString& aclaracion);

// El trimestre natural que contiene la fecha: el periodo que se toma cuando
// no se dice otro.
std::pair<QDate, QDate> TrimestreDe(const QDate& fecha);

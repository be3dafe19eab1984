#pragma once

// La huella (hash) de los registros de facturación y de evento: SHA-256 de
// "campo=valor&campo=valor..." en el orden fijo de cada tipo de registro, con
// cada valor sin blancos delante ni detrás, en UTF-8, escrita en hexadecimal
// con mayúsculas. Se calcula sobre el texto literal que lleva el registro:
// por eso los importes se escriben siempre de una sola forma (ImporteRegistro).

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <initializer_list>
#include <utility>

// Céntimos como los lleva un registro: "-" si es negativo, la parte entera
// sin ceros a la izquierda, "." y dos decimales ("241.40", "-0.50", "0.00").
QString ImporteRegistro(qint64 centimos);
// Lo mismo para un tipo impositivo en centésimas de punto ("21.00", "5.50").
inline QString TipoRegistro(qint64 centesimas) {
    return ImporteRegistro(centesimas);
}
// La fecha de un registro: DD-MM-AAAA.
QString FechaRegistro(const QDate& fecha);
// Fecha, hora y huso de generación: 2024-01-01T19:20:30+01:00 (segundos,
// sin fracciones, con el desfase de la hora que tenga el momento).
QString FechaHoraHuso(const QDateTime& momento);

// La cadena de entrada: nombre=valor unidos por "&", valores recortados.
QByteArray CadenaHuella(std::initializer_list<std::pair<const char*, QString>> campos);
// SHA-256 de la cadena, 64 cifras hexadecimales en mayúsculas.
QString CalcularHuella(const QByteArray& cadena);

// Las tres cadenas, con los campos en el orden de la Agencia Tributaria.
// `huellaAnterior` vacía en el primer registro o evento de la cadena.
QString HuellaAlta(const QString& idEmisor, const QString& numSerie, const QString& fecha,
                   const QString& tipoFactura, const QString& cuotaTotal,
                   const QString& importeTotal, const QString& huellaAnterior,
                   const QString& fechaHoraHuso);
QString HuellaAnulacion(const QString& idEmisor, const QString& numSerie, const QString& fecha,
                        const QString& huellaAnterior, const QString& fechaHoraHuso);
QString HuellaEvento(const QString& nifProductor, const QString& idOtroProductor,
                     const QString& idSistema, const QString& version,
                     const QString& numeroInstalacion, const QString& nifObligado,
                     const QString& tipoEvento, const QString& huellaAnterior,
                     const QString& fechaHoraHuso);

/*
 * Builds the exact text forms a record carries (amounts, dates, and a timestamp with its offset)
 * and the chained SHA-256 fingerprints computed over them. CadenaHuella joins name=value pairs in
 * the order given and CalcularHuella hashes that string. HuellaAlta, HuellaAnulacion and
 * HuellaEvento only fix the field names and their order for each kind of record. Callers must pass
 * the same strings they write into the record, since any difference in spelling changes the hash.
 */
#include "Huella.h"

#include <QCryptographicHash>

// Example: -5 cents gives absoluto 5, integer part "0" and the remainder padded to "05", so
// "-0.05"; 24140 gives "241.40".
QString ImporteRegistro(qint64 centimos) {
    const bool negativo = centimos < 0;
    // Sin desbordar con el más negativo: se trabaja con el valor sin signo.
    const quint64 absoluto = negativo ? quint64(0) - quint64(centimos) : quint64(centimos);
    QString texto = QString::number(absoluto / 100) + QLatin1Char('.') +
                    QStringLiteral("%1").arg(absoluto % 100, 2, 10, QLatin1Char('0'));
    return negativo ? QLatin1Char('-') + texto : texto;
}

// Day and month are padded to two digits and the year to four: 5 January 2024 gives "05-01-2024".
QString FechaRegistro(const QDate& fecha) {
    return QStringLiteral("%1-%2-%3")
        .arg(fecha.day(), 2, 10, QLatin1Char('0'))
        .arg(fecha.month(), 2, 10, QLatin1Char('0'))
        .arg(fecha.year(), 4, 10, QLatin1Char('0'));
}

// The offset comes from the moment itself and is split into hours and minutes of its absolute
// value. +3600 s gives "+01:00", -16200 s gives 270 minutes and "-04:30", and UTC gives "+00:00".
QString FechaHoraHuso(const QDateTime& momento) {
    const int desfase = momento.offsetFromUtc();
    const int minutos = qAbs(desfase) / 60;
    return momento.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) +
           (desfase < 0 ? QLatin1Char('-') : QLatin1Char('+')) +
           QStringLiteral("%1:%2")
               .arg(minutos / 60, 2, 10, QLatin1Char('0'))
               .arg(minutos % 60, 2, 10, QLatin1Char('0'));
}

// A field with an empty value still adds "name=", so an empty previous fingerprint appears as
// "Huella=". Example: {"A","x "},{"B",""} gives "A=x&B=". The "&" goes before every field except
// the first.
QByteArray CadenaHuella(std::initializer_list<std::pair<const char*, QString>> campos) {
    QByteArray cadena;
    for (const auto& [nombre, valor] : campos) {
        if (!cadena.isEmpty())
            cadena += '&';
        cadena += nombre;
        cadena += '=';
        cadena += valor.trimmed().toUtf8();
    }
    return cadena;
}

// The 32 bytes of the hash become 64 uppercase hexadecimal characters.
QString CalcularHuella(const QByteArray& cadena) {
    return QString::fromLatin1(
        QCryptographicHash::hash(cadena, QCryptographicHash::Sha256).toHex().toUpper());
}

QString HuellaAlta(const QString& idEmisor, const QString& numSerie, const QString& fecha,
                   const QString& tipoFactura, const QString& cuotaTotal,
                   const QString& importeTotal, const QString& huellaAnterior,
                   const QString& fechaHoraHuso) {
    return CalcularHuella(CadenaHuella({{"IDEmisorFactura", idEmisor},
                                        {"NumSerieFactura", numSerie},
                                        {"FechaExpedicionFactura", fecha},
                                        {"TipoFactura", tipoFactura},
                                        {"CuotaTotal", cuotaTotal},
                                        {"ImporteTotal", importeTotal},
                                        {"Huella", huellaAnterior},
                                        {"FechaHoraHusoGenRegistro", fechaHoraHuso}}));
}

QString HuellaAnulacion(const QString& idEmisor, const QString& numSerie, const QString& fecha,
                        const QString& huellaAnterior, const QString& fechaHoraHuso) {
    return CalcularHuella(CadenaHuella({{"IDEmisorFacturaAnulada", idEmisor},
                                        {"NumSerieFacturaAnulada", numSerie},
                                        {"FechaExpedicionFacturaAnulada", fecha},
                                        {"Huella", huellaAnterior},
                                        {"FechaHoraHusoGenRegistro", fechaHoraHuso}}));
}

// The label "NIF" appears twice, first with the producer's NIF and then with the issuer's.
// ConstruirEvento passes an empty idOtroProductor, which still adds "ID=" to the string.
QString HuellaEvento(const QString& nifProductor, const QString& idOtroProductor,
                     const QString& idSistema, const QString& version,
                     const QString& numeroInstalacion, const QString& nifObligado,
                     const QString& tipoEvento, const QString& huellaAnterior,
                     const QString& fechaHoraHuso) {
    return CalcularHuella(CadenaHuella({{"NIF", nifProductor},
                                        {"ID", idOtroProductor},
                                        {"IdSistemaInformatico", idSistema},
                                        {"Version", version},
                                        {"NumeroInstalacion", numeroInstalacion},
                                        {"NIF", nifObligado},
                                        {"TipoEvento", tipoEvento},
                                        {"HuellaEvento", huellaAnterior},
                                        {"FechaHoraHusoGenEvento", fechaHoraHuso}}));
}

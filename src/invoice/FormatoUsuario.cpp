/*
 * Formats amounts, numbers, dates and times as shown to users, with dot thousands separators and a
 * decimal comma. ConMillares assembles the sign and the digit groups that ImporteATexto or integer
 * division supply. The other helpers add units, trim zeros, or use fixed date and time patterns,
 * returning an empty string for invalid values.
 */
#include "FormatoUsuario.h"

#include "Textos.h"

#include <cmath>

namespace {

// Signo, enteros con punto de millares, coma y decimales.
QString ConMillares(bool negativo, QStringView enteros, QStringView decimales) {
    QString t;
    t.reserve(enteros.size() + enteros.size() / 3 + decimales.size() + 2);
    if (negativo)
        t += QLatin1Char('-');
    for (qsizetype i = 0; i < enteros.size(); ++i) {
        // A dot goes before each group of three digits counted from the right: "1234567" becomes
        // "1.234.567".
        if (i > 0 && (enteros.size() - i) % 3 == 0)
            t += QLatin1Char('.');
        t += enteros.at(i);
    }
    t += QLatin1Char(',');
    t += decimales;
    return t;
}

} // namespace

QString FormatoVentana(double valor) {
    const QString t = ImporteATexto(valor);
    // Non-finite values keep ImporteATexto's text as it is, without separators.
    if (!std::isfinite(valor))
        return t;
    const bool negativo = t.startsWith(QLatin1Char('-'));
    const qsizetype punto = t.indexOf(QLatin1Char('.'));
    // The leading minus is skipped here and added back by ConMillares, so it is not grouped with
    // the digits.
    const qsizetype desde = negativo ? 1 : 0;
    return ConMillares(negativo, QStringView(t).mid(desde, punto - desde),
                       QStringView(t).mid(punto + 1));
}

QString CentimosUsuario(qint64 centimos) {
    // Sin pasar por double: los céntimos del libro pueden pasar de 2^53.
    const quint64 valor = centimos < 0 ? 0 - quint64(centimos) : quint64(centimos);
    return ConMillares(centimos < 0, QString::number(valor / 100),
                       RellenarCeros(static_cast<long long>(valor % 100), 2));
}

QString EurosUsuario(double valor) {
    return FormatoVentana(valor) + QStringLiteral(" €");
}

QString NumeroUsuario(double valor) {
    QString t = FormatoVentana(valor);
    // "12,00" becomes "12" and "12,50" becomes "12,5"; at most one trailing zero is removed
    // otherwise.
    if (t.endsWith(QLatin1String(",00")))
        t.chop(3);
    else if (t.endsWith(QLatin1Char('0')))
        t.chop(1);
    return t;
}

QString PorcentajeUsuario(double tasa) {
    return NumeroUsuario(tasa) + QStringLiteral(" %");
}

QString FechaUsuario(const QDate& fecha) {
    return fecha.isValid() ? fecha.toString(QStringLiteral("dd/MM/yyyy")) : QString();
}

QString HoraUsuario(const QTime& hora) {
    return hora.isValid() ? hora.toString(QStringLiteral("HH:mm:ss")) : QString();
}

QString MomentoUsuario(const QDateTime& momento) {
    return momento.isValid()
               ? FechaUsuario(momento.date()) + QLatin1Char(' ') + HoraUsuario(momento.time())
               : QString();
}

QString MomentoLocalUsuario(const QDateTime& momento) {
    // Converts to local time first, so the shown date and time are those of the local zone.
    return MomentoUsuario(momento.toLocalTime());
}

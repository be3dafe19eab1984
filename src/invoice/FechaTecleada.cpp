/*
 * Parses a typed day/month/year date, filling in any missing part from a reference date. Numero
 * range-checks one group of digits. Componer checks group lengths and builds the QDate.
 * LeerFechaTecleada assigns groups by digit count or by separators.
 */
#include "FechaTecleada.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

std::optional<int> Numero(const QString& cifras, int minimo, int maximo) {
    bool ok = false;
    const int n = cifras.toInt(&ok);
    // The four-digit cap rejects long groups even when their value would fit the range.
    if (!ok || cifras.isEmpty() || cifras.size() > 4 || n < minimo || n > maximo)
        return std::nullopt;
    return n;
}

std::optional<QDate> Componer(const QString& dia, const QString& mes, const QString& anio) {
    if (dia.size() > 2 || mes.size() > 2 || (anio.size() != 2 && anio.size() != 4))
        return std::nullopt;
    const auto d = Numero(dia, 1, 31);
    const auto m = Numero(mes, 1, 12);
    auto a = Numero(anio, 0, 9999);
    if (!d || !m || !a)
        return std::nullopt;
    // A two-digit year always lands in 2000–2099, so "24" gives 2024 and "99" gives 2099.
    if (anio.size() == 2)
        *a += 2000;
    const QDate fecha(*a, *m, *d);
    // The per-field ranges still let through dates like 31/02/2024; QDate rejects them here.
    if (!fecha.isValid())
        return std::nullopt;
    return fecha;
}

} // namespace

std::optional<QDate> LeerFechaTecleada(const QString& texto, const QDate& referencia) {
    const QString limpio = texto.trimmed();
    if (limpio.isEmpty())
        return std::nullopt;
    const QDate ref = referencia.isValid() ? referencia : QDate::currentDate();
    // Padding to four digits lets a reference year such as 5 pass Componer's year-length check as
    // "0005".
    const QString anioRef = QString::number(ref.year()).rightJustified(4, u'0');
    const QString mesRef = QString::number(ref.month());
    static const QRegularExpression soloCifras(QStringLiteral("^[0-9]+$"));
    if (soloCifras.match(limpio).hasMatch()) {
        // "7" is day 7 of the reference month, "1501" is 15 January of the reference year, and
        // "150124" or "15012024" is 15/01/2024. Lengths 3, 5, 7 and above 8 are rejected.
        switch (limpio.size()) {
        case 1:
        case 2:
            return Componer(limpio, mesRef, anioRef);
        case 4:
            return Componer(limpio.left(2), limpio.mid(2, 2), anioRef);
        case 6:
        case 8:
            return Componer(limpio.left(2), limpio.mid(2, 2), limpio.mid(4));
        default:
            return std::nullopt;
        }
    }
    static const QRegularExpression separador(QStringLiteral("\\s*[/.\\-]\\s*"));
    // Spaces around a separator are dropped, and separators may be mixed, so "15 / 1-24" splits
    // into 15, 1 and 24. A part with letters later fails toInt.
    const QStringList partes = limpio.split(separador);
    switch (partes.size()) {
    case 2:
        return Componer(partes[0], partes[1], anioRef);
    case 3:
        return Componer(partes[0], partes[1], partes[2]);
    default:
        return std::nullopt;
    }
}

QString MensajeFechaTecleada(const QString& texto) {
    return QStringLiteral("«%1» no es una fecha: escríbala como día/mes/año, por ejemplo "
                          "15/01/2024 o 15012024.")
        .arg(texto.trimmed());
}

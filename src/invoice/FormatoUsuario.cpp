#include "FormatoUsuario.h"

#include "Textos.h"

#include <cmath>

QString FormatoVentana(double valor) {
    const QString t = ImporteATexto(valor);
    if (!std::isfinite(valor))
        return t;
    const bool negativo = t.startsWith(QLatin1Char('-'));
    const qsizetype punto = t.indexOf(QLatin1Char('.'));
    const QString enteros = t.mid(negativo ? 1 : 0, punto - (negativo ? 1 : 0));
    QString agrupado;
    for (qsizetype i = 0; i < enteros.size(); ++i) {
        if (i > 0 && (enteros.size() - i) % 3 == 0)
            agrupado += QLatin1Char('.');
        agrupado += enteros.at(i);
    }
    return (negativo ? QStringLiteral("-") : QString()) + agrupado + QLatin1Char(',') +
           t.mid(punto + 1);
}

QString EurosUsuario(double valor) {
    return FormatoVentana(valor) + QStringLiteral(" €");
}

QString PorcentajeUsuario(double tasa) {
    QString t = FormatoVentana(tasa);
    if (t.endsWith(QLatin1String(",00")))
        t.chop(3);
    else if (t.endsWith(QLatin1Char('0')))
        t.chop(1);
    return t + QStringLiteral(" %");
}

QString FechaUsuario(const QDate& fecha) {
    return fecha.isValid() ? fecha.toString(QStringLiteral("dd/MM/yyyy")) : QString();
}

QString MomentoUsuario(const QDateTime& momento) {
    return momento.isValid() ? momento.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) : QString();
}

// Los textos del libro tal como los ve el usuario: la serie y el número, el
// enlace entre rectificativa y rectificada, los avisos de repetida o no
// anotada, y los importes y tipos del CSV.
#include "LibroFacturas.h"

#include "FormatoUsuario.h"
#include "LibroEstado.h"
#include "Redondeo.h"

#include <QFileInfo>

#include <cmath>

QString SerieNumero(const QString& serie, const QString& numero) {
    return serie.isEmpty() ? numero : serie + QLatin1Char(' ') + numero;
}

QString TextoRectificacion(const AsientoFactura& a) {
    QStringList partes;
    if (a.Rectifica)
        partes << QStringLiteral("Rectifica %1")
                      .arg(SerieNumero(a.Rectifica->SerieRectificada,
                                       a.Rectifica->NumeroRectificada));
    if (!a.RectificadaPor.empty())
        partes << QStringLiteral("Rectificada por %1")
                      .arg(QStringList(a.RectificadaPor.begin(), a.RectificadaPor.end())
                               .join(QStringLiteral(", ")));
    return partes.join(QStringLiteral("; "));
}

QString MensajeDuplicado(const AsientoFactura& anterior) {
    const QDate fecha = anterior.FechaFactura.isValid() ? anterior.FechaFactura
                                                        : anterior.Escrita.toLocalTime().date();
    return QStringLiteral("La factura %1 ya se emitió el %2: %3")
        .arg(SerieNumero(anterior.Serie, anterior.Numero), FechaUsuario(fecha),
             Nativa(anterior.Ruta));
}

QString MensajeNoAnotada(const QString& ruta, const QString& motivo) {
    return QStringLiteral("La factura se escribió en %1 pero no se anotó en el libro: %2")
        .arg(NativaAbsoluta(ruta), motivo);
}

QString CentimosATexto(qint64 centimos) {
    const bool negativo = centimos < 0;
    const quint64 valor = negativo ? 0 - quint64(centimos) : quint64(centimos);
    return (negativo ? QStringLiteral("-") : QString()) + QString::number(valor / 100) +
           QLatin1Char(',') + QStringLiteral("%1").arg(valor % 100, 2, 10, QLatin1Char('0'));
}

QString TipoATexto(qint64 centesimas) {
    QString texto = CentimosATexto(centesimas);
    while (texto.endsWith(QLatin1Char('0')) && texto.contains(QLatin1Char(',')))
        texto.chop(1);
    if (texto.endsWith(QLatin1Char(',')))
        texto.chop(1);
    return texto;
}

qint64 ACentimos(double importe) {
    // Lo que no cabe al céntimo en un double no es un importe del libro.
    return std::fabs(importe) > 9e15 ? 0 : ACentesimas(importe).value_or(0);
}

#include "QrTributario.h"

#include "CodigoQr.h"

#include <QFontMetricsF>
#include <QPainter>

MedidaQr DibujarQrTributario(QPainter& pintor, qreal centroX, qreal arriba, qreal puntosPorMm,
                             const QString& url, qreal ladoMm) {
    MedidaQr medida;
    const MatrizQr m = CodificarQr(url);
    if (m.Vacia())
        return medida;
    const qreal lado = qBound<qreal>(30, ladoMm, 40) * puntosPorMm;
    const qreal modulo = lado / (m.lado - 2 * m.margen);
    const qreal margen = modulo * m.margen;

    const QString rotulo = QStringLiteral("QR tributario:");
    const QFontMetricsF medidas(pintor.font(), pintor.device());
    const qreal altoTexto = medidas.height();
    pintor.save();
    pintor.setPen(Qt::black);
    pintor.drawText(QRectF(centroX - lado, arriba, 2 * lado, altoTexto), Qt::AlignHCenter, rotulo);

    // La zona blanca, pintada: sobre un fondo que no lo fuera, el lector
    // seguiría encontrando el código.
    const qreal x0 = centroX - lado / 2;
    const qreal y0 = arriba + altoTexto + margen;
    pintor.fillRect(QRectF(x0 - margen, y0 - margen, lado + 2 * margen, lado + 2 * margen),
                    Qt::white);
    pintor.setPen(Qt::NoPen);
    pintor.setBrush(Qt::black);
    for (int y = m.margen; y < m.lado - m.margen; ++y)
        for (int x = m.margen; x < m.lado - m.margen; ++x)
            if (m.Negro(x, y))
                // Un poco más anchos: sin costuras blancas entre módulos al
                // redondear a píxeles.
                pintor.drawRect(QRectF(x0 + (x - m.margen) * modulo, y0 + (y - m.margen) * modulo,
                                       modulo * 1.01, modulo * 1.01));
    pintor.restore();
    medida.alto = altoTexto + lado + 2 * margen;
    medida.dibujado = true;
    return medida;
}

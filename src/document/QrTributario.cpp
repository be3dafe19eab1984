#include "QrTributario.h"

#include "MatrizQr.h"

#include <QFontMetricsF>
#include <QPainter>

namespace {

// Las medidas de un código ya hecho, en unidades del pintor.
struct Medidas {
    qreal lado = 0, modulo = 0, margen = 0, altoTexto = 0, alto = 0;
};

Medidas Medir(const MatrizQr& m, const QFontMetricsF& letra, qreal puntosPorMm, qreal ladoMm,
              bool leyenda) {
    Medidas r;
    r.lado = qBound<qreal>(30, ladoMm, 40) * puntosPorMm;
    r.modulo = r.lado / (m.lado - 2 * m.margen);
    r.margen = r.modulo * m.margen;
    r.altoTexto = letra.height();
    r.alto = r.altoTexto + r.lado + 2 * r.margen + (leyenda ? r.altoTexto : 0);
    return r;
}

} // namespace

MedidaQr MedirQrTributario(const QFontMetricsF& medidas, qreal puntosPorMm, const QString& url,
                           qreal ladoMm, bool leyendaVerifactu) {
    MedidaQr medida;
    const MatrizQr m = CodificarQr(url);
    if (m.Vacia())
        return medida;
    medida.alto = Medir(m, medidas, puntosPorMm, ladoMm, leyendaVerifactu).alto;
    medida.dibujado = true;
    return medida;
}

MedidaQr DibujarQrTributario(QPainter& pintor, qreal centroX, qreal arriba, qreal puntosPorMm,
                             const QString& url, qreal ladoMm, bool leyendaVerifactu) {
    MedidaQr medida;
    const MatrizQr m = CodificarQr(url);
    if (m.Vacia())
        return medida;
    const Medidas d = Medir(m, QFontMetricsF(pintor.font(), pintor.device()), puntosPorMm, ladoMm,
                            leyendaVerifactu);
    const qreal lado = d.lado, modulo = d.modulo, margen = d.margen, altoTexto = d.altoTexto;

    const QString rotulo = QStringLiteral("QR tributario:");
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
    // En VERI*FACTU, la leyenda bajo el código, fuera de su zona blanca.
    if (leyendaVerifactu) {
        pintor.setPen(Qt::black);
        pintor.drawText(QRectF(centroX - lado, y0 + lado + margen, 2 * lado, altoTexto),
                        Qt::AlignHCenter, QStringLiteral("VERI*FACTU"));
    }
    pintor.restore();
    medida.alto = d.alto;
    medida.dibujado = true;
    return medida;
}

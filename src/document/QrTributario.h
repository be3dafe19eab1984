#pragma once

// El código QR tributario dibujado en una página: «QR tributario:» encima y
// el código debajo, centrados, del lado pedido (entre 30 y 40 mm) y con su
// zona blanca de 4 módulos (al menos 2 mm) alrededor; en VERI*FACTU, la
// leyenda «VERI*FACTU» debajo. Para la primera página de la factura y la
// vista previa; quien llama decide si la factura lo lleva (solo las
// expedidas por este programa con su registro).

#include <QString>

class QFontMetricsF;
class QPainter;

struct MedidaQr {
    qreal alto = 0;        // lo que ocupa, del texto de arriba al de abajo o a la zona blanca
    bool dibujado = false; // false si la dirección no cabe en un QR
};

// Lo que ocuparía, con esas medidas de letra, sin dibujar nada.
MedidaQr MedirQrTributario(const QFontMetricsF& medidas, qreal puntosPorMm, const QString& url,
                           qreal ladoMm = 35, bool leyendaVerifactu = false);

// Dibuja con la letra que tenga el pintor, empezando en `arriba`, centrado
// en `centroX`; `puntosPorMm` pasa milímetros a unidades del pintor.
MedidaQr DibujarQrTributario(QPainter& pintor, qreal centroX, qreal arriba, qreal puntosPorMm,
                             const QString& url, qreal ladoMm = 35, bool leyendaVerifactu = false);

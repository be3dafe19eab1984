#pragma once

// La maqueta de la factura en PDF: una página A4 que se recorre dos veces, la
// primera solo mide (cuántas páginas, dónde salta) y la segunda dibuja con lo
// que midió la primera. MaquetaPdf.cpp lleva el recorrido (la tabla de
// líneas, los saltos de página, el bloque final) y los trazos sueltos;
// BloquesPdf.cpp, lo que dibuja cada bloque. Solo para las piezas del PDF.

#include "LectorFacturae.h"

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QPainter;
class QPagedPaintDevice;

namespace facturapdf {

inline const QColor ColorTexto(0x1a, 0x1a, 0x1a);
inline const QColor ColorSuave(0x5f, 0x63, 0x68);
inline const QColor ColorRaya(0xc4, 0xc9, 0xcf);
inline const QColor ColorFondo(0xec, 0xf0, 0xf4);
inline const QColor ColorAcento(0x23, 0x3a, 0x52);

// Lo que la primera pasada sabe y la segunda necesita.
struct Plan {
    int paginas = 0;
    int lineas = 0;
    // El último renglón de la tabla empieza página para que los totales no
    // queden solos en la última.
    bool saltoAntesDeUltima = false;
    CabeceraLeida cabecera;
    PieLeido pie;
    // La dirección del QR tributario, sabida antes de la pasada (va al final
    // del fichero, pero se dibuja arriba de la primera página); vacía: sin QR.
    QString urlQr;
};

// Coloca la factura en las páginas. Sin pintor solo mide: la misma cuenta,
// las dos pasadas, da los mismos saltos de página.
class Maqueta {
public:
    Maqueta(QPagedPaintDevice& destino, const QString& familia);

    void Empezar(QPainter* pintor, const CabeceraLeida& cabecera, const Plan& plan);
    void Linea(const LineaLeida& linea);
    void Terminar(const PieLeido& pie);

    int Pagina() const { return pagina_; }
    int Lineas() const { return lineas_; }
    bool SaltoAntesDeUltima() const { return saltoAntesDeUltima_; }

private:
    struct Letra {
        QFont letra;
        QFontMetricsF medidas;
        Letra(const QFont& f, QPaintDevice* d) : letra(f), medidas(f, d) {}
        qreal Alto() const { return medidas.height(); }
    };
    // Una fila del bloque final, a la izquierda y a la derecha.
    struct Elemento {
        std::function<qreal(qreal y)> dibujar; // devuelve su alto
    };

    qreal Mm(qreal mm) const { return mm * ppp_ / 25.4; }
    Letra Hacer(const QString& familia, qreal puntos, bool negrita) const;
    // Lo que baja una letra para escribir en la misma línea base que otra.
    static qreal MismaBase(const Letra& otra, const Letra& esta) {
        return otra.medidas.ascent() - esta.medidas.ascent();
    }
    // En esta página aún no hay ninguna fila de la tabla.
    bool PaginaSinFilas() const {
        return y_ <= (pagina_ == 1 ? inicioTabla_ : inicioTablaContinuacion_) + 0.5;
    }

    // Un renglón sin partir; alineado a la izquierda, a la derecha o al centro
    // dentro de [x, x + ancho]. Si no cabe y `encoger`, con letra menor.
    qreal Texto(const Letra& l, qreal x, qreal y, qreal ancho, const QString& texto,
                Qt::Alignment alineacion = Qt::AlignLeft, const QColor& color = ColorTexto,
                bool encoger = false);
    QStringList Partir(const Letra& l, const QString& texto, qreal ancho) const;
    // Texto partido en renglones; devuelve el alto.
    qreal Parrafo(const Letra& l, qreal x, qreal y, qreal ancho, const QString& texto,
                  const QColor& color = ColorTexto);
    void Raya(qreal x1, qreal y1, qreal x2, qreal y2, const QColor& color = ColorRaya,
              qreal grosor = 0.25);
    void Fondo(const QRectF& r, const QColor& color);
    void Marco(const QRectF& r);
    qreal Medir(const std::function<qreal()>& f);

    void PiePagina();
    void NuevaPagina();

    // Cada bloque de la página (BloquesPdf.cpp).
    void PrimeraPagina();
    qreal QrTributario(qreal y);
    qreal Membrete(qreal x, qreal y, qreal ancho);
    qreal DatosFactura(qreal x, qreal y, qreal ancho);
    qreal CajaCliente(qreal x, qreal y, qreal ancho);
    qreal CajaCentros(qreal x, qreal y, qreal ancho);
    qreal CajaRectificativa(qreal x, qreal y, qreal ancho);
    void CabeceraContinuacion();
    void CabeceraTabla();
    std::vector<Elemento> BloqueFinal(const PieLeido& pie);

    QPagedPaintDevice& destino_;
    qreal ppp_;
    QRectF area_; // el contenido de la página, en coordenadas del pintor
    qreal abajo_; // hasta dónde llega el contenido, encima del pie
    Letra normal_, negrita_, pequena_, pequenaNegrita_, tabla_, tablaNegrita_, titulo_, emisor_,
        total_;
    // Columnas de la tabla: borde izquierdo de cada una y el derecho final.
    std::vector<qreal> columnas_;
    qreal relleno_;

    QPainter* pintor_ = nullptr;
    const CabeceraLeida* cabecera_ = nullptr;
    const Plan* plan_ = nullptr;
    QString moneda_;
    int pagina_ = 0;
    int lineas_ = 0;
    qreal y_ = 0;
    bool tablaAbierta_ = false;
    qreal inicioTabla_ = 0; // y del primer renglón bajo la cabecera de la tabla
    qreal inicioTablaContinuacion_ = 0;
    qreal inicioContinuacion_ = 0; // y bajo la cabecera de una página que no es la primera
    qreal altoUltima_ = 0;
    bool ultimaEmpezoPagina_ = false;
    bool saltoAntesDeUltima_ = false;
};

} // namespace facturapdf

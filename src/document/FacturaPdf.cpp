#include "FacturaPdf.h"

#include "Documento.h"
#include "Error.h"
#include "EscrituraAtomica.h"
#include "Textos.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Las letras van en el PDF tal cual salen de sus ficheros: el resultado no
// depende de qué letra elija el sistema para "sans-serif".
struct FamiliaLetras {
    QString familia;
    QString error;
};

const FamiliaLetras& LetrasDejaVu() {
    static const FamiliaLetras letras = [] {
        FamiliaLetras r;
        QStringList carpetas{QCoreApplication::applicationDirPath() + QStringLiteral("/letras")};
#ifdef VELANDRA_LETRAS
        carpetas << QStringLiteral(VELANDRA_LETRAS);
#endif
        for (const QString& carpeta : carpetas) {
            const QString normal = carpeta + QStringLiteral("/DejaVuSans.ttf");
            const QString negrita = carpeta + QStringLiteral("/DejaVuSans-Bold.ttf");
            if (!QFileInfo::exists(normal) || !QFileInfo::exists(negrita))
                continue;
            const int id = QFontDatabase::addApplicationFont(normal);
            const int idNegrita = QFontDatabase::addApplicationFont(negrita);
            const QStringList familias = QFontDatabase::applicationFontFamilies(id);
            if (id < 0 || idNegrita < 0 || familias.isEmpty())
                continue;
            r.familia = familias.first();
            return r;
        }
        r.error =
            QStringLiteral("No se encuentran las letras DejaVu Sans (DejaVuSans.ttf y "
                           "DejaVuSans-Bold.ttf) en %1. Instale el paquete fonts-dejavu-core.")
                .arg(QDir::toNativeSeparators(carpetas.last()));
        return r;
    }();
    return letras;
}

// ---------------------------------------------------------------------------
// Textos de la página.

QString Fecha(const QDate& fecha, const QString& texto) {
    if (fecha.isValid())
        return fecha.toString(QStringLiteral("dd/MM/yyyy"));
    return texto.isEmpty() ? QStringLiteral("—") : texto;
}

// Un número con los decimales que traiga, entre dos y ocho (los que admite
// un precio), en la forma de las casillas de la ventana (1.234,5678).
QString Numero(double valor) {
    constexpr long long Escala = 100000000;
    if (!std::isfinite(valor) || std::fabs(valor) >= 1e10)
        return FormatoVentana(valor);
    const long long partes = std::llround(std::fabs(valor) * double(Escala));
    const long long decimales = partes % Escala;
    if (decimales % (Escala / 100) == 0)
        return FormatoVentana(valor);
    QString texto = FormatoVentana(double(partes / Escala));
    texto.chop(2);
    QString cifras = QString::number(decimales).rightJustified(8, QLatin1Char('0'));
    while (cifras.endsWith(QLatin1Char('0')))
        cifras.chop(1);
    return (valor < 0 ? QStringLiteral("-") : QString()) + texto + cifras;
}

QString Cifra(const ImporteLeido& valor) {
    if (!valor)
        return {};
    return std::isfinite(*valor) ? Numero(*valor) : QStringLiteral("no válido");
}

// Un porcentaje sin ceros de más: "21 %", "5,5 %".
QString Porcentaje(const ImporteLeido& valor) {
    if (!valor)
        return {};
    if (!std::isfinite(*valor))
        return QStringLiteral("no válido");
    QString t = FormatoVentana(*valor);
    if (t.endsWith(QLatin1String(",00")))
        t.chop(3);
    else if (t.endsWith(QLatin1Char('0')))
        t.chop(1);
    return t + QStringLiteral(" %");
}

QStringList Domicilio(const ParteLeida& p) {
    QStringList renglones;
    if (!p.direccion.trimmed().isEmpty())
        renglones << p.direccion.trimmed();
    QString lugar = (p.cp.trimmed() + QLatin1Char(' ') + p.poblacion.trimmed()).trimmed();
    const QString provincia = p.provincia.trimmed();
    if (!provincia.isEmpty() && provincia.compare(p.poblacion.trimmed(), Qt::CaseInsensitive) != 0)
        lugar += lugar.isEmpty() ? provincia : QStringLiteral(" (") + provincia + QLatin1Char(')');
    if (!lugar.isEmpty())
        renglones << lugar;
    if (!p.pais.isEmpty() && p.pais != QLatin1String("ESP"))
        renglones << p.pais;
    return renglones;
}

QString NombreImpuesto(const QString& codigo) {
    static const char* const nombres[] = {"IVA", "IPSI", "IGIC", "IRPF", "Otro"};
    bool ok = false;
    const int n = codigo.toInt(&ok);
    if (ok && n >= 1 && n <= 5)
        return QString::fromLatin1(nombres[n - 1]);
    return QStringLiteral("Impuesto ") + codigo;
}

QString MedioPago(const QString& codigo) {
    static const char16_t* const medios[] = {u"Al contado",
                                             u"Recibo domiciliado",
                                             u"Recibo",
                                             u"Transferencia bancaria",
                                             u"Letra aceptada",
                                             u"Crédito documentario",
                                             u"Contrato adjudicación",
                                             u"Letra de cambio",
                                             u"Pagaré a la orden",
                                             u"Pagaré no a la orden",
                                             u"Cheque",
                                             u"Reposición",
                                             u"Especiales",
                                             u"Compensación",
                                             u"Giro postal",
                                             u"Cheque conformado",
                                             u"Cheque bancario",
                                             u"Pago contra reembolso",
                                             u"Pago mediante tarjeta"};
    bool ok = false;
    const int n = codigo.toInt(&ok);
    if (ok && n >= 1 && n <= int(std::size(medios)))
        return QString::fromUtf16(medios[n - 1]);
    return codigo.isEmpty() ? QStringLiteral("—") : QStringLiteral("Código ") + codigo;
}

// El IBAN en grupos de cuatro, como se lee en voz alta.
QString IbanLegible(const QString& iban) {
    QString limpio = iban;
    limpio.remove(QLatin1Char(' '));
    QString r;
    for (qsizetype i = 0; i < limpio.size(); i += 4) {
        if (i > 0)
            r += QLatin1Char(' ');
        r += limpio.mid(i, 4);
    }
    return r;
}

QString TituloDocumento(const CabeceraLeida& c) {
    if (c.clase == QLatin1String("OR") || c.clase == QLatin1String("CR"))
        return QStringLiteral("FACTURA RECTIFICATIVA");
    if (c.clase == QLatin1String("OC") || c.clase == QLatin1String("CC"))
        return QStringLiteral("FACTURA RECAPITULATIVA");
    if (c.tipoDocumento == QLatin1String("FA"))
        return QStringLiteral("FACTURA SIMPLIFICADA");
    if (c.tipoDocumento == QLatin1String("AF"))
        return QStringLiteral("AUTOFACTURA");
    return QStringLiteral("FACTURA");
}

// Las oficinas DIR3 en el orden en que las nombra un ayuntamiento.
int OrdenRol(const QString& rol) {
    if (rol == QLatin1String("02"))
        return 0;
    if (rol == QLatin1String("03"))
        return 1;
    if (rol == QLatin1String("01"))
        return 2;
    return 3;
}

QString NombreRol(const QString& rol) {
    if (rol == QLatin1String("01"))
        return QStringLiteral("Oficina contable");
    if (rol == QLatin1String("02"))
        return QStringLiteral("Órgano gestor");
    if (rol == QLatin1String("03"))
        return QStringLiteral("Unidad tramitadora");
    if (rol == QLatin1String("04"))
        return QStringLiteral("Órgano proponente");
    return QStringLiteral("Centro (rol %1)").arg(rol);
}

// ---------------------------------------------------------------------------
// La maqueta.

const QColor ColorTexto(0x1a, 0x1a, 0x1a);
const QColor ColorSuave(0x5f, 0x63, 0x68);
const QColor ColorRaya(0xc4, 0xc9, 0xcf);
const QColor ColorFondo(0xec, 0xf0, 0xf4);
const QColor ColorAcento(0x23, 0x3a, 0x52);

// Lo que la primera pasada sabe y la segunda necesita.
struct Plan {
    int paginas = 0;
    int lineas = 0;
    // El último renglón de la tabla empieza página para que los totales no
    // queden solos en la última.
    bool saltoAntesDeUltima = false;
    CabeceraLeida cabecera;
    PieLeido pie;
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
    // En esta página aún no hay ninguna fila de la tabla.
    // Lo que baja una letra para escribir en la misma línea base que otra.
    static qreal MismaBase(const Letra& otra, const Letra& esta) {
        return otra.medidas.ascent() - esta.medidas.ascent();
    }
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

    void PrimeraPagina();
    qreal Membrete(qreal x, qreal y, qreal ancho);
    qreal DatosFactura(qreal x, qreal y, qreal ancho);
    qreal CajaCliente(qreal x, qreal y, qreal ancho);
    qreal CajaCentros(qreal x, qreal y, qreal ancho);
    void CabeceraContinuacion();
    void CabeceraTabla();
    void PiePagina();
    void NuevaPagina();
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

Maqueta::Maqueta(QPagedPaintDevice& destino, const QString& familia)
    : destino_(destino), ppp_(destino.logicalDpiY()), normal_(Hacer(familia, 9, false)),
      negrita_(Hacer(familia, 9, true)), pequena_(Hacer(familia, 7.5, false)),
      pequenaNegrita_(Hacer(familia, 7.5, true)), tabla_(Hacer(familia, 8.5, false)),
      tablaNegrita_(Hacer(familia, 8, true)), titulo_(Hacer(familia, 20, true)),
      emisor_(Hacer(familia, 13, true)), total_(Hacer(familia, 11, true)) {
    const QPageLayout pagina = destino.pageLayout();
    const int ppp = destino.logicalDpiX();
    const QRectF total = pagina.fullRectPixels(ppp);
    const QRectF pintable = pagina.paintRectPixels(ppp);
    // Márgenes propios, o los del dispositivo si son mayores (una impresora
    // que no llega al borde).
    QRectF contenido = total.adjusted(Mm(15), Mm(12), -Mm(15), -Mm(12)).intersected(pintable);
    area_ = contenido.translated(-pintable.topLeft());
    abajo_ = area_.bottom() - Mm(9);
    relleno_ = Mm(1.4);

    // Descripción, cantidad, precio, descuento, IVA, importe.
    const qreal anchos[] = {0, 17, 23, 14, 13, 26};
    qreal fijos = 0;
    for (qreal a : anchos)
        fijos += Mm(a);
    qreal x = area_.left();
    columnas_.push_back(x);
    x += area_.width() - fijos;
    for (std::size_t i = 1; i < std::size(anchos); ++i) {
        columnas_.push_back(x);
        x += Mm(anchos[i]);
    }
    columnas_.push_back(area_.right());
}

Maqueta::Letra Maqueta::Hacer(const QString& familia, qreal puntos, bool negrita) const {
    QFont f(familia);
    f.setPointSizeF(puntos);
    f.setBold(negrita);
    f.setHintingPreference(QFont::PreferNoHinting);
    // Sin ligaduras: "fi" ha de copiarse del PDF como dos letras. Qt las deja
    // de formar cuando hay espaciado entre letras; el mínimo (1/64 de punto
    // de la imagen) no se ve.
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1.0 / 64);
    return Letra(f, &destino_);
}

qreal Maqueta::Texto(const Letra& l, qreal x, qreal y, qreal ancho, const QString& texto,
                     Qt::Alignment alineacion, const QColor& color, bool encoger) {
    if (!pintor_ || texto.isEmpty())
        return l.Alto();
    qreal w = l.medidas.horizontalAdvance(texto);
    QFont letra = l.letra;
    qreal ascenso = l.medidas.ascent();
    if (encoger && w > ancho && w > 0) {
        // Más pequeña, centrada en el alto del renglón.
        letra.setPointSizeF(std::max(4.0, l.letra.pointSizeF() * ancho / w));
        const QFontMetricsF m(letra, &destino_);
        w = m.horizontalAdvance(texto);
        ascenso = (l.Alto() - m.height()) / 2 + m.ascent();
    }
    qreal px = x;
    if (alineacion & Qt::AlignRight)
        px = x + ancho - w;
    else if (alineacion & Qt::AlignHCenter)
        px = x + (ancho - w) / 2;
    pintor_->setFont(letra);
    pintor_->setPen(color);
    pintor_->drawText(QPointF(px, y + ascenso), texto);
    return l.Alto();
}

QStringList Maqueta::Partir(const Letra& l, const QString& texto, qreal ancho) const {
    QString limpio = texto;
    limpio.replace(QLatin1Char('\t'), QLatin1Char(' '));
    limpio.remove(QLatin1Char('\r'));
    QStringList renglones;
    const QStringList parrafos = limpio.split(QLatin1Char('\n'));
    for (const QString& parrafo : parrafos) {
        if (l.medidas.horizontalAdvance(parrafo) <= ancho) {
            renglones << parrafo;
            continue;
        }
        QTextLayout maqueta(parrafo, l.letra, &destino_);
        QTextOption opcion;
        opcion.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        maqueta.setTextOption(opcion);
        maqueta.beginLayout();
        for (QTextLine r = maqueta.createLine(); r.isValid(); r = maqueta.createLine()) {
            r.setLineWidth(ancho);
            renglones << parrafo.mid(r.textStart(), r.textLength()).trimmed();
        }
        maqueta.endLayout();
    }
    // Los saltos de línea del final no ocupan sitio.
    while (renglones.size() > 1 && renglones.last().trimmed().isEmpty())
        renglones.removeLast();
    return renglones;
}

qreal Maqueta::Parrafo(const Letra& l, qreal x, qreal y, qreal ancho, const QString& texto,
                       const QColor& color) {
    const QStringList renglones = Partir(l, texto, ancho);
    for (qsizetype i = 0; i < renglones.size(); ++i)
        Texto(l, x, y + i * l.Alto(), ancho, renglones[i], Qt::AlignLeft, color);
    return renglones.size() * l.Alto();
}

void Maqueta::Raya(qreal x1, qreal y1, qreal x2, qreal y2, const QColor& color, qreal grosor) {
    if (!pintor_)
        return;
    pintor_->setPen(QPen(color, Mm(grosor)));
    pintor_->drawLine(QPointF(x1, y1), QPointF(x2, y2));
}

void Maqueta::Fondo(const QRectF& r, const QColor& color) {
    if (pintor_)
        pintor_->fillRect(r, color);
}

void Maqueta::Marco(const QRectF& r) {
    if (!pintor_)
        return;
    pintor_->setPen(QPen(ColorRaya, Mm(0.3)));
    pintor_->setBrush(Qt::NoBrush);
    pintor_->drawRect(r);
}

qreal Maqueta::Medir(const std::function<qreal()>& f) {
    QPainter* pintor = std::exchange(pintor_, nullptr);
    const qreal alto = f();
    pintor_ = pintor;
    return alto;
}

// ---------------------------------------------------------------------------

void Maqueta::Empezar(QPainter* pintor, const CabeceraLeida& cabecera, const Plan& plan) {
    pintor_ = pintor;
    cabecera_ = &cabecera;
    plan_ = &plan;
    moneda_ = cabecera.moneda.isEmpty() || cabecera.moneda == QLatin1String("EUR")
                  ? QStringLiteral("€")
                  : cabecera.moneda;
    pagina_ = 1;
    lineas_ = 0;
    saltoAntesDeUltima_ = false;
    PrimeraPagina();
    tablaAbierta_ = true;
    CabeceraTabla();
    inicioTabla_ = y_;
    // Dónde empieza el contenido en las demás páginas, con y sin tabla.
    Medir([this] {
        const qreal y = std::exchange(y_, area_.top());
        CabeceraContinuacion();
        inicioContinuacion_ = y_;
        CabeceraTabla();
        inicioTablaContinuacion_ = y_;
        y_ = y;
        return 0.0;
    });
}

qreal Maqueta::Membrete(qreal x, qreal y, qreal ancho) {
    const ParteLeida& e = cabecera_->emisor;
    const qreal y0 = y;
    y += Parrafo(emisor_, x, y, ancho, e.NombreVisible());
    if (!e.nombreComercial.trimmed().isEmpty() && e.nombreComercial != e.NombreVisible())
        y += Parrafo(normal_, x, y, ancho, e.nombreComercial.trimmed(), ColorSuave);
    y += Mm(1.5);
    for (const QString& r : Domicilio(e))
        y += Parrafo(normal_, x, y, ancho, r);
    y += Parrafo(normal_, x, y, ancho, QStringLiteral("NIF: ") + e.nif);
    if (!e.correo.trimmed().isEmpty())
        y += Parrafo(normal_, x, y, ancho, e.correo.trimmed(), ColorSuave);
    return y - y0;
}

qreal Maqueta::DatosFactura(qreal x, qreal y, qreal ancho) {
    const CabeceraLeida& c = *cabecera_;
    const qreal y0 = y;
    y += Texto(titulo_, x, y, ancho, TituloDocumento(c), Qt::AlignRight, ColorAcento, true);
    y += Mm(2.5);
    std::vector<std::pair<QString, QString>> filas;
    if (!c.serie.isEmpty())
        filas.emplace_back(QStringLiteral("Serie"), c.serie);
    filas.emplace_back(QStringLiteral("Número"), c.numero);
    filas.emplace_back(QStringLiteral("Fecha de expedición"),
                       Fecha(c.fechaExpedicion, c.textoFechaExpedicion));
    const PieLeido& pie = plan_->pie;
    filas.emplace_back(QStringLiteral("Fecha de vencimiento"),
                       Fecha(pie.vencimiento, pie.textoVencimiento));
    const qreal alto = normal_.Alto() + Mm(1.6);
    const QRectF caja(x, y, ancho, alto * filas.size() + Mm(1.6));
    Fondo(caja, ColorFondo);
    qreal yf = y + Mm(1.6);
    const qreal etiqueta = Mm(34);
    for (const auto& [nombre, valor] : filas) {
        Texto(pequena_, x + Mm(2.5), yf + MismaBase(normal_, pequena_), etiqueta, nombre,
              Qt::AlignLeft, ColorSuave);
        Texto(negrita_, x + Mm(2.5) + etiqueta, yf, ancho - etiqueta - Mm(5), valor, Qt::AlignRight,
              ColorTexto, true);
        yf += alto;
    }
    return caja.bottom() - y0;
}

qreal Maqueta::CajaCliente(qreal x, qreal y, qreal ancho) {
    const ParteLeida& p = cabecera_->comprador;
    const qreal dentro = ancho - Mm(6);
    x += Mm(3);
    const qreal y0 = y;
    y += Mm(2.5);
    y += Texto(pequenaNegrita_, x, y, dentro, QStringLiteral("CLIENTE"), Qt::AlignLeft, ColorSuave);
    y += Mm(1);
    y += Parrafo(negrita_, x, y, dentro, p.NombreVisible());
    if (!p.nombreComercial.trimmed().isEmpty() && p.nombreComercial != p.NombreVisible())
        y += Parrafo(normal_, x, y, dentro, p.nombreComercial.trimmed(), ColorSuave);
    for (const QString& r : Domicilio(p))
        y += Parrafo(normal_, x, y, dentro, r);
    y += Parrafo(normal_, x, y, dentro, QStringLiteral("NIF: ") + p.nif);
    return y + Mm(2.5) - y0;
}

qreal Maqueta::CajaCentros(qreal x, qreal y, qreal ancho) {
    std::vector<const CentroLeido*> centros;
    for (const CentroLeido& c : cabecera_->centros)
        centros.push_back(&c);
    std::stable_sort(centros.begin(), centros.end(),
                     [](const CentroLeido* a, const CentroLeido* b) {
                         return OrdenRol(a->rol) < OrdenRol(b->rol);
                     });
    const qreal dentro = ancho - Mm(6);
    x += Mm(3);
    const qreal y0 = y;
    y += Mm(2.5);
    y += Texto(pequenaNegrita_, x, y, dentro, QStringLiteral("CENTROS ADMINISTRATIVOS (DIR3)"),
               Qt::AlignLeft, ColorSuave);
    for (const CentroLeido* c : centros) {
        y += Mm(1);
        y += Texto(pequena_, x, y, dentro, NombreRol(c->rol), Qt::AlignLeft, ColorSuave);
        // El código, y a su lado el nombre, que puede ocupar varios renglones.
        const qreal codigo = negrita_.medidas.horizontalAdvance(c->codigo) + Mm(2.5);
        Texto(negrita_, x, y, dentro, c->codigo, Qt::AlignLeft, ColorTexto, true);
        const QString nombre = c->nombre.isEmpty() ? c->descripcion : c->nombre;
        if (codigo < dentro * 0.6)
            y += std::max(normal_.Alto(), Parrafo(normal_, x + codigo, y, dentro - codigo, nombre));
        else
            y += negrita_.Alto() + Parrafo(normal_, x, y + negrita_.Alto(), dentro, nombre);
    }
    return y + Mm(2.5) - y0;
}

void Maqueta::PrimeraPagina() {
    const qreal ancho = area_.width();
    const qreal derecha = std::min(Mm(72), ancho * 0.42);
    y_ = area_.top();
    const qreal izquierda = Membrete(area_.left(), y_, ancho - derecha - Mm(8));
    const qreal datos = DatosFactura(area_.right() - derecha, y_, derecha);
    y_ += std::max(izquierda, datos) + Mm(6);

    // Cliente y centros en dos cajas del mismo alto.
    const bool centros = !cabecera_->centros.empty();
    const qreal hueco = Mm(4);
    const qreal anchoCaja = centros ? (ancho - hueco) / 2 : ancho;
    const qreal xCentros = area_.left() + anchoCaja + hueco;
    const qreal alto =
        std::max(Medir([&] { return CajaCliente(area_.left(), 0, anchoCaja); }),
                 centros ? Medir([&] { return CajaCentros(xCentros, 0, anchoCaja); }) : 0.0);
    Marco(QRectF(area_.left(), y_, anchoCaja, alto));
    CajaCliente(area_.left(), y_, anchoCaja);
    if (centros) {
        Marco(QRectF(xCentros, y_, anchoCaja, alto));
        CajaCentros(xCentros, y_, anchoCaja);
    }
    y_ += alto + Mm(6);
}

void Maqueta::CabeceraContinuacion() {
    const CabeceraLeida& c = *cabecera_;
    QString factura = TituloDocumento(c);
    factura +=
        QLatin1Char(' ') + (c.serie.isEmpty() ? c.numero : c.serie + QLatin1Char(' ') + c.numero);
    const QString emisor = c.emisor.NombreVisible() + QStringLiteral(" · NIF ") + c.emisor.nif;
    const qreal anchoFactura = negrita_.medidas.horizontalAdvance(factura) + Mm(6);
    Texto(negrita_, area_.left(), y_, area_.width(), factura, Qt::AlignLeft, ColorAcento);
    const qreal resto = area_.width() - anchoFactura;
    Texto(normal_, area_.left() + anchoFactura, y_, resto,
          normal_.medidas.elidedText(emisor, Qt::ElideMiddle, resto), Qt::AlignRight, ColorSuave);
    y_ += normal_.Alto() + Mm(1.5);
    Raya(area_.left(), y_, area_.right(), y_, ColorAcento, 0.4);
    y_ += Mm(3);
}

void Maqueta::CabeceraTabla() {
    static const char16_t* const titulos[] = {u"Descripción", u"Cantidad", u"Precio",
                                              u"Dto.",        u"IVA",      u"Importe"};
    const qreal alto = tablaNegrita_.Alto() + 2 * relleno_;
    Fondo(QRectF(area_.left(), y_, area_.width(), alto), ColorFondo);
    for (std::size_t i = 0; i < std::size(titulos); ++i) {
        const qreal x = columnas_[i] + relleno_;
        const qreal ancho = columnas_[i + 1] - columnas_[i] - 2 * relleno_;
        Texto(tablaNegrita_, x, y_ + relleno_, ancho, QString::fromUtf16(titulos[i]),
              i == 0 ? Qt::AlignLeft : Qt::AlignRight, ColorAcento);
    }
    y_ += alto;
    Raya(area_.left(), y_, area_.right(), y_, ColorAcento, 0.4);
}

void Maqueta::PiePagina() {
    if (!pintor_)
        return;
    const qreal y = area_.bottom() - pequena_.Alto();
    Raya(area_.left(), y - Mm(2), area_.right(), y - Mm(2));
    Texto(pequena_, area_.left(), y, area_.width(),
          QStringLiteral("Factura electrónica Facturae 3.2.1 · página %1 de %2")
              .arg(pagina_)
              .arg(plan_->paginas),
          Qt::AlignHCenter, ColorSuave);
}

void Maqueta::NuevaPagina() {
    PiePagina();
    if (pintor_)
        destino_.newPage();
    ++pagina_;
    y_ = area_.top();
    CabeceraContinuacion();
    if (tablaAbierta_)
        CabeceraTabla();
}

void Maqueta::Linea(const LineaLeida& l) {
    ++lineas_;
    const qreal anchoDescripcion = columnas_[1] - columnas_[0] - 2 * relleno_;
    QStringList renglones = Partir(tabla_, l.descripcion, anchoDescripcion);
    // Lo que acompaña a la descripción, en letra pequeña.
    QStringList notas;
    if (!l.expediente.isEmpty()) {
        QString expediente = QStringLiteral("Expediente ") + l.expediente;
        if (l.fechaExpediente.isValid())
            expediente += QStringLiteral(" de ") + Fecha(l.fechaExpediente, {});
        notas << Partir(pequena_, expediente, anchoDescripcion);
    }
    if (l.cargos && *l.cargos != 0)
        notas << Partir(pequena_,
                        QStringLiteral("Cargos: ") + Cifra(l.cargos) + QLatin1Char(' ') + moneda_,
                        anchoDescripcion);
    if (l.exenta)
        notas << Partir(pequena_,
                        l.motivoExencion.trimmed().isEmpty()
                            ? QStringLiteral("Operación exenta de IVA")
                            : l.motivoExencion.trimmed(),
                        anchoDescripcion);

    const qreal altoRenglon = tabla_.Alto();
    const qreal altoNota = pequena_.Alto();
    const qreal alto = 2 * relleno_ + renglones.size() * altoRenglon + notas.size() * altoNota;

    if (plan_->saltoAntesDeUltima && lineas_ == plan_->lineas)
        NuevaPagina();
    // Una fila que no cabe pasa entera a la página siguiente; solo se parte la
    // que no cabría ni en una página vacía.
    if (y_ + alto > abajo_ && !PaginaSinFilas() && alto <= abajo_ - inicioTablaContinuacion_)
        NuevaPagina();
    ultimaEmpezoPagina_ = PaginaSinFilas();
    altoUltima_ = alto;

    const ImpuestoLeido* iva = l.impuestos.empty() ? nullptr : &l.impuestos.front();
    const QString celdas[] = {
        QString(),
        Cifra(l.cantidad),
        l.precio ? Cifra(l.precio) + QLatin1Char(' ') + moneda_ : QString(),
        l.dtoTasa && *l.dtoTasa != 0 ? Porcentaje(l.dtoTasa) : QString(),
        iva ? Porcentaje(iva->tasa) : QString(),
        l.bruto ? Cifra(l.bruto) + QLatin1Char(' ') + moneda_ : QString(),
    };

    qsizetype hecho = 0;
    const qsizetype total = renglones.size() + notas.size();
    while (hecho < total) {
        // Cuántos renglones caben aún en esta página (uno al menos en una
        // página sin filas, para avanzar siempre).
        qsizetype caben = 0;
        qreal altoTrozo = 2 * relleno_;
        while (hecho + caben < total) {
            const qreal r = hecho + caben < renglones.size() ? altoRenglon : altoNota;
            if (y_ + altoTrozo + r > abajo_ && (caben > 0 || !PaginaSinFilas()))
                break;
            altoTrozo += r;
            ++caben;
        }
        if (caben == 0) {
            NuevaPagina();
            continue;
        }
        qreal y = y_ + relleno_;
        for (qsizetype i = hecho; i < hecho + caben; ++i) {
            if (i < renglones.size()) {
                Texto(tabla_, columnas_[0] + relleno_, y, anchoDescripcion, renglones[i]);
                y += altoRenglon;
            } else {
                Texto(pequena_, columnas_[0] + relleno_, y, anchoDescripcion,
                      notas[i - renglones.size()], Qt::AlignLeft, ColorSuave);
                y += altoNota;
            }
        }
        // Las cifras, en el primer trozo.
        if (hecho == 0)
            for (std::size_t c = 1; c < std::size(celdas); ++c)
                Texto(tabla_, columnas_[c] + relleno_, y_ + relleno_,
                      columnas_[c + 1] - columnas_[c] - 2 * relleno_, celdas[c], Qt::AlignRight,
                      ColorTexto, true);
        y_ += altoTrozo;
        Raya(area_.left(), y_, area_.right(), y_);
        hecho += caben;
        if (hecho < total)
            NuevaPagina();
    }
}

std::vector<Maqueta::Elemento> Maqueta::BloqueFinal(const PieLeido& pieLeido) {
    const CabeceraLeida& c = *cabecera_;
    const PieLeido* pie = &pieLeido;
    std::vector<Elemento> elementos;
    const auto dinero = [this](const ImporteLeido& v) {
        return v ? Cifra(v) + QLatin1Char(' ') + moneda_ : QStringLiteral("—");
    };
    const auto negativo = [dinero](const ImporteLeido& v) {
        return v && std::isfinite(*v) ? dinero(-*v) : dinero(v);
    };

    // Izquierda: el resumen de impuestos; derecha: los totales. Fila a fila,
    // para poder pasar de página entre filas si no cupieran en una.
    struct Fila {
        QString impuesto, tipo, base, cuota;
    };
    std::vector<Fila> resumen;
    resumen.push_back({QStringLiteral("Impuesto"), QStringLiteral("Tipo"),
                       QStringLiteral("Base imponible"), QStringLiteral("Cuota")});
    bool soloIva = true;
    for (const ImpuestoLeido& i : c.impuestos) {
        soloIva = soloIva && i.codigo == QLatin1String("01");
        resumen.push_back(
            {NombreImpuesto(i.codigo), Porcentaje(i.tasa), dinero(i.base), dinero(i.cuota)});
        if (i.recargo && *i.recargo != 0)
            resumen.push_back({QStringLiteral("Recargo de equivalencia"), QString(), QString(),
                               dinero(i.recargo)});
    }
    for (const ImpuestoLeido& i : c.retenciones)
        resumen.push_back({QStringLiteral("Retención ") + NombreImpuesto(i.codigo),
                           Porcentaje(i.tasa), dinero(i.base), negativo(i.cuota)});

    std::vector<std::pair<QString, QString>> totales;
    const bool generales = (c.descuentosGenerales && *c.descuentosGenerales != 0) ||
                           (c.cargosGenerales && *c.cargosGenerales != 0);
    if (generales) {
        totales.emplace_back(QStringLiteral("Importe bruto"), dinero(c.totalBruto));
        if (c.descuentosGenerales && *c.descuentosGenerales != 0)
            totales.emplace_back(QStringLiteral("Descuentos generales"),
                                 negativo(c.descuentosGenerales));
        if (c.cargosGenerales && *c.cargosGenerales != 0)
            totales.emplace_back(QStringLiteral("Cargos generales"), dinero(c.cargosGenerales));
    }
    totales.emplace_back(QStringLiteral("Base imponible"), dinero(c.baseImponible));
    totales.emplace_back(soloIva ? QStringLiteral("IVA") : QStringLiteral("Impuestos"),
                         dinero(c.cuotaIva));
    if (!c.retenciones.empty() || (c.retenido && *c.retenido != 0)) {
        QString etiqueta = QStringLiteral("Retención IRPF");
        if (c.retenciones.size() == 1 && c.retenciones.front().tasa)
            etiqueta +=
                QStringLiteral(" (") + Porcentaje(c.retenciones.front().tasa) + QLatin1Char(')');
        totales.emplace_back(etiqueta, negativo(c.retenido));
    }
    const ImporteLeido total = c.total;
    // Bajo el total, lo que lo separa del importe a pagar y del que se puede
    // ejecutar, cuando lo hay.
    std::vector<std::pair<QString, QString>> despues;
    const auto distinto = [](const ImporteLeido& a, const ImporteLeido& b) {
        return a && b && *a != *b;
    };
    const auto si = [&](const ImporteLeido& v, const char16_t* etiqueta, bool resta) {
        if (v && *v != 0)
            despues.emplace_back(QString::fromUtf16(etiqueta), resta ? negativo(v) : dinero(v));
    };
    si(c.subvenciones, u"Subvenciones", true);
    si(c.anticipos, u"Anticipos", true);
    si(c.suplidos, u"Suplidos", false);
    si(c.gastosFinancieros, u"Gastos financieros", false);
    if (!despues.empty() || distinto(c.pendiente, total))
        despues.emplace_back(QStringLiteral("Total a pagar"), dinero(c.pendiente));
    const std::size_t antesDeGarantia = despues.size();
    si(c.retenidoGarantia, u"Retenido en garantía", true);
    if (despues.size() > antesDeGarantia || distinto(c.ejecutable, c.pendiente))
        despues.emplace_back(QStringLiteral("Total a ejecutar"), dinero(c.ejecutable));

    const qreal anchoResumen = area_.width() * 0.56;
    const qreal xTotales = area_.left() + anchoResumen + Mm(8);
    const qreal anchoTotales = area_.right() - xTotales;
    // Tipo, base y cuota, a la derecha del nombre del impuesto.
    const qreal colTipo = Mm(16), colBase = Mm(28), colCuota = Mm(26);
    const qreal colImpuesto = anchoResumen - colTipo - colBase - colCuota;
    const std::size_t filas = std::max(resumen.size(), totales.size());
    const qreal altoFila = normal_.Alto() + Mm(1.6);

    elementos.push_back({[this](qreal) { return Mm(5); }});
    for (std::size_t f = 0; f < filas; ++f) {
        elementos.push_back({[=, this](qreal y) {
            if (f < resumen.size()) {
                const Fila& r = resumen[f];
                const Letra& l = f == 0 ? pequenaNegrita_ : normal_;
                const QColor color = f == 0 ? ColorSuave : ColorTexto;
                const qreal yt = y + Mm(0.8) + MismaBase(normal_, l);
                qreal x = area_.left();
                Texto(l, x, yt, colImpuesto, r.impuesto, Qt::AlignLeft, color, true);
                x += colImpuesto;
                Texto(l, x, yt, colTipo, r.tipo, Qt::AlignRight, color, true);
                x += colTipo;
                Texto(l, x, yt, colBase, r.base, Qt::AlignRight, color, true);
                x += colBase;
                Texto(l, x, yt, colCuota, r.cuota, Qt::AlignRight, color, true);
                if (f == 0 || f + 1 == resumen.size())
                    Raya(area_.left(), y + altoFila, area_.left() + anchoResumen, y + altoFila);
            }
            if (f < totales.size()) {
                Texto(normal_, xTotales, y + Mm(0.8), anchoTotales * 0.6, totales[f].first,
                      Qt::AlignLeft, ColorSuave);
                Texto(normal_, xTotales + anchoTotales * 0.4, y + Mm(0.8), anchoTotales * 0.6,
                      totales[f].second, Qt::AlignRight, ColorTexto, true);
            }
            return altoFila;
        }});
    }
    // El total, en negrita, bajo los demás totales.
    elementos.push_back({[=, this](qreal y) {
        const qreal alto = total_.Alto() + Mm(3.5);
        Fondo(QRectF(xTotales - Mm(2), y + Mm(1), anchoTotales + Mm(2), alto - Mm(1)), ColorFondo);
        Raya(xTotales - Mm(2), y + Mm(1), area_.right(), y + Mm(1), ColorAcento, 0.5);
        Texto(total_, xTotales, y + Mm(2.2), anchoTotales * 0.55, QStringLiteral("TOTAL FACTURA"),
              Qt::AlignLeft, ColorAcento);
        Texto(total_, xTotales + anchoTotales * 0.35, y + Mm(2.2), anchoTotales * 0.65 - Mm(0.5),
              dinero(total), Qt::AlignRight, ColorTexto, true);
        qreal usado = alto;
        for (const auto& [etiqueta, valor] : despues) {
            const bool totalParcial = etiqueta.startsWith(QLatin1String("Total"));
            Texto(normal_, xTotales, y + usado + Mm(0.8), anchoTotales * 0.6, etiqueta,
                  Qt::AlignLeft, ColorSuave);
            Texto(totalParcial ? negrita_ : normal_, xTotales + anchoTotales * 0.4,
                  y + usado + Mm(0.8), anchoTotales * 0.6, valor, Qt::AlignRight, ColorTexto, true);
            usado += altoFila;
        }
        return usado;
    }});

    // El pago.
    elementos.push_back({[=, this](qreal y) {
        const qreal y0 = y + Mm(5);
        const qreal x = area_.left() + Mm(3);
        const qreal dentro = area_.width() - Mm(6);
        qreal yi = y0 + Mm(2.5);
        yi += Texto(pequenaNegrita_, x, yi, dentro, QStringLiteral("FORMA DE PAGO"), Qt::AlignLeft,
                    ColorSuave);
        yi += Mm(1);
        std::vector<std::pair<QString, QString>> datos;
        datos.emplace_back(QStringLiteral("Medio"), MedioPago(pie->medioPago));
        if (!pie->iban.isEmpty())
            datos.emplace_back(QStringLiteral("IBAN"), IbanLegible(pie->iban));
        else if (!pie->cuenta.isEmpty())
            datos.emplace_back(QStringLiteral("Cuenta"), pie->cuenta);
        datos.emplace_back(QStringLiteral("Vencimiento"),
                           Fecha(pie->vencimiento, pie->textoVencimiento));
        datos.emplace_back(QStringLiteral("Importe"), dinero(pie->importePago));
        // En dos columnas: medio e IBAN arriba, vencimiento e importe abajo.
        const qreal mitad = dentro / 2;
        const qreal etiqueta = Mm(22);
        for (std::size_t i = 0; i < datos.size(); ++i) {
            const qreal xc = x + (i % 2) * mitad;
            const qreal yc = yi + (i / 2) * (normal_.Alto() + Mm(1));
            Texto(pequena_, xc, yc + MismaBase(normal_, pequena_), etiqueta, datos[i].first,
                  Qt::AlignLeft, ColorSuave);
            Texto(negrita_, xc + etiqueta, yc, mitad - etiqueta - Mm(2), datos[i].second,
                  Qt::AlignLeft, ColorTexto, true);
        }
        yi += ((datos.size() + 1) / 2) * (normal_.Alto() + Mm(1)) + Mm(1.5);
        Marco(QRectF(area_.left(), y0, area_.width(), yi - y0));
        return yi - y;
    }});

    if (pie->firma) {
        const FirmaLeida& f = *pie->firma;
        elementos.push_back({[=, this](qreal y) {
            QString texto = QStringLiteral("Firmada electrónicamente por ") +
                            (f.firmante.isEmpty() ? QStringLiteral("—") : f.firmante);
            if (!f.nif.isEmpty())
                texto += QStringLiteral(" (NIF ") + f.nif + QLatin1Char(')');
            if (f.momento.isValid())
                texto += f.momento.toString(QStringLiteral("' el 'dd/MM/yyyy' a las 'HH:mm:ss"));
            texto += QLatin1Char('.');
            return Mm(3) + Parrafo(normal_, area_.left(), y + Mm(3), area_.width(), texto);
        }});
    }
    return elementos;
}

void Maqueta::Terminar(const PieLeido& pie) {
    if (lineas_ == 0) {
        Texto(pequena_, columnas_[0] + relleno_, y_ + relleno_, area_.width(),
              QStringLiteral("La factura no tiene líneas."), Qt::AlignLeft, ColorSuave);
        y_ += pequena_.Alto() + 2 * relleno_;
    }
    tablaAbierta_ = false;
    const std::vector<Elemento> elementos = BloqueFinal(pie);
    std::vector<qreal> altos;
    qreal alto = 0;
    for (const Elemento& e : elementos) {
        altos.push_back(Medir([&] { return e.dibujar(0); }));
        alto += altos.back();
    }
    if (y_ + alto > abajo_) {
        // Sin pintor (primera pasada): si pasando la última fila a la página
        // siguiente caben allí los totales, se hará así al dibujar.
        if (!pintor_ && lineas_ > 0 && !ultimaEmpezoPagina_ &&
            altoUltima_ + alto <= abajo_ - inicioTablaContinuacion_) {
            saltoAntesDeUltima_ = true;
            ++pagina_;
            return;
        }
        NuevaPagina();
        altos.front() = 0; // el hueco de arriba sobra en una página nueva
    }
    for (std::size_t i = 0; i < elementos.size(); ++i) {
        if (y_ + altos[i] > abajo_ && y_ > inicioContinuacion_ + 0.5)
            NuevaPagina();
        if (altos[i] > 0)
            elementos[i].dibujar(y_);
        y_ += altos[i];
    }
    PiePagina();
}

// ---------------------------------------------------------------------------

// Una pasada: da la fuente a la maqueta. Devuelve los errores de lectura.
QStringList Pasada(const FuenteFactura& fuente, Maqueta& maqueta, QPainter* pintor, Plan& plan) {
    std::optional<CabeceraLeida> cabecera;
    bool terminada = false;
    LectorFacturae::Oyente oyente;
    oyente.AlLeerCabecera = [&](const CabeceraLeida& c) {
        cabecera = c;
        maqueta.Empezar(pintor, *cabecera, plan);
    };
    oyente.AlLeerLinea = [&](const LineaLeida& l) {
        if (cabecera)
            maqueta.Linea(l);
    };
    oyente.AlTerminar = [&](const PieLeido& p) {
        if (!cabecera)
            return;
        if (!pintor) {
            plan.cabecera = *cabecera;
            plan.pie = p;
        }
        maqueta.Terminar(p);
        terminada = true;
    };
    const LectorFacturae::Resultado r = fuente(oyente);
    if (!r.Correcto())
        return r.errores;
    if (!terminada)
        return {QStringLiteral("No se ha podido leer la factura entera.")};
    return {};
}

} // namespace

namespace {

// alEmpezar recibe lo leído en la primera pasada antes de pintar nada (el
// PDF pone así su título).
ResultadoPdf Dibujar(const FuenteFactura& fuente, QPagedPaintDevice& destino,
                     const std::function<void(const Plan&)>& alEmpezar) {
    ResultadoPdf resultado;
    if (!qGuiApp) {
        resultado.errores << QStringLiteral(
            "La vista de la factura necesita una aplicación gráfica.");
        return resultado;
    }
    const FamiliaLetras& letras = LetrasDejaVu();
    if (!letras.error.isEmpty()) {
        resultado.errores << letras.error;
        return resultado;
    }

    Maqueta maqueta(destino, letras.familia);
    Plan plan;
    resultado.errores = Pasada(fuente, maqueta, nullptr, plan);
    if (!resultado.Correcto())
        return resultado;
    plan.paginas = maqueta.Pagina();
    plan.lineas = maqueta.Lineas();
    plan.saltoAntesDeUltima = maqueta.SaltoAntesDeUltima();
    if (alEmpezar)
        alEmpezar(plan);

    QPainter pintor;
    if (!pintor.begin(&destino)) {
        resultado.errores << QStringLiteral("No se puede dibujar en el destino.");
        return resultado;
    }
    pintor.setRenderHint(QPainter::Antialiasing);
    pintor.setRenderHint(QPainter::TextAntialiasing);
    resultado.errores = Pasada(fuente, maqueta, &pintor, plan);
    pintor.end();
    if (resultado.Correcto() &&
        (maqueta.Pagina() != plan.paginas || maqueta.Lineas() != plan.lineas))
        resultado.errores << QStringLiteral("La factura ha cambiado mientras se dibujaba.");
    resultado.paginas = plan.paginas;
    return resultado;
}

} // namespace

FuenteFactura FuenteFichero(const QString& ruta) {
    return [ruta](const LectorFacturae::Oyente& oyente) {
        return LectorFacturae::LeerFichero(ruta, oyente);
    };
}

FuenteFactura FuenteDocumento(Factura& factura) {
    return [&factura](const LectorFacturae::Oyente& oyente) {
        LectorFacturae lector(oyente);
        try {
            EscribirDocumento(factura, [&lector](QByteArrayView trozo) { lector.Dar(trozo); });
        } catch (const ErrorVelandra& e) {
            LectorFacturae::Resultado r;
            r.errores << e.mensaje();
            return r;
        }
        return lector.Terminar();
    };
}

ResultadoPdf DibujarFactura(const FuenteFactura& fuente, QPagedPaintDevice& destino) {
    return Dibujar(fuente, destino, {});
}

ResultadoPdf EscribirPdf(const FuenteFactura& fuente, QIODevice& destino) {
    QPdfWriter pdf(&destino);
    pdf.setPageSize(QPageSize(QPageSize::A4));
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
    pdf.setCreator(QStringLiteral("Velandra " VELANDRA_VERSION));
    return Dibujar(fuente, pdf, [&pdf](const Plan& plan) {
        const CabeceraLeida& c = plan.cabecera;
        const QString numero = c.serie.isEmpty() ? c.numero : c.serie + QLatin1Char(' ') + c.numero;
        pdf.setTitle(QStringLiteral("Factura %1 de %2").arg(numero, c.emisor.NombreVisible()));
    });
}

namespace {

// El PDF va al fichero según se compone, sin tenerlo entero en memoria. Un
// fallo de escritura no atraviesa el código de Qt como excepción: se guarda,
// se deja de escribir y se dice al final.
class DispositivoAtomico : public QIODevice {
public:
    explicit DispositivoAtomico(EscrituraAtomica& destino) : destino_(destino) {
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }
    const QString& Error() const { return error_; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* datos, qint64 bytes) override {
        if (!error_.isEmpty())
            return -1;
        try {
            destino_.Escribir(QByteArrayView(datos, bytes));
        } catch (const ErrorVelandra& e) {
            error_ = e.mensaje();
            return -1;
        }
        return bytes;
    }

private:
    EscrituraAtomica& destino_;
    QString error_;
};

} // namespace

ResultadoPdf GuardarPdf(const FuenteFactura& fuente, const QString& ruta, const QString& entrada) {
    ResultadoPdf resultado;
    try {
        EscrituraAtomica fichero(ruta, entrada.isEmpty() ? QStringList() : QStringList{entrada});
        DispositivoAtomico dispositivo(fichero);
        resultado = EscribirPdf(fuente, dispositivo);
        if (!dispositivo.Error().isEmpty())
            resultado.errores << dispositivo.Error();
        if (resultado.Correcto())
            fichero.Terminar();
    } catch (const ErrorVelandra& e) {
        resultado.errores << e.mensaje();
    }
    return resultado;
}

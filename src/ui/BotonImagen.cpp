/*
 * Builds the windows' icon-only tool buttons. IconoDe looks up a freedesktop theme name for the
 * drawing and uses the system icon when the theme has one; otherwise Dibujado paints a transparent
 * 64×64 pixmap with QPainter. CrearBotonImagen puts that icon at 32×32 on a fixed-size button and
 * uses the hint as both its tooltip and its accessible name. PonerAtajo rebuilds the tooltip from
 * that accessible name, so it has to run after CrearBotonImagen. LetraVentanas supplies the bold
 * font for the windows and for the PDF label.
 */
#include "BotonImagen.h"

#include <QApplication>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

namespace {

// Icono dibujado aquí, para que el botón se entienda aunque el sistema no
// tenga tema de iconos.
QIcon Dibujado(Dibujo dibujo) {
    // All coordinates below are on this 64×64 grid; QIcon scales the pixmap down to the button's
    // 32×32 icon size.
    QPixmap lienzo(64, 64);
    lienzo.fill(Qt::transparent);
    QPainter p(&lienzo);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor azul(32, 96, 168), verde(40, 140, 70), rojo(190, 50, 40), gris(90, 90, 90);
    // Every case sets its own pen before it draws, so this pen only serves as a default.
    QPen trazo(azul, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(trazo);
    // Draws a sheet with a cut top-right corner, going from (40,6) to (52,18), and three text
    // lines, outlined in the given colour on white. Several cases draw it first and then lay a
    // symbol over it.
    auto hoja = [&](QColor color) {
        p.setPen(QPen(color, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::white);
        QPainterPath h;
        h.moveTo(14, 6);
        h.lineTo(40, 6);
        h.lineTo(52, 18);
        h.lineTo(52, 58);
        h.lineTo(14, 58);
        h.closeSubpath();
        p.drawPath(h);
        p.drawLine(22, 28, 44, 28);
        p.drawLine(22, 38, 44, 38);
        p.drawLine(22, 48, 36, 48);
    };
    switch (dibujo) {
    case Dibujo::Importar:
        hoja(gris);
        // A green arrow pointing right into the sheet: the shaft runs from x=4 to x=30, and both
        // head strokes meet at (30,32).
        p.setPen(QPen(verde, 6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(4, 32, 30, 32);
        p.drawLine(22, 24, 30, 32);
        p.drawLine(22, 40, 30, 32);
        break;
    case Dibujo::Generar:
        hoja(azul);
        p.setPen(QPen(verde, 6, Qt::SolidLine, Qt::RoundCap));
        // A plus sign centred at (44,50), in the lower right of the sheet.
        p.drawLine(44, 40, 44, 60);
        p.drawLine(34, 50, 54, 50);
        break;
    case Dibujo::Firmar:
        hoja(azul);
        p.setPen(QPen(rojo, 4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(30, 56, 58, 28);
        p.drawLine(26, 60, 30, 56);
        break;
    case Dibujo::Validar:
    // Validar and Aceptar share the same check mark.
    case Dibujo::Aceptar:
        p.setPen(QPen(verde, 8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawLine(10, 34, 26, 50);
        p.drawLine(26, 50, 54, 16);
        break;
    case Dibujo::Contacto:
        p.setPen(QPen(azul, 4));
        p.setBrush(QColor(220, 232, 248));
        p.drawEllipse(QPointF(32, 32), 26, 26);
        p.setPen(QPen(azul, 7, Qt::SolidLine, Qt::RoundCap));
        p.drawPoint(32, 18);
        p.drawLine(32, 30, 32, 48);
        break;
    case Dibujo::Salir:
    // Salir and Cerrar share the same red cross from corner to corner.
    case Dibujo::Cerrar:
        p.setPen(QPen(rojo, 8, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(14, 14, 50, 50);
        p.drawLine(50, 14, 14, 50);
        break;
    case Dibujo::Guardar:
        p.setPen(QPen(azul, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(QColor(220, 232, 248));
        p.drawRoundedRect(8, 8, 48, 48, 4, 4);
        p.setBrush(Qt::white);
        p.drawRect(18, 8, 28, 18);
        p.drawRect(16, 36, 32, 20);
        break;
    case Dibujo::Carpeta:
        p.setPen(QPen(QColor(170, 120, 20), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(QColor(250, 210, 110));
        p.drawRect(6, 18, 52, 38);
        p.drawRect(6, 10, 22, 8);
        break;
    case Dibujo::AutoFirma:
        p.setPen(QPen(azul, 4));
        p.setBrush(QColor(220, 232, 248));
        p.drawEllipse(QPointF(32, 32), 26, 26);
        p.setPen(QPen(rojo, 4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(18, 42, 26, 30);
        p.drawLine(26, 30, 32, 40);
        p.drawLine(32, 40, 46, 22);
        break;
    case Dibujo::VistaPrevia:
        // La hoja con una lupa encima.
        hoja(azul);
        p.setPen(QPen(gris, 5, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(QColor(220, 232, 248, 200));
        p.drawEllipse(QPointF(40, 40), 12, 12);
        p.drawLine(49, 49, 60, 60);
        break;
    case Dibujo::Registro:
        p.setPen(QPen(azul, 4, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(QColor(220, 232, 248));
        p.drawEllipse(QPointF(32, 22), 12, 12);
        // Angles are in sixteenths of a degree, so 0 to 180*16 draws the upper half of the 44-px
        // circle, forming the shoulders under the head.
        p.drawChord(QRectF(10, 34, 44, 44), 0, 180 * 16);
        break;
    case Dibujo::Concello:
        // Un edificio con frontón y columnas.
        p.setPen(QPen(azul, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(QColor(220, 232, 248));
        p.drawPolygon(QPolygonF({QPointF(6, 24), QPointF(32, 8), QPointF(58, 24)}));
        p.drawLine(8, 56, 56, 56);
        for (int x : {14, 26, 38, 50})
            p.drawLine(x, 28, x, 52);
        break;
    case Dibujo::Libro:
        // Un libro de cuentas cerrado, con su lomo y sus renglones.
        p.setPen(QPen(azul, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(QColor(220, 232, 248));
        p.drawRoundedRect(12, 6, 42, 52, 3, 3);
        p.setBrush(azul);
        p.drawRect(12, 6, 8, 52);
        p.setPen(QPen(azul, 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(28, 20, 46, 20);
        p.drawLine(28, 30, 46, 30);
        p.drawLine(28, 40, 40, 40);
        break;
    case Dibujo::Pdf: {
        hoja(rojo);
        // Only the family and weight come from LetraVentanas; setPixelSize replaces the point size
        // so the text fits the 20-px band whatever the screen density.
        QFont letra = LetraVentanas(11);
        letra.setPixelSize(15);
        p.setFont(letra);
        p.setPen(Qt::white);
        p.setBrush(rojo);
        p.drawRect(4, 36, 40, 20);
        p.drawText(QRect(4, 36, 40, 20), Qt::AlignCenter, QStringLiteral("PDF"));
        break;
    }
    case Dibujo::Hoja:
        p.setPen(QPen(verde, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::white);
        p.drawRect(8, 10, 48, 44);
        p.setPen(QPen(verde, 3));
        for (int y : {21, 32, 43})
            p.drawLine(8, y, 56, y);
        p.drawLine(24, 10, 24, 54);
        p.drawLine(40, 10, 40, 54);
        break;
    case Dibujo::Copia:
        // Dos hojas, una sobre otra, con la flecha de guardar.
        hoja(gris);
        // The second sheet is shifted 8 px left over the grey one. resetTransform undoes the shift
        // so the arrow uses plain coordinates.
        p.translate(-8, 0);
        hoja(azul);
        p.resetTransform();
        p.setPen(QPen(verde, 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawLine(46, 30, 46, 56);
        p.drawLine(38, 48, 46, 56);
        p.drawLine(54, 48, 46, 56);
        break;
    case Dibujo::Certificado:
        // Una tarjeta con su sello y sus dos cintas.
        p.setPen(QPen(azul, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::white);
        p.drawRoundedRect(4, 10, 56, 38, 4, 4);
        p.drawLine(12, 22, 34, 22);
        p.drawLine(12, 32, 28, 32);
        p.setPen(QPen(rojo, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawLine(42, 44, 38, 60);
        p.drawLine(50, 44, 54, 60);
        p.setBrush(QColor(240, 200, 190));
        p.drawEllipse(QPointF(46, 36), 10, 10);
        break;
    }
    return QIcon(lienzo);
}

} // namespace

// Nombre del icono en el tema del sistema (freedesktop) para cada dibujo.
static const char* NombreEnTema(Dibujo dibujo) {
    // An empty string means the theme has no fitting icon, and IconoDe then skips the theme and
    // uses the drawn one.
    switch (dibujo) {
    case Dibujo::Importar:
        return "document-import";
    case Dibujo::Generar:
        return "document-new";
    case Dibujo::Firmar:
        return "document-sign";
    case Dibujo::Validar:
        return "dialog-ok-apply";
    case Dibujo::Contacto:
        return "help-about";
    case Dibujo::Salir:
        return "application-exit";
    case Dibujo::Guardar:
        return "document-save";
    case Dibujo::Cerrar:
        return "window-close";
    case Dibujo::Aceptar:
        return "dialog-ok";
    case Dibujo::Carpeta:
        return "folder-open";
    case Dibujo::AutoFirma:
        return "security-high";
    case Dibujo::Registro:
        return "user-identity";
    case Dibujo::Concello:
        return "go-home";
    case Dibujo::Libro:
        return ""; // no hay uno corriente para un libro de cuentas
    case Dibujo::Pdf:
        return "application-pdf";
    case Dibujo::Hoja:
        return "x-office-spreadsheet";
    case Dibujo::Copia:
        return "document-save-as";
    case Dibujo::VistaPrevia:
        return "document-print-preview";
    case Dibujo::Certificado:
        return ""; // el del tema sería el de un tipo de fichero
    }
    // Reached only for a value outside the enumerators; the empty name again leads to the drawn
    // icon.
    return "";
}

QIcon IconoDe(Dibujo dibujo) {
    // El del tema del sistema si lo tiene; si no, el dibujado aquí.
    const QString nombre = QLatin1String(NombreEnTema(dibujo));
    // hasThemeIcon is checked first because fromTheme returns a null icon for a name the theme
    // lacks, which would leave the button blank.
    if (!nombre.isEmpty() && QIcon::hasThemeIcon(nombre))
        return QIcon::fromTheme(nombre);
    return Dibujado(dibujo);
}

QToolButton* CrearBotonImagen(QWidget* padre, const QString& nombre, const QString& pista,
                              Dibujo dibujo, int ancho, int alto) {
    auto* boton = new QToolButton(padre);
    boton->setObjectName(nombre);
    boton->setIcon(IconoDe(dibujo));
    // The icon stays 32×32 whatever ancho and alto are; the default 100×45 leaves room around it.
    boton->setIconSize(QSize(32, 32));
    boton->setToolButtonStyle(Qt::ToolButtonIconOnly);
    boton->setAutoRaise(false);
    boton->setFixedSize(ancho, alto);
    boton->setToolTip(pista);
    // The accessible name holds only the hint, and PonerAtajo reads it back to rebuild the
    // tooltip.
    boton->setAccessibleName(pista);
    return boton;
}

void PonerAtajo(QToolButton* boton, const QKeySequence& atajo) {
    boton->setShortcut(atajo);
    // NativeText gives the platform's own spelling of the shortcut, such as Ctrl+G.
    const QString texto = atajo.toString(QKeySequence::NativeText);
    // The tooltip is built from accessibleName, not from the current tooltip, so a second call
    // replaces the shortcut instead of appending another. For example, the hint "Generar Factura"
    // with Ctrl+G gives "Generar Factura (Ctrl+G)".
    boton->setToolTip(QStringLiteral("%1 (%2)").arg(boton->accessibleName(), texto));
    boton->setAccessibleDescription(QStringLiteral("Atajo de teclado: %1").arg(texto));
}

QFont LetraVentanas(int puntos) {
    // If Tahoma is not installed, the SansSerif hint lets Qt pick a similar sans-serif family.
    QFont letra(QStringLiteral("Tahoma"), puntos, QFont::Bold);
    letra.setStyleHint(QFont::SansSerif);
    return letra;
}

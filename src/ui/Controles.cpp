/*
 * Factory helpers that build the windows' labels, line edits and group boxes with their objectName
 * set. Small helpers size a field for digits, set text without disturbing editing, and chain the
 * tab order.
 */
#include "Controles.h"

#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

QLabel* Etiqueta(const QString& texto, QWidget* padre, const QString& nombre) {
    auto* etiqueta = new QLabel(texto, padre);
    if (!nombre.isEmpty())
        etiqueta->setObjectName(nombre);
    return etiqueta;
}

QLineEdit* Casilla(const QString& nombre, QWidget* padre, int limite) {
    auto* casilla = ConNombre(new QLineEdit(padre), nombre);
    // A limit of zero or less keeps Qt's default maximum length.
    if (limite > 0)
        casilla->setMaxLength(limite);
    return casilla;
}

QLineEdit* CasillaSoloLectura(const QString& nombre, QWidget* padre) {
    auto* casilla = Casilla(nombre, padre);
    casilla->setReadOnly(true);
    QPalette paleta = casilla->palette();
    paleta.setColor(QPalette::Base, QColor(0xf3, 0xf3, 0xf3));
    casilla->setPalette(paleta);
    return casilla;
}

void AnchoParaCifras(QLineEdit* casilla, int cifras) {
    // The width is the advance of one '0' times the digit count plus 16 px for frame and margins;
    // 4 digits at 7 px each give 44 px.
    casilla->setFixedWidth(casilla->fontMetrics().horizontalAdvance(QLatin1Char('0')) * cifras +
                           16);
}

QGroupBox* Grupo(const QString& titulo, const QString& nombre, QWidget* padre) {
    auto* grupo = ConNombre(new QGroupBox(titulo, padre), nombre);
    grupo->setAutoFillBackground(true);
    return grupo;
}

void PonerTexto(QLineEdit* casilla, const QString& texto) {
    // When the text is equal, returning early leaves the cursor and selection as they were.
    if (casilla->text() == texto)
        return;
    casilla->setText(texto);
    // Only a field without focus is scrolled back to its start; a field being edited keeps its
    // cursor.
    if (!casilla->hasFocus())
        casilla->setCursorPosition(0);
}

void EncadenarTabulacion(const QList<QWidget*>& orden) {
    // Each widget is chained to the one before it, so a list with fewer than two widgets changes
    // nothing.
    for (qsizetype i = 1; i < orden.size(); ++i)
        QWidget::setTabOrder(orden[i - 1], orden[i]);
}

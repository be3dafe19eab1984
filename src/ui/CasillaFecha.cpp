#include "CasillaFecha.h"

#include "FechaTecleada.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>

namespace {

bool EsDeFecha(QChar c) {
    return c.isDigit() || c == u'/' || c == u'-' || c == u'.';
}

// Lo más largo que puede ser una fecha escrita con separadores y algún blanco.
constexpr int LargoMaximo = 12;

} // namespace

CasillaFecha::CasillaFecha(QWidget* padre) : QDateEdit(padre) {
    setCalendarPopup(true);
    setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
}

void CasillaFecha::Mostrar(const QString& texto) {
    // Sin avisar a QDateEdit, que lo interpretaría parte a parte.
    const QSignalBlocker bloqueo(lineEdit());
    lineEdit()->setText(texto);
    lineEdit()->setCursorPosition(int(texto.size()));
    lineEdit()->update();
}

void CasillaFecha::Terminar() {
    escribiendo_ = false;
    tecleado_.clear();
    // La casilla vuelve a enseñar su fecha.
    const QSignalBlocker bloqueo(lineEdit());
    lineEdit()->setText(textFromDateTime(dateTime()));
    if (date() == minimumDate() && !specialValueText().isEmpty())
        lineEdit()->setText(specialValueText());
}

void CasillaFecha::Asentar() {
    if (!escribiendo_)
        return;
    const QString texto = tecleado_;
    const QDate referencia = Referencia();
    Terminar();
    if (texto.trimmed().isEmpty()) {
        TecleadoVacio();
        return;
    }
    const std::optional<QDate> fecha = LeerFechaTecleada(texto, referencia);
    if (fecha && *fecha >= minimumDate() && *fecha <= maximumDate()) {
        setDate(*fecha);
        return;
    }
    Q_EMIT fechaNoValida(MensajeFechaTecleada(texto));
}

void CasillaFecha::keyPressEvent(QKeyEvent* evento) {
    const auto mods = evento->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    const QString texto = evento->text();
    if (mods == Qt::NoModifier && texto.size() == 1 &&
        (EsDeFecha(texto.front()) || (escribiendo_ && texto.front() == u' '))) {
        // La primera tecla empieza una fecha nueva: no se escribe sobre una parte.
        if (!escribiendo_) {
            escribiendo_ = true;
            tecleado_.clear();
        }
        if (tecleado_.size() < LargoMaximo)
            tecleado_ += texto;
        Mostrar(tecleado_);
        evento->accept();
        return;
    }
    if (escribiendo_) {
        switch (evento->key()) {
        case Qt::Key_Backspace:
            tecleado_.chop(1);
            Mostrar(tecleado_);
            evento->accept();
            return;
        case Qt::Key_Escape:
            Terminar();
            evento->accept();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            Asentar();
            break;
        default:
            // Cualquier otra tecla (flechas, Supr...) parte de la fecha asentada.
            Asentar();
            break;
        }
    }
    QDateEdit::keyPressEvent(evento);
}

void CasillaFecha::focusOutEvent(QFocusEvent* evento) {
    Asentar();
    QDateEdit::focusOutEvent(evento);
}

bool CasillaFecha::focusNextPrevChild(bool siguiente) {
    // Tab sale de la casilla, no pasa de día a mes y a año.
    Asentar();
    return QWidget::focusNextPrevChild(siguiente);
}

QValidator::State CasillaFecha::validate(QString& texto, int& posicion) const {
    // Lo tecleado no es aún una fecha: se deja tal cual hasta asentarlo.
    if (escribiendo_)
        return QValidator::Intermediate;
    return QDateEdit::validate(texto, posicion);
}

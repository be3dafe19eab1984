/*
 * Validates line edits as they change; each watched field has a rule that returns a problem text,
 * empty when the text is fine. Vigilar registers a field and rechecks at once. Revisar runs on
 * every textChanged: it marks each failing field with a red border, tooltip and accessible
 * description, then fills the shared label. In brief mode the label names only the failing fields
 * and holds the full "dato: problema" list in its tooltip; otherwise it shows the list itself. The
 * label is shown only while a problem remains.
 */
#include "AvisosCasillas.h"

#include <QLabel>
#include <QLineEdit>

void ReservarSitio(QLabel* aviso, int lineas) {
    QSizePolicy politica = aviso->sizePolicy();
    // Keeping the size while hidden stops the layout from jumping when the warning appears or
    // disappears.
    politica.setRetainSizeWhenHidden(true);
    aviso->setSizePolicy(politica);
    aviso->setMinimumHeight(aviso->fontMetrics().lineSpacing() * lineas);
    aviso->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

AvisosCasillas::AvisosCasillas(QLabel* aviso, QObject* padre, bool breve)
    : QObject(padre), aviso_(aviso), breve_(breve) {
    aviso_->setStyleSheet(QStringLiteral("QLabel { color: #b00000; }"));
    aviso_->setWordWrap(true);
    aviso_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    aviso_->hide();
}

void AvisosCasillas::Vigilar(QLineEdit* casilla, const QString& dato, Regla problema) {
    casillas_.append({casilla, dato, std::move(problema)});
    connect(casilla, &QLineEdit::textChanged, this, &AvisosCasillas::Revisar);
    // Checking right away flags a field that already holds bad text before anything is typed.
    Revisar();
}

QStringList AvisosCasillas::Problemas() const {
    QStringList lista;
    for (const Vigilada& v : casillas_) {
        const QString problema = v.problema(v.casilla->text());
        if (!problema.isEmpty())
            lista << QStringLiteral("%1: %2").arg(v.dato, problema);
    }
    return lista;
}

void AvisosCasillas::Revisar() {
    for (const Vigilada& v : casillas_) {
        const QString problema = v.problema(v.casilla->text());
        v.casilla->setStyleSheet(
            problema.isEmpty()
                ? QString()
                : QStringLiteral("QLineEdit { border: 1px solid #c00000; border-radius: 2px; "
                                 "padding: 1px 2px; }"));
        v.casilla->setToolTip(problema);
        v.casilla->setAccessibleDescription(problema);
    }
    const QStringList problemas = Problemas();
    if (breve_) {
        QStringList datos;
        for (const Vigilada& v : casillas_)
            if (!v.problema(v.casilla->text()).isEmpty())
                datos << v.dato;
        aviso_->setText(QStringLiteral("No vale: %1 (vea la pista de la casilla).")
                            .arg(datos.join(QStringLiteral(", "))));
        aviso_->setToolTip(problemas.join(u'\n'));
    } else {
        aviso_->setText(problemas.join(u'\n'));
    }
    aviso_->setVisible(!problemas.isEmpty());
}

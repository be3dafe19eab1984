/*
 * Implements Dialogos with real Qt dialogs, each modal over padre_. QMessageBox handles messages
 * and questions, QFileDialog handles file and folder choices, and QInputDialog handles text and
 * password prompts. Cancelling gives false, an empty string or std::nullopt, depending on the
 * method.
 */
#include "DialogosQt.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

namespace {

// Ninguno, and any value outside the enumerators, falls through to NoIcon.
QMessageBox::Icon IconoQt(Dialogos::Icono icono) {
    switch (icono) {
    case Dialogos::Icono::Informacion:
        return QMessageBox::Information;
    case Dialogos::Icono::Aviso:
        return QMessageBox::Warning;
    case Dialogos::Icono::Pregunta:
        return QMessageBox::Question;
    case Dialogos::Icono::Error:
        return QMessageBox::Critical;
    case Dialogos::Icono::Ninguno:
        break;
    }
    return QMessageBox::NoIcon;
}

} // namespace

void DialogosQt::Mensaje(const QString& titulo, const QString& texto, Icono icono) {
    QMessageBox caja(IconoQt(icono), titulo, texto, QMessageBox::Ok, padre_);
    // Las rutas y direcciones de los mensajes se pueden copiar.
    caja.setTextInteractionFlags(Qt::TextSelectableByMouse);
    caja.exec();
}

bool DialogosQt::Preguntar(const QString& titulo, const QString& texto) {
    QMessageBox caja(QMessageBox::Question, titulo, texto, QMessageBox::Ok | QMessageBox::Cancel,
                     padre_);
    // With Cancel as the default button, pressing Enter does not confirm by accident; only Ok
    // returns true.
    caja.setDefaultButton(QMessageBox::Cancel);
    return caja.exec() == QMessageBox::Ok;
}

// Unlike Mensaje, the title is always the application name and the icon is always Critical.
void DialogosQt::Error(const QString& texto) {
    QMessageBox caja(QMessageBox::Critical, QStringLiteral("Velandra"), texto, QMessageBox::Ok,
                     padre_);
    caja.setTextInteractionFlags(Qt::TextSelectableByMouse);
    caja.exec();
}

QString DialogosQt::AbrirFichero(const QStringList& filtros, int filtroElegido,
                                 const QString& carpeta) {
    // QList::value returns an empty string for an index out of range, so a bad filtroElegido just
    // preselects no filter.
    QString elegido = filtros.value(filtroElegido);
    return QFileDialog::getOpenFileName(padre_, QString(), carpeta,
                                        filtros.join(QStringLiteral(";;")), &elegido);
}

QString DialogosQt::GuardarFichero(const QStringList& filtros, const QString& extension,
                                   const QString& nombrePropuesto) {
    QFileDialog dialogo(padre_);
    dialogo.setAcceptMode(QFileDialog::AcceptSave);
    dialogo.setNameFilters(filtros);
    dialogo.setDefaultSuffix(extension);
    // La pregunta antes de reemplazar la hace la acción, una sola vez.
    dialogo.setOption(QFileDialog::DontConfirmOverwrite, true);
    // Un nombre sin carpeta se propone en la carpeta personal.
    if (!nombrePropuesto.isEmpty() && QFileInfo(nombrePropuesto).isRelative())
        dialogo.setDirectory(QDir::homePath());
    if (!nombrePropuesto.isEmpty())
        dialogo.selectFile(nombrePropuesto);
    // Both a cancelled dialog and an empty selection return an empty string, which callers read as
    // no file.
    if (dialogo.exec() != QDialog::Accepted || dialogo.selectedFiles().isEmpty())
        return QString();
    return dialogo.selectedFiles().constFirst();
}

QString DialogosQt::ElegirCarpeta(const QString& titulo, const QString& carpeta) {
    return QFileDialog::getExistingDirectory(padre_, titulo,
                                             carpeta.isEmpty() ? QDir::homePath() : carpeta);
}

std::optional<QString> DialogosQt::PedirTexto(const QString& titulo, const QString& etiqueta) {
    bool aceptado = false;
    const QString texto =
        QInputDialog::getText(padre_, titulo, etiqueta, QLineEdit::Normal, QString(), &aceptado);
    // Cancelling gives nullopt, while accepting an empty text gives an empty string, so callers
    // can tell the two apart.
    if (!aceptado)
        return std::nullopt;
    return texto;
}

std::optional<QString> DialogosQt::PedirClave(const QString& titulo, const QString& etiqueta) {
    QInputDialog dialogo(padre_);
    dialogo.setWindowTitle(titulo);
    dialogo.setLabelText(etiqueta);
    dialogo.setTextEchoMode(QLineEdit::Password);
    // These hints ask input methods not to show, learn or predict the typed password.
    dialogo.setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    const bool aceptado = dialogo.exec() == QDialog::Accepted;
    std::optional<QString> clave;
    if (aceptado)
        clave = dialogo.textValue();
    // Que la casilla no guarde su copia más de lo necesario.
    dialogo.setTextValue(QString());
    return clave;
}

#include "ui/DialogosQt.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

bool DialogosQt::ModoPrueba = false;
QQueue<QVariant> DialogosQt::ProximasRespuestas;
QList<DialogosQt::Mostrado> DialogosQt::Mostrados;

namespace {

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

QVariant SiguienteRespuesta() {
    return DialogosQt::ProximasRespuestas.isEmpty() ? QVariant()
                                                    : DialogosQt::ProximasRespuestas.dequeue();
}

} // namespace

void DialogosQt::Mensaje(const QString& titulo, const QString& texto, Icono icono) {
    Mostrados.append({QStringLiteral("mensaje"), titulo, texto, icono, {}, -1});
    if (ModoPrueba)
        return;
    QMessageBox caja(IconoQt(icono), titulo, texto, QMessageBox::Ok, padre_);
    caja.exec();
}

bool DialogosQt::Preguntar(const QString& titulo, const QString& texto) {
    Mostrados.append({QStringLiteral("pregunta"), titulo, texto, Icono::Pregunta, {}, -1});
    if (ModoPrueba)
        return SiguienteRespuesta().toBool();
    QMessageBox caja(QMessageBox::Question, titulo, texto, QMessageBox::Ok | QMessageBox::Cancel,
                     padre_);
    caja.setDefaultButton(QMessageBox::Cancel);
    return caja.exec() == QMessageBox::Ok;
}

void DialogosQt::Error(const QString& texto) {
    Mostrados.append({QStringLiteral("error"), QStringLiteral("Velandra"), texto, Icono::Error, {}, -1});
    if (ModoPrueba)
        return;
    QMessageBox caja(QMessageBox::Critical, QStringLiteral("Velandra"), texto, QMessageBox::Ok,
                     padre_);
    caja.exec();
}

QString DialogosQt::AbrirFichero(const QStringList& filtros, int filtroElegido) {
    Mostrados.append({QStringLiteral("abrir"), {}, {}, Icono::Ninguno, filtros, filtroElegido});
    if (ModoPrueba)
        return SiguienteRespuesta().toString();
    const QString filtro = filtros.value(filtroElegido);
    QString elegido = filtro;
    return QFileDialog::getOpenFileName(padre_, QString(), QString(), filtros.join(QStringLiteral(";;")),
                                        &elegido);
}

QString DialogosQt::GuardarFichero(const QStringList& filtros, const QString& extension,
                                   const QString& nombrePropuesto) {
    Mostrados.append({QStringLiteral("guardar"), {}, nombrePropuesto, Icono::Ninguno, filtros, 0});
    if (ModoPrueba)
        return SiguienteRespuesta().toString();
    QFileDialog dialogo(padre_);
    dialogo.setAcceptMode(QFileDialog::AcceptSave);
    dialogo.setNameFilters(filtros);
    dialogo.setDefaultSuffix(extension);
    // La pregunta antes de reemplazar la hace la acción, una sola vez.
    dialogo.setOption(QFileDialog::DontConfirmOverwrite, true);
    if (!nombrePropuesto.isEmpty())
        dialogo.selectFile(nombrePropuesto);
    if (dialogo.exec() != QDialog::Accepted || dialogo.selectedFiles().isEmpty())
        return QString();
    return dialogo.selectedFiles().constFirst();
}

std::optional<QString> DialogosQt::PedirTexto(const QString& titulo, const QString& etiqueta) {
    Mostrados.append({QStringLiteral("texto"), titulo, etiqueta, Icono::Ninguno, {}, -1});
    if (ModoPrueba) {
        const QVariant v = SiguienteRespuesta();
        if (v.isNull())
            return std::nullopt;
        return v.toString();
    }
    bool aceptado = false;
    const QString texto =
        QInputDialog::getText(padre_, titulo, etiqueta, QLineEdit::Normal, QString(), &aceptado);
    if (!aceptado)
        return std::nullopt;
    return texto;
}

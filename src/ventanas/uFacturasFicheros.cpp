// Lo que "Facturas emitidas" (TFormFacturas) hace con ficheros: abrir la
// factura elegida o su PDF con el programa del sistema, exportar lo filtrado
// a CSV y la copia de seguridad del libro, preguntando antes de reemplazar.
#include "uFacturas.h"

#include "AccionGenerar.h"
#include "CarpetaDatos.h"
#include "Dialogos.h"
#include "Generacion.h"
#include "LibroCsv.h"
#include "Textos.h"

#include <QCoreApplication>
#include <QDate>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace {

// Title of every warning and information dialog this file shows; errors go through
// dialogos_->Error instead.
const QString kTitulo = QStringLiteral("Velandra");

// Abre el fichero con el programa que el sistema tenga para él.
bool AbrirFichero(const QString& ruta) {
    // Hands the path to the desktop as a file URL; false means the system could not open it, which
    // callers turn into a warning.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(ruta));
}

} // namespace

void TFormFacturas::Avisar(const QString& texto) {
    dialogos_->Mensaje(kTitulo, texto, Dialogos::Icono::Aviso);
}

// The isFile check comes first so a moved or deleted file, or a folder at that path, gets its own
// message instead of the generic failure.
void TFormFacturas::AdvSmoothButton1Click() {
    const AsientoFactura* a = Elegida();
    if (!a)
        return;
    if (!QFileInfo(a->Ruta).isFile())
        Avisar(QStringLiteral("No se encuentra el fichero %1: puede que se haya movido o borrado.")
                   .arg(QDir::toNativeSeparators(a->Ruta)));
    else if (!AbrirFichero(a->Ruta))
        Avisar(QStringLiteral("El sistema no pudo abrir el fichero %1.")
                   .arg(QDir::toNativeSeparators(a->Ruta)));
}

void TFormFacturas::DBGrid1DblClick() {
    // A double click on the grid does exactly what the open button does.
    AdvSmoothButton1Click();
}

void TFormFacturas::AdvSmoothButton2Click() {
    const AsientoFactura* a = Elegida();
    if (!a)
        return;
    // Empty when no PDF sits next to the invoice, which is only a warning.
    const QString pdf = PdfDeFactura(a->Ruta);
    if (pdf.isEmpty())
        Avisar(QStringLiteral("La factura %1 no tiene PDF junto a ella.")
                   .arg(SerieNumero(a->Serie, a->Numero)));
    else if (!AbrirFichero(pdf))
        Avisar(QStringLiteral("El sistema no pudo abrir el fichero %1.")
                   .arg(QDir::toNativeSeparators(pdf)));
}

QString TFormFacturas::ElegirDestino(const QString& filtro, const QString& extension,
                                     const QString& propuesto) {
    // El mismo diálogo que el de la factura: ni un enlace ni una carpeta, ni
    // Registro.Ini, el libro, el certificado o el programa.
    QString nombre = propuesto;
    // An empty result means the user cancelled, and both export handlers return on it.
    return ElegirFicheroNuevo(*dialogos_, filtro, extension, nombre, {},
                              FicherosPropios(carpeta_, QCoreApplication::applicationDirPath()));
}

void TFormFacturas::AdvSmoothButton3Click() {
    const FiltroLibro f = Filtro();
    QString propuesto = QStringLiteral("Facturas emitidas");
    // The proposed name follows the filter: year 2024 with quarter 2 gives "Facturas emitidas 2024
    // 2T.csv"; the quarter is ignored without a year, and year 0 leaves "Facturas emitidas.csv".
    if (f.Anio)
        propuesto += QLatin1Char(' ') + QString::number(f.Anio);
    if (f.Anio && f.Trimestre)
        propuesto += QStringLiteral(" %1T").arg(f.Trimestre);
    const QString ruta = ElegirDestino(QStringLiteral("Hojas de cálculo CSV (*.csv)"),
                                       QStringLiteral("csv"), propuesto + QStringLiteral(".csv"));
    if (ruta.isEmpty())
        return;
    try {
        // Writes the rows the model holds now, so the file matches the filtered list; on failure
        // only the error is shown.
        GuardarCsv(ruta, modelo_.Filas());
    } catch (const ErrorVelandra& e) {
        dialogos_->Error(e.mensaje());
        return;
    }
    dialogos_->Mensaje(kTitulo,
                       QStringLiteral("Se exportaron %1 facturas a %2")
                           .arg(modelo_.Filas().size())
                           .arg(QDir::toNativeSeparators(ruta)),
                       Dialogos::Icono::Informacion);
}

void TFormFacturas::AdvSmoothButton4Click() {
    const QString ruta = ElegirDestino(
        QStringLiteral("Libro de facturas (*.db)"), QStringLiteral("db"),
        QStringLiteral("Facturas-copia-%1.db").arg(QDate::currentDate().toString(Qt::ISODate)));
    if (ruta.isEmpty())
        return;
    try {
        LibroAbierto(carpeta_)->CopiaDeSeguridad(ruta);
    } catch (const ErrorVelandra& e) {
        dialogos_->Error(e.mensaje());
        return;
    }
    dialogos_->Mensaje(kTitulo,
                       QStringLiteral("Copia de seguridad del libro de facturas guardada en %1")
                           .arg(QDir::toNativeSeparators(ruta)),
                       Dialogos::Icono::Informacion);
}

QString PdfDeFactura(const QString& ruta) {
    const QString base = QuitarExtension(ruta);
    // Swaps the extension for .pdf, then .PDF: A-7.XML gives A-7.pdf before A-7.PDF. Only regular
    // files count, and the result is empty if neither exists.
    for (const char* extension : {".pdf", ".PDF"}) {
        const QString pdf = base + QLatin1String(extension);
        if (QFileInfo(pdf).isFile())
            return pdf;
    }
    return {};
}

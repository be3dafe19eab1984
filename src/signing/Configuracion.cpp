/*
 * Handles the logic of the signing program's settings window without any widgets. It fixes the
 * command and format combo items, splits a chosen path into folder and file, and loads stored
 * settings. When no folder is stored, it falls back to detecting the program among installed
 * desktop entries. It saves the combo indices back as their texts. Load and save use the same
 * lists, so an index always maps to the same stored text.
 */
#include "Configuracion.h"

#include "Dialogos.h"
#include "Registro.h"

#include <QDir>
#include <QFileInfo>

QStringList ElementosComando() {
    return {QStringLiteral("Sign -certgui"), QStringLiteral("Sign -gui")};
}

QStringList ElementosFormato() {
    return {QStringLiteral("-format AUTO"),     QStringLiteral("-format PADES"),
            QStringLiteral("-format FACTURAE"), QStringLiteral("-format CADES"),
            QStringLiteral("-format XADES"),    QStringLiteral("-format OOXML"),
            QStringLiteral("-format ODF")};
}

// The match is exact and case-sensitive, so "sign -gui" gives -1.
int IndiceExacto(const QStringList& elementos, const QString& texto) {
    return static_cast<int>(elementos.indexOf(texto));
}

// The path is cleaned after converting separators to '/'. Example: "/opt/af//bin/af" gives folder
// "/opt/af/bin" and program "af".
ProgramaElegido PartirRutaPrograma(const QString& ruta) {
    const QFileInfo info(QDir::cleanPath(QDir::fromNativeSeparators(ruta)));
    return {QDir::toNativeSeparators(info.path()), info.fileName()};
}

std::optional<ProgramaElegido> ElegirPrograma(Dialogos& dialogos) {
    // An empty path means the dialog was cancelled.
    const QString ruta = dialogos.AbrirFichero({}, -1);
    if (ruta.isEmpty())
        return std::nullopt;
    return PartirRutaPrograma(ruta);
}

CargaAutoFirma CargarVentanaAutoFirma(const QString& carpetaPrograma,
                                      const QStringList& carpetasAplicaciones) {
    const AjustesAutoFirma ajustes = LeerAutoFirma(carpetaPrograma);
    CargaAutoFirma carga;
    carga.carpeta = ajustes.RUTAPROGRAMA;
    carga.programa = ajustes.PROGRAMA;
    carga.comando = IndiceExacto(ElementosComando(), ajustes.COMANDO);
    carga.formato = IndiceExacto(ElementosFormato(), ajustes.FIRMA);
    // Con una carpeta guardada, exista o no, no se busca nada.
    if (!carga.carpeta.isEmpty())
        return carga;
    // Detection only runs when no folder is stored. The list box then shows every installed
    // program name.
    const std::vector<ProgramaInstalado> programas = ProgramasInstalados(carpetasAplicaciones);
    for (const ProgramaInstalado& p : programas)
        carga.instalados << p.nombre;
    carga.mensaje = TextoDeteccion(carga.instalados);
    const std::optional<AutoFirmaDetectada> autofirma = DetectarAutoFirma(programas);
    if (!autofirma)
        return carga;
    // When the program is listed but its file is missing, only the message changes, and the folder
    // stays empty.
    if (!autofirma->existe) {
        carga.mensaje->append(
            QStringLiteral("AutoFirma aparece como instalado (%1), pero su programa %2 no existe.")
                .arg(QDir::toNativeSeparators(autofirma->entrada),
                     QDir::toNativeSeparators(autofirma->programa)));
        return carga;
    }
    // Instalado y con su programa: la ventana queda lista para guardar, con
    // la orden y el formato de siempre si no había otros.
    const ProgramaElegido elegido = PartirRutaPrograma(autofirma->programa);
    carga.carpeta = elegido.carpeta;
    carga.programa = elegido.programa;
    // Only a combo without a valid stored choice gets the default, so stored choices are kept.
    if (carga.comando < 0)
        carga.comando = IndiceExacto(ElementosComando(), QStringLiteral("Sign -certgui"));
    if (carga.formato < 0)
        carga.formato = IndiceExacto(ElementosFormato(), QStringLiteral("-format FACTURAE"));
    carga.detectada = true;
    carga.mensaje->append(QStringLiteral("Detectado %1: pulse Guardar Cambios para usarlo.")
                              .arg(QDir::toNativeSeparators(autofirma->programa)));
    return carga;
}

// QStringList::value returns an empty string for an index out of range such as -1, so an
// unselected combo is saved as empty text.
void GuardarVentanaAutoFirma(const QString& carpetaPrograma, const QString& carpeta,
                             const QString& programa, int comando, int formato) {
    AjustesAutoFirma ajustes;
    ajustes.RUTAPROGRAMA = carpeta;
    ajustes.PROGRAMA = programa;
    ajustes.COMANDO = ElementosComando().value(comando);
    ajustes.FIRMA = ElementosFormato().value(formato);
    GuardarAutoFirma(carpetaPrograma, ajustes);
}

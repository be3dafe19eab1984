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

int IndiceExacto(const QStringList& elementos, const QString& texto) {
    return static_cast<int>(elementos.indexOf(texto));
}

ProgramaElegido PartirRutaPrograma(const QString& ruta) {
    const QFileInfo info(QDir::cleanPath(QDir::fromNativeSeparators(ruta)));
    return {QDir::toNativeSeparators(info.path()), info.fileName()};
}

std::optional<ProgramaElegido> ElegirPrograma(Dialogos& dialogos) {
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
    if (carga.carpeta.isEmpty()) {
        carga.instalados = BuscarAutoFirma(carpetasAplicaciones);
        carga.mensaje = TextoDeteccion(carga.instalados);
    }
    return carga;
}

void GuardarVentanaAutoFirma(const QString& carpetaPrograma, const QString& carpeta,
                             const QString& programa, int comando, int formato) {
    AjustesAutoFirma ajustes;
    ajustes.RUTAPROGRAMA = carpeta;
    ajustes.PROGRAMA = programa;
    ajustes.COMANDO = ElementosComando().value(comando);
    ajustes.FIRMA = ElementosFormato().value(formato);
    GuardarAutoFirma(carpetaPrograma, ajustes);
}

/*
 * Connects the main window's EstadoPrincipal to the core Importar call. ImportarFactura builds the
 * request, and its callback either records the chosen file with RecordarFicheroElegido or clears
 * the remembered name and paths. RutaDeImportacion later rebuilds a path from what was kept.
 */
#include "EstadoPrincipal.h"

#include "Dialogos.h"
#include "Factura.h"
#include "Importacion.h"
#include "Textos.h"

#include <QFileInfo>

void RecordarFicheroElegido(EstadoPrincipal& estado, const QString& ruta) {
    const QFileInfo info(ruta);
    estado.NombreFichero = QuitarExtension(info.fileName());
    QString carpeta = info.absolutePath();
    // absolutePath has no trailing slash except for the root, so one is added only when it is
    // missing: "/datos/f.ini" gives "/datos/".
    if (!carpeta.endsWith(u'/'))
        carpeta += u'/';
    estado.RutaDelFichero = carpeta;
    estado.FicheroImportado = info.absoluteFilePath();
}

QString RutaDeImportacion(const EstadoPrincipal& estado) {
    if (estado.NombreFichero.isEmpty() && estado.RutaDelFichero.isEmpty())
        return {};
    // From "/datos/" and "FAC1" this gives "/datos/FAC1.XML". If only one of the two is set, it is
    // still joined with the other.
    return estado.RutaDelFichero + estado.NombreFichero + QLatin1String(".XML");
}

bool ImportarFactura(const QString& carpetaPrograma, Factura& factura, EstadoPrincipal& estado,
                     Dialogos& dialogos, const QLocale& idioma) {
    // Los avisos a la ventana, al final, con Importando ya a false.
    Factura::Lote lote(factura);
    estado.Importando = true;
    PeticionImportacion peticion;
    peticion.carpetaPrograma = carpetaPrograma;
    peticion.idioma = idioma;
    peticion.elegirFichero = [&dialogos] {
        return dialogos.AbrirFichero({QStringLiteral("Ficheros Importacion (*.ini)"),
                                      QStringLiteral("Facturas Electrónicas sin firmar (*.xml)"),
                                      QStringLiteral("Todos los archivos (*.*)")},
                                     0);
    };
    // Importa/Factura.Ini se lee sin Importando y olvida el nombre de la
    // última importación; uno elegido se recuerda.
    peticion.alTomar = [&estado](const ResultadoImportacion& r) {
        if (r.elegido) {
            RecordarFicheroElegido(estado, r.fichero);
        } else {
            estado.Importando = false;
            estado.NombreFichero.clear();
            estado.RutaDelFichero.clear();
            estado.FicheroImportado.clear();
        }
    };
    try {
        const ResultadoImportacion r = Importar(factura, peticion);
        estado.Importando = false;
        return r.leida;
    } catch (...) {
        estado.Importando = false;
        throw;
    }
}

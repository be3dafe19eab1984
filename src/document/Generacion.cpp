#include "document/Generacion.h"

#include "document/Documento.h"
#include "invoice/Dialogos.h"
#include "invoice/Error.h"
#include "invoice/Factura.h"
#include "invoice/Textos.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>

namespace {

[[noreturn]] void ErrorEscritura(const QString& ruta, const QString& motivo) {
    throw ErrorVelandra(QStringLiteral("No se pudo escribir el fichero %1: %2")
                            .arg(QDir::toNativeSeparators(ruta), motivo));
}

// Pide el nombre en el diálogo; pregunta antes de reemplazar un fichero que ya
// existe y, si no se quiere, vuelve a ofrecer el diálogo. Vacío si se cancela.
QString ElegirNombre(EstadoPrincipal& estado, Dialogos& dialogos) {
    for (;;) {
        QString nombre = dialogos.GuardarFichero({FiltroFacturaSinFirmar()}, QStringLiteral("XML"),
                                                 estado.UltimoNombreGuardado);
        if (nombre.isEmpty())
            return {};
        if (QuitarExtension(nombre) == nombre)
            nombre += QLatin1String(".XML");
        estado.UltimoNombreGuardado = nombre;
        if (!QFileInfo::exists(nombre))
            return nombre;
        const QString pregunta =
            QStringLiteral("El fichero \"%1\" ya existe.\n¿Desea reemplazarlo?")
                .arg(QDir::toNativeSeparators(nombre));
        if (dialogos.Preguntar(QStringLiteral("Velandra"), pregunta))
            return nombre;
    }
}

} // namespace

QString FiltroFacturaSinFirmar() {
    return QStringLiteral("Facturas Electronicas sin Firmar (*.XML)");
}

PasoDeFirma FirmaConAutoFirma(const QString& carpetaPrograma, Dialogos& dialogos,
                              const EsperaFirma& esperar) {
    return [carpetaPrograma, &dialogos, esperar](const QString& entrada, const QString&) {
        FirmarTrasGenerar(carpetaPrograma, entrada, dialogos, esperar);
    };
}

void GuardarDocumento(const QString& ruta, const QByteArray& texto) {
    // Sin búfer: una escritura a medias (disco lleno, cuota) se ve aquí mismo y
    // no llega a reemplazar el fichero anterior.
    QSaveFile fichero(ruta);
    if (!fichero.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        ErrorEscritura(ruta, fichero.errorString());
    const qint64 escritos = fichero.write(texto);
    const int errorSistema = errno;
    if (escritos != texto.size() || !fichero.flush()) {
        const QString motivo = fichero.error() != QFileDevice::NoError
                                   ? fichero.errorString()
                                   : qt_error_string(errorSistema);
        fichero.cancelWriting();
        ErrorEscritura(ruta, motivo);
    }
    if (!fichero.commit())
        ErrorEscritura(ruta, fichero.errorString());
}

QString GenerarFactura(Factura& factura, EstadoPrincipal& estado, Dialogos& dialogos,
                       const PasoDeFirma& firmar) {
    // Las copias ocultas siempre quedan iguales a las casillas visibles.
    for (std::size_t i = 0; i < factura.Centros.size(); ++i) {
        factura.CentrosOcultos[i].Codigo = factura.Centros[i].Codigo;
        factura.CentrosOcultos[i].Nombre = factura.Centros[i].Nombre;
    }
    if (factura.Emisor.Entidad.isEmpty()) {
        dialogos.Mensaje(QStringLiteral("Velandra"),
                         QStringLiteral("¡¡¡ Debes de cumplimentar los datos bancarios !!!"),
                         Dialogos::Icono::Aviso);
        return {};
    }

    // Entero antes de elegir fichero: un error aquí no deja nada escrito.
    const QByteArray texto = ConstruirDocumento(factura);

    if (!estado.NombreFichero.isEmpty() || !estado.RutaDelFichero.isEmpty()) {
        const QString ruta = estado.RutaDelFichero + estado.NombreFichero + QLatin1String(".XML");
        GuardarDocumento(ruta, texto);
        return ruta;
    }

    const QString nombre = ElegirNombre(estado, dialogos);
    if (nombre.isEmpty())
        return {};
    GuardarDocumento(nombre, texto);
    if (firmar)
        firmar(nombre, NombreSalidaFirma(nombre));
    return nombre;
}

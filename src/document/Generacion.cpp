#include "Generacion.h"

#include "Dialogos.h"
#include "Documento.h"
#include "Error.h"
#include "Factura.h"
#include "Textos.h"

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
        nombre = ConExtensionXml(nombre);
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

using Destino = std::function<void(QByteArrayView)>;

// Escribe en la ruta los trozos que da `producir`, en orden, y reemplaza el
// fichero de forma atómica al final. Sin búfer: una escritura a medias (disco
// lleno, cuota) se ve en ese mismo trozo, corta la escritura y no llega a
// reemplazar el fichero anterior.
void GuardarPorTrozos(const QString& ruta, const std::function<void(const Destino&)>& producir) {
    QSaveFile fichero(ruta);
    if (!fichero.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        ErrorEscritura(ruta, fichero.errorString());
    const auto fallo = [&](int errorSistema) {
        const QString motivo = fichero.error() != QFileDevice::NoError
                                   ? fichero.errorString()
                                   : qt_error_string(errorSistema);
        fichero.cancelWriting();
        ErrorEscritura(ruta, motivo);
    };
    producir([&](QByteArrayView trozo) {
        const qint64 escritos = fichero.write(trozo.data(), trozo.size());
        const int errorSistema = errno;
        if (escritos != trozo.size())
            fallo(errorSistema);
    });
    if (!fichero.flush())
        fallo(errno);
    if (!fichero.commit())
        ErrorEscritura(ruta, fichero.errorString());
}

} // namespace

QString FiltroFacturaSinFirmar() {
    return QStringLiteral("Facturas Electronicas sin Firmar (*.XML)");
}

QString PrepararGeneracion(Factura& factura) {
    // Las copias ocultas siempre quedan iguales a las casillas visibles.
    for (std::size_t i = 0; i < factura.Centros.size(); ++i) {
        factura.CentrosOcultos[i].Codigo = factura.Centros[i].Codigo;
        factura.CentrosOcultos[i].Nombre = factura.Centros[i].Nombre;
    }
    if (factura.Emisor.Entidad.isEmpty())
        return QStringLiteral("¡¡¡ Debes de cumplimentar los datos bancarios !!!");
    return {};
}

QString RutaDeImportacion(const EstadoPrincipal& estado) {
    if (estado.NombreFichero.isEmpty() && estado.RutaDelFichero.isEmpty())
        return {};
    return estado.RutaDelFichero + estado.NombreFichero + QLatin1String(".XML");
}

QString ConExtensionXml(const QString& nombre) {
    return QuitarExtension(nombre) == nombre ? nombre + QLatin1String(".XML") : nombre;
}

void GuardarFactura(Factura& factura, const QString& ruta) {
    // Un error aquí no deja nada escrito. Después el documento va al fichero
    // por trozos según se compone, sin tenerlo entero en memoria.
    PrepararDocumento(factura);
    GuardarPorTrozos(ruta,
                     [&factura](const Destino& destino) { EscribirDocumento(factura, destino); });
}

void GuardarDocumento(const QString& ruta, const QByteArray& texto) {
    GuardarPorTrozos(ruta, [&](const Destino& destino) { destino(texto); });
}

QString GenerarFactura(Factura& factura, EstadoPrincipal& estado, Dialogos& dialogos,
                       const PasoDeFirma& firmar) {
    Factura::Lote lote(factura);
    const QString aviso = PrepararGeneracion(factura);
    if (!aviso.isEmpty()) {
        dialogos.Mensaje(QStringLiteral("Velandra"), aviso, Dialogos::Icono::Aviso);
        return {};
    }
    // Lo que haría fallar el documento se sabe antes de elegir fichero.
    PrepararDocumento(factura);

    const QString importada = RutaDeImportacion(estado);
    if (!importada.isEmpty()) {
        GuardarFactura(factura, importada);
        return importada;
    }

    // Si asentar una línea cambió los totales, que se vean detrás del diálogo.
    factura.AvisarYa();
    const QString nombre = ElegirNombre(estado, dialogos);
    if (nombre.isEmpty())
        return {};
    GuardarFactura(factura, nombre);
    if (firmar)
        firmar(nombre);
    return nombre;
}

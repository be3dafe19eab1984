#include "Generacion.h"

#include "Dialogos.h"
#include "Documento.h"
#include "Error.h"
#include "EscrituraAtomica.h"
#include "Factura.h"
#include "Textos.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Pide el nombre en el diálogo, que propone el de la serie y el número en la
// carpeta de la última factura, y recuerda esa carpeta. Vacío si se cancela.
QString ElegirNombre(const Factura& factura, DestinoGeneracion& destino, Dialogos& dialogos) {
    const QString propio = NombreFacturaPropuesto(factura.Serie, factura.Numero);
    QString propuesto = destino.carpeta.isEmpty() ? propio : QDir(destino.carpeta).filePath(propio);
    const QString nombre =
        ElegirFicheroNuevo(dialogos, FiltroFacturaSinFirmar(), QStringLiteral("XML"), propuesto,
                           destino.entradas, destino.propios);
    destino.ultimoNombre = propuesto;
    if (!nombre.isEmpty())
        destino.carpeta = QFileInfo(nombre).absolutePath();
    return nombre;
}

using Destino = std::function<void(QByteArrayView)>;

// Escribe en la ruta los trozos que da `producir`, en orden, y reemplaza el
// fichero de forma atómica al final: una escritura a medias (disco lleno,
// cuota) corta en ese mismo trozo y no llega a reemplazar el anterior.
void GuardarPorTrozos(const QString& ruta, const QStringList& entradas,
                      const std::function<void(const Destino&)>& producir) {
    EscrituraAtomica fichero(ruta, entradas);
    producir([&](QByteArrayView trozo) { fichero.Escribir(trozo); });
    fichero.Terminar();
}

} // namespace

QString FiltroFacturaSinFirmar() {
    return QStringLiteral("Facturas Electronicas sin Firmar (*.XML)");
}

QString NombreFacturaPropuesto(const QString& serie, const QString& numero) {
    QStringList partes;
    for (const QString& parte : {serie.trimmed(), numero.trimmed()})
        if (!parte.isEmpty())
            partes << parte;
    QString nombre = partes.join(QLatin1Char('-'));
    // Lo que un nombre de fichero no admite en algún sistema pasa a guion.
    static const QString prohibidos = QStringLiteral("/\\:*?\"<>|");
    for (QChar& c : nombre)
        if (c.unicode() < 0x20 || prohibidos.contains(c))
            c = QLatin1Char('-');
    if (nombre.isEmpty() || nombre.startsWith(QLatin1Char('.')))
        nombre.prepend(QStringLiteral("Factura"));
    return nombre + QStringLiteral(".XML");
}

QString PrepararGeneracion(Factura& factura) {
    // Las copias ocultas quedan iguales a las casillas visibles de los centros.
    CopiarCentrosVisibles(factura);
    if (factura.Emisor.Entidad.isEmpty())
        return QStringLiteral("¡¡¡ Debes de cumplimentar los datos bancarios !!!");
    return {};
}

QString ConExtension(const QString& nombre, const QString& extension) {
    return QuitarExtension(nombre) == nombre ? nombre + QLatin1Char('.') + extension : nombre;
}

QString ElegirFicheroNuevo(Dialogos& dialogos, const QString& filtro, const QString& extension,
                           QString& propuesto, const QStringList& entradas,
                           const ProblemaDeNombre& propios) {
    for (;;) {
        QString nombre = dialogos.GuardarFichero({filtro}, extension, propuesto);
        if (nombre.isEmpty())
            return {};
        nombre = ConExtension(nombre, extension);
        propuesto = nombre;
        // Un enlace, una carpeta o un fichero que se está leyendo: se dice y se
        // vuelve a pedir.
        QString problema = ProblemaDestino(nombre, entradas);
        if (problema.isEmpty() && propios)
            problema = propios(nombre);
        if (!problema.isEmpty()) {
            dialogos.Mensaje(QStringLiteral("Velandra"), MensajeNoSeEscribe(nombre, problema),
                             Dialogos::Icono::Aviso);
            continue;
        }
        if (!QFileInfo::exists(nombre))
            return nombre;
        const QString pregunta =
            QStringLiteral("El fichero \"%1\" ya existe.\n¿Desea reemplazarlo?")
                .arg(QDir::toNativeSeparators(nombre));
        if (dialogos.Preguntar(QStringLiteral("Velandra"), pregunta))
            return nombre;
    }
}

void GuardarFactura(Factura& factura, const QString& ruta, const QStringList& entradas) {
    // Un error aquí no deja nada escrito. Después el documento va al fichero
    // por trozos según se compone, sin tenerlo entero en memoria.
    PrepararDocumento(factura);
    GuardarPorTrozos(ruta, entradas,
                     [&factura](const Destino& destino) { EscribirDocumento(factura, destino); });
}

ResultadoComprobacion ComprobarFactura(Factura& factura, const OpcionesComprobacion& opciones) {
    PrepararDocumento(factura);
    ComprobadorDocumento comprobador(opciones);
    EscribirDocumento(factura, [&comprobador](QByteArrayView trozo) { comprobador.Dar(trozo); });
    ResultadoComprobacion resultado = comprobador.Terminar();
    // Una descripción cortada al leerla (importación, pegado) se avisa.
    for (int i = 0; i < factura.Lineas.Cuantas(); ++i)
        if (factura.Lineas.LineaEn(i).DescripcionCortada)
            resultado.hallazgos.push_back(
                {Hallazgo::Gravedad::Aviso, QStringLiteral("Linea:%1").arg(i + 1),
                 QStringLiteral("La descripción de la línea %1 pasaba de %2 caracteres y se ha "
                                "cortado a %2: revísela en Detalle Factura.")
                     .arg(i + 1)
                     .arg(Linea::LargoDescripcion)});
    return resultado;
}

void GuardarDocumento(const QString& ruta, const QByteArray& texto) {
    GuardarPorTrozos(ruta, {}, [&](const Destino& destino) { destino(texto); });
}

QString GenerarFactura(Factura& factura, DestinoGeneracion& destino, Dialogos& dialogos,
                       const PasoDeFirma& firmar, const OpcionesComprobacion& comprobacion,
                       const EscrituraDeFactura& escribir) {
    Factura::Lote lote(factura);
    const QString aviso = PrepararGeneracion(factura);
    if (!aviso.isEmpty()) {
        dialogos.Mensaje(QStringLiteral("Velandra"), aviso, Dialogos::Icono::Aviso);
        return {};
    }
    // Lo que haría fallar el documento se sabe antes de elegir fichero.
    PrepararDocumento(factura);
    // Si asentar una línea cambió los totales, que se vean detrás de los
    // mensajes y del diálogo.
    factura.AvisarYa();
    // Nada que el punto de entrada rechazaría se escribe ni se firma. Se
    // comprueba antes de pedir el nombre: un error no cuesta un diálogo.
    if (!AceptarComprobacion(ComprobarFactura(factura, comprobacion), dialogos,
                             QStringLiteral("La factura tiene errores y no se genera:"),
                             QStringLiteral("¿Generar la factura de todos modos?")))
        return {};

    const auto escribirEn = [&](const QString& ruta) {
        if (escribir)
            escribir(factura, ruta, destino.entradas);
        else
            GuardarFactura(factura, ruta, destino.entradas);
    };
    if (!destino.importada.isEmpty()) {
        escribirEn(destino.importada);
        return destino.importada;
    }

    const QString nombre = ElegirNombre(factura, destino, dialogos);
    if (nombre.isEmpty())
        return {};
    escribirEn(nombre);
    if (firmar)
        firmar(nombre);
    return nombre;
}

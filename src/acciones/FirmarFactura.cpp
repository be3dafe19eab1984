/*
 * Runs the AutoFirma signing for "Firmar Factura" and for the file just written by "Generar
 * Factura", then records each finished signature in the invoice book. Both entry points read the
 * AutoFirma settings. When a program path is set, they go through Firmar, which runs EjecutarFirma
 * on the input and the output name from NombreSalidaFirma, reports what MensajeFirma says, and
 * calls AnotarFirmaEnLibro only for a completed signature. The two entry points differ in how they
 * judge an empty program path and in what they show when it is missing: FirmarFactura warns, while
 * FirmarTrasGenerar returns quietly.
 */
#include "FirmarFactura.h"

#include "AccionFirmar.h"
#include "Dialogos.h"

#include <QDateTime>
#include <QFileInfo>

namespace {

// Sin blancos ni caracteres de control a los lados.
QString Recortar(const QString& texto) {
    // Characters with code 32 or below are dropped from both ends, so "  /opt/af\t" becomes
    // "/opt/af", and a text of only blanks becomes empty.
    qsizetype inicio = 0;
    qsizetype fin = texto.size();
    while (inicio < fin && texto.at(inicio).unicode() <= ' ')
        ++inicio;
    while (fin > inicio && texto.at(fin - 1).unicode() <= ' ')
        --fin;
    return texto.mid(inicio, fin - inicio);
}

RegistroFirma Firmar(const QString& carpeta, const AjustesAutoFirma& ajustes,
                     const QString& entrada, Dialogos& dialogos, const EsperaFirma& esperar) {
    RegistroFirma registro;
    registro.entrada = entrada;
    registro.ajustes = ajustes;
    const QString salida = NombreSalidaFirma(entrada);
    registro.ejecucion = EjecutarFirma(ajustes, entrada, salida, esperar);
    // Una firma que no se hizo nunca pasa por buena: se dice qué falló. La
    // cancelada la pidió el usuario: se le cuenta, sin tono de error.
    const QString mensaje = MensajeFirma(*registro.ejecucion);
    // An empty message means there is nothing to report, yet the book is written only when
    // Firmada() holds.
    if (mensaje.isEmpty()) {
        if (registro.ejecucion->Firmada())
            AnotarFirmaEnLibro(carpeta, entrada, salida, dialogos);
        return registro;
    }
    if (registro.ejecucion->cancelada)
        dialogos.Mensaje(QStringLiteral("Velandra"), mensaje, Dialogos::Icono::Informacion);
    else
        dialogos.Error(mensaje);
    return registro;
}

} // namespace

void AnotarFirmaEnLibro(const QString& carpeta, const QString& entrada, const QString& salida,
                        Dialogos& dialogos) {
    // An input that is not an existing file leaves the book untouched and shows nothing.
    if (!QFileInfo(entrada).isFile())
        return;
    if (const QString aviso = AnotarFirmaHecha(carpeta, entrada, salida); !aviso.isEmpty())
        dialogos.Mensaje(QStringLiteral("Velandra"), aviso, Dialogos::Icono::Aviso);
}

QString ElegirFacturaParaFirmar(const QString& carpetaPrograma, Dialogos& dialogos) {
    return dialogos.AbrirFichero({QStringLiteral("Ficheros Importacion (*.ini)"),
                                  QStringLiteral("Facturas Electrónicas sin firmar (*.xml)"),
                                  QStringLiteral("Todos los archivos (*.*)")},
                                 1, LeerCarpetaFacturas(carpetaPrograma));
}

RegistroFirma FirmarFactura(const QString& carpetaPrograma, Dialogos& dialogos,
                            const EsperaFirma& esperar,
                            const ComprobacionAntesDeFirmar& comprobar) {
    RegistroFirma registro;
    const QString entrada = ElegirFacturaParaFirmar(carpetaPrograma, dialogos);
    // A cancelled file dialog gives back a record with no entrada and no ajustes.
    if (entrada.isEmpty())
        return registro;
    registro.entrada = entrada;
    const AjustesAutoFirma ajustes = LeerAutoFirma(carpetaPrograma);
    // Aquí se mira tal cual se lee: una carpeta de solo blancos cuenta.
    if (ajustes.RUTAPROGRAMA.isEmpty()) {
        registro.ajustes = ajustes;
        dialogos.Mensaje(QStringLiteral("Factura Electrónica"),
                         QStringLiteral("¡¡¡ No se ha detectado AutoFirma !!!"),
                         Dialogos::Icono::Informacion);
        return registro;
    }
    // Nada que el punto de entrada rechazaría llega a la herramienta de firma.
    if (comprobar && !comprobar(entrada)) {
        registro.ajustes = ajustes;
        return registro;
    }
    return Firmar(carpetaPrograma, ajustes, entrada, dialogos, esperar);
}

RegistroFirma FirmarTrasGenerar(const QString& carpetaPrograma, const QString& entrada,
                                Dialogos& dialogos, const EsperaFirma& esperar) {
    const AjustesAutoFirma ajustes = LeerAutoFirma(carpetaPrograma);
    // Unlike FirmarFactura, a path of only blanks counts as missing here and nothing is shown; the
    // record keeps the entry and the settings that were read.
    if (Recortar(ajustes.RUTAPROGRAMA).isEmpty()) {
        RegistroFirma registro;
        registro.entrada = entrada;
        registro.ajustes = ajustes;
        return registro;
    }
    return Firmar(carpetaPrograma, ajustes, entrada, dialogos, esperar);
}

std::function<void(const QString& escrito)>
FirmaConAutoFirma(const QString& carpetaPrograma, Dialogos& dialogos, const EsperaFirma& esperar) {
    // The step keeps its own copies of the folder and the wait but only a reference to dialogos,
    // which must outlive it; the record returned by FirmarTrasGenerar is dropped.
    return [carpetaPrograma, &dialogos, esperar](const QString& escrito) {
        FirmarTrasGenerar(carpetaPrograma, escrito, dialogos, esperar);
    };
}

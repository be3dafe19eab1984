/*
 * Builds the ledger entries for an invoice file that was written or signed, and the extra checks
 * that the ledger and the records mode add before a file is written. Each function opens the
 * folder's ledger through LibroAbierto on every call. RepetidasEnLibro returns a closure that the
 * check runs later with the header it read, so the ledger is looked up only at that point.
 */
#include "AnotarEnLibro.h"

#include "AccionGenerar.h"
#include "Registro.h"

#include <QFileInfo>

AsientoFactura AnotarFichero(const QString& carpeta, const QString& ruta) {
    const AsientoFactura asiento = AsientoDeFichero(ruta);
    return LibroAbierto(carpeta)->Anotar(asiento);
}

AsientoFactura AnotarFirmaDeFichero(const QString& carpeta, const QString& entrada,
                                    const QString& firmada, const QDateTime& momento) {
    return LibroAbierto(carpeta)->AnotarFirmada(AsientoDeFichero(entrada),
                                                QFileInfo(firmada).absoluteFilePath(), momento);
}

HallazgosExtra RepetidasEnLibro(const QString& carpeta, std::function<QByteArray()> huella) {
    // The folder is copied and the hash function is moved into the closure, because the closure is
    // called after RepetidasEnLibro has returned.
    return [carpeta, huella = std::move(huella)](const CabeceraLeida& c,
                                                 const PieLeido&) -> std::vector<Hallazgo> {
        std::optional<AsientoFactura> anterior;
        try {
            anterior = LibroAbierto(carpeta)->EnVigor(c.serie, c.numero);
        } catch (const ErrorVelandra&) {
            // An unreadable ledger adds no finding here. The annotation at write time is what
            // reports it.
            return {};
        }
        // The hash is only computed once an invoice in force shares the series and number. An
        // equal SHA-256 means the same content, so it is not a duplicate.
        if (!anterior || anterior->Sha256 == huella())
            return {};
        return {{Hallazgo::Gravedad::Aviso, QStringLiteral("Numero"), MensajeDuplicado(*anterior)}};
    };
}

OpcionesComprobacion OpcionesComprobacionDe(const QString& carpeta) {
    OpcionesComprobacion opciones;
    // Either chosen mode, NO VERIFACTU or VERIFACTU, turns on the registry rules. Only SinElegir
    // leaves them off.
    opciones.reglasRegistro = LeerModoRegistros(carpeta).Modo != ModoRegistros::SinElegir;
    return opciones;
}

OpcionesComprobacion ComprobacionAntesDeEscribir(const QString& carpeta, Factura& factura) {
    OpcionesComprobacion opciones = OpcionesComprobacionDe(carpeta);
    // The lambda holds `factura` by reference, so `factura` must outlive the returned options and
    // every check run with them.
    opciones.extra = RepetidasEnLibro(carpeta, [&factura] { return HuellaDocumento(factura); });
    return opciones;
}

#include "RegistrosAlGenerar.h"

#include "AlmacenRegistros.h"
#include "Certificado.h"
#include "CodigoQr.h"
#include "ColaEnvio.h"
#include "DatosFactura.h"
#include "Declaracion.h"
#include "Error.h"
#include "Factura.h"
#include "LibroAbierto.h"
#include "RectificativaRegistro.h"
#include "Registro.h"
#include "RegistrosDelLibro.h"
#include "TIniFile.h"

#include <QFileInfo>
#include <QSqlQuery>
#include <memory>

namespace {

bool HayEventoInicio(QSqlDatabase& db, const QString& nif) {
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT 1 FROM eventos WHERE nif_obligado = ? AND tipo = ? LIMIT 1"));
    q.addBindValue(nif);
    q.addBindValue(EventoInicioNoVerifactu().tipo);
    if (!q.exec())
        throw ErrorVelandra(
            QStringLiteral("No se pudieron leer los registros de evento del libro."));
    return q.next();
}

// El libro de la carpeta ya tiene algún registro de facturación.
bool LibroConRegistros(const QString& carpetaPrograma) {
    const QString ruta = LibroFacturas::RutaLibro(carpetaPrograma);
    if (!QFileInfo(ruta).isFile())
        return false;
    bool hay = false;
    try {
        ConBaseDeRegistros(ruta, UsoBase::SoloLeer, [&hay](QSqlDatabase& db) {
            if (!HayTablasDeRegistros(db))
                return;
            QSqlQuery q(db);
            hay = q.exec(QStringLiteral("SELECT 1 FROM registros LIMIT 1")) && q.next();
        });
    } catch (const ErrorVelandra&) {
        // Un libro que no se lee lo dice quien lo abre para anotar.
    }
    return hay;
}

// Lo que no deja generar ni anotar sin registro lo que dejó pendiente un
// proceso muerto, por ese motivo.
PasoRegistros Impedido(const QString& motivo) {
    PasoRegistros e;
    e.impide = motivo;
    e.alGenerar = [motivo](QSqlDatabase&, const AsientoFactura&) { throw ErrorVelandra(motivo); };
    return e;
}

} // namespace

ModoRegistros ModoAlGenerar(const QString& carpetaPrograma) {
    const AjustesModo ajustes = LeerModoRegistros(carpetaPrograma);
    if (!ajustes.Desconocido.isEmpty())
        throw ErrorVelandra(QStringLiteral("El modo «%1» de Registro.Ini (sección VERIFACTU, "
                                           "clave MODO) no es «NO VERIFACTU» ni «VERIFACTU»: no "
                                           "se genera nada.")
                                .arg(ajustes.Desconocido));
    return ajustes.Modo;
}

QString MensajeSinRegistro() {
    return QStringLiteral("No se ha hecho registro de facturación: aún no se ha elegido el modo "
                          "(VERI*FACTU o no) en el registro.");
}

PasoRegistros RegistrosAlGenerar(const QString& carpetaPrograma,
                                 const CertificadoFirma* certificado) {
    PasoRegistros e;
    ModoRegistros modo = ModoRegistros::SinElegir;
    try {
        modo = ModoAlGenerar(carpetaPrograma);
    } catch (const ErrorVelandra& error) {
        // Un modo que no se entiende no genera facturas sin registro, ni
        // anota sin el suyo lo que dejó pendiente un proceso muerto.
        return Impedido(error.mensaje());
    }
    if (modo == ModoRegistros::SinElegir) {
        // Sin modo no hay registro, salvo que el libro ya los lleve: entonces
        // el modo se ha perdido (o Registro.Ini no se lee), no falta elegirlo.
        if (LibroConRegistros(carpetaPrograma))
            return Impedido(QStringLiteral(
                "El libro de facturas ya tiene registros de facturación, pero Registro.Ini no "
                "dice en qué modo se hacen (sección VERIFACTU, clave MODO) o no se puede leer: "
                "no se genera nada. Vuelva a elegir el modo en «Registro Aplicación»."));
        return e;
    }
    e.reglasRegistro = true;
    const EntornoQr entorno =
        modo == ModoRegistros::Verifactu &&
                LeerModoRegistros(carpetaPrograma).Entorno == EntornoRegistros::Pruebas
            ? EntornoQr::Pruebas
            : EntornoQr::Produccion;
    e.urlQr = [modo, entorno, carpetaPrograma](Factura& factura) {
        // Se pide antes de escribir cada factura: lo que su registro
        // necesitará del libro se mira aquí, sin haber escrito nada.
        std::shared_ptr<LibroFacturas> libro;
        try {
            libro = LibroAbierto(carpetaPrograma);
        } catch (const ErrorLibro&) {
            // Un libro que no se abre lo dice la generación, como siempre.
        }
        if (libro)
            ComprobarEnLibroAntesDeEscribir(*libro, factura);
        const auto url = modo == ModoRegistros::Verifactu ? UrlQrVerifactu : UrlQrNoVerifactu;
        return url(factura.Emisor.NIF.trimmed().toUpper(),
                   NumSerieRegistro(factura.Serie, factura.Numero), factura.FechaFactura,
                   ImporteTotalRegistro(factura), entorno);
    };
    const Productor productor = ProductorVelandra(carpetaPrograma);
    if (productor.nif.size() != 9 || productor.idSistema.size() != 2)
        e.impide = QStringLiteral("Este Velandra no tiene los datos de su productor (NIF e "
                                  "identificador del sistema), que lleva cada registro de "
                                  "facturación: no se genera nada. Quien distribuye el programa "
                                  "los pone al compilarlo o en Registro.Ini (sección "
                                  "PRODUCTOR).");
    else if (modo == ModoRegistros::NoVerifactu && LeerCertificadoFirma(carpetaPrograma).isEmpty())
        e.impide = QStringLiteral("En modo NO VERIFACTU cada registro de facturación se firma con "
                                  "el certificado de «Certificado de firma», y no hay ninguno "
                                  "elegido: no se genera nada.");
    else if (modo == ModoRegistros::NoVerifactu && !certificado)
        e.impide = QStringLiteral("En modo NO VERIFACTU cada registro de facturación se firma con "
                                  "el certificado de «Certificado de firma», y no se ha abierto "
                                  "con su contraseña: no se genera nada.");
    else if (modo == ModoRegistros::NoVerifactu) {
        // Lo que impediría firmar el registro se sabe antes de componer nada.
        if (const QString motivo = certificado->MotivoRechazo(QDateTime::currentDateTime());
            !motivo.isEmpty())
            e.impide = motivo + QStringLiteral(" En modo NO VERIFACTU cada registro de "
                                               "facturación se firma con él: no se genera nada.");
    }
    // El número de instalación se pide al hacer el primer registro, no antes.
    auto sistema = std::make_shared<std::optional<SistemaInformatico>>();
    e.conFactura = [carpetaPrograma, certificado, modo,
                    sistema](QSqlDatabase& db, const AsientoFactura& anotado,
                             const FacturaParaRegistro& factura) {
        if (modo == ModoRegistros::NoVerifactu && !certificado)
            throw ErrorVelandra(QStringLiteral("Sin la contraseña del certificado no se puede "
                                               "firmar el registro de facturación de %1: se hará "
                                               "al generar la próxima factura.")
                                    .arg(anotado.Ruta));
        if (!*sistema)
            *sistema = SistemaVelandra(carpetaPrograma, AsegurarNumeroInstalacion(carpetaPrograma));
        const DatosRegistroAlta datos = DatosAltaDe(factura, db, anotado.Sha256);
        const QDateTime momento = QDateTime::currentDateTime();
        if (modo == ModoRegistros::NoVerifactu) {
            if (!HayEventoInicio(db, datos.idEmisor))
                AnotarEvento(db, EventoInicioNoVerifactu(), {datos.nombreEmisor, datos.idEmisor},
                             **sistema, *certificado, momento);
            AnotarRegistroAlta(db, datos, **sistema, certificado, momento);
            return;
        }
        const RegistroAnotado r = AnotarRegistroAlta(db, datos, **sistema, nullptr, momento);
        if (r.nuevo)
            ColaEnvio::EncolarEnTransaccion(
                db, {{r.orden, datos.idEmisor, datos.nombreEmisor, r.xml}}, momento);
    };
    // Lo que dejó pendiente un proceso muerto: lo recogido, leyendo el fichero.
    e.alGenerar = [conFactura = e.conFactura](QSqlDatabase& db, const AsientoFactura& anotado) {
        conFactura(db, anotado, LeerParaRegistro(anotado.Ruta));
    };
    return e;
}

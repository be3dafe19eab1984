// velandra-cli registros anular SERIE NUMERO FECHA: el registro de anulación
// de una factura expedida por error, como «Anular registro» en "Facturas
// emitidas". Antes dice qué supone y pide que se confirme (en el terminal, o
// con --confirmar); en «NO VERI*FACTU» pide la contraseña del certificado
// para firmarlo (o --clave-stdin).
#include "AnularRegistro.h"
#include "Certificado.h"
#include "ClaveCli.h"
#include "Error.h"
#include "FechaTecleada.h"
#include "LibroFacturas.h"
#include "Orden.h"
#include "Registro.h"
#include "RegistrosCli.h"

#include <cstdio>
#include <optional>

namespace {

std::optional<QDate> FechaDeArgumento(const QString& texto) {
    const QDate iso = QDate::fromString(texto, Qt::ISODate);
    if (iso.isValid())
        return iso;
    return LeerFechaTecleada(texto, QDate());
}

// La respuesta del usuario en el terminal: "s" o "sí" anulan.
bool ConfirmaEnTerminal(const QString& pregunta) {
    Escribir(stderr, pregunta);
    std::fputs(QStringLiteral("Escriba «s» para anular: ").toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
    char linea[64] = {};
    if (!std::fgets(linea, sizeof linea, stdin))
        return false;
    const QString respuesta = QString::fromLocal8Bit(linea).trimmed().toLower();
    return respuesta == u"s" || respuesta == u"sí" || respuesta == u"si";
}

} // namespace

int RegistrosAnular(const Argumentos& args) {
    const QStringList& p = args.Posicionales();
    if (p.size() != 3)
        return ErrorUso(QStringLiteral("«registros anular» lleva la serie, el número y la fecha de "
                                       "la factura (la serie puede ir vacía: \"\")."));
    const std::optional<QDate> fecha = FechaDeArgumento(p[2]);
    if (!fecha)
        return ErrorUso(MensajeFechaTecleada(p[2]));
    const QString carpeta = CarpetaDelPrograma();
    // Sin modo no hay nada que anular: se dice antes de preguntar.
    if (const QString motivo = MotivoSinAnulaciones(carpeta, SerieNumero(p[0], p[1]));
        !motivo.isEmpty()) {
        Escribir(stderr, motivo);
        return SalidaDatos;
    }
    const ModoRegistros modo = LeerModoRegistros(carpeta).Modo;
    const bool conClave = modo == ModoRegistros::NoVerifactu;
    if (conClave && !args.Tiene(QStringLiteral("--clave-stdin")) && !EntradaEsTerminal())
        return ErrorUso(QStringLiteral("en el modo «NO VERI*FACTU» el registro de anulación se "
                                       "firma y no hay un terminal donde preguntar la contraseña "
                                       "del certificado: désela con --clave-stdin."));
    const QString pregunta = PreguntaAnulacion(SerieNumero(p[0], p[1]), *fecha, modo);
    if (!args.Tiene(QStringLiteral("--confirmar"))) {
        // La contraseña por la entrada estándar no deja preguntar por ella.
        if (!EntradaEsTerminal() || args.Tiene(QStringLiteral("--clave-stdin"))) {
            Escribir(stderr, pregunta);
            return ErrorUso(QStringLiteral("anular no se puede deshacer: tras leer lo que supone, "
                                           "confírmelo con --confirmar."));
        }
        if (!ConfirmaEnTerminal(pregunta)) {
            Escribir(stderr, QStringLiteral("No se ha anulado nada."));
            return SalidaDatos;
        }
    }
    std::shared_ptr<const CertificadoFirma> certificado;
    if (conClave) {
        const QString ruta = CertificadoElegido(
            carpeta, QStringLiteral("En el modo «NO VERI*FACTU» el registro de anulación se "
                                    "firma, y no hay certificado: elíjalo en «Certificado de "
                                    "firma». No se ha anulado nada."));
        certificado = CertificadoEnSesion(carpeta, ruta, QStringLiteral("no se ha anulado nada"));
    }
    const ResultadoAnulacion r =
        AnularRegistroFactura(carpeta, p[0], p[1], *fecha, certificado.get());
    Escribir(stdout, r.Mensaje());
    return SalidaBien;
}

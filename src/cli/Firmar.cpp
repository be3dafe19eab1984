// velandra-cli firmar: firma una factura Facturae sin firmar con el
// certificado del propio proveedor (un fichero PKCS#12), sin AutoFirma. La
// firmada va junto a ella con el nombre que le daría AutoFirma (...XSIG), o
// en --salida; después se anota en el libro de facturas.
//
// Antes de pedir la contraseña se mira todo lo que no la necesita: la
// factura (la comprobación: con errores no se firma; los avisos se dicen),
// el destino y que el certificado se pueda leer. La contraseña se pide en el
// terminal sin eco o, con --clave-stdin, se lee de la primera línea de la
// entrada estándar; nunca se escribe y se borra de la memoria en cuanto ha
// abierto el certificado.
#include "AccionFirmar.h"
#include "Certificado.h"
#include "ClaveCli.h"
#include "ClaveSecreta.h"
#include "Comprobacion.h"
#include "Error.h"
#include "EscrituraAtomica.h"
#include "Firma.h"
#include "FirmaXades.h"
#include "Orden.h"
#include "VerificacionFirma.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace {

void Aviso(const QString& texto) {
    Escribir(stderr, QStringLiteral("Aviso: ") + texto);
}

int Firmar(const QStringList& argumentos) {
    const Argumentos args(argumentos, {QStringLiteral("--certificado"), QStringLiteral("--salida")},
                          {QStringLiteral("--clave-stdin")});
    if (!args.Error().isEmpty())
        return ErrorUso(args.Error());
    if (args.Posicionales().isEmpty())
        return ErrorUso(QStringLiteral("falta la factura que firmar."));
    if (args.Posicionales().size() > 1)
        return ErrorUso(QStringLiteral("sobra el argumento \"%1\".").arg(args.Posicionales()[1]));
    const QString certificado = args.Valor(QStringLiteral("--certificado"));
    if (certificado.isEmpty())
        return ErrorUso(QStringLiteral("falta el certificado: --certificado FICHERO.p12."));
    if (!args.Tiene(QStringLiteral("--clave-stdin")) && !EntradaEsTerminal())
        return ErrorUso(QStringLiteral("no hay un terminal donde preguntar la contraseña del "
                                       "certificado: désela en la primera línea de la entrada "
                                       "estándar con --clave-stdin."));
    const QString fichero = args.Posicionales().front();
    const QString pedida = args.Valor(QStringLiteral("--salida"));

    try {
        ComprobarLegible(fichero, QStringLiteral("la factura"));
        const QString entrada = QFileInfo(fichero).absoluteFilePath();
        // Un enlace no tiene "junto a": /dev/stdin daría /dev/stdXSIG.
        if (pedida.isEmpty() && QFileInfo(fichero).isSymLink())
            throw ErrorVelandra(
                QStringLiteral("La factura %1 es un enlace simbólico: la firmada no se escribe "
                               "junto a él; indique dónde con --salida.")
                    .arg(QDir::toNativeSeparators(fichero)));
        const QString salida = pedida.isEmpty() ? NombreSalidaFirma(entrada)
                                                : SalidaPedida(pedida, QStringLiteral("XSIG"));
        ComprobarSalida(salida, {entrada, certificado});
        ComprobarLegible(certificado, QStringLiteral("el certificado"));

        // Comprobar (con errores no se firma; los avisos se dicen), pedir la
        // contraseña, firmar, verificar y anotar: la misma acción que la
        // ventana.
        PeticionFirma peticion;
        peticion.carpeta = CarpetaDelPrograma();
        peticion.entrada = entrada;
        peticion.salida = salida;
        const ResultadoFirmaPropia r = FirmarFacturaPropia(
            peticion,
            [&] {
                const ClaveSecreta clave = LeerClave(QStringLiteral("no se firma nada"));
                return std::optional<CertificadoFirma>(CertificadoFirma::Abrir(certificado, clave));
            },
            [](const QStringList& avisos) {
                for (const QString& a : avisos)
                    Aviso(a);
                return true;
            });
        if (!r.errores.isEmpty())
            throw ErrorVelandra(r.errores.join(u'\n'));
        // La firma está hecha aunque el libro no la pueda anotar.
        if (!r.avisoLibro.isEmpty())
            Escribir(stderr, r.avisoLibro);
        Escribir(stdout, QDir::toNativeSeparators(salida));
        return SalidaBien;
    } catch (const ErrorVelandra& e) {
        Escribir(stderr, e.mensaje());
        return SalidaDatos;
    }
}

} // namespace

OrdenCli OrdenFirmar() {
    return {
        QStringLiteral("firmar"),
        QStringLiteral("firmar FACTURA.XML --certificado FICHERO.p12 [--salida FICHERO.XSIG]\n"
                       "                       [--clave-stdin]"),
        QStringLiteral("Firma la factura electrónica con el certificado del proveedor (PKCS#12,\n"
                       ".p12 o .pfx), sin AutoFirma: XAdES-EPES con la política de Facturae 3.1.\n"
                       "La firmada va junto a ella, con su nombre sin sus tres últimas letras y\n"
                       "XSIG (f.XML da f.XSIG), o en --salida; muestra su ruta y anota la firma\n"
                       "en el libro de facturas. Antes comprueba la factura, como «comprobar»:\n"
                       "con errores no la firma. Un certificado caducado, sin uso de firma o con\n"
                       "una clave RSA de menos de 2048 bits no firma.\n"
                       "La contraseña se pregunta en el terminal, sin eco; con --clave-stdin se\n"
                       "lee de la primera línea de la entrada estándar. Nunca se guarda."),
        Firmar};
}

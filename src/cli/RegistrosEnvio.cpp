// velandra-cli registros enviar / registros estado: el envío de los
// registros de facturación a la Agencia Tributaria en modo VERI*FACTU. La
// cola vive en el libro (Facturas.db, junto a Registro.Ini); el certificado es
// el de Registro.Ini (CERTIFICADO, FICHERO) y su contraseña se pide como en
// «firmar».
#include "AjustesEnvio.h"
#include "Certificado.h"
#include "ClaveCli.h"
#include "ColaEnvio.h"
#include "CredencialEnvio.h"
#include "Error.h"
#include "LibroFacturas.h"
#include "Orden.h"
#include "Registro.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString Hora(const QDateTime& t) {
    return t.toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
}

QString Linea(const EstadoRegistroEnvio& e) {
    return QStringLiteral("%1 (registro %2): %3")
        .arg(e.Factura.Texto())
        .arg(e.Id)
        .arg(e.Explicacion());
}

// Facturas.db de la carpeta, con el libro ya creado o puesto al día: sus
// tablas van antes que las del envío.
QString BaseConLibro(const QString& carpeta) {
    const LibroFacturas libro(carpeta);
    return libro.Ruta();
}

// La cola del libro de la carpeta.
struct ColaDelLibro {
    explicit ColaDelLibro(const QString& carpeta)
        : conexion(BaseConLibro(carpeta)), cola(conexion.Base()) {}
    ConexionEnvio conexion;
    ColaEnvio cola;
};

int Enviar(const Argumentos& args) {
    const QString carpeta = CarpetaDelPrograma();
    const AjustesEnvio ajustes = LeerAjustesEnvio(carpeta);
    if (!ajustes.ModoVerifactu)
        throw ErrorVelandra(QStringLiteral("El modo VERI*FACTU no está elegido (Registro.Ini, "
                                           "sección VERIFACTU, clave MODO): no se envía nada a la "
                                           "Agencia Tributaria."));
    ColaDelLibro c(carpeta);
    const CuentasEnvio antes = c.cola.Cuentas();
    const qsizetype detenidos = [&] {
        qsizetype n = 0;
        for (const EstadoRegistroEnvio& e : c.cola.PorAtender())
            n += e.Estado == EstadoEnvio::Pendiente && e.Detenido;
        return n;
    }();
    if (antes.Pendientes == 0 && detenidos == 0) {
        Escribir(stdout, QStringLiteral("No hay registros esperando su envío."));
        return SalidaBien;
    }
    if (const QDateTime hasta = c.cola.EsperaHasta();
        hasta.isValid() && antes.Pendientes + detenidos < MaximoRegistrosPeticion) {
        Escribir(stdout, QStringLiteral("Esperando su envío: %1. La Agencia Tributaria pide "
                                        "esperar entre envíos: el próximo podrá salir el %2.")
                             .arg(antes.Pendientes + detenidos)
                             .arg(Hora(hasta)));
        return SalidaBien;
    }
    const QString fichero = LeerCertificadoFirma(carpeta);
    if (fichero.isEmpty())
        throw ErrorVelandra(QStringLiteral("No hay certificado con que presentarse a la Agencia "
                                           "Tributaria: elíjalo en «Certificado de firma» "
                                           "(Registro.Ini, sección CERTIFICADO, clave FICHERO)."));
    const QString certificado = QDir(carpeta).absoluteFilePath(fichero);
    ComprobarLegible(certificado, QStringLiteral("el certificado"));
    // La contraseña solo se pide si hay algo que enviar.
    if (!args.Tiene(QStringLiteral("--clave-stdin")) && !EntradaEsTerminal())
        return ErrorUso(QStringLiteral("no hay un terminal donde preguntar la contraseña del "
                                       "certificado: désela en la primera línea de la entrada "
                                       "estándar con --clave-stdin."));
    const CredencialEnvio credencial = [&] {
        const ClaveSecreta clave = LeerClave(QStringLiteral("no se envía nada"));
        return CredencialEnvio::DesdeCertificado(CertificadoFirma::Abrir(certificado, clave));
    }();

    OpcionesEnvio opciones;
    opciones.Ahora = true;
    const ResultadoEnvio r = c.cola.EnviarPendientes(ajustes, credencial, opciones);
    if (r.OtroProceso) {
        Escribir(stderr, QStringLiteral("Otro proceso de Velandra está enviando los registros "
                                        "ahora mismo: no se ha enviado nada."));
        return SalidaDatos;
    }
    bool mal = false;
    for (const SalidaRegistro& s : r.Registros) {
        Escribir(stdout, Linea(s.Registro));
        mal = mal || s.Resultado == Desenlace::Incorrecto || s.Resultado == Desenlace::Detenido ||
              s.Resultado == Desenlace::Reintentar;
    }
    for (const QString& a : r.Avisos)
        Escribir(stderr, a);
    if (r.Pendientes > 0)
        Escribir(stdout, QStringLiteral("Esperando su envío: %1; el próximo envío podrá "
                                        "salir el %2.")
                             .arg(r.Pendientes)
                             .arg(Hora(r.ProximoEnvio)));
    return mal ? SalidaDatos : SalidaBien;
}

int Estado(const Argumentos& args) {
    ColaDelLibro c(CarpetaDelPrograma());
    if (!args.Posicionales().isEmpty()) {
        bool bien = false;
        const qint64 id = args.Posicionales().front().toLongLong(&bien);
        const std::optional<EstadoRegistroEnvio> e = bien ? c.cola.Estado(id) : std::nullopt;
        if (!e)
            throw ErrorVelandra(QStringLiteral("No hay ningún registro %1 en la cola de envío.")
                                    .arg(args.Posicionales().front()));
        Escribir(stdout, Linea(*e));
        return SalidaBien;
    }
    const CuentasEnvio n = c.cola.Cuentas();
    Escribir(stdout, QStringLiteral("Esperando su envío: %1").arg(n.Pendientes) +
                         (n.Reintentando > 0
                              ? QStringLiteral(" (%1 tras un intento fallido)").arg(n.Reintentando)
                              : QString()));
    Escribir(stdout, QStringLiteral("Rechazados o detenidos: %1").arg(n.Fallidos));
    Escribir(stdout, QStringLiteral("Aceptados con errores: %1").arg(n.ConErrores));
    Escribir(stdout, QStringLiteral("Enviados: %1").arg(n.Enviados));
    if (const QDateTime hasta = c.cola.EsperaHasta(); hasta.isValid() && n.Pendientes > 0)
        Escribir(stdout, QStringLiteral("Próximo envío: el %1").arg(Hora(hasta)));
    for (const EstadoRegistroEnvio& e : c.cola.PorAtender())
        Escribir(stdout, Linea(e));
    return SalidaBien;
}

int Registros(const QStringList& argumentos) {
    if (argumentos.isEmpty())
        return ErrorUso(QStringLiteral("falta qué hacer con los registros: enviar o estado."));
    const QString que = argumentos.front();
    const Argumentos args(argumentos.mid(1), {}, {QStringLiteral("--clave-stdin")});
    if (!args.Error().isEmpty())
        return ErrorUso(args.Error());
    try {
        if (que == QLatin1String("enviar")) {
            if (!args.Posicionales().isEmpty())
                return ErrorUso(
                    QStringLiteral("sobra el argumento \"%1\".").arg(args.Posicionales().front()));
            return Enviar(args);
        }
        if (que == QLatin1String("estado")) {
            if (args.Posicionales().size() > 1 || args.Tiene(QStringLiteral("--clave-stdin")))
                return ErrorUso(QStringLiteral("«registros estado» solo admite el número de un "
                                               "registro."));
            return Estado(args);
        }
    } catch (const ErrorVelandra& e) {
        Escribir(stderr, e.mensaje());
        return SalidaDatos;
    }
    return ErrorUso(QStringLiteral("«registros %1» no existe: enviar o estado.").arg(que));
}

} // namespace

OrdenCli OrdenRegistros() {
    return {QStringLiteral("registros"),
            QStringLiteral("registros enviar [--clave-stdin]\n"
                           "  velandra-cli registros estado [REGISTRO]"),
            QStringLiteral(
                "Los registros de facturación y su envío a la Agencia Tributaria (modo\n"
                "VERI*FACTU). «enviar» manda los que esperan, en el orden de la cadena y\n"
                "respetando la espera que pide la Agencia entre envíos, con el certificado\n"
                "de «Certificado de firma»; muestra lo que la Agencia dijo de cada uno. La\n"
                "contraseña se pregunta en el terminal, sin eco, o se lee con --clave-stdin.\n"
                "«estado» cuenta los que esperan, los rechazados y los enviados, y muestra\n"
                "los que piden algo; con el número de un registro, el estado de ese."),
            Registros};
}

// velandra-cli registros: los registros de facturación del libro
// (Facturas.db, junto a Registro.Ini). «enviar» y «estado» los llevan a la
// Agencia Tributaria en VERI*FACTU (RegistrosEnvio.cpp); «comprobar» rehace
// sus huellas y sus cadenas y mira sus firmas, y «exportar» los escribe para
// un requerimiento de la Agencia. En «NO VERI*FACTU» la comprobación, cada
// anomalía hallada y la exportación quedan en el registro de eventos, firmado
// con el certificado de «Certificado de firma».
#include "AlmacenRegistros.h"
#include "Certificado.h"
#include "ClaveCli.h"
#include "Declaracion.h"
#include "Error.h"
#include "Factura.h"
#include "Orden.h"
#include "Registro.h"
#include "RegistrosCli.h"
#include "RegistrosDelLibro.h"
#include "Sesion.h"

#include <QDir>
#include <QSqlError>

namespace {

// En «NO VERI*FACTU», el certificado abierto con su contraseña (del terminal
// o de --clave-stdin), el obligado y el sistema; en otro modo, nada.
std::optional<FirmaEventos> PrepararEventos(const QString& carpeta) {
    // Only «NO VERI*FACTU» gets a signing setup. In any other mode the result is empty and callers
    // skip the event annotation.
    if (LeerModoRegistros(carpeta).Modo != ModoRegistros::NoVerifactu)
        return std::nullopt;
    // If no certificate is chosen, `CertificadoElegido` throws with this message before any
    // password is asked for.
    const QString ruta = CertificadoElegido(
        carpeta, QStringLiteral("En el modo «NO VERI*FACTU» los eventos se firman, y no hay "
                                "certificado: elíjalo en «Certificado de firma»."));
    // Antes de la contraseña: lo que falte en «Registro Aplicación» se dice sin pedirla.
    ObligadoDelRegistro(carpeta);
    // The password is asked for here, inside `CertificadoEnSesion`, and the opened certificate is
    // what `PrepararFirmaEventos` works with.
    return PrepararFirmaEventos(
        carpeta, CertificadoEnSesion(carpeta, ruta, QStringLiteral("no se ha hecho nada")));
}

// Sin terminal ni --clave-stdin no hay dónde pedir la contraseña.
bool SinClave(const Argumentos& args, const QString& carpeta) {
    // This is true only when a password will be needed and there is no way to read it: «NO
    // VERI*FACTU» mode, no --clave-stdin flag and no terminal. In other modes it never blocks.
    return LeerModoRegistros(carpeta).Modo == ModoRegistros::NoVerifactu &&
           !args.Tiene(QStringLiteral("--clave-stdin")) && !EntradaEsTerminal();
}

// `Comprobar` and `Exportar` share this usage error, and both test for it before asking for any
// password.
int UsoSinClave() {
    return ErrorUso(QStringLiteral("en el modo «NO VERI*FACTU» se anota un evento firmado y no "
                                   "hay un terminal donde preguntar la contraseña del "
                                   "certificado: désela en la primera línea de la entrada "
                                   "estándar con --clave-stdin."));
}

// The order of steps is: refuse if there is no way to get a password, get the password, then open
// the database and check. A wrong password therefore fails before the long check starts.
int Comprobar(const Argumentos& args) {
    const QString carpeta = CarpetaDelPrograma();
    if (SinClave(args, carpeta))
        return UsoSinClave();
    // La contraseña se pide antes: la comprobación de un libro grande tarda.
    const std::optional<FirmaEventos> eventos = PrepararEventos(carpeta);
    // `ConBaseDelLibro` calls the lambda once, so `salida` always ends with the value set inside
    // it.
    int salida = SalidaBien;
    ConBaseDelLibro(carpeta, [&](QSqlDatabase& db) {
        // `PrepararRegistros` runs on the connection before the registers are read, here and in
        // `Exportar`.
        PrepararRegistros(db);
        const ComprobacionRegistros c = ComprobarRegistros(db);
        Escribir(stdout,
                 QStringLiteral("Registros de facturación comprobados: %1").arg(c.registros));
        Escribir(stdout, QStringLiteral("Registros de evento comprobados: %1").arg(c.eventos));
        for (const QString& m : c.Mensajes())
            Escribir(stdout, m);
        // Register anomalies and event anomalies are added together: 2 and 1 print "Anomalías
        // halladas: 3" and exit with `SalidaDatos`.
        const qsizetype anomalias = c.anomaliasRegistros.size() + c.anomaliasEventos.size();
        Escribir(stdout, anomalias == 0
                             ? QStringLiteral("Ninguna anomalía: las huellas, las cadenas y las "
                                              "firmas están bien.")
                             : QStringLiteral("Anomalías halladas: %1").arg(anomalias));
        // The annotation is written whether or not anomalies were found, but only when
        // `PrepararEventos` gave a signing setup.
        if (eventos) {
            AnotarEventos(db, *eventos, EventosDeComprobacion(c));
            Escribir(stdout, QStringLiteral("Anotado en el registro de eventos."));
        }
        salida = anomalias == 0 ? SalidaBien : SalidaDatos;
    });
    return salida;
}

int Exportar(const Argumentos& args) {
    const QString carpeta = CarpetaDelPrograma();
    if (SinClave(args, carpeta))
        return UsoSinClave();
    const std::optional<FirmaEventos> eventos = PrepararEventos(carpeta);
    // `Registros` has already checked that there is exactly one positional argument, so `front()`
    // is the destination folder.
    const QString destino = QDir(args.Posicionales().front()).absolutePath();
    ConBaseDelLibro(carpeta, [&](QSqlDatabase& db) {
        PrepararRegistros(db);
        // `nullptr` tells `ExportarYAnotar` not to write an event. The lambda prints each written
        // file and the counts from the result it is given.
        const ExportacionAnotada e = ExportarYAnotar(
            db, destino, eventos ? &*eventos : nullptr, [](const ResultadoExportacion& r) {
                for (const QString& f : r.ficheros)
                    Escribir(stdout, QDir::toNativeSeparators(f));
                Escribir(stdout, QStringLiteral("Exportados: %1 de alta, %2 de "
                                                "anulación y %3 eventos.")
                                     .arg(r.resumen.altas)
                                     .arg(r.resumen.anulaciones)
                                     .arg(r.eventos));
            });
        if (e.eventoAnotado)
            Escribir(stdout, QStringLiteral("Anotado en el registro de eventos."));
    });
    // Export failures arrive as exceptions and are handled by the catch in `Registros`, so a
    // normal return is always `SalidaBien`.
    return SalidaBien;
}

// The first argument picks the subcommand, and the rest is parsed with no value-taking options,
// only the flags --clave-stdin and --confirmar.
int Registros(const QStringList& argumentos) {
    const QString queHay = QStringLiteral("enviar, estado, comprobar, exportar o anular");
    if (argumentos.isEmpty())
        return ErrorUso(QStringLiteral("falta qué hacer con los registros: %1.").arg(queHay));
    const QString que = argumentos.front();
    const Argumentos args(argumentos.mid(1), {},
                          {QStringLiteral("--clave-stdin"), QStringLiteral("--confirmar")});
    // Options are parsed before the subcommand is known, so "registros borrar --x" reports the bad
    // option before the unknown subcommand.
    if (!args.Error().isEmpty())
        return ErrorUso(args.Error());
    // --confirmar is refused for every subcommand except anular, including unknown ones, before
    // the name is looked up.
    if (que != QLatin1String("anular") && args.Tiene(QStringLiteral("--confirmar")))
        return ErrorUso(QStringLiteral("--confirmar solo va con «registros anular»."));
    // This lambda reports the first positional argument and is called only after checking that
    // there is one.
    const auto sobra = [&] {
        return ErrorUso(
            QStringLiteral("sobra el argumento \"%1\".").arg(args.Posicionales().front()));
    };
    // An `ErrorVelandra` from any subcommand is written to stderr and exits with `SalidaDatos`.
    // Usage errors return through `ErrorUso` instead.
    try {
        if (que == QLatin1String("enviar")) {
            if (!args.Posicionales().isEmpty())
                return sobra();
            return RegistrosEnviar(args);
        }
        if (que == QLatin1String("estado")) {
            // estado takes at most one register number and no password; --confirmar was already
            // refused above.
            if (args.Posicionales().size() > 1 || args.Tiene(QStringLiteral("--clave-stdin")))
                return ErrorUso(QStringLiteral("«registros estado» solo admite el número de un "
                                               "registro."));
            return RegistrosEstado(args);
        }
        if (que == QLatin1String("comprobar")) {
            if (!args.Posicionales().isEmpty())
                return sobra();
            return Comprobar(args);
        }
        if (que == QLatin1String("exportar")) {
            if (args.Posicionales().isEmpty())
                return ErrorUso(QStringLiteral("falta la carpeta donde exportar los registros."));
            if (args.Posicionales().size() > 1)
                return ErrorUso(
                    QStringLiteral("sobra el argumento \"%1\".").arg(args.Posicionales().at(1)));
            return Exportar(args);
        }
        // anular gets its arguments unchecked here, because `RegistrosAnular` checks its three
        // positional arguments itself.
        if (que == QLatin1String("anular"))
            return RegistrosAnular(args);
    } catch (const ErrorVelandra& e) {
        Escribir(stderr, e.mensaje());
        return SalidaDatos;
    }
    // This is reached only when no subcommand name matched, for example "registros borrar".
    return ErrorUso(QStringLiteral("«registros %1» no existe: %2.").arg(que, queHay));
}

} // namespace

// An empty path from the session means no certificate is chosen, and the caller's message is
// thrown. Otherwise the file must be readable before its path is returned.
QString CertificadoElegido(const QString& carpeta, const QString& sinCertificado) {
    const QString ruta = Sesion::FicheroDelCertificado(carpeta);
    if (ruta.isEmpty())
        throw ErrorVelandra(sinCertificado);
    ComprobarLegible(ruta, QStringLiteral("el certificado"));
    return ruta;
}

OrdenCli OrdenRegistros() {
    return {QStringLiteral("registros"),
            QStringLiteral("registros enviar [--clave-stdin]\n"
                           "  velandra-cli registros estado [REGISTRO]\n"
                           "  velandra-cli registros comprobar [--clave-stdin]\n"
                           "  velandra-cli registros exportar CARPETA [--clave-stdin]\n"
                           "  velandra-cli registros anular SERIE NUMERO FECHA [--confirmar] "
                           "[--clave-stdin]"),
            QStringLiteral(
                "Los registros de facturación y su envío a la Agencia Tributaria (modo\n"
                "VERI*FACTU). «enviar» manda los que esperan, en el orden de la cadena y\n"
                "respetando la espera que pide la Agencia entre envíos, con el certificado\n"
                "de «Certificado de firma»; muestra lo que la Agencia dijo de cada uno. La\n"
                "contraseña se pregunta en el terminal, sin eco, o se lee con --clave-stdin.\n"
                "«estado» cuenta los que esperan, los rechazados y los enviados, y muestra\n"
                "los que piden algo; con el número de un registro, el estado de ese.\n"
                "«comprobar» rehace la huella de cada registro y de cada evento, sigue sus\n"
                "cadenas y comprueba sus firmas; dice cada anomalía y sale con 1 si hay\n"
                "alguna. «exportar» escribe en CARPETA registros-0001.xml... (hasta 1 000\n"
                "registros cada uno, válidos con el esquema de la Agencia) y los eventos.\n"
                "En el modo «NO VERI*FACTU» ambas lo anotan en el registro de eventos,\n"
                "firmado con el certificado (se pide su contraseña).\n"
                "«anular» hace el registro de anulación de la factura SERIE NUMERO de\n"
                "FECHA (DD/MM/AAAA), expedida por error: el libro la muestra anulada y no\n"
                "la suma. Antes dice qué supone y pide confirmarlo (o --confirmar); en «NO\n"
                "VERI*FACTU» se firma (se pide la contraseña), en «VERI*FACTU» espera su\n"
                "envío. Una factura ya anulada no se anula otra vez."),
            Registros};
}

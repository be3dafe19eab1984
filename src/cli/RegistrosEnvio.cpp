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
#include "EnvioAhora.h"
#include "EnvioAlGenerar.h"
#include "Error.h"
#include "FormatoUsuario.h"
#include "LibroAbierto.h"
#include "Orden.h"
#include "Registro.h"
#include "RegistrosCli.h"
#include "Sesion.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Facturas.db de la carpeta, con el libro y sus tablas ya creados o puestos
// al día.
QString BaseConLibro(const QString& carpeta) {
    return LibroAbierto(carpeta)->Ruta();
}

// La cola del libro de la carpeta.
struct ColaDelLibro {
    explicit ColaDelLibro(const QString& carpeta)
        : conexion(BaseConLibro(carpeta)), cola(conexion.Base()) {}
    ConexionEnvio conexion;
    ColaEnvio cola;
};

} // namespace

void ConBaseDelLibro(const QString& carpeta, const std::function<void(QSqlDatabase&)>& hacer) {
    ConexionEnvio conexion(BaseConLibro(carpeta));
    QSqlDatabase db = conexion.Base();
    hacer(db);
}

int RegistrosEnviar(const Argumentos& args) {
    const QString carpeta = CarpetaDelPrograma();
    const AjustesEnvio ajustes = LeerAjustesEnvio(carpeta);
    if (!ajustes.ModoVerifactu)
        throw ErrorVelandra(QStringLiteral("El modo VERI*FACTU no está elegido (Registro.Ini, "
                                           "sección VERIFACTU, clave MODO): no se envía nada a la "
                                           "Agencia Tributaria."));
    ColaDelLibro c(carpeta);
    // Sin nada que enviar, o con la espera de la Agencia, se dice y no se
    // pide la contraseña.
    if (const AntesDeEnviar antes = MirarAntesDeEnviar(c.cola); !antes.Enviar()) {
        Escribir(stdout, antes.Texto);
        return SalidaBien;
    }
    const QString certificado = CertificadoElegido(
        carpeta, QStringLiteral("No hay certificado con que presentarse a la Agencia "
                                "Tributaria: elíjalo en «Certificado de firma» (Registro.Ini, "
                                "sección CERTIFICADO, clave FICHERO)."));
    // La contraseña solo se pide si hay algo que enviar.
    if (!args.Tiene(QStringLiteral("--clave-stdin")) && !EntradaEsTerminal())
        return ErrorUso(QStringLiteral("no hay un terminal donde preguntar la contraseña del "
                                       "certificado: désela en la primera línea de la entrada "
                                       "estándar con --clave-stdin."));
    CertificadoEnSesion(carpeta, certificado, QStringLiteral("no se envía nada"));
    const CredencialEnvio credencial = *Sesion::DelPrograma().Credencial(carpeta, certificado);

    // La misma acción que la ventana, aquí en este hilo y sin esperar a la
    // Agencia más de lo que pide.
    TrabajoEnvio trabajo;
    EnviarEnEsteHilo(trabajo, BaseConLibro(carpeta), ajustes, credencial, true, {});
    if (!trabajo.error.isEmpty())
        throw ErrorVelandra(trabajo.error);
    const ResultadoEnvio& r = trabajo.resultado;
    if (r.OtroProceso) {
        Escribir(stderr, QStringLiteral("Otro proceso de Velandra está enviando los registros "
                                        "ahora mismo: no se ha enviado nada."));
        return SalidaDatos;
    }
    bool mal = false;
    for (const SalidaRegistro& s : r.Registros) {
        Escribir(stdout, LineaEstadoEnvio(s.Registro));
        mal = mal || s.Resultado == Desenlace::Incorrecto || s.Resultado == Desenlace::Detenido ||
              s.Resultado == Desenlace::Reintentar;
    }
    for (const QString& a : r.Avisos)
        Escribir(stderr, a);
    if (r.Pendientes > 0)
        Escribir(stdout, QStringLiteral("Esperando su envío: %1; el próximo envío podrá "
                                        "salir el %2.")
                             .arg(r.Pendientes)
                             .arg(MomentoLocalUsuario(r.ProximoEnvio)));
    return mal ? SalidaDatos : SalidaBien;
}

int RegistrosEstado(const Argumentos& args) {
    ColaDelLibro c(CarpetaDelPrograma());
    if (!args.Posicionales().isEmpty()) {
        bool bien = false;
        const qint64 id = args.Posicionales().front().toLongLong(&bien);
        const std::optional<EstadoRegistroEnvio> e = bien ? c.cola.Estado(id) : std::nullopt;
        if (!e)
            throw ErrorVelandra(QStringLiteral("No hay ningún registro %1 en la cola de envío.")
                                    .arg(args.Posicionales().front()));
        Escribir(stdout, LineaEstadoEnvio(*e));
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
        Escribir(stdout, QStringLiteral("Próximo envío: el %1").arg(MomentoLocalUsuario(hasta)));
    for (const EstadoRegistroEnvio& e : c.cola.PorAtender())
        Escribir(stdout, LineaEstadoEnvio(e));
    return SalidaBien;
}

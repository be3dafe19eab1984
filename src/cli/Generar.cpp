// velandra-cli generar: la factura electrónica sin firmar de cada fichero de
// importación, con los mismos pasos sin diálogos que el programa de
// escritorio. Por cada fichero toma el emisor de Registro.Ini, el comprador de
// siempre (o el del concello de --concello, con sus centros), la fecha de hoy
// y el IRPF "0" (o el pedido); después lee el
// fichero como la importación lee el elegido en su diálogo, y por último
// "Generar Factura": el documento se escribe junto al fichero con su nombre y
// ".XML", o en --salida (con ".XML" si no lleva extensión; solo con un
// fichero). Se lee siempre el fichero pedido, haya o no un Importa/Factura.Ini
// en la carpeta del programa. Antes de escribir nada comprueba la factura:
// con errores no la escribe (en lugar de la ruta, los errores, uno por línea)
// y los avisos los dice y la escribe. Nunca firma. Lo escrito se anota en el
// libro de facturas (Facturas.db, junto a Registro.Ini); la misma serie y
// número ya emitida con otro contenido es uno de esos avisos, y si no se
// puede anotar se dice como aviso: la factura ya está escrita. Compone,
// comprueba, escribe y anota en una sola pasada (LoteGeneracion), con un
// solo libro abierto para todos los ficheros.
//
// Cada factura escrita lleva su registro de facturación, en la misma
// transacción que la anota, según el modo de Registro.Ini: en NO VERIFACTU
// firmado con el certificado de «Certificado de firma» (la contraseña, una
// vez, en el terminal o con --clave-stdin); en VERIFACTU, a la cola de envío.
// Sin modo elegido se genera igual y se dice que no se hizo registro.
//
// Las fechas se leen como día/mes/año (o en la forma de --formato-fecha),
// sea cual sea el idioma del sistema: la orden corre en servidores y
// contenedores cuyo idioma nadie eligió, y un día y un mes cambiados son una
// factura mal hecha.
#include "AccionGenerar.h"
#include "Certificado.h"
#include "ClaveCli.h"
#include "Concellos.h"
#include "Error.h"
#include "EscrituraAtomica.h"
#include "Factura.h"
#include "Generacion.h"
#include "Importacion.h"
#include "Orden.h"
#include "Registro.h"
#include "RegistrosAlGenerar.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>

namespace {

// Dónde se escribe la factura de `fichero`.
QString Destino(const QString& fichero, const QString& salida) {
    if (salida.isEmpty()) {
        // Junto al fichero, como tras elegirlo en el diálogo de importación.
        // Un enlace no tiene "junto a": /dev/stdin daría /dev/stdin.XML.
        if (QFileInfo(fichero).isSymLink()) {
            throw ErrorVelandra(
                QStringLiteral("El fichero de importación %1 es un enlace simbólico: la factura no "
                               "se escribe junto a él; indique dónde con --salida.")
                    .arg(QDir::toNativeSeparators(fichero)));
        }
        return RutaFacturaImportada(fichero);
    }
    return SalidaPedida(salida, QStringLiteral("XML"));
}

// El concello pedido con --concello, tal cual o en mayúsculas (como se
// guarda desde la ventana). Uno que no está lanza ErrorVelandra.
DatosConcello ConcelloPedido(const QString& carpeta, const QString& nombre) {
    for (const QString& probado : {nombre, NombreConcelloEnMayusculas(nombre)})
        if (std::optional<DatosConcello> datos = LeerConcello(carpeta, probado))
            return *datos;
    throw ErrorVelandra(QStringLiteral("El concello «%1» no está en %2: añádalo en «Datos "
                                       "Administración» o escriba su nombre como allí.")
                            .arg(nombre, QDir::toNativeSeparators(RutaConcellos(carpeta))));
}

int Generar(const QStringList& argumentos) {
    const Argumentos args(argumentos,
                          {QStringLiteral("--salida"), QStringLiteral("--irpf"),
                           QStringLiteral("--formato-fecha"), QStringLiteral("--concello")},
                          {QStringLiteral("--clave-stdin")});
    if (!args.Error().isEmpty())
        return ErrorUso(args.Error());
    const QString irpf = args.Tiene(QStringLiteral("--irpf")) ? args.Valor(QStringLiteral("--irpf"))
                                                              : QStringLiteral("0");
    if (!Factura::ItemsIRPF().contains(irpf))
        return ErrorUso(
            QStringLiteral("el IRPF \"%1\" no está en la lista (0, 15, 18 o 19).").arg(irpf));
    QString motivo;
    const std::optional<FormaFecha> forma = FormaFechaPedida(args, &motivo);
    if (!forma)
        return ErrorUso(motivo);
    const QStringList& ficheros = args.Posicionales();
    if (ficheros.isEmpty())
        return ErrorUso(QStringLiteral("falta el fichero de importación."));
    const QString salida = args.Valor(QStringLiteral("--salida"));
    if (!salida.isEmpty() && ficheros.size() > 1)
        return ErrorUso(QStringLiteral("con --salida solo se admite un fichero de importación."));

    // Ninguna factura pisa un fichero de la lista: "generar a.ini a.XML"
    // tampoco. Un solo libro para toda la orden; las facturas se ponen en su
    // sitio y se anotan por tandas (LoteGeneracion).
    const QString carpeta = CarpetaDelPrograma();
    // El comprador y los centros del concello, antes de leer nada: un nombre
    // mal escrito no deja facturas a medias para el de siempre.
    std::optional<DatosConcello> concello;
    if (args.Tiene(QStringLiteral("--concello"))) {
        try {
            concello = ConcelloPedido(carpeta, args.Valor(QStringLiteral("--concello")));
        } catch (const ErrorVelandra& e) {
            Escribir(stderr, e.mensaje());
            return SalidaDatos;
        }
    }
    ModoRegistros modo = ModoRegistros::SinElegir;
    std::shared_ptr<const CertificadoFirma> certificado;
    try {
        modo = ModoAlGenerar(carpeta);
        // En NO VERIFACTU, la contraseña antes de nada: sin ella no hay
        // registro firmado, y sin registro no se genera.
        if (modo == ModoRegistros::NoVerifactu) {
            const QString fichero = LeerCertificadoFirma(carpeta);
            if (!fichero.isEmpty()) {
                if (!args.Tiene(QStringLiteral("--clave-stdin")) && !EntradaEsTerminal())
                    return ErrorUso(QStringLiteral(
                        "no hay un terminal donde preguntar la contraseña del certificado que "
                        "firma los registros de facturación: désela en la primera línea de la "
                        "entrada estándar con --clave-stdin."));
                certificado = CertificadoEnSesion(carpeta, QDir(carpeta).absoluteFilePath(fichero),
                                                  QStringLiteral("no se genera nada"));
            }
        }
    } catch (const ErrorVelandra& e) {
        Escribir(stderr, e.mensaje());
        return SalidaDatos;
    }
    LoteGeneracion lote(carpeta);
    if (certificado)
        lote.UsarCertificado(certificado.get());
    // Sin modo, se dice; salvo que el libro ya tenga registros: entonces no se
    // genera, y lo dice cada factura.
    if (modo == ModoRegistros::SinElegir && lote.Impide().isEmpty())
        EscribirAviso(QStringLiteral("Aviso: ") + MensajeSinRegistro());
    std::vector<QString> esperan; // el fichero de cada factura de la tanda
    const auto prefijo = [&](const QString& fichero) {
        return ficheros.size() > 1 ? QDir::toNativeSeparators(fichero) + QStringLiteral(": ")
                                   : QString();
    };
    const auto avisar = [&](const QString& fichero, const QString& aviso) {
        EscribirAviso(prefijo(fichero) + QStringLiteral("Aviso: ") + aviso);
    };
    // Nada que el punto de entrada rechazaría se escribe: en lugar de la
    // ruta, los errores, uno por línea; los avisos se dicen y se escribe.
    const auto linea = [&](const QString& fichero, const ResultadoGeneracion& r) {
        if (!r.errores.isEmpty())
            return LineaFichero{r.errores.join(u'\n'), false};
        if (!r.avisoLibro.isEmpty())
            avisar(fichero, r.avisoLibro);
        if (!r.apartados.isEmpty())
            avisar(fichero, r.apartados);
        return LineaFichero{QDir::toNativeSeparators(r.escrito), true};
    };
    constexpr std::size_t kTanda = 64;
    return PorCadaFicheroEnTandas(
        ficheros, QStringLiteral("generar"),
        [&](const QString& fichero,
            const std::function<void()>& cerrarTanda) -> std::optional<QString> {
            ComprobarLegible(fichero, QStringLiteral("el fichero"));
            const QString escrito = Destino(fichero, salida);
            // El destino se mira antes de leer: no se importa para nada.
            ComprobarSalida(escrito, ficheros);

            // Lo que hace la ventana principal al mostrarse.
            Factura factura;
            NuevaFactura(carpeta, factura);
            factura.ItemIRPF = irpf;
            // El del concello pedido; COMPRADOR y ADMON del fichero, donde
            // los dé, valen más (la importación los pone encima).
            if (concello) {
                TomarComprador(factura.Cliente, concello->Comprador);
                TomarCentros(factura, concello->Centros);
            }

            PeticionImportacion importacion;
            importacion.fichero = QFileInfo(fichero).absoluteFilePath();
            importacion.forma = *forma;
            Importar(factura, importacion);
            const QString aviso = PrepararGeneracion(factura);
            if (!aviso.isEmpty())
                throw ErrorVelandra(aviso);
            // Otra de la tanda con el mismo destino, o la misma serie y
            // número: que se anote antes, para que esta la vea.
            if (lote.Pendientes() >= kTanda || lote.Choca(escrito, factura.Serie, factura.Numero))
                cerrarTanda();
            PeticionGeneracion peticion;
            peticion.destino = escrito;
            peticion.entradas = ficheros;
            // Los avisos pueden llegar después, con otra factura ya en
            // marcha: el nombre del fichero va copiado.
            const std::optional<ResultadoGeneracion> r =
                lote.Preparar(factura, peticion, [&avisar, fichero](const QStringList& avisos) {
                    for (const QString& a : avisos)
                        avisar(fichero, a);
                    return true;
                });
            if (r) {
                const LineaFichero l = linea(fichero, *r);
                if (!l.bien)
                    throw ErrorVelandra(l.linea);
                return l.linea;
            }
            esperan.push_back(fichero);
            return std::nullopt;
        },
        [&] {
            std::vector<LineaFichero> lineas;
            const std::vector<ResultadoGeneracion> hechas = lote.Cerrar();
            for (std::size_t i = 0; i < hechas.size(); ++i)
                lineas.push_back(linea(i < esperan.size() ? esperan[i] : QString(), hechas[i]));
            esperan.clear();
            return lineas;
        });
}

} // namespace

OrdenCli OrdenGenerar() {
    return {QStringLiteral("generar"),
            QStringLiteral("generar FICHERO.ini... [--salida FICHERO.XML] [--irpf 0|15|18|19]\n"
                           "                       [--formato-fecha FORMATO] [--concello NOMBRE]\n"
                           "                       [--clave-stdin]"),
            QStringLiteral(
                "Importa cada FICHERO.ini y escribe su factura electrónica sin firmar junto\n"
                "a él, con el mismo nombre y la extensión .XML, o en --salida (solo con un\n"
                "fichero). Sigue tras un fichero que falla; muestra una línea por fichero\n"
                "(la ruta escrita o el motivo) y sale con 1 si falló alguno.\n"
                "El emisor se lee de Registro.Ini (véase --donde). Antes comprueba la\n"
                "factura, como «comprobar»: con errores no la escribe. Lo escrito se anota\n"
                "en el libro de facturas (véase «registro»); la misma serie y número ya\n"
                "emitida con otro contenido es un aviso.\n"
                "Cada factura lleva su registro de facturación según el modo de Registro.Ini\n"
                "(sección VERIFACTU, clave MODO): en NO VERIFACTU firmado con el certificado\n"
                "de la sección CERTIFICADO, cuya contraseña se pide una vez; en VERIFACTU,\n"
                "a la cola de envío («registros enviar»). Sin modo, se dice que no hay registro.\n"
                "--clave-stdin: la contraseña, en la primera línea de la entrada estándar.\n"
                "--irpf: tipo de IRPF de la lista (por defecto 0).\n"
                "--formato-fecha: cómo vienen las fechas del fichero, por ejemplo MM/dd/yyyy\n"
                "(por defecto dd/MM/yyyy, día/mes/año, sea cual sea el idioma del sistema).\n"
                "--concello: el comprador y sus centros, los del concello de ese nombre en\n"
                "Concellos.Ini (por defecto, el de siempre); lo que el fichero diga en\n"
                "COMPRADOR y ADMON vale más."),
            Generar};
}

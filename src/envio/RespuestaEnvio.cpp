#include "RespuestaEnvio.h"

#include <QXmlStreamReader>

namespace {

QString Simplificado(const QString& texto) {
    return texto.simplified();
}

int Entero(const QString& texto) {
    bool bien = false;
    const int n = texto.trimmed().toInt(&bien);
    return bien ? n : 0;
}

RespuestaAgencia NoEntendida(const QString& motivo) {
    RespuestaAgencia r;
    r.Clase = RespuestaAgencia::Tipo::NoEntendida;
    r.Falta = motivo;
    return r;
}

} // namespace

RespuestaAgencia LeerRespuesta(const QByteArray& cuerpo) {
    if (cuerpo.size() > MaximoBytesRespuesta)
        return NoEntendida(QStringLiteral("la respuesta ocupa más de %1 MB")
                               .arg(MaximoBytesRespuesta / (1024 * 1024)));
    if (cuerpo.trimmed().isEmpty())
        return NoEntendida(QStringLiteral("la respuesta llegó vacía"));

    RespuestaAgencia res;
    bool hayRespuesta = false, hayFalta = false;
    QString codigoFalta;
    QStringList camino;
    LineaRespuesta linea;
    QXmlStreamReader r(cuerpo);
    auto dentro = [&](const char* nombre) { return camino.contains(QLatin1String(nombre)); };
    while (!r.atEnd()) {
        r.readNext();
        if (r.isDTD() || r.isEntityReference())
            return NoEntendida(QStringLiteral("la respuesta lleva una declaración de tipo de "
                                              "documento"));
        if (r.isEndElement()) {
            if (r.name() == QLatin1String("RespuestaLinea"))
                res.Lineas.push_back(std::exchange(linea, {}));
            if (!camino.isEmpty())
                camino.removeLast();
            continue;
        }
        if (!r.isStartElement())
            continue;
        const QString n = r.name().toString();
        camino << n;
        if (n == QLatin1String("Fault") && dentro("Body")) {
            hayFalta = true;
            continue;
        }
        if (n == QLatin1String("RespuestaRegFactuSistemaFacturacion")) {
            hayRespuesta = true;
            continue;
        }
        // Los elementos de texto que interesan; al leerlos se sale de ellos.
        auto texto = [&] {
            const QString t = r.readElementText(QXmlStreamReader::IncludeChildElements);
            camino.removeLast();
            return t;
        };
        if (hayFalta && !hayRespuesta) {
            if (n == QLatin1String("faultcode"))
                codigoFalta = texto().trimmed();
            else if (n == QLatin1String("faultstring"))
                res.Falta = Simplificado(texto());
            continue;
        }
        if (!hayRespuesta)
            continue;
        if (dentro("RespuestaLinea")) {
            if (dentro("RegistroDuplicado")) {
                linea.Duplicado = true;
                if (n == QLatin1String("IdPeticionRegistroDuplicado"))
                    linea.IdPeticionDuplicado = texto().trimmed();
                else if (n == QLatin1String("EstadoRegistroDuplicado"))
                    linea.EstadoDuplicado = texto().trimmed();
                else if (n == QLatin1String("CodigoErrorRegistro"))
                    linea.CodigoDuplicado = Entero(texto());
                else if (n == QLatin1String("DescripcionErrorRegistro"))
                    linea.DescripcionDuplicado = Simplificado(texto());
            } else if (dentro("IDFactura")) {
                if (n == QLatin1String("IDEmisorFactura"))
                    linea.Id.Nif = texto().trimmed();
                else if (n == QLatin1String("NumSerieFactura"))
                    linea.Id.NumSerie = texto().trimmed();
                else if (n == QLatin1String("FechaExpedicionFactura"))
                    linea.Id.Fecha = texto().trimmed();
            } else if (n == QLatin1String("TipoOperacion")) {
                linea.Id.Operacion = texto().trimmed();
            } else if (n == QLatin1String("Subsanacion")) {
                linea.Id.Subsanacion = texto().trimmed() == QLatin1String("S");
            } else if (n == QLatin1String("EstadoRegistro")) {
                linea.Estado = texto().trimmed();
            } else if (n == QLatin1String("CodigoErrorRegistro")) {
                linea.Codigo = Entero(texto());
            } else if (n == QLatin1String("DescripcionErrorRegistro")) {
                linea.Descripcion = Simplificado(texto());
            }
        } else if (n == QLatin1String("CSV")) {
            res.Csv = texto().trimmed();
        } else if (n == QLatin1String("NIFPresentador")) {
            res.NifPresentador = texto().trimmed();
        } else if (n == QLatin1String("TimestampPresentacion")) {
            res.Timestamp = texto().trimmed();
        } else if (n == QLatin1String("TiempoEsperaEnvio")) {
            bool bien = false;
            const int t = texto().trimmed().toInt(&bien);
            res.TiempoEspera = bien && t >= 0 ? t : -1;
        } else if (n == QLatin1String("EstadoEnvio")) {
            res.EstadoEnvio = texto().trimmed();
        }
    }
    if (r.hasError())
        return NoEntendida(
            QStringLiteral("la respuesta no es XML bien formado (%1)").arg(r.errorString()));
    if (hayRespuesta) {
        if (res.EstadoEnvio.isEmpty())
            return NoEntendida(QStringLiteral("la respuesta no dice el estado del envío"));
        res.Clase = RespuestaAgencia::Tipo::Respuesta;
        return res;
    }
    if (hayFalta) {
        // "env:Client", "soapenv:Server.algo": lo que va tras el prefijo.
        const QString local = codigoFalta.section(u':', -1);
        res.Clase = local.startsWith(QLatin1String("Server"))
                        ? RespuestaAgencia::Tipo::FaltaServidor
                        : RespuestaAgencia::Tipo::FaltaCliente;
        if (res.Falta.isEmpty())
            res.Falta = codigoFalta;
        return res;
    }
    return NoEntendida(QStringLiteral("la respuesta no es la del servicio de la Agencia"));
}

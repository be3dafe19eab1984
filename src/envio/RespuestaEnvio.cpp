/*
 * Parses the HTTP body from the Agencia into a RespuestaAgencia without throwing. LeerRespuesta
 * streams the XML once, keeping camino as the stack of open element names. A SOAP Fault under
 * Body, or the first RespuestaRegFactuSistemaFacturacion, sets the mode, and every element inside
 * the response has its namespace checked. Wanted text elements are read through a lambda that also
 * pops camino. Each RespuestaLinea fills one LineaRespuesta that is pushed when it closes, and
 * after the loop the result is classified.
 */
#include "RespuestaEnvio.h"

#include <QXmlStreamReader>

#include <algorithm>
#include <limits>

namespace {

QString Simplificado(const QString& texto) {
    // Collapses whitespace runs, newlines included, into single spaces and trims the ends.
    return texto.simplified();
}

int Entero(const QString& texto) {
    bool bien = false;
    const int n = texto.trimmed().toInt(&bien);
    // Unparsable text gives 0, the same as a missing code: " 2004 " gives 2004, "abc" gives 0.
    return bien ? n : 0;
}

// Segundos de TiempoEsperaEnvio: solo cifras; los que no caben en un qint64,
// el mayor (se limitan después). -1 si no son cifras.
qint64 Segundos(const QString& texto) {
    const QString t = texto.trimmed();
    // Signs, inner spaces and decimals fail here: "60" passes, while "-5" and "6e1" give -1.
    if (t.isEmpty() || !std::all_of(t.cbegin(), t.cend(), [](QChar c) { return c.isDigit(); }))
        return -1;
    bool bien = false;
    const qint64 n = t.toLongLong(&bien);
    // Only digits reach toLongLong, so a failure here means overflow (for example twenty nines),
    // which saturates.
    return bien ? n : std::numeric_limits<qint64>::max();
}

RespuestaAgencia NoEntendida(const QString& motivo) {
    RespuestaAgencia r;
    r.Clase = RespuestaAgencia::Tipo::NoEntendida;
    r.Falta = motivo;
    return r;
}

RespuestaAgencia AjenoAlServicio(const QString& nombre, QStringView espacio) {
    return NoEntendida(
        QStringLiteral("la respuesta lleva %1 en un espacio de nombres que no es el "
                       "del servicio de la Agencia («%2»)")
            .arg(nombre, espacio.isEmpty() ? QStringLiteral("ninguno") : espacio.toString()));
}

} // namespace

RespuestaAgencia LeerRespuesta(const QByteArray& cuerpo) {
    // Checked before parsing; the limit prints as 16 MB.
    if (cuerpo.size() > MaximoBytesRespuesta)
        return NoEntendida(QStringLiteral("la respuesta ocupa más de %1 MB")
                               .arg(MaximoBytesRespuesta / (1024 * 1024)));
    if (cuerpo.trimmed().isEmpty())
        return NoEntendida(QStringLiteral("la respuesta llegó vacía"));

    RespuestaAgencia res;
    bool hayRespuesta = false, hayFalta = false;
    // For example, Envelope/Body/RespuestaRegFactuSistemaFacturacion gives 3.
    qsizetype raiz = -1; // la profundidad de RespuestaRegFactuSistemaFacturacion
    QString codigoFalta;
    QStringList camino;
    LineaRespuesta linea;
    QXmlStreamReader r(cuerpo);
    // True if the current element or any open ancestor has that local name, at any depth.
    auto dentro = [&](const char* nombre) { return camino.contains(QLatin1String(nombre)); };
    while (!r.atEnd()) {
        r.readNext();
        if (r.isDTD() || r.isEntityReference())
            return NoEntendida(QStringLiteral("la respuesta lleva una declaración de tipo de "
                                              "documento"));
        if (r.isEndElement()) {
            if (r.name() == QLatin1String("RespuestaLinea"))
                res.Lineas.push_back(std::exchange(linea, {}));
            // The guard keeps a stray end tag from popping an empty stack.
            if (!camino.isEmpty())
                camino.removeLast();
            continue;
        }
        if (!r.isStartElement())
            continue;
        const QString n = r.name().toString();
        camino << n;
        // Un nombre conocido en otro espacio de nombres no es lo que parece:
        // leerlo como si lo fuera daría por bueno lo que no se sabe.
        if (n == QLatin1String("Fault") && dentro("Body")) {
            // A Fault outside Body is treated as an ordinary element; inside Body it must be in
            // the SOAP namespace.
            if (r.namespaceUri() != QLatin1String(NsSoap))
                return AjenoAlServicio(n, r.namespaceUri());
            hayFalta = true;
            continue;
        }
        // Only the first root counts, and raiz records its depth for the namespace check below.
        if (n == QLatin1String("RespuestaRegFactuSistemaFacturacion") && !hayRespuesta) {
            if (r.namespaceUri() != QLatin1String(NsRespuestaSuministro))
                return AjenoAlServicio(n, r.namespaceUri());
            hayRespuesta = true;
            raiz = camino.size();
            continue;
        }
        if (hayRespuesta) {
            // Lo de la respuesta y cada RespuestaLinea, en el de
            // RespuestaSuministro; lo que hay dentro de sus tipos, en el de
            // SuministroInformacion (los esquemas califican cada elemento).
            const qsizetype hondo = camino.size() - raiz;
            // With raiz 3, CSV or RespuestaLinea at depth 4 (hondo 1) and EstadoRegistro directly
            // in a RespuestaLinea (hondo 2) must use RespuestaSuministro. IDEmisorFactura at depth
            // 6 (hondo 3) must use SuministroInformacion.
            const bool deRespuesta =
                hondo <= 1 ||
                (hondo == 2 && camino[camino.size() - 2] == QLatin1String("RespuestaLinea"));
            if (r.namespaceUri() !=
                QLatin1String(deRespuesta ? NsRespuestaSuministro : NsSuministroInformacion))
                return AjenoAlServicio(n, r.namespaceUri());
        }
        // Los elementos de texto que interesan; al leerlos se sale de ellos.
        auto texto = [&] {
            // IncludeChildElements gathers nested text instead of failing on child elements; since
            // the end tag is consumed, the name is popped here.
            const QString t = r.readElementText(QXmlStreamReader::IncludeChildElements);
            camino.removeLast();
            return t;
        };
        // From a fault only faultcode and faultstring are read, and only while no response has
        // been seen.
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
            // Checked before the line's own fields because RegistroDuplicado repeats
            // CodigoErrorRegistro and DescripcionErrorRegistro. Any element inside it marks the
            // line as duplicate.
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
            // Outside RespuestaLinea these names are read wherever they appear inside the
            // response.
            res.Csv = texto().trimmed();
        } else if (n == QLatin1String("NIFPresentador")) {
            res.NifPresentador = texto().trimmed();
        } else if (n == QLatin1String("TimestampPresentacion")) {
            res.Timestamp = texto().trimmed();
        } else if (n == QLatin1String("TiempoEsperaEnvio")) {
            res.TiempoEspera = Segundos(texto());
        } else if (n == QLatin1String("EstadoEnvio")) {
            res.EstadoEnvio = texto().trimmed();
        }
    }
    if (r.hasError())
        return NoEntendida(
            QStringLiteral("la respuesta no es XML bien formado (%1)").arg(r.errorString()));
    // A response takes precedence over a Fault seen earlier.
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

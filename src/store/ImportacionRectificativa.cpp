/*
 * Reads the RECTIFICATIVA section of an import INI into a DatosRectificativa, checking the keys in
 * a fixed order: number and series, date, reason, method, then period. The first key that fails
 * throws ErrorVelandra through Falla, so later keys are not looked at. Dates are converted by the
 * reader the caller passes in. When neither period bound is given, TrimestreDe fills both from
 * FECHA.
 */
#include "ImportacionRectificativa.h"

#include "Error.h"
#include "FormatoUsuario.h"
#include "TIniFile.h"

namespace {

// Lo que cabe en el número y en la serie de una factura Facturae.
constexpr int LargoMaximo = 20;

// Every message starts with the key, as in "[RECTIFICATIVA] FACTURA: …". Because it is
// [[noreturn]], the date lambda and the branches can end in it without a return.
[[noreturn]] void Falla(const char* clave, const QString& motivo) {
    throw ErrorVelandra(QStringLiteral("[RECTIFICATIVA] %1: %2").arg(QLatin1String(clave), motivo));
}

} // namespace

std::optional<DatosRectificativa> LeerRectificativa(const TIniFile& ini, const Factura& factura,
                                                    const LectorFechaImportacion& fecha) {
    if (!ini.SectionExists(SeccionRectificativa))
        return std::nullopt;
    // Values are trimmed and a missing key reads as empty, so a blank key and an absent key fail
    // the same way.
    const auto leer = [&ini](const char* clave) {
        return ini.ReadString(SeccionRectificativa, QLatin1String(clave), QString()).trimmed();
    };
    // La ventana lee las fechas con un mensaje que no dice de qué clave son.
    const auto leerFecha = [&](const char* clave, QLatin1String nombre) {
        const QString texto = leer(clave);
        try {
            return fecha(nombre, texto);
        } catch (const ErrorVelandra& e) {
            // A message that already begins with the key's full name is rethrown unchanged; any
            // other is replaced by one that names the key and quotes the trimmed text.
            if (e.mensaje().startsWith(nombre))
                throw;
            Falla(clave, QStringLiteral("«%1» no es una fecha válida.").arg(texto));
        }
    };

    DatosRectificativa r;
    r.SerieRectificada = leer("SERIE");
    r.NumeroRectificada = leer("FACTURA");
    if (r.NumeroRectificada.isEmpty())
        Falla("FACTURA", QStringLiteral("falta el número de la factura que se rectifica."));
    // This runs after the FACTURA emptiness check. SERIE may be empty, but neither value may
    // exceed LargoMaximo QString units.
    for (const auto& [clave, valor] :
         {std::pair{"SERIE", &r.SerieRectificada}, std::pair{"FACTURA", &r.NumeroRectificada}})
        if (valor->size() > LargoMaximo)
            Falla(clave,
                  QStringLiteral("«%1» pasa de %2 caracteres.").arg(*valor).arg(LargoMaximo));
    // An empty SERIE matches an invoice whose own series is empty, so number "12" with no series
    // in either place is rejected here.
    if (r.SerieRectificada == factura.Serie && r.NumeroRectificada == factura.Numero)
        Falla("FACTURA", QStringLiteral("la factura %1 no puede rectificarse a sí misma: FACTURA y "
                                        "SERIE son los de la factura rectificada.")
                             .arg(NombreFacturaRectificada(factura.Serie, factura.Numero)));

    // Emptiness is checked before conversion, so a missing date gets its own message rather than
    // the reader's.
    if (leer("FECHA").isEmpty())
        Falla("FECHA", QStringLiteral("falta la fecha de la factura que se rectifica."));
    r.FechaRectificada = leerFecha("FECHA", QLatin1String("[RECTIFICATIVA] FECHA"));
    // This is skipped when the invoice date is invalid. A rectified date equal to the invoice date
    // passes; only a later one fails.
    if (factura.FechaFactura.isValid() && r.FechaRectificada > factura.FechaFactura)
        Falla("FECHA",
              QStringLiteral("la factura rectificada (%1) es posterior a esta "
                             "rectificativa (%2).")
                  .arg(FechaUsuario(r.FechaRectificada), FechaUsuario(factura.FechaFactura)));

    QString motivo = leer("MOTIVO");
    if (motivo.size() == 1)
        motivo.prepend(u'0'); // "1" es "01"
    if (motivo.isEmpty())
        Falla("MOTIVO", QStringLiteral("falta el código del motivo (01 a 16 u 80 a 85; por "
                                       "ejemplo 16, «Base imponible»)."));
    // The error quotes the key as written, without the added leading zero.
    if (!BuscarMotivo(motivo))
        Falla("MOTIVO", QStringLiteral("«%1» no es un código de motivo (01 a 16 u 80 a 85).")
                            .arg(leer("MOTIVO")));
    r.Motivo = motivo;

    // Uppercasing lets "integra", "íntegra" and "Diferencias" match.
    const QString metodo = leer("METODO").toUpper();
    if (metodo.isEmpty())
        Falla("METODO", QStringLiteral("falta el método: INTEGRA (las líneas son las de la factura "
                                       "ya corregida) o DIFERENCIAS (solo lo que cambia)."));
    if (metodo == u"INTEGRA" || metodo == u"ÍNTEGRA" || metodo == u"01")
        r.Metodo = MetodoRectificacion::Integra;
    else if (metodo == u"DIFERENCIAS" || metodo == u"02")
        r.Metodo = MetodoRectificacion::Diferencias;
    else
        Falla("METODO",
              QStringLiteral("«%1» no es un método: INTEGRA o DIFERENCIAS.").arg(leer("METODO")));

    const bool inicio = !leer("INICIOPERIODO").isEmpty(), fin = !leer("FINPERIODO").isEmpty();
    if (inicio != fin)
        Falla(inicio ? "FINPERIODO" : "INICIOPERIODO",
              QStringLiteral("falta; el periodo lleva sus dos fechas, INICIOPERIODO y FINPERIODO, "
                             "o ninguna (y es el trimestre de FECHA)."));
    if (inicio) {
        r.InicioPeriodo =
            leerFecha("INICIOPERIODO", QLatin1String("[RECTIFICATIVA] INICIOPERIODO"));
        r.FinPeriodo = leerFecha("FINPERIODO", QLatin1String("[RECTIFICATIVA] FINPERIODO"));
        // A one-day period, with start equal to end, is accepted.
        if (r.FinPeriodo < r.InicioPeriodo)
            Falla("FINPERIODO",
                  QStringLiteral("el periodo acaba (%1) antes de empezar (%2).")
                      .arg(FechaUsuario(r.FinPeriodo), FechaUsuario(r.InicioPeriodo)));
    } else {
        std::tie(r.InicioPeriodo, r.FinPeriodo) = TrimestreDe(r.FechaRectificada);
    }
    return r;
}

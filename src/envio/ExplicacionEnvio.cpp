// Lo que se le dice al usuario del envío de cada registro: el estado, el
// texto de la Agencia y qué hacer.
#include "ColaEnvio.h"
#include "FormatoUsuario.h"

// The three settled states each return from inside the switch. Only Pendiente breaks out, and it
// is then explained from Detenido, UltimoFallo and ProximoIntento below.
QString EstadoRegistroEnvio::Explicacion() const {
    // Closing advice shared by the accepted-with-errors and rejected cases, so both tell the user
    // to correct in the same way.
    const QString queHacer =
        QStringLiteral("corrija lo indicado y vuelva a emitir la factura con la misma serie y "
                       "número: el nuevo registro (una subsanación) se enviará solo.");
    switch (Estado) {
    case EstadoEnvio::Correcto:
        // A non-empty DuplicadoDe on an accepted record shows that earlier request's id instead of
        // the CSV.
        if (!DuplicadoDe.isEmpty())
            return QStringLiteral("Recibido por la Agencia Tributaria: ya constaba de un envío "
                                  "anterior cuya respuesta no llegó (petición %1).")
                .arg(DuplicadoDe);
        return QStringLiteral("Aceptado por la Agencia Tributaria (CSV %1).").arg(Csv);
    case EstadoEnvio::AceptadoConErrores: {
        QString t = QStringLiteral("Aceptado con errores por la Agencia Tributaria");
        if (!Csv.isEmpty())
            t += QStringLiteral(" (CSV %1)").arg(Csv);
        // The trailing space lets the sentence appended below join straight onto the description.
        t += QStringLiteral(", código %1: %2 ").arg(Codigo).arg(Descripcion);
        // La hora del registro adelantada respecto a la de la Agencia no hay
        // que subsanarla.
        if (Codigo == 2004)
            return t + QStringLiteral("No hace falta subsanarlo; compruebe que la hora del "
                                      "equipo es la correcta.");
        return t + QStringLiteral("Consta en la Agencia, pero hay que subsanarlo: ") + queHacer;
    }
    case EstadoEnvio::Incorrecto:
        // Code 3000 or any DuplicadoDe sends the rejection to Duplicado(), which words it around
        // what the Agencia already had.
        if (Codigo == 3000 || !DuplicadoDe.isEmpty())
            return Duplicado();
        return QStringLiteral("Rechazado por la Agencia Tributaria, código %1: %2 La factura no "
                              "consta en la Agencia: ")
                   .arg(Codigo)
                   .arg(Descripcion) +
               queHacer;
    case EstadoEnvio::Pendiente:
        break;
    }
    // Checked before UltimoFallo: a stopped record shows its failure with the manual resend hint,
    // not an automatic retry time.
    if (Detenido)
        return QStringLiteral("Detenido: %1 Corrija lo que indica la Agencia y vuelva a enviar "
                              "(«Enviar ahora» o velandra-cli registros enviar).")
            .arg(UltimoFallo);
    if (!UltimoFallo.isEmpty())
        return QStringLiteral("Pendiente de envío: el último intento falló (%1). Se volverá a "
                              "intentar a partir del %2.")
            .arg(UltimoFallo, ProximoIntento.isValid() ? MomentoLocalUsuario(ProximoIntento)
                                                       : QStringLiteral("próximo envío"));
    return QStringLiteral("Pendiente de envío a la Agencia Tributaria.");
}

// Builds the optional parenthesis from what is known of the earlier record. For example,
// DuplicadoDe "P7" with EstadoDuplicado "Anulada" gives " (de la petición P7, anulada)". The
// placeholder "desconocida" and unrecognised states add nothing, and with neither there is no
// parenthesis.
QString EstadoRegistroEnvio::Duplicado() const {
    // Al primer intento: la Agencia ya tenía un registro de esa factura (de
    // otro envío, quizá de otro programa) y no ha registrado este.
    QStringList antes;
    if (!DuplicadoDe.isEmpty() && DuplicadoDe != QLatin1String("desconocida"))
        antes << QStringLiteral("de la petición %1").arg(DuplicadoDe);
    if (EstadoDuplicado == QLatin1String("Correcta"))
        antes << QStringLiteral("aceptada");
    else if (EstadoDuplicado == QLatin1String("AceptadaConErrores"))
        antes << QStringLiteral("aceptada con errores");
    else if (EstadoDuplicado == QLatin1String("Anulada"))
        antes << QStringLiteral("anulada");
    QString t = QStringLiteral("La factura ya estaba en la Agencia Tributaria");
    if (!antes.isEmpty())
        t += QStringLiteral(" (%1)").arg(antes.join(QStringLiteral(", ")));
    return t + QStringLiteral(", así que este registro no se ha vuelto a registrar (código %1: "
                              "%2). Si lo que consta allí no es esta factura, corrija lo que haga "
                              "falta y vuelva a emitirla con la misma serie y número: el nuevo "
                              "registro (una subsanación) se enviará solo.")
                   .arg(Codigo)
                   .arg(Descripcion);
}

QString EsperaEntreEnvios::Quien() const {
    // DeLaAgencia chooses between a wait the Agencia requested and one imposed locally after an
    // unanswered send.
    return DeLaAgencia ? QStringLiteral("La Agencia Tributaria pide esperar entre envíos")
                       : QStringLiteral("La Agencia Tributaria no respondió al último envío y "
                                        "Velandra espera por su cuenta antes de volver a "
                                        "intentarlo (no es una espera que pida la Agencia)");
}

QString CuantosRegistros(qsizetype n) {
    // Only exactly 1 takes the singular; 0 gives "0 registros".
    return n == 1 ? QStringLiteral("1 registro") : QStringLiteral("%1 registros").arg(n);
}

// El envío de lo que espera en la cola. Un fichero porque el envío de una
// petición y lo que se guarda de su respuesta son una sola regla: qué se da
// por recibido y qué se reintenta (lo que se le dice al usuario, en
// ExplicacionEnvio.cpp).
#include "ColaEnvio.h"

#include "CredencialEnvio.h"
#include "Error.h"
#include "FilasEnvio.h"
#include "RespuestaEnvio.h"
#include "TransporteSoap.h"

#include <QHash>
#include <QLockFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>

using namespace colaenvio;

namespace {

// Lo más que se espera entre reintentos tras fallos seguidos.
constexpr int EsperaMaximaReintento = 3600;
// La espera entre envíos mientras la Agencia no diga otra.
constexpr int EsperaInicial = 60;

// Lo que se espera hasta el siguiente intento tras `intentos` fallidos: 1,
// 2, 4... minutos, hasta una hora.
int EsperaReintento(int intentos) {
    const int n = std::clamp(intentos, 1, 20);
    return int(std::min<qint64>(qint64(EsperaInicial) << (n - 1), EsperaMaximaReintento));
}

// Un registro de la petición en curso.
struct EnCurso {
    qint64 Id = 0;
    IdRegistro Factura;
    QByteArray Xml;
    int IntentosAntes = 0;
    bool Incidencia = false;
};

} // namespace

ResultadoEnvio ColaEnvio::EnviarPendientes(const AjustesEnvio& ajustes,
                                           const CredencialEnvio& credencial,
                                           const OpcionesEnvio& opciones) {
    if (!ajustes.ModoVerifactu)
        throw ErrorVelandra(QStringLiteral("El modo VERI*FACTU no está elegido (Registro.Ini, "
                                           "sección VERIFACTU, clave MODO): no se envía nada a la "
                                           "Agencia Tributaria."));
    if (credencial.Vacia())
        throw ErrorVelandra(QStringLiteral("No hay certificado con que presentarse a la Agencia "
                                           "Tributaria: no se envía nada."));
    ResultadoEnvio res;
    QLockFile cerrojo(db_.databaseName() + QStringLiteral(".envio.lock"));
    cerrojo.setStaleLockTime(0); // solo un proceso muerto lo suelta, nunca el tiempo
    if (!cerrojo.tryLock(0)) {
        res.OtroProceso = true;
        res.Pendientes = Cuentas().Pendientes;
        return res;
    }
    const QString accion = QStringLiteral("enviar con");
    if (opciones.Ahora)
        Ejecutar(db_,
                 QStringLiteral("UPDATE envio_registros SET detenido = 0, proximo_intento = NULL "
                                "WHERE estado = 'Pendiente'"),
                 {}, accion);

    for (;;) {
        const QDateTime ahora = reloj_();
        // El primero que espera de cada emisor, por la cadena: manda él.
        QString nif, nombre;
        {
            QSqlQuery q = Ejecutar(db_,
                                   QStringLiteral("SELECT r.nif_emisor, r.nombre_emisor, "
                                                  "r.detenido, r.proximo_intento FROM "
                                                  "envio_registros r WHERE r.id IN (SELECT "
                                                  "min(id) FROM envio_registros WHERE estado = "
                                                  "'Pendiente' GROUP BY nif_emisor) ORDER BY r.id"),
                                   {}, accion);
            while (q.next()) {
                const QDateTime proximo = LeerMomento(q.value(3));
                if (q.value(2).toInt() != 0 || (proximo.isValid() && proximo > ahora))
                    continue;
                nif = q.value(0).toString();
                nombre = q.value(1).toString();
                break;
            }
        }
        if (nif.isEmpty())
            break;

        // Control de flujo: la espera de la última respuesta, salvo que ya
        // haya una petición llena.
        int esperando = 0;
        {
            QSqlQuery q = Ejecutar(db_,
                                   QStringLiteral("SELECT count(*) FROM envio_registros WHERE "
                                                  "estado = 'Pendiente' AND nif_emisor = ? AND "
                                                  "detenido = 0"),
                                   {nif}, accion);
            esperando = q.next() ? q.value(0).toInt() : 0;
        }
        const QDateTime hasta = EsperaHasta();
        if (hasta.isValid() && hasta > ahora && esperando < MaximoRegistrosPeticion)
            break;

        // La petición: los primeros de la cadena de ese emisor, mientras no
        // cambie la indicación de incidencia (va en la cabecera, para todos).
        std::vector<EnCurso> lote;
        {
            QSqlQuery q = Ejecutar(db_,
                                   QStringLiteral("SELECT id, num_serie, fecha_expedicion, "
                                                  "operacion, xml, intentos, incidencia, detenido, "
                                                  "proximo_intento FROM envio_registros WHERE "
                                                  "estado = 'Pendiente' AND nif_emisor = ? ORDER "
                                                  "BY id LIMIT ?"),
                                   {nif, MaximoRegistrosPeticion}, accion);
            while (q.next()) {
                EnCurso e;
                e.Id = q.value(0).toLongLong();
                e.Factura.Nif = nif;
                e.Factura.NumSerie = q.value(1).toString();
                e.Factura.Fecha = q.value(2).toString();
                e.Factura.Operacion = q.value(3).toString();
                e.Xml = q.value(4).toByteArray();
                e.IntentosAntes = q.value(5).toInt();
                e.Incidencia = q.value(6).toInt() != 0 || e.IntentosAntes > 0;
                const QDateTime proximo = LeerMomento(q.value(8));
                if (q.value(7).toInt() != 0 || (proximo.isValid() && proximo > ahora))
                    break;
                if (!lote.empty() && e.Incidencia != lote.front().Incidencia)
                    break;
                lote.push_back(std::move(e));
            }
        }
        if (lote.empty())
            break;
        if (opciones.AntesDePeticion && !opciones.AntesDePeticion(qsizetype(lote.size())))
            break;

        // Antes de que salga, queda dicho que sale: si el proceso muere
        // esperando la respuesta, la próxima vez se sabe que quizá llegó.
        {
            Transaccion t(db_, accion);
            Ejecutar(db_, QStringLiteral("UPDATE envio_control SET ultimo_envio = ? WHERE id = 1"),
                     {Momento(ahora)}, accion);
            QSqlQuery q(db_);
            q.prepare(QStringLiteral("UPDATE envio_registros SET intentos = intentos + 1 WHERE id "
                                     "= ?"));
            for (const EnCurso& e : lote) {
                q.bindValue(0, e.Id);
                if (!q.exec())
                    FalloBase(db_, q.lastError(), accion);
            }
            t.Confirmar();
        }

        CabeceraEnvio cabecera;
        cabecera.NombreRazon = nombre;
        cabecera.Nif = nif;
        cabecera.Incidencia = lote.front().Incidencia;
        cabecera.FechaFinVeriFactu = ajustes.FechaFinVeriFactu;
        std::vector<QByteArray> xmls;
        xmls.reserve(lote.size());
        for (const EnCurso& e : lote)
            xmls.push_back(e.Xml);
        const RespuestaHttp http = PublicarSoap(ajustes.Destino(), ComponerPeticion(cabecera, xmls),
                                                credencial, ajustes.Ca, ajustes.EsperaRespuestaMs);
        ++res.Peticiones;
        const QDateTime llegada = reloj_();

        RespuestaAgencia respuesta;
        QString fallo; // sin respuesta que valga: se reintenta
        if (!http.Llego) {
            fallo = http.Fallo;
        } else {
            respuesta = LeerRespuesta(http.Cuerpo);
            if (respuesta.Clase == RespuestaAgencia::Tipo::FaltaServidor)
                fallo = QStringLiteral("la Agencia respondió con un error de su servidor: %1")
                            .arg(respuesta.Falta);
            else if (respuesta.Clase == RespuestaAgencia::Tipo::NoEntendida)
                fallo = http.Estado >= 500
                            ? QStringLiteral("la Agencia respondió HTTP %1").arg(http.Estado)
                            : QStringLiteral("HTTP %1, %2").arg(http.Estado).arg(respuesta.Falta);
        }

        Transaccion t(db_, accion);
        auto fila = [&](qint64 id) {
            QSqlQuery q = Ejecutar(
                db_, QStringLiteral("SELECT %1 FROM envio_registros WHERE id = ?").arg(kColumnas),
                {id}, accion);
            q.next();
            return LeerFila(q);
        };
        auto reintentar = [&](const EnCurso& e, const QString& motivo) {
            const QDateTime proximo = llegada.addSecs(EsperaReintento(e.IntentosAntes + 1));
            Ejecutar(db_,
                     QStringLiteral("UPDATE envio_registros SET ultimo_fallo = ?, "
                                    "proximo_intento = ?, incidencia = 1 WHERE id = ?"),
                     {motivo, Momento(proximo), e.Id}, accion);
            res.Registros.push_back({fila(e.Id), Desenlace::Reintentar});
        };

        if (!fallo.isEmpty()) {
            for (const EnCurso& e : lote)
                reintentar(e, fallo);
            res.Avisos << QStringLiteral("No se pudo enviar %1 a la Agencia "
                                         "Tributaria: %2. Se volverá a intentar más tarde.")
                              .arg(CuantosRegistros(qsizetype(lote.size())), fallo);
            t.Confirmar();
            break; // sin conexión, nada más sale en esta vuelta
        }

        if (respuesta.Clase == RespuestaAgencia::Tipo::FaltaCliente) {
            const QString motivo =
                QStringLiteral("la Agencia Tributaria rechazó la petición entera: %1.")
                    .arg(respuesta.Falta);
            for (const EnCurso& e : lote) {
                Ejecutar(db_,
                         QStringLiteral("UPDATE envio_registros SET ultimo_fallo = ?, detenido = "
                                        "1, proximo_intento = NULL WHERE id = ?"),
                         {motivo, e.Id}, accion);
                res.Registros.push_back({fila(e.Id), Desenlace::Detenido});
            }
            res.Avisos << QStringLiteral("La Agencia Tributaria rechazó el envío de %1: "
                                         "%2 Corrija lo que indica y vuelva a enviar.")
                              .arg(CuantosRegistros(qsizetype(lote.size())), respuesta.Falta);
            t.Confirmar();
            continue;
        }

        // Una respuesta: cada registro, por su línea.
        if (respuesta.TiempoEspera >= 0)
            Ejecutar(db_,
                     QStringLiteral("UPDATE envio_control SET espera_segundos = ? WHERE id = 1"),
                     {respuesta.TiempoEspera}, accion);
        QMultiHash<QString, std::size_t> porClave;
        auto clave = [](const IdRegistro& id) {
            return id.Nif.toUpper() + u'\x1f' + id.NumSerie + u'\x1f' + id.Fecha + u'\x1f' +
                   id.Operacion;
        };
        for (std::size_t i = respuesta.Lineas.size(); i-- > 0;)
            porClave.insert(clave(respuesta.Lineas[i].Id), i); // values() da el orden inverso
        std::vector<bool> usada(respuesta.Lineas.size(), false);
        const QString llegadaTexto = Momento(llegada);
        for (const EnCurso& e : lote) {
            const LineaRespuesta* linea = nullptr;
            for (const std::size_t i : porClave.values(clave(e.Factura))) {
                if (!usada[i]) {
                    usada[i] = true;
                    linea = &respuesta.Lineas[i];
                    break;
                }
            }
            if (!linea) {
                reintentar(e, QStringLiteral("la respuesta de la Agencia no trae este registro"));
                continue;
            }
            EstadoEnvio estado = EstadoDeTexto(linea->Estado);
            int codigo = linea->Codigo;
            QString descripcion = linea->Descripcion;
            QString duplicadoDe;
            Desenlace desenlace = Desenlace::Correcto;
            if (estado == EstadoEnvio::Incorrecto && (linea->Codigo == 3000 || linea->Duplicado) &&
                e.IntentosAntes > 0) {
                // Ya lo llevó un envío anterior cuya respuesta se perdió.
                desenlace = Desenlace::YaConstaba;
                duplicadoDe = linea->IdPeticionDuplicado.isEmpty() ? QStringLiteral("desconocida")
                                                                   : linea->IdPeticionDuplicado;
                if (linea->EstadoDuplicado == QLatin1String("AceptadaConErrores")) {
                    estado = EstadoEnvio::AceptadoConErrores;
                    codigo = linea->CodigoDuplicado;
                    descripcion = linea->DescripcionDuplicado;
                } else {
                    estado = EstadoEnvio::Correcto;
                    codigo = 0;
                    descripcion.clear();
                }
            } else if (estado == EstadoEnvio::Pendiente) {
                reintentar(e, QStringLiteral("la Agencia dio un estado desconocido: «%1»")
                                  .arg(linea->Estado));
                continue;
            } else {
                desenlace = estado == EstadoEnvio::Correcto ? Desenlace::Correcto
                            : estado == EstadoEnvio::AceptadoConErrores
                                ? Desenlace::AceptadoConErrores
                                : Desenlace::Incorrecto;
            }
            const bool recibido = estado != EstadoEnvio::Incorrecto;
            Ejecutar(db_,
                     QStringLiteral("UPDATE envio_registros SET estado = ?, codigo_error = ?, "
                                    "descripcion_error = ?, csv = ?, presentacion = ?, respondido "
                                    "= ?, duplicado_de = ?, proximo_intento = NULL, ultimo_fallo = "
                                    "NULL, detenido = 0 WHERE id = ?"),
                     {TextoDeEstado(estado), codigo != 0 ? QVariant(codigo) : QVariant(),
                      descripcion.isEmpty() ? QVariant() : QVariant(descripcion),
                      recibido && duplicadoDe.isEmpty() && !respuesta.Csv.isEmpty()
                          ? QVariant(respuesta.Csv)
                          : QVariant(),
                      respuesta.Timestamp.isEmpty() ? QVariant() : QVariant(respuesta.Timestamp),
                      llegadaTexto, duplicadoDe.isEmpty() ? QVariant() : QVariant(duplicadoDe),
                      e.Id},
                     accion);
            res.Registros.push_back({fila(e.Id), desenlace});
        }
        t.Confirmar();
    }

    const CuentasEnvio cuentas = Cuentas();
    res.Pendientes = cuentas.Pendientes;
    if (res.Pendientes > 0) {
        // Lo antes que puede volver a salir algo: la espera de la Agencia y,
        // si el primero de la cadena está reintentando, su próximo intento.
        QDateTime proximo = EsperaHasta();
        QSqlQuery q = Ejecutar(db_,
                               QStringLiteral("SELECT min(proximo_intento) FROM envio_registros r "
                                              "WHERE r.id IN (SELECT min(id) FROM "
                                              "envio_registros WHERE estado = 'Pendiente' GROUP "
                                              "BY nif_emisor) AND detenido = 0"),
                               {}, accion);
        if (q.next()) {
            const QDateTime reintento = LeerMomento(q.value(0));
            if (reintento.isValid() && (!proximo.isValid() || reintento > proximo))
                proximo = reintento;
        }
        res.ProximoEnvio = proximo.isValid() ? proximo : reloj_();
    }
    return res;
}

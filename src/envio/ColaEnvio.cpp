// La cola y su envío. Queda en un fichero porque el envío de una petición y
// lo que se guarda de su respuesta son una sola regla: qué se da por
// recibido y qué se reintenta (lo que se le dice al usuario, en
// ExplicacionEnvio.cpp).
#include "ColaEnvio.h"

#include "CredencialEnvio.h"
#include "Error.h"
#include "RespuestaEnvio.h"
#include "TablasEnvio.h"
#include "TransporteSoap.h"

#include <QAtomicInteger>
#include <QDir>
#include <QHash>
#include <QLockFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

// Lo más que se espera entre reintentos tras fallos seguidos.
constexpr int EsperaMaximaReintento = 3600;
// La espera entre envíos mientras la Agencia no diga otra.
constexpr int EsperaInicial = 60;

QString Momento(const QDateTime& t) {
    return t.isValid() ? t.toUTC().toString(Qt::ISODateWithMs) : QString();
}
QDateTime LeerMomento(const QVariant& v) {
    if (v.isNull())
        return {};
    QDateTime t = QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
    return t.isValid() ? t.toUTC() : t;
}

[[noreturn]] void FalloBase(const QSqlDatabase& db, const QSqlError& e, const QString& accion) {
    throw ErrorVelandra(QStringLiteral("No se pudo %1 la cola de envío a la Agencia en %2: %3")
                            .arg(accion, QDir::toNativeSeparators(db.databaseName()), e.text()));
}

QSqlQuery Ejecutar(const QSqlDatabase& db, const QString& sql, const QVariantList& valores,
                   const QString& accion) {
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        FalloBase(db, q.lastError(), accion);
    for (const QVariant& v : valores)
        q.addBindValue(v);
    if (!q.exec())
        FalloBase(db, q.lastError(), accion);
    return q;
}

// BEGIN IMMEDIATE al crearla, ROLLBACK si no se confirma.
class Transaccion {
public:
    Transaccion(const QSqlDatabase& db, QString accion) : db_(db), accion_(std::move(accion)) {
        Ejecutar(db_, QStringLiteral("BEGIN IMMEDIATE"), {}, accion_);
    }
    ~Transaccion() {
        if (!hecha_)
            QSqlQuery(db_).exec(QStringLiteral("ROLLBACK"));
    }
    void Confirmar() {
        Ejecutar(db_, QStringLiteral("COMMIT"), {}, accion_);
        hecha_ = true;
    }

private:
    QSqlDatabase db_;
    QString accion_;
    bool hecha_ = false;
};

const QString kColumnas = QStringLiteral(
    "id, nif_emisor, num_serie, fecha_expedicion, operacion, estado, codigo_error, "
    "descripcion_error, csv, presentacion, respondido, duplicado_de, intentos, proximo_intento, "
    "ultimo_fallo, detenido, incidencia");

EstadoEnvio EstadoDeTexto(const QString& t) {
    if (t == QLatin1String("Correcto"))
        return EstadoEnvio::Correcto;
    if (t == QLatin1String("AceptadoConErrores"))
        return EstadoEnvio::AceptadoConErrores;
    if (t == QLatin1String("Incorrecto"))
        return EstadoEnvio::Incorrecto;
    return EstadoEnvio::Pendiente;
}
QString TextoDeEstado(EstadoEnvio e) {
    switch (e) {
    case EstadoEnvio::Correcto:
        return QStringLiteral("Correcto");
    case EstadoEnvio::AceptadoConErrores:
        return QStringLiteral("AceptadoConErrores");
    case EstadoEnvio::Incorrecto:
        return QStringLiteral("Incorrecto");
    case EstadoEnvio::Pendiente:
        break;
    }
    return QStringLiteral("Pendiente");
}

EstadoRegistroEnvio LeerFila(const QSqlQuery& q) {
    EstadoRegistroEnvio e;
    e.Id = q.value(0).toLongLong();
    e.Factura.Nif = q.value(1).toString();
    e.Factura.NumSerie = q.value(2).toString();
    e.Factura.Fecha = q.value(3).toString();
    e.Factura.Operacion = q.value(4).toString();
    e.Estado = EstadoDeTexto(q.value(5).toString());
    e.Codigo = q.value(6).toInt();
    e.Descripcion = q.value(7).toString();
    e.Csv = q.value(8).toString();
    e.Presentacion = q.value(9).toString();
    e.Respondido = LeerMomento(q.value(10));
    e.DuplicadoDe = q.value(11).toString();
    e.Intentos = q.value(12).toInt();
    e.ProximoIntento = LeerMomento(q.value(13));
    e.UltimoFallo = q.value(14).toString();
    e.Detenido = q.value(15).toInt() != 0;
    e.Incidencia = q.value(16).toInt() != 0;
    return e;
}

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

QString NombreConexionNueva() {
    static QAtomicInteger<quint64> cuenta;
    return QStringLiteral("velandra-envio-%1").arg(cuenta.fetchAndAddRelaxed(1));
}

} // namespace

ColaEnvio::ColaEnvio(QSqlDatabase db, Reloj reloj) : db_(std::move(db)), reloj_(std::move(reloj)) {
    if (!reloj_)
        reloj_ = [] { return QDateTime::currentDateTimeUtc(); };
    PrepararTablasEnvio(db_);
}

void ColaEnvio::Encolar(const RegistroParaEnviar& registro) {
    Encolar(std::vector<RegistroParaEnviar>{registro});
}

void ColaEnvio::Encolar(const std::vector<RegistroParaEnviar>& registros) {
    Transaccion t(db_, QStringLiteral("anotar en"));
    EncolarEnTransaccion(db_, registros, reloj_());
    t.Confirmar();
}

void ColaEnvio::EncolarEnTransaccion(const QSqlDatabase& db,
                                     const std::vector<RegistroParaEnviar>& registros,
                                     const QDateTime& momento) {
    const QString accion = QStringLiteral("anotar en");
    std::vector<std::pair<QByteArray, IdRegistro>> preparados;
    preparados.reserve(registros.size());
    for (const RegistroParaEnviar& r : registros) {
        if (r.Id <= 0)
            throw ErrorVelandra(QStringLiteral("Un registro sin puesto en la cadena (id %1) no se "
                                               "puede encolar.")
                                    .arg(r.Id));
        QByteArray xml = ElementoRegistro(r.Xml);
        IdRegistro id = IdentificarRegistro(xml);
        if (id.Nif.compare(r.NifEmisor.trimmed(), Qt::CaseInsensitive) != 0)
            throw ErrorVelandra(QStringLiteral("El registro %1 es del NIF %2, no del emisor %3: "
                                               "no se encola.")
                                    .arg(id.Texto(), id.Nif, r.NifEmisor));
        if (r.NombreEmisor.trimmed().isEmpty())
            throw ErrorVelandra(QStringLiteral("El registro %1 no lleva el nombre del emisor: no "
                                               "se encola.")
                                    .arg(id.Texto()));
        preparados.emplace_back(std::move(xml), std::move(id));
    }
    const QString ahora = Momento(momento);
    QHash<QString, bool> caido; // emisores cuyo último envío no tuvo respuesta
    for (std::size_t i = 0; i < registros.size(); ++i) {
        const RegistroParaEnviar& r = registros[i];
        const auto& [xml, id] = preparados[i];
        QSqlQuery ya = Ejecutar(db, QStringLiteral("SELECT xml FROM envio_registros WHERE id = ?"),
                                {r.Id}, accion);
        if (ya.next()) {
            if (ya.value(0).toByteArray() == xml)
                continue;
            throw ErrorVelandra(QStringLiteral("El registro %1 (puesto %2 de la cadena) ya está en "
                                               "la cola con otro contenido: un registro no se "
                                               "cambia nunca.")
                                    .arg(id.Texto())
                                    .arg(r.Id));
        }
        // Hecho mientras no hay conexión: irá con Incidencia = S.
        if (!caido.contains(id.Nif)) {
            QSqlQuery q = Ejecutar(db,
                                   QStringLiteral("SELECT count(*) FROM envio_registros WHERE "
                                                  "estado = 'Pendiente' AND nif_emisor = ? AND "
                                                  "ultimo_fallo IS NOT NULL AND detenido = 0"),
                                   {id.Nif}, accion);
            caido.insert(id.Nif, q.next() && q.value(0).toInt() > 0);
        }
        Ejecutar(db,
                 QStringLiteral("INSERT INTO envio_registros (id, nif_emisor, nombre_emisor, "
                                "num_serie, fecha_expedicion, operacion, xml, encolado, "
                                "incidencia) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                 {r.Id, id.Nif, r.NombreEmisor.trimmed(), id.NumSerie, id.Fecha, id.Operacion, xml,
                  ahora, caido.value(id.Nif) ? 1 : 0},
                 accion);
    }
}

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

CuentasEnvio ColaEnvio::Cuentas() const {
    CuentasEnvio c;
    QSqlQuery q = Ejecutar(
        db_,
        QStringLiteral("SELECT "
                       "coalesce(sum(estado = 'Pendiente' AND detenido = 0), 0), "
                       "coalesce(sum(estado = 'Pendiente' AND detenido = 0 AND ultimo_fallo IS "
                       "NOT NULL), 0), "
                       "coalesce(sum(estado = 'Incorrecto' OR (estado = 'Pendiente' AND detenido "
                       "= 1)), 0), "
                       "coalesce(sum(estado = 'AceptadoConErrores'), 0), "
                       "coalesce(sum(estado IN ('Correcto', 'AceptadoConErrores')), 0) "
                       "FROM envio_registros"),
        {}, QStringLiteral("leer"));
    if (q.next()) {
        c.Pendientes = q.value(0).toInt();
        c.Reintentando = q.value(1).toInt();
        c.Fallidos = q.value(2).toInt();
        c.ConErrores = q.value(3).toInt();
        c.Enviados = q.value(4).toInt();
    }
    return c;
}

std::optional<EstadoRegistroEnvio> ColaEnvio::Estado(qint64 id) const {
    QSqlQuery q =
        Ejecutar(db_, QStringLiteral("SELECT %1 FROM envio_registros WHERE id = ?").arg(kColumnas),
                 {id}, QStringLiteral("leer"));
    if (!q.next())
        return std::nullopt;
    return LeerFila(q);
}

std::vector<EstadoRegistroEnvio> ColaEnvio::PorAtender() const {
    std::vector<EstadoRegistroEnvio> v;
    QSqlQuery q = Ejecutar(db_,
                           QStringLiteral("SELECT %1 FROM envio_registros WHERE estado IN "
                                          "('Incorrecto', 'AceptadoConErrores') OR (estado = "
                                          "'Pendiente' AND ultimo_fallo IS NOT NULL) ORDER BY id")
                               .arg(kColumnas),
                           {}, QStringLiteral("leer"));
    while (q.next())
        v.push_back(LeerFila(q));
    return v;
}

std::vector<EstadoRegistroEnvio> ColaEnvio::Todos() const {
    std::vector<EstadoRegistroEnvio> v;
    QSqlQuery q =
        Ejecutar(db_, QStringLiteral("SELECT %1 FROM envio_registros ORDER BY id").arg(kColumnas),
                 {}, QStringLiteral("leer"));
    while (q.next())
        v.push_back(LeerFila(q));
    return v;
}

QDateTime ColaEnvio::EsperaHasta() const {
    QSqlQuery q = Ejecutar(db_,
                           QStringLiteral("SELECT ultimo_envio, espera_segundos FROM envio_control "
                                          "WHERE id = 1"),
                           {}, QStringLiteral("leer"));
    if (!q.next())
        return {};
    const QDateTime ultimo = LeerMomento(q.value(0));
    if (!ultimo.isValid())
        return {};
    const QDateTime hasta = ultimo.addSecs(q.value(1).toInt());
    return hasta > reloj_() ? hasta : QDateTime();
}

ConexionEnvio::ConexionEnvio(const QString& rutaBase) : nombre_(NombreConexionNueva()) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), nombre_);
    if (!db.isValid())
        throw ErrorVelandra(
            QStringLiteral("No se pudo abrir %1: falta el controlador SQLite de Qt.")
                .arg(QDir::toNativeSeparators(rutaBase)));
    db.setDatabaseName(rutaBase);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
    if (!db.open())
        FalloBase(db, db.lastError(), QStringLiteral("abrir"));
    // El registro de escritura, como el libro; y cada confirmación en el
    // disco antes de seguir: lo que la Agencia respondió no se pierde ni con
    // un corte de luz.
    Ejecutar(db, QStringLiteral("PRAGMA journal_mode = WAL"), {}, QStringLiteral("abrir"));
    Ejecutar(db, QStringLiteral("PRAGMA synchronous = FULL"), {}, QStringLiteral("abrir"));
}

ConexionEnvio::~ConexionEnvio() {
    {
        QSqlDatabase db = QSqlDatabase::database(nombre_, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(nombre_);
}

QSqlDatabase ConexionEnvio::Base() const {
    return QSqlDatabase::database(nombre_, false);
}

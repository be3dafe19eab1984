// El envío de lo que espera en la cola. Un fichero porque el envío de una
// petición y lo que se guarda de su respuesta son una sola regla: qué se da
// por recibido y qué se reintenta (lo que se le dice al usuario, en
// ExplicacionEnvio.cpp).
#include "ColaEnvio.h"

#include "CredencialEnvio.h"
#include "Error.h"
#include "FilasEnvio.h"
#include "FormatoUsuario.h"
#include "RespuestaEnvio.h"
#include "TransporteSoap.h"

#include <QHash>
#include <QLockFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <optional>

using namespace colaenvio;

// Un registro de la petición en curso.
struct ColaEnvio::EnCurso {
    qint64 Id = 0;
    IdRegistro Factura;
    QByteArray Xml;
    int IntentosAntes = 0;
    bool Incidencia = false;
};

namespace {

// Lo más que se espera entre reintentos tras fallos seguidos.
constexpr int EsperaMaximaReintento = 3600;
// La espera entre envíos mientras la Agencia no diga otra.
constexpr int EsperaInicial = 60;

// Lo que dice el fallo de una sentencia del envío.
const QString kEnviar = QStringLiteral("enviar con");

// Lo que se espera hasta el siguiente intento tras `intentos` fallidos: 1,
// 2, 4... minutos, hasta una hora.
int EsperaReintento(int intentos) {
    const int n = std::clamp(intentos, 1, 20);
    return int(std::min<qint64>(qint64(EsperaInicial) << (n - 1), EsperaMaximaReintento));
}

// Sin modo VERI*FACTU o sin certificado no sale nada, y se dice antes de
// tocar la cola. Lanza ErrorVelandra.
void ComprobarQueSePuedeEnviar(const AjustesEnvio& ajustes, const CredencialEnvio& credencial) {
    if (!ajustes.ModoVerifactu)
        throw ErrorVelandra(QStringLiteral("El modo VERI*FACTU no está elegido (Registro.Ini, "
                                           "sección VERIFACTU, clave MODO): no se envía nada a la "
                                           "Agencia Tributaria."));
    if (credencial.Vacia())
        throw ErrorVelandra(QStringLiteral("No hay certificado con que presentarse a la Agencia "
                                           "Tributaria: no se envía nada."));
}

// Lo que identifica a un registro en una respuesta, para emparejarlos.
QString Clave(const IdRegistro& id) {
    return id.Nif.toUpper() + u'\x1f' + id.NumSerie + u'\x1f' + id.Fecha + u'\x1f' + id.Operacion;
}

// Por qué las líneas no cuadran con lo enviado (enviados: cuántas veces iba
// cada clave): una línea de un registro que no iba en la petición, o más
// líneas de un registro que las veces que iba. Vacío si cuadran. Nunca lanza.
QString LineasQueNoCuadran(QHash<QString, int> enviados,
                           const std::vector<LineaRespuesta>& lineas) {
    for (const LineaRespuesta& l : lineas) {
        const auto i = enviados.find(Clave(l.Id));
        if (i == enviados.end())
            return QStringLiteral("trae el registro %1, que no iba en la petición")
                .arg(l.Id.Texto());
        if (i.value()-- == 0)
            return QStringLiteral("nombra el registro %1 más veces de las que iba en la petición")
                .arg(l.Id.Texto());
    }
    return {};
}

// Por qué no hubo respuesta que valga (sin conexión, un error del servidor)
// o, en noEntendida, por qué la que llegó no se entiende: en los dos casos
// se reintenta. Vacíos si vale; la leída, en respuesta. Nunca lanza.
QString FalloDeRespuesta(const RespuestaHttp& http, RespuestaAgencia& respuesta,
                         QString& noEntendida) {
    QString fallo;
    if (!http.Llego) {
        fallo = http.Fallo;
    } else {
        respuesta = LeerRespuesta(http.Cuerpo);
        if (respuesta.Clase == RespuestaAgencia::Tipo::FaltaServidor) {
            fallo = QStringLiteral("la Agencia respondió con un error de su servidor: %1")
                        .arg(respuesta.Falta);
        } else if (respuesta.Clase == RespuestaAgencia::Tipo::NoEntendida && http.Estado >= 500) {
            fallo = QStringLiteral("la Agencia respondió HTTP %1").arg(http.Estado);
        } else if (respuesta.Clase == RespuestaAgencia::Tipo::NoEntendida) {
            noEntendida = QStringLiteral("HTTP %1: %2").arg(http.Estado).arg(respuesta.Falta);
        }
    }
    return fallo;
}

// Las líneas de una respuesta por el registro al que responden: pueden venir
// en otro orden, y el mismo registro dos veces en la petición toma sus
// líneas una tras otra. Nunca lanza.
class LineasPorRegistro {
public:
    explicit LineasPorRegistro(const std::vector<LineaRespuesta>& lineas)
        : lineas_(lineas), usada_(lineas.size(), false) {
        for (std::size_t i = lineas.size(); i-- > 0;)
            porClave_.insert(Clave(lineas[i].Id), i); // values() da el orden inverso
    }

    // La primera línea del registro que nadie ha tomado aún; nullptr si no
    // queda ninguna.
    const LineaRespuesta* Tomar(const IdRegistro& id) {
        for (const std::size_t i : porClave_.values(Clave(id))) {
            if (!usada_[i]) {
                usada_[i] = true;
                return &lineas_[i];
            }
        }
        return nullptr;
    }

private:
    const std::vector<LineaRespuesta>& lineas_;
    QMultiHash<QString, std::size_t> porClave_;
    std::vector<bool> usada_;
};

// Cómo queda un registro según su línea de la respuesta.
struct Anotacion {
    EstadoEnvio Estado = EstadoEnvio::Pendiente;
    int Codigo = 0;
    QString Descripcion;
    QString DuplicadoDe, EstadoDuplicado;
    Desenlace Resultado = Desenlace::Correcto;
};

// Lo que dice la línea de un registro enviado ya intentosAntes veces; sin
// valor si su estado no es de los que se conocen (se reintenta). Un
// duplicado de un registro que ya había salido es que la Agencia lo tiene;
// al primer intento, queda rechazado con lo que la Agencia ya tenía.
// Nunca lanza.
std::optional<Anotacion> Anotar(const LineaRespuesta& linea, int intentosAntes) {
    Anotacion a;
    a.Estado = EstadoDeTexto(linea.Estado);
    a.Codigo = linea.Codigo;
    a.Descripcion = linea.Descripcion;
    const bool duplicado =
        a.Estado == EstadoEnvio::Incorrecto && (linea.Codigo == 3000 || linea.Duplicado);
    if (duplicado) {
        a.DuplicadoDe = linea.IdPeticionDuplicado.isEmpty() ? QStringLiteral("desconocida")
                                                            : linea.IdPeticionDuplicado;
        a.EstadoDuplicado = linea.EstadoDuplicado;
    }
    if (duplicado && intentosAntes > 0) {
        // Ya lo llevó un envío anterior cuya respuesta se perdió.
        a.Resultado = Desenlace::YaConstaba;
        if (linea.EstadoDuplicado == QLatin1String("AceptadaConErrores")) {
            a.Estado = EstadoEnvio::AceptadoConErrores;
            a.Codigo = linea.CodigoDuplicado;
            a.Descripcion = linea.DescripcionDuplicado;
        } else {
            a.Estado = EstadoEnvio::Correcto;
            a.Codigo = 0;
            a.Descripcion.clear();
        }
    } else if (a.Estado == EstadoEnvio::Pendiente) {
        return std::nullopt;
    } else {
        a.Resultado = a.Estado == EstadoEnvio::Correcto             ? Desenlace::Correcto
                      : a.Estado == EstadoEnvio::AceptadoConErrores ? Desenlace::AceptadoConErrores
                                                                    : Desenlace::Incorrecto;
    }
    return a;
}

} // namespace

ResultadoEnvio ColaEnvio::EnviarPendientes(const AjustesEnvio& ajustes,
                                           const CredencialEnvio& credencial,
                                           const OpcionesEnvio& opciones) {
    ComprobarQueSePuedeEnviar(ajustes, credencial);
    ResultadoEnvio res;
    QLockFile cerrojo(db_.databaseName() + QStringLiteral(".envio.lock"));
    cerrojo.setStaleLockTime(0); // solo un proceso muerto lo suelta, nunca el tiempo
    if (!cerrojo.tryLock(0)) {
        res.OtroProceso = true;
        res.Pendientes = Cuentas().Pendientes;
        return res;
    }
    if (opciones.Ahora)
        Ejecutar(db_,
                 QStringLiteral("UPDATE envio_registros SET detenido = 0, proximo_intento = NULL "
                                "WHERE estado = 'Pendiente'"),
                 {}, kEnviar);

    for (;;) {
        const QDateTime ahora = reloj_();
        QString nombre;
        const QString nif = SiguienteEmisor(ahora, nombre);
        if (nif.isEmpty() || EsperarALaAgencia(nif, ahora))
            break;
        const std::vector<EnCurso> lote = Lote(nif, ahora);
        if (lote.empty())
            break;
        if (opciones.AntesDePeticion && !opciones.AntesDePeticion(qsizetype(lote.size())))
            break;
        AnotarSalida(lote, ahora);
        const RespuestaHttp http = Presentar(ajustes, credencial, nif, nombre, lote);
        ++res.Peticiones;
        if (!GuardarRespuesta(lote, http, reloj_(), res))
            break; // sin conexión, nada más sale en esta vuelta
    }

    res.Pendientes = Cuentas().Pendientes;
    if (res.Pendientes > 0)
        res.ProximoEnvio = ProximoEnvio();
    return res;
}

QString ColaEnvio::SiguienteEmisor(const QDateTime& ahora, QString& nombre) const {
    // El primero que espera de cada emisor, por la cadena: manda él.
    QSqlQuery q = Ejecutar(db_,
                           QStringLiteral("SELECT r.nif_emisor, r.nombre_emisor, "
                                          "r.detenido, r.proximo_intento FROM "
                                          "envio_registros r WHERE r.id IN (SELECT "
                                          "min(id) FROM envio_registros WHERE estado = "
                                          "'Pendiente' GROUP BY nif_emisor) ORDER BY r.id"),
                           {}, kEnviar);
    while (q.next()) {
        const QDateTime proximo = LeerMomento(q.value(3));
        if (q.value(2).toInt() != 0 || (proximo.isValid() && proximo > ahora))
            continue;
        nombre = q.value(1).toString();
        return q.value(0).toString();
    }
    return {};
}

bool ColaEnvio::EsperarALaAgencia(const QString& nif, const QDateTime& ahora) const {
    // Control de flujo: la espera de la última respuesta, salvo que ya
    // haya una petición llena.
    int esperando = 0;
    {
        QSqlQuery q = Ejecutar(db_,
                               QStringLiteral("SELECT count(*) FROM envio_registros WHERE "
                                              "estado = 'Pendiente' AND nif_emisor = ? AND "
                                              "detenido = 0"),
                               {nif}, kEnviar);
        esperando = q.next() ? q.value(0).toInt() : 0;
    }
    const QDateTime hasta = EsperaHasta();
    return hasta.isValid() && hasta > ahora && esperando < MaximoRegistrosPeticion;
}

std::vector<ColaEnvio::EnCurso> ColaEnvio::Lote(const QString& nif, const QDateTime& ahora) const {
    // La petición: los primeros de la cadena de ese emisor, mientras no
    // cambie la indicación de incidencia (va en la cabecera, para todos).
    std::vector<EnCurso> lote;
    QSqlQuery q = Ejecutar(db_,
                           QStringLiteral("SELECT id, num_serie, fecha_expedicion, "
                                          "operacion, xml, intentos, incidencia, detenido, "
                                          "proximo_intento FROM envio_registros WHERE "
                                          "estado = 'Pendiente' AND nif_emisor = ? ORDER "
                                          "BY id LIMIT ?"),
                           {nif, MaximoRegistrosPeticion}, kEnviar);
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
    return lote;
}

void ColaEnvio::AnotarSalida(const std::vector<EnCurso>& lote, const QDateTime& ahora) {
    // Antes de que salga, queda dicho que sale: si el proceso muere
    // esperando la respuesta, la próxima vez se sabe que quizá llegó.
    Transaccion t(db_, kEnviar);
    Ejecutar(
        db_,
        QStringLiteral("UPDATE envio_control SET ultimo_envio = ?, respondido = 0 WHERE id = 1"),
        {Momento(ahora)}, kEnviar);
    QSqlQuery q(db_);
    q.prepare(QStringLiteral("UPDATE envio_registros SET intentos = intentos + 1 WHERE id "
                             "= ?"));
    for (const EnCurso& e : lote) {
        q.bindValue(0, e.Id);
        if (!q.exec())
            FalloBase(db_, q.lastError(), kEnviar);
    }
    t.Confirmar();
}

RespuestaHttp ColaEnvio::Presentar(const AjustesEnvio& ajustes, const CredencialEnvio& credencial,
                                   const QString& nif, const QString& nombre,
                                   const std::vector<EnCurso>& lote) {
    CabeceraEnvio cabecera;
    cabecera.NombreRazon = nombre;
    cabecera.Nif = nif;
    cabecera.Incidencia = lote.front().Incidencia;
    cabecera.FechaFinVeriFactu = ajustes.FechaFinVeriFactu;
    std::vector<QByteArray> xmls;
    xmls.reserve(lote.size());
    for (const EnCurso& e : lote)
        xmls.push_back(e.Xml);
    return PublicarSoap(ajustes.Destino(), ComponerPeticion(cabecera, xmls), credencial, ajustes.Ca,
                        ajustes.EsperaRespuestaMs);
}

bool ColaEnvio::GuardarRespuesta(const std::vector<EnCurso>& lote, const RespuestaHttp& http,
                                 const QDateTime& llegada, ResultadoEnvio& res) {
    RespuestaAgencia respuesta;
    QString noEntendida;
    QString fallo = FalloDeRespuesta(http, respuesta, noEntendida);
    if (fallo.isEmpty() && noEntendida.isEmpty() &&
        respuesta.Clase == RespuestaAgencia::Tipo::Respuesta) {
        // Una respuesta que nombra lo que no se envió, o un registro de más,
        // no se sabe a qué responde: no se da nada por recibido.
        QHash<QString, int> enviados;
        for (const EnCurso& e : lote)
            ++enviados[Clave(e.Factura)];
        noEntendida = LineasQueNoCuadran(std::move(enviados), respuesta.Lineas);
    }
    if (!noEntendida.isEmpty())
        fallo = QStringLiteral("no se pudo entender la respuesta de la Agencia Tributaria (%1)")
                    .arg(noEntendida);
    Transaccion t(db_, kEnviar);
    if (!fallo.isEmpty()) {
        // Sin respuesta que valga: se reintenta, y la espera hasta entonces
        // es la de Velandra, no la de la Agencia.
        for (const EnCurso& e : lote)
            Reintentar(e, fallo, llegada, res);
        const QString cuantos = CuantosRegistros(qsizetype(lote.size()));
        res.Avisos << (noEntendida.isEmpty()
                           ? QStringLiteral("No se pudo enviar %1 a la Agencia Tributaria: %2. Se "
                                            "volverá a intentar más tarde.")
                                 .arg(cuantos, fallo)
                           : QStringLiteral("No se pudo entender la respuesta de la Agencia "
                                            "Tributaria al envío de %1 (%2): ninguno se da por "
                                            "enviado y se volverá a intentar más tarde.")
                                 .arg(cuantos, noEntendida));
        t.Confirmar();
        return false;
    }
    Ejecutar(db_, QStringLiteral("UPDATE envio_control SET respondido = 1 WHERE id = 1"), {},
             kEnviar);
    if (respuesta.Clase == RespuestaAgencia::Tipo::FaltaCliente)
        Detener(lote, respuesta, res);
    else
        GuardarLineas(lote, respuesta, llegada, res);
    t.Confirmar();
    return true;
}

void ColaEnvio::Detener(const std::vector<EnCurso>& lote, const RespuestaAgencia& respuesta,
                        ResultadoEnvio& res) {
    const QString motivo = QStringLiteral("la Agencia Tributaria rechazó la petición entera: %1.")
                               .arg(respuesta.Falta);
    for (const EnCurso& e : lote) {
        Ejecutar(db_,
                 QStringLiteral("UPDATE envio_registros SET ultimo_fallo = ?, detenido = "
                                "1, proximo_intento = NULL WHERE id = ?"),
                 {motivo, e.Id}, kEnviar);
        res.Registros.push_back({Fila(e.Id), Desenlace::Detenido});
    }
    res.Avisos << QStringLiteral("La Agencia Tributaria rechazó el envío de %1: "
                                 "%2 Corrija lo que indica y vuelva a enviar.")
                      .arg(CuantosRegistros(qsizetype(lote.size())), respuesta.Falta);
}

void ColaEnvio::GuardarLineas(const std::vector<EnCurso>& lote, const RespuestaAgencia& respuesta,
                              const QDateTime& llegada, ResultadoEnvio& res) {
    if (respuesta.TiempoEspera >= 0) {
        Ejecutar(db_, QStringLiteral("UPDATE envio_control SET espera_segundos = ? WHERE id = 1"),
                 {std::min<qint64>(respuesta.TiempoEspera, EsperaMaximaAgencia)}, kEnviar);
        // Una espera absurda no para los envíos durante años.
        if (respuesta.TiempoEspera > EsperaMaximaAgencia)
            res.Avisos << QStringLiteral("La Agencia Tributaria pidió esperar %1 segundos entre "
                                         "envíos, más de una hora: Velandra espera como mucho una "
                                         "hora, así que el próximo envío podrá salir el %2.")
                              .arg(respuesta.TiempoEspera)
                              .arg(MomentoLocalUsuario(EsperaHasta()));
    }
    LineasPorRegistro lineas(respuesta.Lineas);
    const QString llegadaTexto = Momento(llegada);
    for (const EnCurso& e : lote) {
        const LineaRespuesta* linea = lineas.Tomar(e.Factura);
        if (!linea) {
            Reintentar(e, QStringLiteral("la respuesta de la Agencia no trae este registro"),
                       llegada, res);
            continue;
        }
        const std::optional<Anotacion> a = Anotar(*linea, e.IntentosAntes);
        if (!a) {
            Reintentar(
                e, QStringLiteral("la Agencia dio un estado desconocido: «%1»").arg(linea->Estado),
                llegada, res);
            continue;
        }
        const bool recibido = a->Estado != EstadoEnvio::Incorrecto;
        Ejecutar(db_,
                 QStringLiteral("UPDATE envio_registros SET estado = ?, codigo_error = ?, "
                                "descripcion_error = ?, csv = ?, presentacion = ?, respondido "
                                "= ?, duplicado_de = ?, estado_duplicado = ?, proximo_intento = "
                                "NULL, ultimo_fallo = NULL, detenido = 0 WHERE id = ?"),
                 {TextoDeEstado(a->Estado), a->Codigo != 0 ? QVariant(a->Codigo) : QVariant(),
                  a->Descripcion.isEmpty() ? QVariant() : QVariant(a->Descripcion),
                  recibido && a->DuplicadoDe.isEmpty() && !respuesta.Csv.isEmpty()
                      ? QVariant(respuesta.Csv)
                      : QVariant(),
                  respuesta.Timestamp.isEmpty() ? QVariant() : QVariant(respuesta.Timestamp),
                  llegadaTexto, a->DuplicadoDe.isEmpty() ? QVariant() : QVariant(a->DuplicadoDe),
                  a->EstadoDuplicado.isEmpty() ? QVariant() : QVariant(a->EstadoDuplicado), e.Id},
                 kEnviar);
        res.Registros.push_back({Fila(e.Id), a->Resultado});
    }
}

void ColaEnvio::Reintentar(const EnCurso& e, const QString& motivo, const QDateTime& llegada,
                           ResultadoEnvio& res) {
    const QDateTime proximo = llegada.addSecs(EsperaReintento(e.IntentosAntes + 1));
    Ejecutar(db_,
             QStringLiteral("UPDATE envio_registros SET ultimo_fallo = ?, "
                            "proximo_intento = ?, incidencia = 1 WHERE id = ?"),
             {motivo, Momento(proximo), e.Id}, kEnviar);
    res.Registros.push_back({Fila(e.Id), Desenlace::Reintentar});
}

EstadoRegistroEnvio ColaEnvio::Fila(qint64 id) const {
    QSqlQuery q =
        Ejecutar(db_, QStringLiteral("SELECT %1 FROM envio_registros WHERE id = ?").arg(kColumnas),
                 {id}, kEnviar);
    q.next();
    return LeerFila(q);
}

QDateTime ColaEnvio::ProximoEnvio() const {
    // Lo antes que puede volver a salir algo: la espera de la Agencia y,
    // si el primero de la cadena está reintentando, su próximo intento.
    QDateTime proximo = EsperaHasta();
    QSqlQuery q = Ejecutar(db_,
                           QStringLiteral("SELECT min(proximo_intento) FROM envio_registros r "
                                          "WHERE r.id IN (SELECT min(id) FROM "
                                          "envio_registros WHERE estado = 'Pendiente' GROUP "
                                          "BY nif_emisor) AND detenido = 0"),
                           {}, kEnviar);
    if (q.next()) {
        const QDateTime reintento = LeerMomento(q.value(0));
        if (reintento.isValid() && (!proximo.isValid() || reintento > proximo))
            proximo = reintento;
    }
    return proximo.isValid() ? proximo : reloj_();
}

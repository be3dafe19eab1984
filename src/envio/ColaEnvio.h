#pragma once

// La cola de los registros que van a la Agencia Tributaria (modo VERI*FACTU),
// en Facturas.db: sobrevive a un corte, a un proceso matado y a una
// respuesta perdida. Un registro solo se da por enviado con la respuesta de
// la Agencia por él.
//
// Cada petición lleva registros de un solo emisor, de 1 a 1 000, en el orden
// de la cadena (el id de cada registro), y ninguno adelanta a otro anterior
// del mismo emisor que siga esperando. La siguiente petición espera los
// segundos que dijo la última respuesta (TiempoEsperaEnvio, 60 al principio)
// salvo que haya 1 000 registros esperando. Sin respuesta (sin conexión,
// tiempo agotado, un 5xx, un SOAP Fault del servidor) se reintenta más tarde,
// cada vez más espaciado, y se avisa a la Agencia con Incidencia = S. Un
// duplicado (3000) de un registro que ya se había enviado sin saber la
// respuesta es que la Agencia ya lo tiene: queda recibido. Un SOAP Fault del
// cliente detiene los registros de esa petición hasta que el usuario vuelve a
// enviar; un registro Incorrecto se corrige con una subsanación.
//
// Solo un proceso envía a la vez (un cerrojo junto a la base).
//
// La cola está en ColaEnvio.cpp, su envío en EnvioPendientes.cpp y su
// conexión en ConexionEnvio.cpp; lo que comparten sobre la base, en
// FilasEnvio.h.

#include "AjustesEnvio.h"
#include "PeticionEnvio.h"

#include <QByteArray>
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

struct CredencialEnvio;
struct RespuestaAgencia;
struct RespuestaHttp;

// La hora que usa la cola; en las pruebas, una que se mueve a mano.
using Reloj = std::function<QDateTime()>;

// Un registro ya hecho, tal como se encola.
struct RegistroParaEnviar {
    qint64 Id = 0; // su puesto en la cadena (orden de generación), mayor que 0
    QString NifEmisor, NombreEmisor;
    QByteArray Xml; // el elemento sum1:RegistroAlta o sum1:RegistroAnulacion
};

enum class EstadoEnvio { Pendiente, Correcto, AceptadoConErrores, Incorrecto };

struct EstadoRegistroEnvio {
    qint64 Id = 0;
    IdRegistro Factura;
    EstadoEnvio Estado = EstadoEnvio::Pendiente;
    int Codigo = 0;      // el de la Agencia; 0 si no hay
    QString Descripcion; // el texto de la Agencia
    QString Csv, Presentacion;
    QDateTime Respondido;    // UTC
    QString DuplicadoDe;     // IdPeticion del envío anterior que ya lo llevó
    QString EstadoDuplicado; // lo que la Agencia ya tenía: Correcta, AceptadaConErrores, Anulada
    int Intentos = 0;
    QDateTime ProximoIntento; // UTC; inválida: en cuanto toque
    QString UltimoFallo;
    bool Detenido = false;
    bool Incidencia = false;

    // Lo que se le dice al usuario: el estado, el texto de la Agencia y qué
    // hacer.
    QString Explicacion() const;

private:
    // Rechazado al primer intento porque la Agencia ya lo tenía.
    QString Duplicado() const;
};

// Lo que pasó con un registro en EnviarPendientes.
enum class Desenlace {
    Correcto,
    AceptadoConErrores,
    Incorrecto,
    YaConstaba, // duplicado de un envío anterior sin respuesta: recibido
    Reintentar, // sin respuesta: se reintenta más tarde
    Detenido,   // la Agencia rechazó la petición entera (SOAP Fault del cliente)
};

struct SalidaRegistro {
    EstadoRegistroEnvio Registro; // como quedó
    Desenlace Resultado = Desenlace::Reintentar;
};

struct ResultadoEnvio {
    std::vector<SalidaRegistro> Registros;
    int Peticiones = 0;       // las que salieron
    int Pendientes = 0;       // los que siguen esperando
    QDateTime ProximoEnvio;   // UTC: cuándo se puede volver a enviar; inválida si nada espera
    QStringList Avisos;       // una línea por petición fallida, para el usuario
    bool OtroProceso = false; // otro proceso de Velandra estaba enviando: no se envió nada
};

struct CuentasEnvio {
    int Pendientes = 0;   // esperando (también los que reintentan)
    int Reintentando = 0; // de ellos, los que ya fallaron alguna vez
    int Fallidos = 0;     // Incorrecto, o detenidos por la Agencia: el usuario debe actuar
    int ConErrores = 0;   // AceptadoConErrores
    int Enviados = 0;     // Correcto o AceptadoConErrores
};

// La espera entre peticiones: la que pidió la Agencia en su respuesta a la
// última (TiempoEsperaEnvio, una hora a lo más) o, si a esa no respondió, la
// que guarda Velandra por su cuenta antes de volver a intentarlo.
struct EsperaEntreEnvios {
    QDateTime Hasta; // UTC; inválida si ya se puede enviar
    bool DeLaAgencia = true;
    // Quién pide esperar, para empezar una frase: "La Agencia Tributaria
    // pide esperar entre envíos", "Velandra espera…".
    QString Quien() const;
};

struct OpcionesEnvio {
    // Lo pidió el usuario ("Enviar ahora", velandra-cli registros enviar): no
    // se espera el reintento propio y se reanudan los detenidos; la espera de
    // la Agencia se respeta siempre.
    bool Ahora = false;
    // Antes de cada petición, con los registros que lleva: false la detiene
    // (el usuario canceló) y no sale ninguna más. La que ya salió se espera.
    std::function<bool(qsizetype registros)> AntesDePeticion;
};

class ColaEnvio {
public:
    // La base abierta (Facturas.db); prepara sus tablas. Lanza ErrorVelandra.
    explicit ColaEnvio(QSqlDatabase db, Reloj reloj = {});

    // Encola registros ya hechos (en una transacción). El mismo id con el
    // mismo XML otra vez no hace nada; con otro XML se rechaza: un registro
    // nunca se cambia. Lanza ErrorVelandra.
    void Encolar(const RegistroParaEnviar& registro);
    void Encolar(const std::vector<RegistroParaEnviar>& registros);
    // Lo mismo dentro de la transacción que ya tiene abierta quien hace los
    // registros, en su conexión a la misma base (las tablas, ya preparadas
    // con PrepararTablasEnvio): el registro y su envío pendiente quedan
    // juntos o ninguno. No confirma ni deshace nada. Lanza ErrorVelandra.
    static void EncolarEnTransaccion(const QSqlDatabase& db,
                                     const std::vector<RegistroParaEnviar>& registros,
                                     const QDateTime& momento);

    // Envía lo que espera, petición tras petición mientras el control de
    // flujo lo deja, y devuelve lo que pasó con cada registro enviado. Lanza
    // ErrorVelandra si no se está en modo VERI*FACTU o no hay certificado.
    ResultadoEnvio EnviarPendientes(const AjustesEnvio& ajustes, const CredencialEnvio& credencial,
                                    const OpcionesEnvio& opciones = {});

    CuentasEnvio Cuentas() const;
    std::optional<EstadoRegistroEnvio> Estado(qint64 id) const;
    // Los que piden algo al usuario: Incorrecto, AceptadoConErrores sin
    // subsanar, detenidos y los que fallan al enviarse; en orden de cadena.
    std::vector<EstadoRegistroEnvio> PorAtender() const;
    // Todos, en orden de cadena (para ponerlos junto a su factura en el libro).
    std::vector<EstadoRegistroEnvio> Todos() const;
    // Cuándo puede salir la siguiente petición por el control de flujo (UTC);
    // inválida si ya puede.
    QDateTime EsperaHasta() const;
    // Esa espera y de quién es.
    EsperaEntreEnvios Espera() const;

private:
    // Los pasos de EnviarPendientes (EnvioPendientes.cpp). Los que tocan la
    // base lanzan ErrorVelandra si no pueden.
    struct EnCurso;
    // El emisor cuyo primer registro en espera puede salir ya (su nombre en
    // nombre); vacío si ninguno: la cadena de cada emisor va en orden.
    QString SiguienteEmisor(const QDateTime& ahora, QString& nombre) const;
    // Hay que esperar lo que pidió la Agencia: no hay una petición llena.
    bool EsperarALaAgencia(const QString& nif, const QDateTime& ahora) const;
    // Los registros de la próxima petición del emisor, que comparten la
    // indicación de incidencia de la cabecera.
    std::vector<EnCurso> Lote(const QString& nif, const QDateTime& ahora) const;
    // Deja dicho antes de enviar que el lote sale: si el proceso muere
    // esperando, la próxima vez se sabe que quizá llegó.
    void AnotarSalida(const std::vector<EnCurso>& lote, const QDateTime& ahora);
    // La petición del lote, presentada con el certificado. Nunca lanza: lo
    // que falle va en la respuesta.
    static RespuestaHttp Presentar(const AjustesEnvio& ajustes, const CredencialEnvio& credencial,
                                   const QString& nif, const QString& nombre,
                                   const std::vector<EnCurso>& lote);
    // Lo que se sabe del lote tras la petición, en una transacción: false si
    // no hubo respuesta que valga (se reintenta y no sale nada más ahora).
    bool GuardarRespuesta(const std::vector<EnCurso>& lote, const RespuestaHttp& http,
                          const QDateTime& llegada, ResultadoEnvio& res);
    // La Agencia rechazó la petición entera: sus registros se detienen
    // hasta que el usuario vuelva a enviar.
    void Detener(const std::vector<EnCurso>& lote, const RespuestaAgencia& respuesta,
                 ResultadoEnvio& res);
    // Cada registro del lote, por su línea de la respuesta.
    void GuardarLineas(const std::vector<EnCurso>& lote, const RespuestaAgencia& respuesta,
                       const QDateTime& llegada, ResultadoEnvio& res);
    // Sin respuesta por él: otro intento más tarde, cada vez más espaciado,
    // con Incidencia = S.
    void Reintentar(const EnCurso& e, const QString& motivo, const QDateTime& llegada,
                    ResultadoEnvio& res);
    // Cómo quedó un registro, para devolverlo.
    EstadoRegistroEnvio Fila(qint64 id) const;
    // Lo antes que puede salir otra petición, con algo esperando.
    QDateTime ProximoEnvio() const;

    QSqlDatabase db_;
    Reloj reloj_;
};

// "1 registro", "3 registros".
QString CuantosRegistros(qsizetype n);

// Abre una base para la cola (Facturas.db) en su propia conexión y la cierra
// al destruirse. Lanza ErrorVelandra.
class ConexionEnvio {
public:
    explicit ConexionEnvio(const QString& rutaBase);
    ~ConexionEnvio();
    ConexionEnvio(const ConexionEnvio&) = delete;
    ConexionEnvio& operator=(const ConexionEnvio&) = delete;
    QSqlDatabase Base() const;

private:
    QString nombre_;
};

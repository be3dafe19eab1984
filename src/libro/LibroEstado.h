#pragma once

// Lo que comparten por dentro los ficheros del libro: la conexión con sus
// sentencias preparadas una vez, la espera del turno de escribir, las
// transacciones, quién tiene algo a medio escribir y las fechas y momentos
// tal como se guardan. Solo para src/libro/.

#include "LibroFacturas.h"
#include "Rutas.h"

#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <memory>
#include <unordered_map>
#include <utility>

namespace libro {

// Un momento como se guarda: ISO 8601 en UTC con milisegundos; vacío si no
// es válido.
QString TextoMomento(const QDateTime& momento);
// Una fecha como se guarda (AAAA-MM-DD); NULL si no es válida.
QVariant TextoFecha(const QDate& fecha);
QDate FechaDeTexto(QStringView t);
QDate FechaDeTexto(const QVariant& v);
QDateTime MomentoDeTexto(const QVariant& v);

// Lo que sabe la espera del turno de escribir entre una llamada y otra.
struct EsperaTurno {
    QByteArray libro, registro; // Facturas.db y Facturas.db-wal
    qint64 visto = 0;
    QElapsedTimer desdeAvance, total;
};

// El manejador de SQLite para un libro ocupado: espera mientras quien lo
// tiene avance. Devuelve 0 para rendirse.
int EsperarTurno(void* datos, int veces);

// Este proceso, como "pid:arranque", y si el de un texto así sigue vivo.
QString EsteProceso();
bool ProcesoVivo(const QString& proceso);

// Una sentencia ejecutada, para leer sus filas. Al soltarla se termina
// (sqlite3_reset): una lectura a medias no deja abierta en la conexión una
// instantánea vieja del libro. Si es una de las guardadas, vuelve a estar
// libre para la próxima llamada.
class Sentencia {
public:
    Sentencia(QSqlQuery* guardada, bool* enUso) : q_(guardada), enUso_(enUso) { *enUso_ = true; }
    explicit Sentencia(QSqlQuery propia)
        : propia_(std::make_unique<QSqlQuery>(std::move(propia))), q_(propia_.get()) {}
    Sentencia(Sentencia&& otra) noexcept
        : propia_(std::move(otra.propia_)), q_(std::exchange(otra.q_, nullptr)),
          enUso_(std::exchange(otra.enUso_, nullptr)) {}
    Sentencia(const Sentencia&) = delete;
    Sentencia& operator=(const Sentencia&) = delete;
    Sentencia& operator=(Sentencia&&) = delete;
    ~Sentencia() {
        if (q_)
            q_->finish();
        if (enUso_)
            *enUso_ = false;
    }

    QSqlQuery& Consulta() { return *q_; }
    const QSqlQuery& Consulta() const { return *q_; }
    bool next() { return q_->next(); }
    QVariant value(int i) const { return q_->value(i); }
    int numRowsAffected() const { return q_->numRowsAffected(); }
    QVariant lastInsertId() const { return q_->lastInsertId(); }

private:
    std::unique_ptr<QSqlQuery> propia_;
    QSqlQuery* q_ = nullptr;
    bool* enUso_ = nullptr;
};

// Un nombre de conexión de Qt SQL que no usa nadie más en el proceso.
QString NuevaConexion();

// El error de SQLite como ErrorLibro: Danado, Ocupado u Otro, con la ruta.
[[noreturn]] void FalloLibro(const QSqlError& error, const QString& ruta, const QString& accion);
QString MensajeLibroDanado(const QString& ruta, const QString& motivo);

} // namespace libro

using namespace libro;

struct LibroFacturas::Estado {
    QString ruta;
    QString conexion;
    QSqlDatabase db;
    EsperaTurno espera;

    // Cada sentencia se prepara una vez por conexión: analizar su SQL en
    // cada llamada costaba más que ejecutarla (en una tanda de facturas, la
    // cuarta parte del tiempo). La que está en uso (una lectura que se
    // recorre mientras se pide la misma) no se presta: se prepara otra.
    struct Guardada {
        std::unique_ptr<QSqlQuery> consulta;
        bool enUso = false;
    };
    mutable std::unordered_map<QString, Guardada> guardadas;

    ~Estado() {
        // Antes que la conexión.
        guardadas.clear();
        if (db.isValid()) {
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(conexion);
        }
    }

    [[noreturn]] void Fallo(const QSqlError& error, const QString& accion) const {
        FalloLibro(error, ruta, accion);
    }

    QString MensajeDanado(const QString& motivo) const { return MensajeLibroDanado(ruta, motivo); }

    QSqlQuery Preparar(const QString& sql, const QString& accion) const {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!q.prepare(sql))
            Fallo(q.lastError(), accion);
        return q;
    }

    void Ejecutar(QSqlQuery& q, const QString& accion) const {
        if (!q.exec())
            Fallo(q.lastError(), accion);
    }

    Sentencia Ejecutar(const QString& sql, const QVariantList& valores,
                       const QString& accion) const {
        Guardada& g = guardadas[sql];
        if (!g.enUso && !g.consulta)
            g.consulta = std::make_unique<QSqlQuery>(Preparar(sql, accion));
        Sentencia s =
            g.enUso ? Sentencia(Preparar(sql, accion)) : Sentencia(g.consulta.get(), &g.enUso);
        for (qsizetype i = 0; i < valores.size(); ++i)
            s.Consulta().bindValue(int(i), valores[i]);
        Ejecutar(s.Consulta(), accion);
        return s;
    }

    QVariant Valor(const QString& sql, const QVariantList& valores, const QString& accion) const {
        Sentencia q = Ejecutar(sql, valores, accion);
        return q.next() ? q.value(0) : QVariant();
    }

    // Transacción de escritura: BEGIN IMMEDIATE toma el turno de escribir al
    // empezar (esperando a otro proceso si hace falta), así que nada de lo que
    // se lee dentro cambia antes de escribir.
    class Transaccion {
    public:
        Transaccion(const Estado& e, QString accion) : e_(e), accion_(std::move(accion)) {
            QSqlQuery q(e_.db);
            if (!q.exec(QStringLiteral("BEGIN IMMEDIATE")))
                e_.Fallo(q.lastError(), accion_);
        }
        ~Transaccion() {
            if (!hecha_)
                QSqlQuery(e_.db).exec(QStringLiteral("ROLLBACK"));
        }
        void Confirmar() {
            QSqlQuery q(e_.db);
            if (!q.exec(QStringLiteral("COMMIT")))
                e_.Fallo(q.lastError(), accion_);
            hecha_ = true;
        }

    private:
        const Estado& e_;
        QString accion_;
        bool hecha_ = false;
    };

    // Anota dentro de una transacción abierta; devuelve el sha256 anotado.
    QByteArray AnotarDentro(const AsientoFactura& a);
    void AnotarFirmaDentro(const QByteArray& sha256, const QString& rutaFirmada,
                           const QDateTime& momento, const QString& accion, bool* anotada);
};

// La copia de seguridad del libro (la interfaz de copia de SQLite, coherente
// aunque otro proceso escriba) y el recorrido que busca daños.
#include "LibroFacturas.h"

#include "EscrituraAtomica.h"
#include "LibroEstado.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QTemporaryFile>

#include <sqlite3.h>

void LibroFacturas::Comprobar() const {
    Sentencia q = e_->Ejecutar(QStringLiteral("PRAGMA quick_check"), {}, QStringLiteral("leer"));
    QStringList problemas;
    while (q.next()) {
        const QString fila = q.value(0).toString();
        if (fila != QLatin1String("ok") && problemas.size() < 3)
            problemas << fila;
    }
    if (!problemas.isEmpty())
        throw ErrorLibro(ErrorLibro::Tipo::Danado, e_->MensajeDanado(problemas.join(u"; ")));
}

void LibroFacturas::CopiaDeSeguridad(const QString& destino) const {
    const auto fallo = [&](const QString& motivo) {
        throw ErrorLibro(ErrorLibro::Tipo::Otro,
                         QStringLiteral("No se pudo hacer la copia del libro de facturas en %1: "
                                        "%2.")
                             .arg(Nativa(destino), motivo));
    };
    const QFileInfo info(destino);
    // Ni por un enlace, ni en una carpeta o un dispositivo, ni sobre el libro.
    const QString problema = ProblemaDestino(destino, {e_->ruta});
    if (!problema.isEmpty())
        fallo(problema);

    Comprobar();

    const QVariant manejador = e_->db.driver()->handle();
    if (!manejador.isValid() || qstrcmp(manejador.typeName(), "sqlite3*") != 0)
        fallo(QStringLiteral("el controlador de Qt no es el de SQLite"));
    sqlite3* origen = *static_cast<sqlite3* const*>(manejador.constData());

    // Con el escritor atómico de todos los ficheros: SQLite copia en su
    // temporal, que se lleva al disco y reemplaza al destino solo cuando está
    // entero (con la carpeta sincronizada). Una copia fallida no deja un
    // fichero a medias. Donde el escritor no tiene temporal propio, la copia
    // se hace aparte y se le da por trozos.
    std::unique_ptr<EscrituraAtomica> fichero;
    try {
        fichero = std::make_unique<EscrituraAtomica>(destino, QStringList{e_->ruta});
    } catch (const ErrorVelandra& e) {
        throw ErrorLibro(ErrorLibro::Tipo::Otro, e.mensaje());
    }
    QTemporaryFile aparte(info.absoluteDir().filePath(QStringLiteral(".Facturas-copia-XXXXXX")));
    QString enTemporal = fichero->Temporal();
    if (enTemporal.isEmpty()) {
        if (!aparte.open())
            fallo(aparte.errorString());
        aparte.close();
        enTemporal = aparte.fileName();
    }
    const QByteArray nombre = QFile::encodeName(enTemporal);
    sqlite3* copia = nullptr;
    int rc = sqlite3_open_v2(nombre.constData(), &copia, SQLITE_OPEN_READWRITE, nullptr);
    QString motivo;
    if (rc == SQLITE_OK) {
        sqlite3_backup* b = sqlite3_backup_init(copia, "main", origen, "main");
        if (!b) {
            rc = sqlite3_errcode(copia);
        } else {
            // De una vez: en modo WAL, leer no para a quien escribe.
            rc = sqlite3_backup_step(b, -1);
            sqlite3_backup_finish(b);
            if (rc == SQLITE_DONE)
                rc = SQLITE_OK;
        }
        // La copia, un fichero suelto: sin registro de escritura al lado.
        if (rc == SQLITE_OK)
            rc = sqlite3_exec(copia, "PRAGMA journal_mode = DELETE", nullptr, nullptr, nullptr);
    }
    if (rc != SQLITE_OK)
        motivo = QString::fromUtf8(copia ? sqlite3_errmsg(copia) : sqlite3_errstr(rc));
    if (sqlite3_close(copia) != SQLITE_OK && motivo.isEmpty())
        motivo = QStringLiteral("no se pudo cerrar la copia");
    if (!motivo.isEmpty())
        fallo(motivo);

    try {
        if (enTemporal != fichero->Temporal()) {
            if (!aparte.open())
                fallo(aparte.errorString());
            QByteArray trozo(1 << 20, Qt::Uninitialized);
            for (qint64 n; (n = aparte.read(trozo.data(), trozo.size())) != 0;) {
                if (n < 0)
                    fallo(aparte.errorString());
                fichero->Escribir(QByteArrayView(trozo.constData(), n));
            }
        }
        fichero->Terminar();
    } catch (const ErrorLibro&) {
        throw;
    } catch (const ErrorVelandra& e) {
        throw ErrorLibro(ErrorLibro::Tipo::Otro, e.mensaje());
    }
}

// Las facturas a medio escribir: anotarlas como pendientes antes de que su
// fichero tenga nombre, confirmarlas después y resolver lo que dejó un
// proceso muerto.
#include "LibroFacturas.h"

#include "AnotarFactura.h"
#include "LecturaAcotada.h"
#include "LibroEstado.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

std::vector<qint64> LibroFacturas::AnotarPendientes(const std::vector<FicheroPendiente>& ficheros) {
    const QString accion = QStringLiteral("anotar la factura en");
    std::vector<qint64> ids;
    if (ficheros.empty())
        return ids;
    Estado::Transaccion t(*e_, accion);
    QSqlQuery q = e_->Preparar(QStringLiteral("INSERT INTO pendientes (ruta, temporal, sha256, "
                                              "escrita, proceso) VALUES (?, ?, ?, ?, ?)"),
                               accion);
    for (const FicheroPendiente& f : ficheros) {
        q.bindValue(0, QDir::cleanPath(QFileInfo(f.ruta).absoluteFilePath()));
        q.bindValue(1, f.temporal);
        q.bindValue(2, QString::fromLatin1(f.sha256.toLower()));
        q.bindValue(
            3, TextoMomento(f.escrita.isValid() ? f.escrita : QDateTime::currentDateTimeUtc()));
        q.bindValue(4, EsteProceso());
        e_->Ejecutar(q, accion);
        ids.push_back(q.lastInsertId().toLongLong());
    }
    t.Confirmar();
    return ids;
}

std::vector<AsientoFactura> LibroFacturas::Confirmar(const std::vector<Confirmacion>& lista,
                                                     const PasoAlAnotar& alGenerar) {
    const QString accion = QStringLiteral("anotar la factura en");
    const PasoAlAnotar& generada = alGenerar;
    std::vector<QByteArray> anotadas;
    {
        Estado::Transaccion t(*e_, accion);
        for (const Confirmacion& c : lista) {
            if (c.asiento) {
                anotadas.push_back(e_->AnotarDentro(*c.asiento));
                if (generada)
                    generada(e_->db, *c.asiento);
            }
            if (c.pendiente > 0)
                e_->Ejecutar(QStringLiteral("DELETE FROM pendientes WHERE id = ?"), {c.pendiente},
                             accion);
        }
        t.Confirmar();
    }
    return BuscarVarias(anotadas);
}

std::vector<AsientoFactura>
LibroFacturas::BuscarVarias(const std::vector<QByteArray>& sha256s) const {
    // Toda una tanda en tres consultas, no tres por factura: las huellas van
    // como una lista JSON en un solo valor, así la sentencia es siempre la
    // misma.
    if (sha256s.empty())
        return {};
    QByteArray lista = "[";
    for (const QByteArray& sha : sha256s) {
        if (lista.size() > 1)
            lista += ',';
        lista += '"' + sha + '"';
    }
    lista += ']';
    const std::vector<AsientoFactura> leidos =
        LeerAsientos(QStringLiteral(" WHERE f.sha256 IN (SELECT value FROM json_each(?))"),
                     {QString::fromLatin1(lista)});
    QHash<QByteArray, std::size_t> porHuella;
    for (std::size_t i = 0; i < leidos.size(); ++i)
        porHuella.insert(leidos[i].Sha256, i);
    std::vector<AsientoFactura> r;
    r.reserve(sha256s.size());
    for (const QByteArray& sha : sha256s) {
        const auto it = porHuella.constFind(sha);
        if (it == porHuella.cend())
            throw ErrorLibro(ErrorLibro::Tipo::Otro,
                             QStringLiteral("No se pudo leer del libro de facturas la factura "
                                            "recién anotada."));
        r.push_back(leidos[*it]);
    }
    return r;
}

int LibroFacturas::Reconciliar(const PasoAlAnotar& alGenerar) {
    const QString accion = QStringLiteral("poner al día");
    const PasoAlAnotar& generada = alGenerar;
    struct Fila {
        qint64 id;
        QString ruta, temporal, proceso;
        QByteArray sha;
        QDateTime escrita;
    };
    std::vector<Fila> filas;
    {
        Sentencia q = e_->Ejecutar(QStringLiteral("SELECT id, ruta, temporal, sha256, escrita, "
                                                  "proceso FROM pendientes ORDER BY id"),
                                   {}, accion);
        while (q.next())
            filas.push_back({q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString(),
                             q.value(5).toString(), q.value(3).toString().toLatin1(),
                             MomentoDeTexto(q.value(4))});
    }
    int recuperadas = 0;
    for (const Fila& f : filas) {
        // La de un proceso que sigue vivo está a medio escribir: es suya.
        if (ProcesoVivo(f.proceso))
            continue;
        std::optional<AsientoFactura> asiento;
        try {
            AsientoFactura leido = AsientoDeFichero(f.ruta);
            if (leido.Sha256 == f.sha) {
                leido.Escrita = f.escrita;
                asiento = std::move(leido);
            }
        } catch (const ErrorVelandra&) {
            // No está, o ya es otro fichero: la factura no llegó a su sitio.
        }
        if (!asiento) {
            // El temporal de una factura que nunca se dio por escrita, si
            // sigue ahí y es el que se anotó, sobra.
            // Se lee por la lectura acotada: solo un fichero normal, sin
            // esperar a nadie y no más de lo que ocupa una factura.
            const QByteArray temporal = QFile::encodeName(f.temporal);
            FicheroLectura fichero;
            if (fichero.Abrir(f.temporal)) {
                const Sello sello = fichero.SelloActual();
                if (sello.valido && sello.tamano <= LectorFacturae::TamanoMaximo) {
                    QCryptographicHash huella(QCryptographicHash::Sha256);
                    QByteArray bloque(1 << 16, Qt::Uninitialized);
                    qint64 n;
                    while ((n = fichero.Leer(bloque.data(), bloque.size())) > 0)
                        huella.addData(QByteArrayView(bloque.constData(), n));
                    if (n == 0 && huella.result().toHex() == f.sha)
                        ::unlink(temporal.constData());
                }
            }
        }
        Estado::Transaccion t(*e_, accion);
        // Otro proceso pudo resolverla mientras tanto.
        if (e_->Valor(QStringLiteral("SELECT 1 FROM pendientes WHERE id = ?"), {f.id}, accion)
                .isValid()) {
            if (asiento) {
                e_->AnotarDentro(*asiento);
                if (generada) {
                    try {
                        generada(e_->db, *asiento);
                    } catch (const ErrorLibro&) {
                        throw;
                    } catch (const ErrorVelandra&) {
                        // Sin su registro no se anota: sigue pendiente (la
                        // transacción se deshace) hasta que se pueda.
                        continue;
                    }
                }
                ++recuperadas;
            }
            e_->Ejecutar(QStringLiteral("DELETE FROM pendientes WHERE id = ?"), {f.id}, accion);
        }
        t.Confirmar();
    }
    return recuperadas;
}

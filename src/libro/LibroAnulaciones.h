#pragma once

// Lo que otras partes del programa (los registros de facturación) leen y
// anotan en el libro dentro de su transacción, con el nombre de su conexión:
// la factura en vigor de una serie y número, la que sustituye una
// rectificativa íntegra y las anulaciones. Y las condiciones SQL que el libro
// usa también al sumar, para que las dos cuentas digan lo mismo.

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <optional>

// Condición SQL: la factura del alias `f` no está anulada.
QString CondicionNoAnulada(const QString& f);
// Condición SQL para unir `o`: la factura que sustituye la rectificativa
// íntegra `f` (con su fila `r` de rectificaciones): la última íntegra
// anterior de la misma factura, en vigor y sin anular, o, si no hay, la
// factura misma en vigor y sin anular.
QString CondicionSustituida(const QString& f, const QString& r, const QString& o);

// Una factura del libro, lo justo para registrarla o anularla.
struct FacturaDelLibro {
    qint64 id = 0;
    QString serie, numero;
    QDate fecha;
    qint64 base = 0, cuota = 0; // céntimos
    QString ruta, rutaFirmada;
    QDateTime anulada; // inválida si no lo está
};

// La factura en vigor con esa serie y número; nullopt si no está. Lanza
// ErrorVelandra si no se puede leer.
std::optional<FacturaDelLibro> FacturaEnVigorEnLibro(QSqlDatabase& db, const QString& serie,
                                                     const QString& numero);
// Lo que sustituye la rectificativa íntegra anotada con ese contenido
// (SHA-256) de la factura `serie` `numero`; nullopt si no está en el libro.
std::optional<FacturaDelLibro> SustituidaEnLibro(QSqlDatabase& db,
                                                 const QByteArray& sha256Rectificativa,
                                                 const QString& serie, const QString& numero);
// Anota que la factura `id` quedó anulada en ese momento.
void AnotarAnulacionEnLibro(QSqlDatabase& db, qint64 id, const QDateTime& momento);

#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <memory>

class QSaveFile;

// Escritura de un fichero entero que reemplaza al anterior de una vez, la que
// usan la factura, su firma y los INI. El destino nunca se escribe a través de
// un enlace simbólico, nunca es uno de los ficheros de entrada y nunca es una
// carpeta, un dispositivo o algo que no sea un fichero normal: o es un
// fichero normal que se reemplaza, o un nombre nuevo en una carpeta.
//
// Un enlace simbólico como destino se rechaza con un mensaje, no se sigue ni
// se reemplaza: quien lo puso quería algo de él que no sabemos. El temporal
// sustituye al destino con rename(), que cambia la entrada de la carpeta y no
// sigue enlaces, así que un enlace que aparezca después de mirar tampoco lleva
// la escritura a otro sitio.
//
// Un fichero reemplazado conserva sus permisos y su dueño; si quien escribe
// no puede conservar el dueño (un fichero de otro usuario), no se reemplaza.
// Uno sin permiso de escritura para quien escribe tampoco.

// El motivo, en español, sin la ruta y sin punto final (para componerlo en
// otra frase), por el que `ruta` no sirve como destino; vacío si sirve. `entradas`: ficheros que se
// están leyendo y que no se pueden pisar (se comparan por el fichero al que llevan, no por el texto
// de la ruta).
QString ProblemaDestino(const QString& ruta, const QStringList& entradas = {});

// "No se pudo escribir el fichero <ruta>: <motivo>"
QString MensajeNoSeEscribe(const QString& ruta, const QString& motivo);

class EscrituraAtomica {
public:
    // Mira el destino y abre un temporal junto a él. Lanza ErrorVelandra con
    // MensajeNoSeEscribe si el destino no sirve o el temporal no se puede crear.
    explicit EscrituraAtomica(QString ruta, QStringList entradas = {});
    // Sin Terminar, el temporal se borra y el destino queda como estaba.
    ~EscrituraAtomica();
    EscrituraAtomica(const EscrituraAtomica&) = delete;
    EscrituraAtomica& operator=(const EscrituraAtomica&) = delete;

    // Sin búfer: un fallo (disco lleno, cuota) se ve en el trozo que lo causa.
    // Lanza ErrorVelandra y el destino queda como estaba.
    void Escribir(QByteArrayView trozo);

    // Le da al temporal los permisos y el dueño del fichero que reemplaza y
    // lo lleva al disco; aún no está en su sitio. Quien tiene que dejar
    // constancia antes de que aparezca (el libro de facturas) lo hace entre
    // Sincronizar y Terminar. Lanza ErrorVelandra y el destino queda como
    // estaba.
    void Sincronizar();
    // Pide ya al sistema que empiece a llevar al disco lo escrito, sin
    // esperar: mientras se hace otra cosa (comprobar), el disco trabaja y
    // Sincronizar después espera menos. Un fichero pequeño no gana nada con
    // ello, y donde no se puede, tampoco se hace.
    void EmpezarASincronizar() noexcept;

    // El temporal junto al destino (vacío fuera de Unix o ya terminado).
    const QString& Temporal() const { return temporal_; }
    const QString& Ruta() const { return ruta_; }

    // Vuelve a mirar el destino, sincroniza si no se hizo, pone el temporal
    // en su sitio y lleva al disco la carpeta (sin eso, un corte de luz
    // podría devolver el nombre anterior). Lanza ErrorVelandra y el destino
    // queda como estaba. Quien pone varios ficheros en su sitio de una vez
    // puede dejar la carpeta para después (SincronizarCarpeta).
    void Terminar(bool sincronizarCarpeta = true);

private:
    [[noreturn]] void Fallo(const QString& motivo);
    void Descartar() noexcept;

    QString ruta_;
    QStringList entradas_;
    QString temporal_;
    int fd_ = -1;
    bool sincronizado_ = false;
    qint64 escrito_ = 0;
    std::unique_ptr<QSaveFile> otro_; // fuera de Unix: QSaveFile, tras las mismas comprobaciones
};

// Lleva al disco la entrada de la carpeta (el nombre de un fichero recién
// puesto en su sitio). Sin efecto fuera de Unix.
void SincronizarCarpeta(const QString& carpeta);

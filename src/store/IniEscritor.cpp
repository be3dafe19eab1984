#include "IniEscritor.h"

#include "Error.h"
#include "EscrituraAtomica.h"
#include "IniNombres.h"
#include "LecturaAcotada.h"
#include "Rutas.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QThread>

namespace {

QString SinSaltos(const QString& texto) {
    QString r;
    r.reserve(texto.size());
    for (qsizetype i = 0; i < texto.size(); ++i) {
        const QChar c = texto[i];
        if (c == u'\r') {
            if (i + 1 < texto.size() && texto[i + 1] == u'\n')
                ++i;
            r += u' ';
        } else if (c == u'\n') {
            r += u' ';
        } else {
            r += c;
        }
    }
    return r;
}

} // namespace

EscritorIni::EscritorIni(QString ruta, qint64 limite)
    : ruta_(std::move(ruta)), bloqueo_(ruta_ + QStringLiteral(".lock")) {
    // Otro proceso que guarda tarda milisegundos: se le espera, mirando a
    // menudo (QLockFile, esperando él, dormiría de 100 ms en adelante), hasta
    // unos segundos.
    QDeadlineTimer plazo(10000);
    while (!bloqueo_.tryLock(0) && bloqueo_.error() == QLockFile::LockFailedError &&
           !plazo.hasExpired())
        QThread::msleep(2);
    if (bloqueo_.error() != QLockFile::NoError) {
        if (bloqueo_.error() == QLockFile::LockFailedError) {
            throw ErrorVelandra(
                QStringLiteral("El fichero %1 lo está guardando otro programa Velandra; no se ha "
                               "guardado nada. Inténtelo de nuevo.")
                    .arg(NativaAbsoluta(ruta_)));
        }
        Fallo();
    }

    // Siempre sobre lo que el fichero tiene ahora.
    TextoFichero contenido;
    QByteArray bytes;
    switch (LeerFichero(ruta_, limite, bytes)) {
    case LecturaFichero::Bien:
        contenido = Decodificar(bytes);
        bytes = QByteArray();
        break;
    case LecturaFichero::NoSeAbre:
        // No existe: se creará. Si existe y no se puede leer, no se pisa.
        if (QFileInfo::exists(ruta_))
            Fallo();
        break;
    case LecturaFichero::Grande:
        throw ErrorVelandra(MensajeDemasiadoGrande(QFileInfo(ruta_).absoluteFilePath(), limite));
    case LecturaFichero::NoEsFichero:
    case LecturaFichero::Error:
        Fallo();
    }
    codificacion_ = contenido.codificacion;

    const QString& s = contenido.texto;
    int crlf = 0, lf = 0, cr = 0;
    qsizetype i = 0;
    while (i < s.size()) {
        qsizetype j = i;
        while (j < s.size() && s[j] != u'\r' && s[j] != u'\n')
            ++j;
        Linea l{s.mid(i, j - i), {}};
        if (j < s.size()) {
            const bool crlfAqui = s[j] == u'\r' && j + 1 < s.size() && s[j + 1] == u'\n';
            const qsizetype largo = crlfAqui ? 2 : 1;
            (crlfAqui ? crlf : s[j] == u'\n' ? lf : cr)++;
            l.fin = s.mid(j, largo);
            j += largo;
        }
        lineas_.push_back(std::move(l));
        i = j;
    }
    // Las líneas nuevas, con el fin de línea más usado en el fichero.
    if (crlf == 0 && lf == 0 && cr == 0) {
#ifdef Q_OS_WIN
        fin_ = QStringLiteral("\r\n");
#else
        fin_ = QStringLiteral("\n");
#endif
    } else if (crlf >= lf && crlf >= cr) {
        fin_ = QStringLiteral("\r\n");
    } else {
        fin_ = lf >= cr ? QStringLiteral("\n") : QStringLiteral("\r");
    }
}

EscritorIni::~EscritorIni() = default;

const VistaIni& EscritorIni::Vista() const {
    if (!vista_) {
        vista_ = std::make_unique<VistaIni>();
        QString texto;
        for (const auto& l : lineas_)
            texto += l.texto + l.fin;
        vista_->Analizar(texto);
    }
    return *vista_;
}

void EscritorIni::Fallo() const {
    throw ErrorVelandra(QStringLiteral("Unable to write to ") + NativaAbsoluta(ruta_));
}

void EscritorIni::Insertar(std::size_t donde, QString texto) {
    if (donde > 0 && lineas_[donde - 1].fin.isEmpty())
        lineas_[donde - 1].fin = fin_;
    lineas_.insert(lineas_.begin() + static_cast<std::ptrdiff_t>(donde),
                   Linea{std::move(texto), fin_});
}

void EscritorIni::Poner(const QString& seccion, const QString& clave, const QString& valor) {
    vista_.reset();
    const QString nombreSeccion = Recortar(SinSaltos(seccion)).toString();
    const QString nombreClave = Recortar(SinSaltos(clave)).toString();
    const QString valorLimpio = SinSaltos(valor);

    std::size_t cabecera = lineas_.size();
    for (std::size_t i = 0; i < lineas_.size(); ++i) {
        QStringView n;
        if (Cabecera(lineas_[i].texto, &n) && MismoNombre(n, nombreSeccion)) {
            cabecera = i;
            break;
        }
    }

    if (cabecera == lineas_.size()) {
        // Sección nueva al final del fichero.
        Insertar(lineas_.size(), QLatin1Char('[') + nombreSeccion + QLatin1Char(']'));
        Insertar(lineas_.size(), nombreClave + QLatin1Char('=') + valorLimpio);
        return;
    }
    std::size_t ultimaClave = cabecera;
    for (std::size_t i = cabecera + 1; i < lineas_.size(); ++i) {
        QStringView n, v;
        if (Cabecera(lineas_[i].texto, &n))
            break;
        if (!ClaveValor(lineas_[i].texto, &n, &v))
            continue;
        if (MismoNombre(n, nombreClave)) {
            // Misma clave: se cambia en su sitio, con el nombre como estaba.
            lineas_[i].texto = n.toString() + QLatin1Char('=') + valorLimpio;
            return;
        }
        ultimaClave = i;
    }
    Insertar(ultimaClave + 1, nombreClave + QLatin1Char('=') + valorLimpio);
}

void EscritorIni::QuitarSeccion(const QString& seccion) {
    vista_.reset();
    const QString nombre = Recortar(SinSaltos(seccion)).toString();
    for (std::size_t i = 0; i < lineas_.size();) {
        QStringView n;
        if (!Cabecera(lineas_[i].texto, &n) || !MismoNombre(n, nombre)) {
            ++i;
            continue;
        }
        // La cabecera y lo que haya hasta la siguiente, comentarios incluidos.
        std::size_t fin = i + 1;
        while (fin < lineas_.size() && !Cabecera(lineas_[fin].texto, &n))
            ++fin;
        lineas_.erase(lineas_.begin() + std::ptrdiff_t(i), lineas_.begin() + std::ptrdiff_t(fin));
    }
}

void EscritorIni::QuitarClave(const QString& seccion, const QString& clave) {
    vista_.reset();
    const QString nombreSeccion = Recortar(SinSaltos(seccion)).toString();
    const QString nombreClave = Recortar(SinSaltos(clave)).toString();
    bool dentro = false;
    for (std::size_t i = 0; i < lineas_.size();) {
        QStringView n, v;
        if (Cabecera(lineas_[i].texto, &n)) {
            dentro = MismoNombre(n, nombreSeccion);
        } else if (dentro && ClaveValor(lineas_[i].texto, &n, &v) && MismoNombre(n, nombreClave)) {
            lineas_.erase(lineas_.begin() + std::ptrdiff_t(i));
            continue;
        }
        ++i;
    }
}

void EscritorIni::Guardar() const {
    QString texto;
    for (const auto& l : lineas_)
        texto += l.texto + l.fin;
    const QByteArray datos = CodificarSinDudas(texto, codificacion_);

    // Con el escritor atómico de todos los ficheros: nunca a través de un
    // enlace ni sobre algo que no sea un fichero normal, llevado al disco
    // antes de ponerlo en su sitio. Si algo falla, el anterior queda entero;
    // el usuario ve el mensaje de siempre de los INI.
    try {
        EscrituraAtomica salida(ruta_);
        salida.Escribir(datos);
        salida.Terminar();
    } catch (const ErrorVelandra&) {
        Fallo();
    }
}

#pragma once

#include <QString>
#include <QStringList>
#include <memory>

class VistaIni;
class EscritorIni;

// Fichero INI con las reglas de los perfiles privados de Windows: nombres de
// sección y clave sin distinguir mayúsculas, comillas quitadas al leer,
// valores cortados a 2047 caracteres, el valor por defecto si falta el
// fichero, la sección o la clave. Cada lectura mira el fichero (lo ya leído
// se reutiliza mientras no cambie en el disco), salvo en la vista
// Instantanea; cada escritura parte de lo que el fichero tiene en ese momento
// y lo reemplaza de forma atómica, con el fichero bloqueado para los demás
// procesos de Velandra (ver LoteIni).
// Una escritura que falla lanza ErrorVelandra("Unable to write to <ruta>").
//
// Cada uso dice cuánto puede ocupar su fichero: uno mayor no se lee (ni para
// escribir en él), y la lectura o escritura lanza ErrorVelandra con un
// mensaje que dice el fichero y el límite. Solo se leen ficheros normales, sin
// esperar a nadie (una tubería no bloquea). Leído, ocupa en memoria poco más
// que el fichero, y ninguna forma de sus nombres hace lenta una búsqueda.
//
// Codificación: Windows-1252 como lo escribía el programa de Windows, UTF-16
// con marca de orden de bytes, UTF-8 con o sin marca. Se escribe en la del
// propio fichero; uno nuevo va en UTF-8, y uno en Windows-1252 que recibe un
// carácter que esa tabla no tiene pasa a UTF-8. Una marca que miente se lee
// según lo que de verdad son los bytes (ContenidoLeido lo dice).
//
// Detrás, por piezas: IniCodificacion (codificaciones), IniNombres (nombres
// sin mayúsculas), IniVista (el fichero analizado), LecturaAcotada (el fichero
// abierto, su sello y la lectura acotada) e IniEscritor (la escritura).
class TIniFile {
public:
    enum class Vista {
        // Cada lectura ve el fichero como está en el disco en ese momento.
        AlDia,
        // El fichero se lee una sola vez, en la primera lectura, y las demás
        // responden de esa lectura: para una acción que lee varias claves y
        // las quiere de un mismo momento del fichero (nunca la mitad de un
        // guardado de otro proceso), o miles de claves seguidas (la
        // importación). Una escritura del propio objeto hace que la lectura
        // siguiente vuelva al disco.
        Instantanea,
    };

    // Lo que se vio al leer el fichero.
    enum class Contenido {
        Texto,
        Binario,         // bytes nulos o muchos de control
        MarcaUtf8Falsa,  // marca de UTF-8 sobre bytes que no lo son
        MarcaUtf16Falsa, // marca de UTF-16 sobre texto de 8 bits
    };

    // Un fichero de ajustes (Registro.Ini) no pasa de esto si no se dice otra cosa.
    static constexpr qint64 LimitePorDefecto = 1024 * 1024;

    explicit TIniFile(QString ruta, Vista vista = Vista::AlDia, qint64 limite = LimitePorDefecto);
    ~TIniFile();

    const QString& Ruta() const { return ruta_; }

    QString ReadString(const QString& seccion, const QString& clave, const QString& defecto) const;
    void WriteString(const QString& seccion, const QString& clave, const QString& valor);
    int ReadInteger(const QString& seccion, const QString& clave, int defecto) const;
    void WriteInteger(const QString& seccion, const QString& clave, int valor);
    double ReadFloat(const QString& seccion, const QString& clave, double defecto) const;
    // El valor de ReadString, para un número: en bufer si es corto y ASCII,
    // sin pedir memoria; si no, en largo. Vacío si falta.
    QStringView LeerCorto(const QString& seccion, const QString& clave, char16_t (&bufer)[64],
                          QString& largo) const;

    // Sin fichero o sin la sección, false.
    bool SectionExists(const QString& seccion) const;
    // Nombres de las claves de una sección, en el orden del fichero (cada
    // nombre una vez, como lo lee ReadString); vacía si falta.
    QStringList ReadSection(const QString& seccion) const;

    // Lee el fichero si aún no se ha leído. Sin fichero, Texto.
    Contenido ContenidoLeido() const;

    // Solo en la vista Instantanea: el fichero analizado, que ya no cambia
    // mientras el objeto no escriba (null sin fichero). Para lecturas que
    // TIniFile no tiene, como las claves numeradas de una importación.
    const VistaIni* Analizado() const;

private:
    struct Lectura;
    const VistaIni* Cargar() const;

    QString ruta_;
    Vista vista_;
    qint64 limite_;
    // Lo leído la última vez; vale mientras el fichero no cambie en el disco
    // (en la vista Instantanea, hasta que el objeto escriba).
    mutable std::shared_ptr<const Lectura> lectura_;
    mutable bool leido_ = false;
};

// Por qué un contenido no es un texto de fiar, para un mensaje ("tiene bytes
// nulos o de control, no es texto"); vacío con Contenido::Texto.
QString ExplicarContenido(TIniFile::Contenido contenido);

// Varias escrituras en un fichero, de una vez: bloquea el fichero para los
// demás procesos de Velandra (un QLockFile a su lado, que toda escritura de
// TIniFile toma también), lee lo que tiene, aplica en memoria cada escritura
// en su orden y, con Guardar, lo reemplaza una sola vez de forma atómica. Así
// nadie ve la mitad de un guardado, ni dos procesos que guardan a la vez
// pierden lo del otro. Sin Guardar no cambia nada. Las lecturas del lote ven
// lo que el fichero tenía al empezar, con lo ya escrito en él.
// Los errores, como los de TIniFile.
class LoteIni {
public:
    explicit LoteIni(const QString& ruta, qint64 limite = TIniFile::LimitePorDefecto);
    ~LoteIni();
    LoteIni(const LoteIni&) = delete;
    LoteIni& operator=(const LoteIni&) = delete;

    QString ReadString(const QString& seccion, const QString& clave, const QString& defecto) const;
    int ReadInteger(const QString& seccion, const QString& clave, int defecto) const;
    QStringList ReadSection(const QString& seccion) const;
    void WriteString(const QString& seccion, const QString& clave, const QString& valor);
    void WriteInteger(const QString& seccion, const QString& clave, int valor);
    void EraseSection(const QString& seccion);
    void DeleteKey(const QString& seccion, const QString& clave);

    void Guardar();

private:
    std::unique_ptr<EscritorIni> escritor_;
};

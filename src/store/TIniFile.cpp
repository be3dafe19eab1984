#include "TIniFile.h"

#include "IniCodificacion.h"
#include "IniEscritor.h"
#include "IniNombres.h"
#include "IniSello.h"
#include "IniVista.h"
#include "Textos.h"

// Lo leído: el fichero (abierto mientras viva, en la vista AlDia, para mirar
// su sello sin recorrer la ruta) y su análisis.
struct TIniFile::Lectura {
    FicheroLectura fichero;
    Sello sello; // no válido: no se reutiliza
    VistaIni vista;
};

TIniFile::TIniFile(QString ruta, Vista vista) : ruta_(std::move(ruta)), vista_(vista) {}

const VistaIni* TIniFile::Cargar() const {
    if (vista_ == Vista::Instantanea && leido_)
        return lectura_ ? &lectura_->vista : nullptr;
    leido_ = true;
    if (lectura_ && lectura_->sello.valido && lectura_->fichero.SelloActual() == lectura_->sello)
        return &lectura_->vista;
    lectura_.reset();

    const qint64 ahora = Ahora();
    auto l = std::make_shared<Lectura>();
    if (!l->fichero.Abrir(ruta_))
        return nullptr;
    const Sello sello = l->fichero.SelloActual();
    if (!sello.valido)
        return nullptr;
    {
        // Los bytes se sueltan antes de analizar el texto.
        QByteArray bytes;
        if (!l->fichero.LeerTodo(bytes, sello.tamano))
            return nullptr;
        QString texto = Decodificar(bytes).texto;
        bytes = QByteArray();
        l->vista.Analizar(std::move(texto));
    }
    // Si el fichero cambió mientras se leía, o acaba de cambiar, esta lectura
    // no se reutiliza.
    l->sello = l->fichero.SelloActual() == sello && !Reciente(sello, ahora) ? sello : Sello{};
    if (vista_ == Vista::Instantanea)
        l->fichero.Cerrar();
    lectura_ = std::move(l);
    return &lectura_->vista;
}

std::optional<QStringView> TIniFile::Valor(const QString& seccion, const QString& clave) const {
    const VistaIni* v = Cargar();
    return v ? v->Valor(seccion, clave) : std::nullopt;
}

QString TIniFile::ReadString(const QString& seccion, const QString& clave,
                             const QString& defecto) const {
    const auto v = Valor(seccion, clave);
    return v ? v->toString() : defecto;
}

bool TIniFile::SectionExists(const QString& seccion) const {
    const VistaIni* v = Cargar();
    return v && v->TieneSeccion(seccion);
}

QStringList TIniFile::ReadSection(const QString& seccion) const {
    const VistaIni* v = Cargar();
    return v ? v->Claves(seccion) : QStringList();
}

int TIniFile::ReadInteger(const QString& seccion, const QString& clave, int defecto) const {
    const auto v = TextoAEntero(ReadString(seccion, clave, QString()));
    return v ? *v : defecto;
}

double TIniFile::ReadFloat(const QString& seccion, const QString& clave, double defecto) const {
    const auto texto = Valor(seccion, clave);
    if (!texto || texto->isEmpty())
        return defecto;
    const auto v = TextoADecimal(*texto);
    return v ? *v : defecto;
}

void TIniFile::WriteInteger(const QString& seccion, const QString& clave, int valor) {
    WriteString(seccion, clave, QString::number(valor));
}

void TIniFile::WriteString(const QString& seccion, const QString& clave, const QString& valor) {
    lectura_.reset();
    leido_ = false;
    EscritorIni escritor(ruta_);
    escritor.Poner(seccion, clave, valor);
    escritor.Guardar();
}

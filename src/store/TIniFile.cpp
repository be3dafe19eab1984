/*
 * Implements the INI reader, which keeps a parsed copy of the file, and the batch writer. Every
 * read goes through Cargar. It reuses the last Lectura while that reading's stamp still matches
 * the file on disk. In Instantanea it reuses it after the first read, whatever that read found.
 * Otherwise it opens, reads up to the limit, parses and stamps a new one. The read methods fall
 * back to their default when Cargar returns null. Writes never edit the cached view. WriteString
 * drops it and runs a one-shot LoteIni, whose methods all forward to an EscritorIni that holds the
 * edits until Guardar.
 */
#include "TIniFile.h"

#include "Error.h"
#include "IniEscritor.h"
#include "IniVista.h"
#include "LecturaAcotada.h"
#include "Textos.h"

#include <QFileInfo>

#include <algorithm>

namespace {

// Lo más que admite cualquier uso: las posiciones en el texto caben en 32 bits.
constexpr qint64 LimiteMaximo = qint64(1) << 30;

// Shared by TIniFile and LoteIni. A null view means the file is missing or could not be read, and
// that gives defecto, as does a key that Valor does not find.
QString Leer(const VistaIni* v, const QString& seccion, const QString& clave,
             const QString& defecto) {
    QString valor;
    return v && v->Valor(seccion, clave, valor) ? valor : defecto;
}

// A value that TextoAEntero rejects also gives the default, so "abc" reads as defecto and not as
// 0.
int LeerEntero(const VistaIni* v, const QString& seccion, const QString& clave, int defecto) {
    QString valor;
    if (!v || !v->Valor(seccion, clave, valor))
        return defecto;
    const auto n = TextoAEntero(valor);
    return n ? *n : defecto;
}

} // namespace

// Lo leído: el fichero (abierto mientras viva, en la vista AlDia, para mirar
// su sello sin recorrer la ruta) y su análisis.
struct TIniFile::Lectura {
    FicheroLectura fichero;
    Sello sello; // no válido: no se reutiliza
    VistaIni vista;
};

// The limit is clamped to the range 0 to 2^30. A negative limit becomes 0, and 2 GB becomes 1 GiB,
// so positions in the text stay within 32 bits.
TIniFile::TIniFile(QString ruta, Vista vista, qint64 limite)
    : ruta_(std::move(ruta)), vista_(vista), limite_(std::clamp<qint64>(limite, 0, LimiteMaximo)) {}

TIniFile::~TIniFile() = default;

// In Instantanea, once leido_ is set, this answers from memory without looking at the disk. It
// returns null if that first read failed.
const VistaIni* TIniFile::Cargar() const {
    if (vista_ == Vista::Instantanea && leido_)
        return lectura_ ? &lectura_->vista : nullptr;
    // Set before reading, so that in Instantanea a file that fails to open is remembered as absent
    // until the object writes.
    leido_ = true;
    if (lectura_ && lectura_->sello.valido && lectura_->fichero.SelloActual() == lectura_->sello)
        return &lectura_->vista;
    // The stale reading goes first, so a failed reopen leaves nothing behind to be reused.
    lectura_.reset();

    // Taken before the read. Reciente compares the stamp with it to decide whether the file
    // changed too recently for the stamp to be trusted.
    const qint64 ahora = Ahora();
    auto l = std::make_shared<Lectura>();
    if (!l->fichero.Abrir(ruta_))
        return nullptr;
    const Sello sello = l->fichero.SelloActual();
    if (!sello.valido)
        return nullptr;
    QByteArray bytes;
    // The size from the stamp and limite_ bound the read, so a file that grows past the limit
    // while being read comes back as Grande.
    switch (l->fichero.LeerTodo(bytes, sello.tamano, limite_)) {
    case FicheroLectura::Leido::Bien:
        break;
    case FicheroLectura::Leido::Grande:
        // Antes de leerlo (o en cuanto pasa del límite, si crece): la próxima
        // lectura lo vuelve a mirar.
        leido_ = false;
        throw ErrorVelandra(MensajeDemasiadoGrande(QFileInfo(ruta_).absoluteFilePath(), limite_));
    case FicheroLectura::Leido::Error:
        return nullptr;
    }
    l->vista.Analizar(std::move(bytes));
    // Si el fichero cambió mientras se leía, o acaba de cambiar, esta lectura
    // no se reutiliza.
    l->sello = l->fichero.SelloActual() == sello && !Reciente(sello, ahora) ? sello : Sello{};
    // Instantanea never checks the stamp again, so the handle is closed. AlDia keeps it open so
    // SelloActual needs no new path lookup.
    if (vista_ == Vista::Instantanea)
        l->fichero.Cerrar();
    lectura_ = std::move(l);
    return &lectura_->vista;
}

QString TIniFile::ReadString(const QString& seccion, const QString& clave,
                             const QString& defecto) const {
    return Leer(Cargar(), seccion, clave, defecto);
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
    return LeerEntero(Cargar(), seccion, clave, defecto);
}

// Reads into a 64-character stack buffer through LeerCorto, so a short number needs no allocation.
// A missing key, an empty value or text that TextoADecimal rejects all give defecto.
double TIniFile::ReadFloat(const QString& seccion, const QString& clave, double defecto) const {
    char16_t bufer[64];
    QString largo;
    const QStringView texto = LeerCorto(seccion, clave, bufer, largo);
    if (texto.isEmpty())
        return defecto;
    const auto n = TextoADecimal(texto);
    return n ? *n : defecto;
}

QStringView TIniFile::LeerCorto(const QString& seccion, const QString& clave, char16_t (&bufer)[64],
                                QString& largo) const {
    const VistaIni* v = Cargar();
    if (!v)
        return {};
    // The returned view points into bufer or largo, so it is valid only while both of them live.
    return v->ValorCorto(seccion, clave, bufer, largo).value_or(QStringView());
}

const VistaIni* TIniFile::Analizado() const {
    // Limited to Instantanea because in AlDia a later Cargar may replace lectura_ and free the
    // view this pointer refers to.
    Q_ASSERT(vista_ == Vista::Instantanea);
    return Cargar();
}

TIniFile::Contenido TIniFile::ContenidoLeido() const {
    const VistaIni* v = Cargar();
    if (!v)
        return Contenido::Texto;
    switch (v->ContenidoLeido()) {
    case VistaIni::Contenido::Texto:
        break;
    case VistaIni::Contenido::Binario:
        return Contenido::Binario;
    case VistaIni::Contenido::MarcaFalsa:
        // A false mark is reported by which byte-order mark the file started with.
        return v->MarcaUtf16() ? Contenido::MarcaUtf16Falsa : Contenido::MarcaUtf8Falsa;
    }
    return Contenido::Texto;
}

void TIniFile::WriteInteger(const QString& seccion, const QString& clave, int valor) {
    WriteString(seccion, clave, QString::number(valor));
}

// The cache is dropped before the batch runs, so even if LoteIni throws, the next read goes back
// to the disk. Each call is a full lock, read and replace cycle, so several keys are better
// written with one LoteIni.
void TIniFile::WriteString(const QString& seccion, const QString& clave, const QString& valor) {
    lectura_.reset();
    leido_ = false;
    LoteIni lote(ruta_, limite_);
    lote.WriteString(seccion, clave, valor);
    lote.Guardar();
}

QString ExplicarContenido(TIniFile::Contenido contenido) {
    switch (contenido) {
    case TIniFile::Contenido::Texto:
        break;
    case TIniFile::Contenido::Binario:
        return QStringLiteral("tiene bytes nulos o de control, no es texto");
    case TIniFile::Contenido::MarcaUtf8Falsa:
        return QStringLiteral("empieza con la marca de UTF-8, pero su texto no está en UTF-8");
    case TIniFile::Contenido::MarcaUtf16Falsa:
        return QStringLiteral("empieza con la marca de UTF-16, pero su texto no está en UTF-16");
    }
    return QString();
}

// Uses the same clamp as TIniFile, so both sides apply the same size rule to the same file.
LoteIni::LoteIni(const QString& ruta, qint64 limite)
    : escritor_(std::make_unique<EscritorIni>(ruta, std::clamp<qint64>(limite, 0, LimiteMaximo))) {}

LoteIni::~LoteIni() = default;

QString LoteIni::ReadString(const QString& seccion, const QString& clave,
                            const QString& defecto) const {
    // Reads from the writer's view, which already holds this batch's pending edits.
    return Leer(&escritor_->Vista(), seccion, clave, defecto);
}

int LoteIni::ReadInteger(const QString& seccion, const QString& clave, int defecto) const {
    return LeerEntero(&escritor_->Vista(), seccion, clave, defecto);
}

QStringList LoteIni::ReadSection(const QString& seccion) const {
    return escritor_->Vista().Claves(seccion);
}

void LoteIni::WriteString(const QString& seccion, const QString& clave, const QString& valor) {
    escritor_->Poner(seccion, clave, valor);
}

void LoteIni::WriteInteger(const QString& seccion, const QString& clave, int valor) {
    WriteString(seccion, clave, QString::number(valor));
}

void LoteIni::EraseSection(const QString& seccion) {
    escritor_->QuitarSeccion(seccion);
}

void LoteIni::DeleteKey(const QString& seccion, const QString& clave) {
    escritor_->QuitarClave(seccion, clave);
}

// Nothing reaches the disk until this call.
void LoteIni::Guardar() {
    escritor_->Guardar();
}

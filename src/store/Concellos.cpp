/*
 * Keeps the concellos in Concellos.Ini. Section REGISTRO holds CUANTOS, section CONCELLOS maps
 * decimal index keys to names, and each concello has its own section, named after it, with the
 * centre and buyer values. Readers each open their own one-shot snapshot through LeerConcellos.
 * Guardar, RenombrarConcello and QuitarConcello change a LoteIni in memory and call Guardar once
 * at the end. Typed names pass through PedirNombreConcello, which uppercases and validates them,
 * before anything is written, and NombresEnIndices is the one way every function finds names by
 * index.
 */
#include "Concellos.h"

#include "Registro.h"
#include "TIniFile.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

const QString kRegistro = QStringLiteral("REGISTRO");
const QString kCuantos = QStringLiteral("CUANTOS");
const QString kConcellos = QStringLiteral("CONCELLOS");

// Los nombres guardados en los índices 0 a cuantos, por orden de índice. Es
// lo mismo que leer índice a índice, pero recorre solo las claves que hay:
// un CUANTOS enorme escrito a mano no deja el programa colgado.
template <class Ini>
std::vector<std::pair<qint64, QString>> NombresEnIndices(const Ini& ini, int cuantos) {
    std::vector<std::pair<qint64, QString>> nombres;
    if (cuantos < 0)
        return nombres;
    for (const QString& clave : ini.ReadSection(kConcellos)) {
        bool ok = false;
        const qint64 indice = clave.toLongLong(&ok);
        // Only keys in canonical decimal form inside 0..cuantos count: "07" or "+7" fail the round
        // trip through QString::number, so each index is read at most once. With cuantos 3, keys
        // "1", "2" and "5" give indices 1 and 2 only.
        if (!ok || indice < 0 || indice > cuantos || QString::number(indice) != clave)
            continue;
        nombres.emplace_back(indice, ini.ReadString(kConcellos, clave, QString()));
    }
    // Sorted by index so callers see names in index order whatever order the keys have in the
    // section.
    std::stable_sort(nombres.begin(), nombres.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    return nombres;
}

// Las lecturas, de una sola vez: nunca la mitad de un guardado de otro proceso.
TIniFile LeerConcellos(const QString& carpetaPrograma) {
    return TIniFile(RutaConcellos(carpetaPrograma), TIniFile::Vista::Instantanea, LimiteConcellos);
}

// Newlines are not in this set because ProblemaNombreConcello rejects them everywhere, not only at
// the ends.
bool EsBlanco(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\v' || c == u'\f' || c == QChar(0x1A);
}

} // namespace

QStringList CargarConcellos(const QString& carpetaPrograma) {
    const TIniFile ini = LeerConcellos(carpetaPrograma);
    QStringList lista;
    // Without CUANTOS this is 0, so only index 0 is looked at.
    const int cuantos = ini.ReadInteger(kRegistro, kCuantos, 0);
    for (const auto& [indice, nombre] : NombresEnIndices(ini, cuantos)) {
        // Empty names are skipped, but a name stored under two indices is listed twice.
        if (!nombre.isEmpty())
            lista.append(nombre);
    }
    return lista;
}

CentrosConcello LeerCentrosConcello(const QString& carpetaPrograma, const QString& concello) {
    const TIniFile ini = LeerConcellos(carpetaPrograma);
    const auto leer = [&](const char* clave) {
        return ini.ReadString(concello, QLatin1String(clave), QString());
    };
    // Each slot gets its role from RolCentro before the values are filled in; a key missing from
    // the section leaves an empty string.
    CentrosConcello c;
    c[OrganoGestor].Rol = RolCentro(OrganoGestor);
    c[OficinaContable].Rol = RolCentro(OficinaContable);
    c[UnidadTramitadora].Rol = RolCentro(UnidadTramitadora);
    c[OrganoGestor].Nombre = leer("NOMBRE_ORGANO");
    c[OficinaContable].Nombre = leer("Nombre_Oficina");
    c[UnidadTramitadora].Nombre = leer("Nombre_Unidad");
    c[OrganoGestor].Codigo = leer("ORGANO");
    c[OficinaContable].Codigo = leer("Oficina");
    c[UnidadTramitadora].Codigo = leer("Unidad");
    return c;
}

QString NombreConcelloEnMayusculas(const QString& tecleado) {
    QString texto = tecleado;
    for (QChar& c : texto) {
        // Only ASCII letters change: "coruña" becomes "CORUñA", with the ñ left as typed.
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - u'a' + u'A');
    }
    return texto;
}

QString ProblemaNombreConcello(const QString& nombre) {
    // Contados como los ve el usuario, por puntos de código.
    if (nombre.toUcs4().size() > LargoMaximoConcello)
        return QStringLiteral("El nombre del concello no puede pasar de %1 caracteres.")
            .arg(LargoMaximoConcello);
    if (nombre.contains(u'[') || nombre.contains(u']'))
        return QStringLiteral("El nombre del concello no puede llevar corchetes ([ ]).");
    if (nombre.contains(u'\r') || nombre.contains(u'\n'))
        return QStringLiteral("El nombre del concello no puede llevar saltos de línea.");
    // An empty name passes every check here and gets an empty result.
    if (!nombre.isEmpty() && (EsBlanco(nombre.front()) || EsBlanco(nombre.back())))
        return QStringLiteral("El nombre del concello no puede empezar ni terminar con espacios.");
    // Entre comillas, la lista lo leería sin ellas y no daría con su sección.
    if (nombre.size() >= 2 && (nombre.front() == u'"' || nombre.front() == u'\'') &&
        nombre.back() == nombre.front())
        return QStringLiteral("El nombre del concello no puede ir entre comillas.");
    return QString();
}

namespace {

// Pide un nombre de concello y lo deja como se guarda; nullopt si se cancela o
// no vale (avisado).
std::optional<QString> PedirNombreConcello(Dialogos& dialogos, const QString& titulo,
                                           const QString& etiqueta) {
    const std::optional<QString> tecleado = dialogos.PedirTexto(titulo, etiqueta);
    if (!tecleado)
        return std::nullopt;
    const QString texto = NombreConcelloEnMayusculas(*tecleado);
    const QString problema = ProblemaNombreConcello(texto);
    if (!problema.isEmpty()) {
        dialogos.Mensaje(QStringLiteral("Velandra"),
                         problema + QStringLiteral(" No se ha guardado."), Dialogos::Icono::Aviso);
        return std::nullopt;
    }
    return texto;
}

// El nombre está en la lista (índices 0 a CUANTOS; uno que falta lee vacío).
bool EnLaLista(const LoteIni& ini, const QString& texto) {
    const int cuantos = ini.ReadInteger(kRegistro, kCuantos, 0);
    if (cuantos < 0)
        return false;
    const auto nombres = NombresEnIndices(ini, cuantos);
    // Fewer names than the cuantos + 1 indices means some index is missing and would read empty,
    // so an empty name counts as listed. With cuantos 2 and only keys 1 and 2, 2 < 3 gives true.
    if (texto.isEmpty() && qint64(nombres.size()) < qint64(cuantos) + 1)
        return true;
    for (const auto& [indice, nombre] : nombres) {
        if (nombre == texto)
            return true;
    }
    return false;
}

std::optional<QString> Guardar(const QString& carpetaPrograma, const CentrosConcello& centros,
                               const DatosCliente* comprador, Dialogos& dialogos) {
    const std::optional<QString> nombre =
        PedirNombreConcello(dialogos, QStringLiteral("Guardar Datos Admón."),
                            QStringLiteral("Introduce el nombre del concello"));
    if (!nombre)
        return std::nullopt;
    const QString& texto = *nombre;

    // Lo leído y lo escrito, con el fichero bloqueado y escrito una sola vez:
    // otro proceso que guarda a la vez no pierde su concello ni repite índice.
    LoteIni ini(RutaConcellos(carpetaPrograma), LimiteConcellos);
    // The new index is cuantos + 1 even when lower indices are free. With CUANTOS at -1, EnLaLista
    // gives false and the name goes to index 0, with CUANTOS becoming 0.
    const int cuantos = ini.ReadInteger(kRegistro, kCuantos, 0);
    // Checked before the section writes below, while the list still shows the state before this
    // save.
    const bool existe = EnLaLista(ini, texto);

    ini.WriteString(texto, QStringLiteral("NOMBRE_ORGANO"), centros[OrganoGestor].Nombre);
    ini.WriteString(texto, QStringLiteral("Nombre_Oficina"), centros[OficinaContable].Nombre);
    ini.WriteString(texto, QStringLiteral("Nombre_Unidad"), centros[UnidadTramitadora].Nombre);
    ini.WriteString(texto, QStringLiteral("ORGANO"), centros[OrganoGestor].Codigo);
    ini.WriteString(texto, QStringLiteral("Oficina"), centros[OficinaContable].Codigo);
    ini.WriteString(texto, QStringLiteral("Unidad"), centros[UnidadTramitadora].Codigo);
    if (comprador) {
        ini.WriteString(texto, QStringLiteral("NOMBRE"), comprador->Nombre);
        ini.WriteString(texto, QStringLiteral("DIRECCION"), comprador->Direccion);
        ini.WriteString(texto, QStringLiteral("CP"), comprador->CP);
        ini.WriteString(texto, QStringLiteral("POBLACION"), comprador->Poblacion);
        ini.WriteString(texto, QStringLiteral("NIF"), comprador->NIF);
        ini.WriteString(texto, QStringLiteral("PROVINCIA"), comprador->Provincia);
    }

    // A name already listed only has its section values overwritten; its index and CUANTOS stay.
    if (!existe) {
        const qint64 siguiente = qint64(cuantos) + 1;
        ini.WriteString(kConcellos, QString::number(siguiente), texto);
        ini.WriteString(kRegistro, kCuantos, QString::number(siguiente));
    }
    // Nothing reaches the file until here, so a failure in the writes above leaves Concellos.Ini
    // as it was.
    ini.Guardar();
    return texto;
}

} // namespace

std::optional<QString> GuardarConcello(const QString& carpetaPrograma,
                                       const CentrosConcello& centros, Dialogos& dialogos) {
    return Guardar(carpetaPrograma, centros, nullptr, dialogos);
}

std::optional<QString> GuardarConcelloCompleto(const QString& carpetaPrograma,
                                               const DatosConcello& concello, Dialogos& dialogos) {
    return Guardar(carpetaPrograma, concello.Centros, &concello.Comprador, dialogos);
}

std::optional<QString> RenombrarConcello(const QString& carpetaPrograma, const QString& concello,
                                         Dialogos& dialogos) {
    const std::optional<QString> nombre =
        PedirNombreConcello(dialogos, QStringLiteral("Renombrar concello"),
                            QStringLiteral("Nuevo nombre de «%1»").arg(concello));
    // Keeping the same name is treated like a cancel, with no message.
    if (!nombre || *nombre == concello)
        return std::nullopt;
    LoteIni ini(RutaConcellos(carpetaPrograma), LimiteConcellos);
    // A section that exists with keys under the new name blocks the rename even when the list does
    // not hold that name.
    if (EnLaLista(ini, *nombre) || !ini.ReadSection(*nombre).isEmpty()) {
        dialogos.Mensaje(
            QStringLiteral("Velandra"),
            QStringLiteral("Ya hay un concello «%1». No se ha cambiado el nombre.").arg(*nombre),
            Dialogos::Icono::Aviso);
        return std::nullopt;
    }
    // The keys are copied before the old section is erased, because the copy reads from it.
    for (const QString& clave : ini.ReadSection(concello))
        ini.WriteString(*nombre, clave, ini.ReadString(concello, clave, QString()));
    ini.EraseSection(concello);
    const int cuantos = ini.ReadInteger(kRegistro, kCuantos, 0);
    // Every index holding the old name is renamed, so duplicates stay duplicates under the new
    // name.
    for (const auto& [indice, guardado] : NombresEnIndices(ini, cuantos)) {
        if (guardado == concello)
            ini.WriteString(kConcellos, QString::number(indice), *nombre);
    }
    ini.Guardar();
    return nombre;
}

void QuitarConcello(const QString& carpetaPrograma, const QString& concello) {
    LoteIni ini(RutaConcellos(carpetaPrograma), LimiteConcellos);
    ini.EraseSection(concello);
    // CUANTOS is left as it is, so removing a concello leaves a gap that NombresEnIndices and
    // CargarConcellos skip.
    const int cuantos = ini.ReadInteger(kRegistro, kCuantos, 0);
    for (const auto& [indice, guardado] : NombresEnIndices(ini, cuantos)) {
        if (guardado == concello)
            ini.DeleteKey(kConcellos, QString::number(indice));
    }
    ini.Guardar();
}

std::optional<DatosConcello> LeerConcello(const QString& carpetaPrograma, const QString& concello) {
    {
        const TIniFile ini = LeerConcellos(carpetaPrograma);
        if (!ini.SectionExists(concello))
            return std::nullopt;
    }
    DatosConcello datos;
    LeerCompradorConcello(carpetaPrograma, concello, datos.Comprador);
    datos.Centros = LeerCentrosConcello(carpetaPrograma, concello);
    return datos;
}

void LeerCompradorConcello(const QString& carpetaPrograma, const QString& concello,
                           DatosCliente& cliente) {
    const TIniFile ini = LeerConcellos(carpetaPrograma);
    const auto leer = [&](const char* clave) {
        return ini.ReadString(concello, QLatin1String(clave), QString());
    };
    cliente.Nombre = leer("NOMBRE");
    cliente.Direccion = leer("DIRECCION");
    cliente.CP = leer("CP");
    cliente.Poblacion = leer("POBLACION");
    // Unlike the other keys, a missing PROVINCIA falls back to ProvinciaPorDefecto instead of an
    // empty string.
    cliente.Provincia = ini.ReadString(concello, QStringLiteral("PROVINCIA"), ProvinciaPorDefecto);
    cliente.NIF = leer("NIF");
}

// Contacto and TipoPersona are not copied, so the invoice keeps its own values for them.
void TomarComprador(DatosCliente& cliente, const DatosCliente& delConcello) {
    cliente.Nombre = delConcello.Nombre;
    cliente.Direccion = delConcello.Direccion;
    cliente.CP = delConcello.CP;
    cliente.Poblacion = delConcello.Poblacion;
    cliente.Provincia = delConcello.Provincia;
    cliente.NIF = delConcello.NIF;
}

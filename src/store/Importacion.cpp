#include "Importacion.h"

#include "Cuentas.h"
#include "Error.h"
#include "ImportacionRectificativa.h"
#include "IniVista.h"
#include "Registro.h"
#include "TIniFile.h"
#include "Textos.h"
#include "Totales.h"

#include <QDir>
#include <QFileInfo>

#include <QScopeGuard>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cmath>
#include <future>
#include <optional>
#include <system_error>
#include <utility>

namespace {

const QString kGenerales = QStringLiteral("DATOS_GENERALES");
const QString kVendedor = QStringLiteral("VENDEDOR");
const QString kComprador = QStringLiteral("COMPRADOR");
const QString kAdmon = QStringLiteral("ADMON");
const QString kLineas = QStringLiteral("LINEAS");

// Como la ventana de Windows para la ventana de siglo de los años de dos cifras.
constexpr int kVentanaSiglo = 50;

struct FormatoCorto {
    QString orden; // "dMy", "Mdy", "ydM"...: el orden de los tres números
    QChar separador;
};

FormatoCorto AnalizarFormato(const QString& formato) {
    FormatoCorto f;
    bool literal = false;
    for (QChar c : formato) {
        if (c == u'\'') {
            literal = !literal;
            continue;
        }
        if (literal)
            continue;
        if (c == u'd' || c == u'M' || c == u'y') {
            if (!f.orden.contains(c))
                f.orden += c;
        } else if (!c.isLetter() && !c.isSpace() && f.separador.isNull() && !f.orden.isEmpty()) {
            f.separador = c;
        }
    }
    if (f.orden.size() != 3)
        f.orden = QStringLiteral("dMy");
    // Un formato sin separador propio (solo blancos) usa la barra.
    if (f.separador.isNull())
        f.separador = u'/';
    return f;
}

// Los tres números del texto en el orden de la forma; vacío si no encajan.
std::optional<QDate> LeerFecha(const QString& texto, const FormatoCorto& f, int anioActual) {
    qsizetype i = 0;
    const auto blancos = [&] {
        while (i < texto.size() && texto[i] == u' ')
            ++i;
    };
    const auto separador = [&] {
        blancos();
        if (i < texto.size() && texto[i] == f.separador) {
            ++i;
            return true;
        }
        return false;
    };
    int numeros[3] = {0, 0, 0};
    int cifras[3] = {0, 0, 0};
    for (int n = 0; n < 3; ++n) {
        if (n > 0 && !separador())
            return std::nullopt;
        blancos();
        while (i < texto.size() && texto[i] >= u'0' && texto[i] <= u'9' && cifras[n] < 5) {
            numeros[n] = numeros[n] * 10 + (texto[i].unicode() - u'0');
            ++cifras[n];
            ++i;
        }
        if (cifras[n] == 0)
            return std::nullopt;
    }
    separador(); // se admite un separador al final
    blancos();
    if (i != texto.size())
        return std::nullopt;

    int dia = 0, mes = 0, anio = 0;
    for (int n = 0; n < 3; ++n) {
        const QChar campo = f.orden[n];
        if (campo == u'y') {
            if (cifras[n] != 2 && cifras[n] != 4)
                return std::nullopt;
            anio = numeros[n];
            if (cifras[n] == 2) {
                const int base = anioActual - kVentanaSiglo;
                anio += base / 100 * 100;
                if (anio < base)
                    anio += 100;
            }
        } else {
            if (cifras[n] > 2)
                return std::nullopt;
            (campo == u'd' ? dia : mes) = numeros[n];
        }
    }
    const QDate fecha(anio, mes, dia);
    if (anio < 1 || !fecha.isValid())
        return std::nullopt;
    return fecha;
}

} // namespace

QDate TextoAFechaConFormato(const QString& texto, const QString& formatoCorto, int anioActual) {
    const std::optional<QDate> fecha = LeerFecha(texto, AnalizarFormato(formatoCorto), anioActual);
    if (!fecha)
        LanzarFechaNoValida(texto);
    return *fecha;
}

QDate TextoAFecha(const QString& texto, const QLocale& idioma) {
    return TextoAFechaConFormato(texto, idioma.dateFormat(QLocale::ShortFormat),
                                 QDate::currentDate().year());
}

std::optional<FormaFecha> FormaFecha::Desde(const QString& formato, QString* motivo) {
    // Tres campos y, entre cada dos, el mismo signo: "dd/MM/yyyy".
    QStringList trozos;
    for (qsizetype i = 0; i < formato.size();) {
        qsizetype n = 1;
        while (i + n < formato.size() && formato[i + n] == formato[i])
            ++n;
        trozos << formato.mid(i, n);
        i += n;
    }
    FormaFecha forma;
    forma.orden_.clear();
    bool bien = trozos.size() == 5;
    for (qsizetype t = 0; bien && t < trozos.size(); ++t) {
        const QChar c = trozos[t].front();
        const qsizetype n = trozos[t].size();
        if (t % 2 == 1) {
            bien = n == 1 && !c.isLetterOrNumber() && !c.isSpace() && c != u'\'' &&
                   (t == 1 || c == forma.separador_);
            forma.separador_ = c;
        } else {
            bien = (c == u'd' || c == u'M' || c == u'y') && !forma.orden_.contains(c) &&
                   (c == u'y' ? (n == 2 || n == 4) : n <= 2);
            forma.orden_ += c;
        }
    }
    if (!bien) {
        if (motivo)
            *motivo = QStringLiteral("el formato de fecha \"%1\" no sirve: tiene que llevar día "
                                     "(d o dd), mes (M o MM) y año (yy o yyyy), separados por un "
                                     "mismo signo, como dd/MM/yyyy.")
                          .arg(formato);
        return std::nullopt;
    }
    return forma;
}

QDate FormaFecha::Leer(QLatin1String clave, const QString& texto) const {
    const std::optional<QDate> fecha =
        LeerFecha(texto, FormatoCorto{orden_, separador_}, QDate::currentDate().year());
    if (!fecha) {
        throw ErrorVelandra(
            QStringLiteral("%1: «%2» no es una fecha válida (%3).").arg(clave, texto, Nombre()));
    }
    return *fecha;
}

QString FormaFecha::Nombre() const {
    QStringList campos;
    for (QChar c : orden_)
        campos << (c == u'd'   ? QStringLiteral("día")
                   : c == u'M' ? QStringLiteral("mes")
                               : QStringLiteral("año"));
    return campos.join(separador_);
}

FicheroImportacion::FicheroImportacion(const QString& ruta)
    : ini_(ruta, TIniFile::Vista::Instantanea, LimiteImportacion) {
    // El fichero se lee y analiza aquí, una sola vez: las miles de claves de
    // las líneas salen de esa lectura. Uno que no es texto de fiar no se toma.
    if (const QString problema = ExplicarContenido(ini_.ContenidoLeido()); !problema.isEmpty()) {
        throw ErrorVelandra(
            QStringLiteral("El fichero %1 no es un fichero de importación: %2.")
                .arg(QDir::toNativeSeparators(QFileInfo(ruta).absoluteFilePath()), problema));
    }
    lineas_ = ini_.ReadInteger(kGenerales, QStringLiteral("LINEAS"), 1);
    if (lineas_ > MaximoLineasImportacion) {
        throw ErrorVelandra(QStringLiteral("El fichero pide %1 líneas; el máximo es %2.")
                                .arg(lineas_)
                                .arg(MaximoLineasImportacion));
    }
}

void FicheroImportacion::Leer(Factura& factura, const QLocale& idioma) const {
    LeerCon(factura,
            [&idioma](QLatin1String, const QString& texto) { return TextoAFecha(texto, idioma); });
}

void FicheroImportacion::Leer(Factura& factura, const FormaFecha& forma) const {
    LeerCon(factura, [&forma](QLatin1String clave, const QString& texto) {
        return forma.Leer(clave, texto);
    });
}

namespace {

// Una clave del fichero, o vacía si falta.
QString LeerClave(const TIniFile& ini, const QString& seccion, const char* clave) {
    return ini.ReadString(seccion, QLatin1String(clave), QString());
}

// El tipo de persona cuenta solo si es "J" o "F" exactos; si no, esa parte
// queda como estaba.
std::optional<QChar> Persona(const TIniFile& ini, const QString& seccion) {
    const QString tipo = LeerClave(ini, seccion, "PERSONA");
    if (tipo == QLatin1String("J") || tipo == QLatin1String("F"))
        return tipo.front();
    return std::nullopt;
}

// Lo que el emisor y el comprador leen igual; una persona física no tiene
// contacto.
template <typename Parte>
void DireccionYContacto(const TIniFile& ini, Parte& parte, const QString& seccion, bool fisica) {
    parte.Direccion = LeerClave(ini, seccion, "DIRECCION");
    parte.CP = LeerClave(ini, seccion, "CP");
    parte.Poblacion = LeerClave(ini, seccion, "POBLACION");
    parte.Provincia = LeerClave(ini, seccion, "PROVINCIA");
    parte.NIF = LeerClave(ini, seccion, "NIF");
    parte.Contacto = fisica ? QString() : LeerClave(ini, seccion, "CONTACTO");
}

// Los campos de cada línea, por su prefijo en las claves (PRECIO7).
enum Campo { Nombre, Precio, Cantidad, Dto, Iva };
constexpr QLatin1String kCampos[] = {QLatin1String("NOMBRE"), QLatin1String("PRECIO"),
                                     QLatin1String("CANTIDAD"), QLatin1String("DTO"),
                                     QLatin1String("IVA")};

// El nombre de la clave del campo de la línea n, escrito en clave sin pedir
// memoria cuando ya la tiene.
const QString& NombreClave(QString& clave, Campo campo, int n) {
    const QLatin1String prefijo = kCampos[campo];
    char cifras[16];
    const auto fin = std::to_chars(cifras, cifras + sizeof cifras, n).ptr;
    clave.resize(prefijo.size() + (fin - cifras));
    QChar* d = clave.data();
    for (const char c : prefijo)
        *d++ = QLatin1Char(c);
    for (const char* c = cifras; c != fin; ++c)
        *d++ = QLatin1Char(*c);
    return clave;
}

// Lo que cada hilo que lee líneas usa una y otra vez, sin pedir memoria
// por cada clave: el nombre de la clave, el texto de cada número (cuatro
// por línea) y el del número que no se entiende.
struct Borrador {
    QString clave;
    char16_t bufer[64];
    QString largo;
    QString fallo;
};

// Una línea leída, aún sin publicar.
struct LineaFichero {
    QString descripcion;
    double numeros[4] = {};
};

// Con tantas líneas o más se leen en dos hilos, por rondas de kRonda.
constexpr int kParaDosHilos = 4096, kRonda = 8192;

// Las líneas del fichero a la tabla de la factura, cada una publicada. Las
// claves salen de una pasada por la sección; solo en un fichero raro
// (nombres que no son ASCII) se buscan una a una.
class LectorLineas {
public:
    LectorLineas(const TIniFile& ini, int cuantas, Memoria& tabla)
        : ini_(ini), cuantas_(cuantas), tabla_(tabla), vista_(ini.Analizado()),
          numeradas_(vista_ ? vista_->ClavesNumeradas(kLineas, kCampos, cuantas) : std::nullopt),
          dosHilos_(numeradas_ && cuantas >= kParaDosHilos), otras_(dosHilos_ ? kRonda / 2 : 0) {}

    // Lanza ErrorVelandra con el primer número que no se entiende; lo
    // publicado hasta él queda.
    void Leer() {
        for (int desde = 1; desde <= cuantas_; desde += kRonda)
            LeerRonda(desde, std::min(cuantas_, desde + kRonda - 1));
    }

private:
    // Lee la línea n; devuelve el número (0 a 3) que no se entiende, con su
    // texto en b.fallo, o -1. Con las claves de una pasada no toca nada de
    // la vista: puede ir en otro hilo. Nunca lanza.
    int LeerLinea(int n, LineaFichero& l, Borrador& b) const {
        if (numeradas_) {
            if (!vista_->Valor(*numeradas_, n, Nombre, l.descripcion))
                l.descripcion.clear();
        } else {
            l.descripcion = ini_.ReadString(kLineas, NombreClave(b.clave, Nombre, n), QString());
        }
        for (int c = 0; c < 4; ++c) {
            const auto campo = static_cast<Campo>(Precio + c);
            const QStringView texto =
                (numeradas_
                     ? vista_->ValorCorto(*numeradas_, n, campo, b.bufer, b.largo)
                           .value_or(QStringView())
                     : ini_.LeerCorto(kLineas, NombreClave(b.clave, campo, n), b.bufer, b.largo))
                    .trimmed();
            l.numeros[c] = 0;
            if (texto.isEmpty())
                continue;
            const std::optional<double> valor = TextoADecimal(texto);
            if (!valor || !std::isfinite(*valor)) {
                b.fallo = texto.toString();
                return c;
            }
            l.numeros[c] = *valor;
        }
        return -1;
    }

    // Publica la línea n hasta el número que no se entiende (si lo hay), y
    // lo dice con su clave y su valor: leído como 0 daría una factura con
    // otro total. Lanza ErrorVelandra.
    void Publicar(int n, const LineaFichero& l, int fallo, const QString& texto) {
        static constexpr CampoLinea kDestinos[] = {CampoLinea::Precio, CampoLinea::Cantidad,
                                                   CampoLinea::Dto, CampoLinea::iva};
        static constexpr const char* kQue[] = {"un importe válido", "una cantidad válida",
                                               "un descuento válido", "un tipo de IVA válido"};
        tabla_.Anadir();
        tabla_.FijarTexto(CampoLinea::Descripcion, l.descripcion);
        for (int c = 0; c < 4; ++c) {
            if (c == fallo)
                throw ErrorVelandra(QStringLiteral("%1: «%2» no es %3. Se escribe con coma "
                                                   "decimal y sin separador de miles, como "
                                                   "1234,56.")
                                        .arg(NombreClave(clave_, static_cast<Campo>(Precio + c), n),
                                             texto, QString::fromUtf8(kQue[c])));
            tabla_.FijarNumero(kDestinos[c], l.numeros[c]);
        }
        tabla_.Publicar();
    }

    // Las líneas desde..hasta. Con muchas, la segunda mitad se lee en otro
    // hilo mientras aquí se lee y se publica la primera: lo leído de más
    // ocupa solo media ronda. Lanza ErrorVelandra, como Publicar.
    void LeerRonda(int desde, int hasta) {
        // La primera línea que lee el otro hilo.
        int mitad = dosHilos_ ? desde + (hasta - desde + 1) / 2 : hasta + 1;
        int falloOtro = -1, lineaFallo = 0;
        std::atomic<bool> parar = false;
        std::future<void> enOtroHilo;
        if (mitad <= hasta) {
            try {
                enOtroHilo = std::async(std::launch::async, [&] {
                    for (int n = mitad; n <= hasta && !parar && falloOtro < 0; ++n) {
                        falloOtro =
                            LeerLinea(n, otras_[static_cast<std::size_t>(n - mitad)], otro_);
                        lineaFallo = n;
                    }
                });
            } catch (const std::system_error&) {
                mitad = hasta + 1; // sin otro hilo, aquí todas
            }
        }
        // Si aquí se para, el otro hilo también: no hace falta leer más.
        const auto detener = qScopeGuard([&] {
            parar = true;
            if (enOtroHilo.valid())
                enOtroHilo.wait();
        });
        for (int n = desde; n < mitad; ++n) {
            const int fallo = LeerLinea(n, linea_, aqui_);
            Publicar(n, linea_, fallo, aqui_.fallo);
        }
        if (enOtroHilo.valid()) {
            enOtroHilo.get();
            for (int n = mitad; n <= hasta; ++n)
                Publicar(n, otras_[static_cast<std::size_t>(n - mitad)],
                         n == lineaFallo ? falloOtro : -1, otro_.fallo);
        }
    }

    const TIniFile& ini_;
    const int cuantas_;
    Memoria& tabla_;
    const VistaIni* const vista_;
    const std::optional<VistaIni::Numeradas> numeradas_;
    const bool dosHilos_;
    std::vector<LineaFichero> otras_; // lo que lee el otro hilo en cada ronda
    Borrador aqui_, otro_;            // el de este hilo y el del otro
    LineaFichero linea_;              // la que se lee aquí
    QString clave_;                   // la del número que no se entiende
};

} // namespace

void FicheroImportacion::LeerCon(Factura& factura, const LectorFecha& fecha) const {
    Factura::Lote lote(factura);
    LeerGenerales(factura, fecha);
    LeerEmisor(factura.Emisor);
    // Los centros como se ven antes de que un comprador persona física ocupe
    // sus casillas: los que ADMON no da siguen siendo los de la factura.
    const std::array<CentroAdministrativo, 3> centrosAntes = factura.Centros;
    LeerComprador(factura);
    LeerCentros(factura, centrosAntes);
    LeerLineas(factura.Lineas);

    // La cuenta completa y su IBAN; DC queda como venía.
    DatosEmisor& emisor = factura.Emisor;
    factura.CuentaCompleta = emisor.Entidad + emisor.Oficina + emisor.DC + emisor.Cuenta;
    emisor.IBAN = CalcularIBAN(QString(), factura.CuentaCompleta);
}

void FicheroImportacion::LeerGenerales(Factura& factura, const LectorFecha& fecha) const {
    factura.Serie = LeerClave(ini_, kGenerales, "SERIE");
    factura.Numero = LeerClave(ini_, kGenerales, "FACTURA");
    factura.FechaFactura = fecha(QLatin1String("FECHA"), LeerClave(ini_, kGenerales, "FECHA"));
    const QString vencimiento = LeerClave(ini_, kGenerales, "VENCIMIENTO");
    factura.FechaVencimiento =
        vencimiento.isEmpty() ? FechaCero() : fecha(QLatin1String("VENCIMIENTO"), vencimiento);
    // Con la sección RECTIFICATIVA, una rectificativa; sin ella, una ordinaria.
    factura.Rectificativa = LeerRectificativa(ini_, factura, fecha);
}

void FicheroImportacion::LeerEmisor(DatosEmisor& emisor) const {
    // Las cuatro partes de la cuenta, siempre.
    emisor.Entidad = LeerClave(ini_, kVendedor, "ENTIDAD");
    emisor.Oficina = LeerClave(ini_, kVendedor, "OFICINA");
    emisor.DC = LeerClave(ini_, kVendedor, "DC");
    emisor.Cuenta = LeerClave(ini_, kVendedor, "CUENTA");

    if (const auto tipo = Persona(ini_, kVendedor)) {
        const bool fisica = *tipo == u'F';
        emisor.TipoPersona = *tipo;
        emisor.Nombre = LeerClave(ini_, kVendedor, "NOMBRE");
        if (fisica) {
            emisor.Apellido1 = LeerClave(ini_, kVendedor, "APELLIDO1");
            emisor.Apellido2 = LeerClave(ini_, kVendedor, "APELLIDO2");
        }
        DireccionYContacto(ini_, emisor, kVendedor, fisica);
        emisor.Mail = LeerClave(ini_, kVendedor, "MAIL");
    }
}

void FicheroImportacion::LeerComprador(Factura& factura) const {
    // El comprador persona física va a las casillas de los centros.
    DatosCliente& cliente = factura.Cliente;
    if (const auto tipo = Persona(ini_, kComprador)) {
        const bool fisica = *tipo == u'F';
        cliente.TipoPersona = *tipo;
        if (fisica) {
            factura.Centros[OficinaContable].Nombre = LeerClave(ini_, kComprador, "NOMBRE");
            factura.Centros[OficinaContable].Codigo = LeerClave(ini_, kComprador, "APELLIDO1");
            factura.Centros[UnidadTramitadora].Nombre = LeerClave(ini_, kComprador, "APELLIDO2");
        } else {
            cliente.Nombre = LeerClave(ini_, kComprador, "NOMBRE");
        }
        DireccionYContacto(ini_, cliente, kComprador, fisica);
    }
}

void FicheroImportacion::LeerCentros(
    Factura& factura, const std::array<CentroAdministrativo, 3>& centrosAntes) const {
    // El que el fichero da (código o nombre) es el que se ve y el que lleva
    // la factura, no solo su copia oculta: un comprador que es otro concello
    // no se queda con las oficinas del de siempre. Uno que no da sigue como
    // estaba, también en su copia oculta.
    const std::pair<const char*, const char*> claves[] = {
        {"GESTOR", "NOMBREGESTOR"}, {"OFICINA", "NOMBREOFICINA"}, {"UNIDAD", "NOMBREUNIDAD"}};
    for (int i = 0; i < 3; ++i) {
        CentroAdministrativo dado;
        dado.Codigo = LeerClave(ini_, kAdmon, claves[i].first);
        dado.Nombre = LeerClave(ini_, kAdmon, claves[i].second);
        if (dado.Codigo.isEmpty() && dado.Nombre.isEmpty()) {
            factura.CentrosOcultos[i].Codigo = centrosAntes[i].Codigo;
            factura.CentrosOcultos[i].Nombre = centrosAntes[i].Nombre;
        } else {
            TomarCentro(factura, static_cast<IndiceCentro>(i), dado);
        }
    }
    if (!LeerClave(ini_, kAdmon, "GESTOR").isEmpty())
        factura.AdmonEstado = true;
}

void FicheroImportacion::LeerLineas(Memoria& lineas) const {
    // Las líneas: los cinco campos siempre, cada una publicada.
    lineas.Abrir();
    if (lineas_ > 0)
        lineas.Reservar(lineas_);
    LectorLineas(ini_, lineas_, lineas).Leer();
}

void ImportarFichero(const QString& ruta, Factura& factura, const QLocale& idioma) {
    FicheroImportacion(ruta).Leer(factura, idioma);
}

void ImportarFichero(const QString& ruta, Factura& factura, const FormaFecha& forma) {
    FicheroImportacion(ruta).Leer(factura, forma);
}

QString RutaFacturaImportada(const QString& ruta) {
    const QFileInfo info(ruta);
    return QDir(info.absolutePath())
        .filePath(QuitarExtension(info.fileName()) + QLatin1String(".XML"));
}

ResultadoImportacion Importar(Factura& factura, const PeticionImportacion& peticion) {
    Factura::Lote lote(factura);
    Memoria& lineas = factura.Lineas;
    // Las líneas se descartan, también la que se estaba editando.
    lineas.Cerrar();

    // Una importación que se para deja la tabla abierta y utilizable y, si
    // queda vacía, los totales a cero.
    const auto terminar = [&] {
        if (!lineas.Abierta())
            lineas.Abrir();
        if (lineas.Vacia())
            CalcularTotales(factura);
    };

    ResultadoImportacion r;
    try {
        QString ruta = peticion.fichero;
        bool elegido = !ruta.isEmpty();
        if (ruta.isEmpty()) {
            if (const QString fija = RutaImportacion(peticion.carpetaPrograma);
                QFileInfo(fija).isFile()) {
                ruta = fija;
            } else {
                ruta = peticion.elegirFichero ? peticion.elegirFichero() : QString();
                if (ruta.isEmpty()) {
                    terminar();
                    return r;
                }
                elegido = true;
            }
        }

        // Antes de cambiar nada: un fichero que pide demasiadas líneas no se toma.
        const FicheroImportacion fichero(ruta);
        r.fichero = QFileInfo(ruta).absoluteFilePath();
        r.elegido = elegido;
        if (peticion.alTomar)
            peticion.alTomar(r);
        if (peticion.forma)
            fichero.Leer(factura, *peticion.forma);
        else
            fichero.Leer(factura, peticion.idioma);
    } catch (...) {
        terminar();
        throw;
    }
    terminar();
    r.leida = true;
    return r;
}

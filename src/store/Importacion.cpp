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

void FicheroImportacion::LeerCon(Factura& factura, const LectorFecha& fecha) const {
    Factura::Lote lote(factura);
    const auto leer = [this](const QString& seccion, const char* clave) {
        return ini_.ReadString(seccion, QLatin1String(clave), QString());
    };

    // Serie, número y fechas.
    factura.Serie = leer(kGenerales, "SERIE");
    factura.Numero = leer(kGenerales, "FACTURA");
    factura.FechaFactura = fecha(QLatin1String("FECHA"), leer(kGenerales, "FECHA"));
    const QString vencimiento = leer(kGenerales, "VENCIMIENTO");
    factura.FechaVencimiento =
        vencimiento.isEmpty() ? FechaCero() : fecha(QLatin1String("VENCIMIENTO"), vencimiento);
    // Con la sección RECTIFICATIVA, una rectificativa; sin ella, una ordinaria.
    factura.Rectificativa = LeerRectificativa(ini_, factura, fecha);

    // Las cuatro partes de la cuenta, siempre.
    DatosEmisor& emisor = factura.Emisor;
    emisor.Entidad = leer(kVendedor, "ENTIDAD");
    emisor.Oficina = leer(kVendedor, "OFICINA");
    emisor.DC = leer(kVendedor, "DC");
    emisor.Cuenta = leer(kVendedor, "CUENTA");

    // El tipo de persona cuenta solo si es "J" o "F" exactos; si no, esa
    // parte queda como estaba.
    const auto persona = [&](const QString& seccion) -> std::optional<QChar> {
        const QString tipo = leer(seccion, "PERSONA");
        if (tipo == QLatin1String("J") || tipo == QLatin1String("F"))
            return tipo.front();
        return std::nullopt;
    };
    // Lo que las dos partes leen igual; una persona física no tiene contacto.
    const auto direccionYContacto = [&](auto& parte, const QString& seccion, bool fisica) {
        parte.Direccion = leer(seccion, "DIRECCION");
        parte.CP = leer(seccion, "CP");
        parte.Poblacion = leer(seccion, "POBLACION");
        parte.Provincia = leer(seccion, "PROVINCIA");
        parte.NIF = leer(seccion, "NIF");
        parte.Contacto = fisica ? QString() : leer(seccion, "CONTACTO");
    };

    if (const auto tipo = persona(kVendedor)) {
        const bool fisica = *tipo == u'F';
        emisor.TipoPersona = *tipo;
        emisor.Nombre = leer(kVendedor, "NOMBRE");
        if (fisica) {
            emisor.Apellido1 = leer(kVendedor, "APELLIDO1");
            emisor.Apellido2 = leer(kVendedor, "APELLIDO2");
        }
        direccionYContacto(emisor, kVendedor, fisica);
        emisor.Mail = leer(kVendedor, "MAIL");
    }

    // Los centros como se ven antes de que un comprador persona física ocupe
    // sus casillas: los que ADMON no da siguen siendo los de la factura.
    const std::array<CentroAdministrativo, 3> centrosAntes = factura.Centros;

    // El comprador persona física va a las casillas de los centros.
    DatosCliente& cliente = factura.Cliente;
    if (const auto tipo = persona(kComprador)) {
        const bool fisica = *tipo == u'F';
        cliente.TipoPersona = *tipo;
        if (fisica) {
            factura.Centros[OficinaContable].Nombre = leer(kComprador, "NOMBRE");
            factura.Centros[OficinaContable].Codigo = leer(kComprador, "APELLIDO1");
            factura.Centros[UnidadTramitadora].Nombre = leer(kComprador, "APELLIDO2");
        } else {
            cliente.Nombre = leer(kComprador, "NOMBRE");
        }
        direccionYContacto(cliente, kComprador, fisica);
    }

    // Los centros. El que el fichero da (código o nombre) es el que se ve y el
    // que lleva la factura, no solo su copia oculta: un comprador que es otro
    // concello no se queda con las oficinas del de siempre. Uno que no da
    // sigue como estaba, también en su copia oculta.
    const std::pair<const char*, const char*> claves[] = {
        {"GESTOR", "NOMBREGESTOR"}, {"OFICINA", "NOMBREOFICINA"}, {"UNIDAD", "NOMBREUNIDAD"}};
    for (int i = 0; i < 3; ++i) {
        CentroAdministrativo dado;
        dado.Codigo = leer(kAdmon, claves[i].first);
        dado.Nombre = leer(kAdmon, claves[i].second);
        if (dado.Codigo.isEmpty() && dado.Nombre.isEmpty()) {
            factura.CentrosOcultos[i].Codigo = centrosAntes[i].Codigo;
            factura.CentrosOcultos[i].Nombre = centrosAntes[i].Nombre;
        } else {
            TomarCentro(factura, static_cast<IndiceCentro>(i), dado);
        }
    }
    if (!leer(kAdmon, "GESTOR").isEmpty())
        factura.AdmonEstado = true;

    // Las líneas: los cinco campos siempre, cada una publicada.
    Memoria& lineas = factura.Lineas;
    lineas.Abrir();
    if (lineas_ > 0)
        lineas.Reservar(lineas_);
    // Las claves de las líneas salen de una pasada por la sección; solo en un
    // fichero raro (nombres que no son ASCII) se buscan una a una.
    enum Campo { Nombre, Precio, Cantidad, Dto, Iva };
    static constexpr QLatin1String kCampos[] = {QLatin1String("NOMBRE"), QLatin1String("PRECIO"),
                                                QLatin1String("CANTIDAD"), QLatin1String("DTO"),
                                                QLatin1String("IVA")};
    const VistaIni* vista = ini_.Analizado();
    const std::optional<VistaIni::Numeradas> numeradas =
        vista ? vista->ClavesNumeradas(kLineas, kCampos, lineas_) : std::nullopt;
    // Lo que cada hilo que lee líneas usa una y otra vez, sin pedir memoria
    // por cada clave: el nombre de la clave, el texto de cada número (cuatro
    // por línea) y el del número que no se entiende.
    struct Borrador {
        QString clave;
        char16_t bufer[64];
        QString largo;
        QString fallo;
    };
    const auto nombreClave = [](QString& clave, Campo campo, int n) -> const QString& {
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
    };
    // Una línea leída, aún sin publicar.
    struct LineaFichero {
        QString descripcion;
        double numeros[4] = {};
    };
    // Lee la línea n; devuelve el número (0 a 3) que no se entiende, con su
    // texto en b.fallo, o -1. Con las claves de una pasada no toca nada de
    // la vista: puede ir en otro hilo.
    const auto leerLinea = [&](int n, LineaFichero& l, Borrador& b) -> int {
        if (numeradas) {
            if (!vista->Valor(*numeradas, n, Nombre, l.descripcion))
                l.descripcion.clear();
        } else {
            l.descripcion = ini_.ReadString(kLineas, nombreClave(b.clave, Nombre, n), QString());
        }
        for (int c = 0; c < 4; ++c) {
            const auto campo = static_cast<Campo>(Precio + c);
            const QStringView texto =
                (numeradas
                     ? vista->ValorCorto(*numeradas, n, campo, b.bufer, b.largo)
                           .value_or(QStringView())
                     : ini_.LeerCorto(kLineas, nombreClave(b.clave, campo, n), b.bufer, b.largo))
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
    };
    // Publica la línea n hasta el número que no se entiende (si lo hay), y
    // lo dice con su clave y su valor: leído como 0 daría una factura con
    // otro total.
    QString clave;
    const auto publicar = [&](int n, const LineaFichero& l, int fallo, const QString& texto) {
        static constexpr CampoLinea kDestinos[] = {CampoLinea::Precio, CampoLinea::Cantidad,
                                                   CampoLinea::Dto, CampoLinea::iva};
        static constexpr const char* kQue[] = {"un importe válido", "una cantidad válida",
                                               "un descuento válido", "un tipo de IVA válido"};
        lineas.Anadir();
        lineas.FijarTexto(CampoLinea::Descripcion, l.descripcion);
        for (int c = 0; c < 4; ++c) {
            if (c == fallo)
                throw ErrorVelandra(QStringLiteral("%1: «%2» no es %3. Se escribe con coma "
                                                   "decimal y sin separador de miles, como "
                                                   "1234,56.")
                                        .arg(nombreClave(clave, static_cast<Campo>(Precio + c), n),
                                             texto, QString::fromUtf8(kQue[c])));
            lineas.FijarNumero(kDestinos[c], l.numeros[c]);
        }
        lineas.Publicar();
    };
    // Con muchas líneas, por rondas: la segunda mitad de cada una se lee en
    // otro hilo mientras aquí se lee y se publica la primera. Lo leído de más
    // ocupa solo media ronda.
    constexpr int kParaDosHilos = 4096, kRonda = 8192;
    const bool dosHilos = numeradas && lineas_ >= kParaDosHilos;
    std::vector<LineaFichero> otras(dosHilos ? kRonda / 2 : 0);
    Borrador b, otro;
    LineaFichero l;
    for (int desde = 1; desde <= lineas_; desde += kRonda) {
        const int hasta = std::min(lineas_, desde + kRonda - 1);
        // La primera línea que lee el otro hilo.
        int mitad = dosHilos ? desde + (hasta - desde + 1) / 2 : hasta + 1;
        int falloOtro = -1, lineaFallo = 0;
        std::atomic<bool> parar = false;
        std::future<void> enOtroHilo;
        if (mitad <= hasta) {
            try {
                enOtroHilo = std::async(std::launch::async, [&] {
                    for (int n = mitad; n <= hasta && !parar && falloOtro < 0; ++n) {
                        falloOtro = leerLinea(n, otras[static_cast<std::size_t>(n - mitad)], otro);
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
            const int fallo = leerLinea(n, l, b);
            publicar(n, l, fallo, b.fallo);
        }
        if (enOtroHilo.valid()) {
            enOtroHilo.get();
            for (int n = mitad; n <= hasta; ++n)
                publicar(n, otras[static_cast<std::size_t>(n - mitad)],
                         n == lineaFallo ? falloOtro : -1, otro.fallo);
        }
    }

    // La cuenta completa y su IBAN; DC queda como venía.
    factura.CuentaCompleta = emisor.Entidad + emisor.Oficina + emisor.DC + emisor.Cuenta;
    emisor.IBAN = CalcularIBAN(QString(), factura.CuentaCompleta);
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

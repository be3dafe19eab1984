#pragma once

#include "Factura.h"
#include "TIniFile.h"

#include <QDate>
#include <QLocale>
#include <QString>
#include <functional>
#include <optional>

// Importación de una factura entera desde un fichero INI: Importa/Factura.Ini
// en la carpeta del programa si existe; si no, el que el usuario elija.

// Un fichero que pide más líneas que estas se rechaza antes de leer ninguna.
inline constexpr int MaximoLineasImportacion = 100000;

// Fecha en la forma corta del idioma, como la lee Windows: el orden de día,
// mes y año y el separador salen del formato corto; día y mes de una o dos
// cifras; año de cuatro cifras, o de dos con la ventana de siglo (50 años
// hacia atrás desde el año actual). Si no convierte lanza ErrorVelandra
// "'<texto>' is not a valid date".
QDate TextoAFecha(const QString& texto, const QLocale& idioma = QLocale::system());
// Lo mismo con el formato corto dado ("d/M/yy", "M/d/yy", "yyyy-MM-dd"...) y
// el año desde el que se cuenta la ventana de siglo.
QDate TextoAFechaConFormato(const QString& texto, const QString& formatoCorto, int anioActual);

// Las fechas de un fichero de importación en una forma fija, sea cual sea el
// idioma del sistema: lo que usa velandra-cli, que corre en máquinas cuyo
// idioma nadie eligió. Se leen como las lee la ventana (día y mes de una o dos
// cifras, año de cuatro o de dos con la ventana de siglo), pero en el orden y
// con el separador de la forma.
class FormaFecha {
public:
    // Día/mes/año, la forma de los ficheros de importación ("dd/MM/yyyy").
    FormaFecha() = default;

    // La forma de un formato como "MM/dd/yyyy" o "yyyy-MM-dd": día (d o dd),
    // mes (M o MM) y año (yy o yyyy), una vez cada uno, separados por un mismo
    // signo. Vacío si no lo es, con el motivo en *motivo.
    static std::optional<FormaFecha> Desde(const QString& formato, QString* motivo = nullptr);

    // La fecha del texto de la clave. Si no encaja lanza ErrorVelandra
    // "FECHA: «31/02/2021» no es una fecha válida (día/mes/año)."
    QDate Leer(QLatin1String clave, const QString& texto) const;

    // La forma en palabras: "día/mes/año", "mes/día/año", "año-mes-día".
    QString Nombre() const;

private:
    QString orden_ = QStringLiteral("dMy");
    QChar separador_ = u'/';
};

// Un fichero de importación leído y analizado una sola vez. Al abrirlo se
// rechaza, con ErrorVelandra y antes de cambiar nada, el que pasa de
// LimiteImportacion bytes, el que no es texto de fiar (binario, o con una
// marca de orden de bytes que miente) y el que pide más de
// MaximoLineasImportacion líneas.
class FicheroImportacion {
public:
    explicit FicheroImportacion(const QString& ruta);

    // Lleva el fichero a la factura: serie, número y fechas (en la forma corta
    // del idioma), las cuatro partes de la cuenta, el emisor y el comprador
    // solo con "J" o "F" exactos (el comprador persona física, a las casillas
    // de los centros: Centros[OficinaContable].Nombre y .Codigo y
    // Centros[UnidadTramitadora].Nombre, Edit21 a Edit23), ADMON a las copias
    // ocultas de los centros, las líneas (la tabla se abre de nuevo y cada una
    // se publica), CuentaCompleta y el IBAN. Los observadores de la factura
    // reciben un solo aviso. Una fecha que no convierte lanza ErrorVelandra y
    // lo hecho hasta ahí queda hecho.
    void Leer(Factura& factura, const QLocale& idioma = QLocale::system()) const;
    // Lo mismo con las fechas en una forma fija (velandra-cli).
    void Leer(Factura& factura, const FormaFecha& forma) const;

private:
    using LectorFecha = std::function<QDate(QLatin1String clave, const QString& texto)>;
    void LeerCon(Factura& factura, const LectorFecha& fecha) const;
    // Los pasos de LeerCon, en su orden: una fecha que no convierte deja
    // hecho lo de los anteriores. Lanzan ErrorVelandra.
    // Serie, número, fechas y, con su sección, la rectificativa.
    void LeerGenerales(Factura& factura, const LectorFecha& fecha) const;
    // Las cuatro partes de la cuenta y, con "J" o "F", el emisor.
    void LeerEmisor(DatosEmisor& emisor) const;
    // Con "J" o "F", el comprador; una persona física, a las casillas de
    // los centros.
    void LeerComprador(Factura& factura) const;
    // Los centros de ADMON; el que no da sigue como en centrosAntes (antes
    // del comprador), también en su copia oculta.
    void LeerCentros(Factura& factura,
                     const std::array<CentroAdministrativo, 3>& centrosAntes) const;
    // La tabla abierta de nuevo, con sitio para todas, y cada línea
    // publicada.
    void LeerLineas(Memoria& lineas) const;

    TIniFile ini_;
    int lineas_ = 1;
};

// Abrir y leer en un paso, sin descartar antes las líneas (las pruebas y el
// banco de medidas; velandra-cli y la ventana, con Importar).
void ImportarFichero(const QString& ruta, Factura& factura,
                     const QLocale& idioma = QLocale::system());
void ImportarFichero(const QString& ruta, Factura& factura, const FormaFecha& forma);

// Dónde va la factura de un fichero importado: junto a él, con su nombre sin
// extensión y ".XML".
QString RutaFacturaImportada(const QString& ruta);

// "Capturar Datos" como acción del núcleo, la misma para la ventana y para
// velandra-cli, sin el estado de la ventana: lo que pide y lo que deja.
struct ResultadoImportacion;
struct PeticionImportacion {
    QString carpetaPrograma;
    // El fichero que se lee. Vacío: Importa/Factura.Ini de la carpeta del
    // programa si existe; si no, el que dé elegirFichero (vacío: cancelado).
    QString fichero;
    std::function<QString()> elegirFichero;
    // Las fechas en una forma fija (velandra-cli) o, sin ella, en la forma
    // corta del idioma (la ventana).
    std::optional<FormaFecha> forma;
    QLocale idioma = QLocale::system();
    // Ya aceptado el fichero (ni grande, ni binario, ni con demasiadas
    // líneas) y antes de leerlo: quien conduce la acción sabe cuál es.
    std::function<void(const ResultadoImportacion&)> alTomar;
};
struct ResultadoImportacion {
    bool leida = false;   // false: se canceló la elección
    QString fichero;      // el que se leyó, con su ruta completa
    bool elegido = false; // no es Importa/Factura.Ini: la factura va junto a él
};

// Descarta las líneas (también la que se editaba), toma el fichero como dice
// la petición y lo lee. Una importación que se para (cancelada, fecha que no
// convierte, demasiadas líneas) deja la tabla abierta y, sin líneas, los
// totales recalculados; los errores se lanzan como ErrorVelandra.
ResultadoImportacion Importar(Factura& factura, const PeticionImportacion& peticion);

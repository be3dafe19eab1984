#pragma once

#include "Dialogos.h"
#include "Factura.h"
#include "TIniFile.h"

#include <QDate>
#include <QLocale>
#include <QString>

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

// Un fichero de importación leído y analizado una sola vez. Al abrirlo se
// rechaza, con ErrorVelandra y antes de cambiar nada, el que pide más de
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

private:
    TIniFile ini_;
    int lineas_ = 1;
};

// Abrir y leer en un paso: lo que hace velandra-cli con el fichero pedido.
void ImportarFichero(const QString& ruta, Factura& factura,
                     const QLocale& idioma = QLocale::system());

// Lo que la importación de un fichero elegido deja para "Generar Factura": su
// nombre sin extensión y su carpeta con el separador final.
void RecordarFicheroElegido(EstadoPrincipal& estado, const QString& ruta);

// La acción "Capturar Datos": descarta las líneas, toma Importa/Factura.Ini si
// existe (y olvida el nombre de la última importación) o pide el fichero en el
// diálogo (y recuerda su nombre), y lo lee. Devuelve false si se cancela el
// diálogo. Una importación que se para (diálogo cancelado, fecha que no
// convierte, demasiadas líneas) deja la tabla abierta, Importando a false y,
// sin líneas, los totales recalculados; los errores se lanzan como
// ErrorVelandra.
bool ImportarFactura(const QString& carpetaPrograma, Factura& factura, EstadoPrincipal& estado,
                     Dialogos& dialogos, const QLocale& idioma = QLocale::system());

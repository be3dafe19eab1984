#pragma once

// Lo que comparten las órdenes de velandra-cli: cómo escriben, cómo salen y
// cómo leen sus argumentos.

#include "Importacion.h"

#include <QString>
#include <QStringList>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

class Argumentos;

// Códigos de salida de todas las órdenes.
inline constexpr int SalidaBien = 0;
inline constexpr int SalidaDatos = 1; // los datos no sirven: el motivo va a la salida de error
inline constexpr int SalidaUso = 2;   // la orden está mal escrita

// Una línea de texto en la salida dada, en la codificación del sistema.
void Escribir(std::FILE* destino, const QString& texto);

// La carpeta de los ficheros del programa (Registro.Ini y los demás).
QString CarpetaDelPrograma();

// Una orden: su nombre, su línea de uso, su explicación y lo que hace con
// los argumentos que siguen a su nombre.
struct OrdenCli {
    QString nombre;
    QString uso;   // "generar FICHERO.ini [--salida FICHERO.XML] ..."
    QString ayuda; // líneas de explicación, sangradas por quien las muestra
    std::function<int(const QStringList& argumentos)> ejecutar;
    // Dibuja con las letras de Qt (el PDF): corre en una aplicación gráfica,
    // sin pantalla.
    bool dibuja = false;
};

// Las órdenes que hay, en el orden en que las muestra la ayuda (main.cpp).
const std::vector<OrdenCli>& Ordenes();

// Cada orden, en su fichero.
OrdenCli OrdenGenerar();   // Generar.cpp
OrdenCli OrdenComprobar(); // Comprobar.cpp
OrdenCli OrdenRegistro();  // Registro.cpp
OrdenCli OrdenPdf();       // Pdf.cpp
OrdenCli OrdenFirmar();    // Firmar.cpp
OrdenCli OrdenVerificar(); // Verificar.cpp
OrdenCli OrdenRegistros(); // Registros.cpp

// El texto de "--help": el uso de cada orden y su explicación.
QString TextoUso();

// "velandra-cli: <motivo>" y el uso, en la salida de error; devuelve SalidaUso.
int ErrorUso(const QString& motivo);

// Una orden sobre varios ficheros (generar *.ini): `uno` trata cada fichero,
// en orden, y devuelve la línea que se muestra si va bien, o lanza
// ErrorVelandra con el motivo; la orden sigue con el siguiente. Cada fichero
// da una línea: la de `uno` en la salida normal, o el motivo en la salida de
// error (con varios ficheros, en una sola línea y tras "<fichero>: "). Con
// varios ficheros y la salida de error en un terminal, una línea de progreso
// en ella. Devuelve SalidaBien si todos fueron bien; si no, SalidaDatos.
int PorCadaFichero(const QStringList& ficheros, const QString& accion,
                   const std::function<QString(const QString& fichero)>& uno);

// Lo que se muestra de un fichero: su línea y si fue bien.
struct LineaFichero {
    QString linea;
    bool bien = true;
};

// PorCadaFichero para órdenes que dejan ficheros a la espera de cerrar una
// tanda (generar escribe y anota por tandas): `uno` devuelve la línea, lanza
// el motivo o devuelve nullopt si el fichero espera; `cerrar` resuelve los
// que esperan y da sus líneas en orden. La tanda se cierra al final o cuando
// `uno` llama a cerrarTanda. Las líneas salen en el orden de los ficheros.
int PorCadaFicheroEnTandas(
    const QStringList& ficheros, const QString& accion,
    const std::function<std::optional<QString>(const QString& fichero,
                                               const std::function<void()>& cerrarTanda)>& uno,
    const std::function<std::vector<LineaFichero>()>& cerrar);

// Lanza ErrorVelandra ("No se puede leer <que> <fichero>: no existe.") si
// `fichero` no es un fichero normal que se pueda leer. `que`: "el fichero",
// "el certificado"...
void ComprobarLegible(const QString& fichero, const QString& que);

// El destino que pide --salida, como si se eligiera en el diálogo de
// guardar: la ruta completa, con la extensión si no lleva ninguna. Lo que ya
// está ahí y no es un fichero (un enlace, una carpeta, /dev/full) se rechaza
// antes de añadírsela: lanza ErrorVelandra con el motivo.
QString SalidaPedida(const QString& salida, const QString& extension);

// Lanza ErrorVelandra (MensajeNoSeEscribe, con la ruta) si `salida` no
// puede ser la salida de la orden: un fichero que la orden lee en esta
// ejecución (`entradas`: la factura, el certificado, la importación; se
// comparan por el fichero, no por el nombre), uno de los ficheros de
// Velandra (Registro.Ini, Concellos.Ini, Facturas.db y sus compañeros, el
// programa) o lo que ProblemaDestino rechaza. Todas las órdenes que escriben
// pasan por aquí antes de escribir nada.
void ComprobarSalida(const QString& salida, const QStringList& entradas);

// El texto en una sola línea: cada salto, con los blancos de alrededor, pasa
// a ser un blanco.
QString EnUnaLinea(const QString& texto);

// Una línea de aviso en la salida de error mientras PorCadaFichero trata un
// fichero: antes se borra su línea de progreso, que no se mezcla con él.
void EscribirAviso(const QString& texto);

// --formato-fecha FORMATO: la forma de las fechas de los ficheros de
// importación; día/mes/año si no se da. Vacío, con el motivo para ErrorUso en
// *motivo, si el formato no sirve.
std::optional<FormaFecha> FormaFechaPedida(const Argumentos& args, QString* motivo);

// Lector de argumentos: opciones con valor ("--salida F" o "--salida=F"),
// opciones sin valor ("--json") y el resto, posicionales.
class Argumentos {
public:
    // conValor y sinValor: los nombres de opción que admite la orden.
    Argumentos(const QStringList& argumentos, const QStringList& conValor,
               const QStringList& sinValor = {});

    // Vacío si están bien; si no, el motivo para ErrorUso.
    const QString& Error() const { return error_; }
    QString Valor(const QString& opcion) const; // el último dado; vacío si no se dio
    bool Tiene(const QString& opcion) const;
    const QStringList& Posicionales() const { return posicionales_; }

private:
    QStringList opciones_, valores_;
    QStringList posicionales_;
    QString error_;
};

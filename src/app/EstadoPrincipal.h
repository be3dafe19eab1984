#pragma once

#include <QLocale>
#include <QString>

class Dialogos;
class Factura;

// Lo que solo la ventana principal recuerda entre una acción y otra, y cómo
// pasa a las peticiones de las acciones del núcleo (Importar, GenerarFactura
// con DestinoGeneracion), que no saben nada de él.

// Campos propios de la ventana principal que usan la importación y la generación.
struct EstadoPrincipal {
    bool Importando = false;
    QString NombreFichero;  // sin extensión
    QString RutaDelFichero; // con el separador final
    // La ruta completa del fichero elegido en la importación, que la factura
    // generada no debe pisar; vacía si no se eligió ninguno.
    QString FicheroImportado;
    // Nombre completo elegido la última vez en el diálogo de guardar.
    QString UltimoNombreGuardado;
    // Carpeta donde se guardó la última factura con el diálogo (la ventana la
    // recuerda entre sesiones); el diálogo propone ahí el nombre de la factura.
    QString CarpetaFacturas;
};

// Lo que la importación de un fichero elegido deja para "Generar Factura": su
// nombre sin extensión y su carpeta con el separador final, y su ruta completa
// para no pisarlo.
void RecordarFicheroElegido(EstadoPrincipal& estado, const QString& ruta);

// Lo que deja una importación de un fichero elegido: RutaDelFichero +
// NombreFichero + ".XML"; vacío si no hay ninguno de los dos.
QString RutaDeImportacion(const EstadoPrincipal& estado);

// La acción "Capturar Datos" de la ventana, sobre Importar: descarta las
// líneas, toma Importa/Factura.Ini si existe (y olvida el nombre de la última
// importación) o pide el fichero en el diálogo (y recuerda su nombre), y lo
// lee. Devuelve false si se cancela el diálogo. Una importación que se para
// (diálogo cancelado, fecha que no convierte, demasiadas líneas) deja la
// tabla abierta, Importando a false y, sin líneas, los totales recalculados;
// los errores se lanzan como ErrorVelandra.
bool ImportarFactura(const QString& carpetaPrograma, Factura& factura, EstadoPrincipal& estado,
                     Dialogos& dialogos, const QLocale& idioma = QLocale::system());

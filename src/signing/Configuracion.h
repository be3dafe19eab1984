#pragma once

#include "Deteccion.h"

#include <QString>
#include <QStringList>
#include <optional>

class Dialogos;

// Lógica de la ventana de ajustes de AutoFirma, sin la ventana.

// Elementos de ComboBox1 ("COMANDO AUTOFIRMA") y de ComboBox2 ("FORMATO FIRMA").
QStringList ElementosComando();
QStringList ElementosFormato();

// Índice del primer elemento igual al texto (entero, con mayúsculas), o -1.
int IndiceExacto(const QStringList& elementos, const QString& texto);

// Programa elegido al examinar: carpeta sin separador final (la raíz lo
// conserva) y nombre del fichero con su extensión.
struct ProgramaElegido {
    QString carpeta;  // Edit29
    QString programa; // Edit30
};
ProgramaElegido PartirRutaPrograma(const QString& ruta);
// Diálogo de abrir sin filtro; nullopt si se cancela.
std::optional<ProgramaElegido> ElegirPrograma(Dialogos& dialogos);

// Lo que la ventana muestra al abrirse.
struct CargaAutoFirma {
    QString carpeta;        // Edit29 (RUTAPROGRAMA)
    QString programa;       // Edit30 (PROGRAMA)
    int comando = -1;       // ComboBox1, -1 sin selección
    int formato = -1;       // ComboBox2, -1 sin selección
    QStringList instalados; // ListBox1, solo si se buscó
    // RichEdit1: visible con estas líneas, u oculto si no hay valor.
    std::optional<QStringList> mensaje;
    // La carpeta y el programa salen de la entrada de AutoFirma instalada.
    bool detectada = false;
};

// Lee la sección AUTOFIRMA de Registro.Ini y, si no hay carpeta guardada,
// busca AutoFirma entre los programas instalados. Si su entrada arranca un
// programa que existe, la carpeta y el programa salen de ella, con "Sign
// -certgui" y "-format FACTURAE" si no había orden ni formato: basta guardar.
// Si su programa no existe, el mensaje lo dice.
CargaAutoFirma
CargarVentanaAutoFirma(const QString& carpetaPrograma,
                       const QStringList& carpetasAplicaciones = CarpetasAplicacionesPorDefecto());

// Guarda las cuatro claves en su orden; un índice sin elemento escribe el
// texto vacío. Una escritura que falla lanza ErrorVelandra.
void GuardarVentanaAutoFirma(const QString& carpetaPrograma, const QString& carpeta,
                             const QString& programa, int comando, int formato);

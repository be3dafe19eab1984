#pragma once

#include <QKeySequence>
#include <QString>
#include <QToolButton>

// Dibujos de los botones: sin texto, solo el icono y la pista.
enum class Dibujo {
    Importar,
    Generar,
    Firmar,
    Validar,
    Contacto,
    Salir,
    Guardar,
    Cerrar,
    Aceptar,
    Carpeta,
    AutoFirma,
    Registro,
    Concello,
    Libro,
    Pdf,
    Hoja,
    Copia,
    VistaPrevia,
    Certificado,
};

// Botón de imagen: QToolButton sin texto, con su icono, la pista como
// tooltip y como nombre accesible, y el objectName dado.
QToolButton* CrearBotonImagen(QWidget* padre, const QString& nombre, const QString& pista,
                              Dibujo dibujo, int ancho = 100, int alto = 45);

QIcon IconoDe(Dibujo dibujo);

// Atajo de teclado del botón: se dice en su pista, tras la acción ("Generar
// Factura (Ctrl+G)"), y en su descripción accesible; el nombre accesible
// sigue siendo la acción.
void PonerAtajo(QToolButton* boton, const QKeySequence& atajo);

// Letra de todas las ventanas: Tahoma 8 negrita (o la más parecida).
QFont LetraVentanas(int puntos = 8);

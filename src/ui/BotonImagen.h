#pragma once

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
};

// Botón de imagen: QToolButton sin texto, con su icono, la pista como
// tooltip y como nombre accesible, y el objectName dado.
QToolButton* CrearBotonImagen(QWidget* padre, const QString& nombre, const QString& pista,
                              Dibujo dibujo, int ancho = 100, int alto = 45);

QIcon IconoDe(Dibujo dibujo);

// Letra de todas las ventanas: Tahoma 8 negrita (o la más parecida).
QFont LetraVentanas(int puntos = 8);

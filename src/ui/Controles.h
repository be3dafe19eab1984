#pragma once

#include <QList>
#include <QString>

class QGroupBox;
class QLabel;
class QLineEdit;
class QWidget;

// Los controles con que se hacen todas las ventanas. Cada control lleva el
// nombre que le da el programa como objectName, para que las pruebas y quien
// lea el código lo encuentren por él.

template <class Control> Control* ConNombre(Control* control, const QString& nombre) {
    control->setObjectName(nombre);
    return control;
}

// Etiqueta; con nombre solo las que el programa cambia o esconde.
QLabel* Etiqueta(const QString& texto, QWidget* padre, const QString& nombre = {});

// Casilla de texto; limite > 0 es el máximo de caracteres que admite.
QLineEdit* Casilla(const QString& nombre, QWidget* padre, int limite = 0);
// Casilla que solo muestra: se distingue por su fondo gris.
QLineEdit* CasillaSoloLectura(const QString& nombre, QWidget* padre);
// Ancho fijo justo para tantas cifras.
void AnchoParaCifras(QLineEdit* casilla, int cifras);

// Grupo con título y fondo propio (el de la ventana o el blanco que se le dé).
QGroupBox* Grupo(const QString& titulo, const QString& nombre, QWidget* padre);

// Pone el texto si cambia; uno largo puesto por el programa se ve desde el principio.
void PonerTexto(QLineEdit* casilla, const QString& texto);

// Tabulador e Intro recorren los controles en este orden.
void EncadenarTabulacion(const QList<QWidget*>& orden);

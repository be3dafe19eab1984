#pragma once

#include <QString>

// Las formas de los códigos que se teclean para las partes de la factura. Cada
// función da vacío si el texto vale (o está vacío: que falte se dice aparte),
// o en español qué le pasa. Las usan la ventana, donde se teclean, y la
// comprobación de la factura, que no deja salir uno que no vale.

// NIF (8 cifras y letra; K, L o M, 7 cifras y letra), NIE (X, Y o Z, 7
// cifras y letra) o CIF (letra de sociedad, 7 cifras y carácter de control),
// con su carácter de control. Mayúsculas o minúsculas dan igual.
QString ProblemaNIF(const QString& nif);

// Código DIR3 de un centro: nueve letras mayúsculas y cifras, la primera una
// letra (L01150190).
QString ProblemaDIR3(const QString& codigo);

// Código postal español: cinco cifras, de una provincia (01 a 52).
QString ProblemaCP(const QString& cp);

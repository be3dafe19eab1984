#pragma once

// «Enviar ahora» desde la ventana (modo VERI*FACTU): lo que espera en la cola
// sale a la Agencia Tributaria en otro hilo, con una espera que enseña lo que
// se envía y se puede cancelar entre peticiones; la ventana sigue
// pintándose. La contraseña del certificado se pide una vez por sesión
// (Sesion) y lo que respondió la Agencia de cada registro se dice al
// terminar, con lo que hay que hacer.

#include "EnvioAlGenerar.h"

#include <QString>

class Dialogos;
class QWidget;

// Envía lo que espera en el libro de la carpeta, respetando la espera de la
// Agencia (si hay que esperar, dice hasta cuándo y no pide nada). Devuelve
// true si salió alguna petición (el libro cambió).
bool EnviarAhora(const QString& carpeta, Dialogos& dialogos, QWidget* padre);

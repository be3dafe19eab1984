#pragma once

// Las tablas del envío en Facturas.db, al lado de las del libro y con su
// versión en la misma tabla que ellas (EsquemaLibro.h):
//
//   envio_registros  un registro por fila, con su id (su puesto en la cadena),
//                    su XML tal como se hizo, y el estado de su envío:
//                    'Pendiente' hasta que la Agencia responde por él;
//                    'Correcto', 'AceptadoConErrores' o 'Incorrecto' con el
//                    código y el texto de la Agencia, el CSV y el momento de
//                    la presentación. Los intentos, el próximo intento y el
//                    último fallo, para reintentar sin perder nada.
//   envio_control    una fila: cuándo salió la última petición, si la
//                    Agencia respondió a ella y cuántos segundos pidió
//                    esperar (60 al principio; una hora a lo más).

#include "EsquemaLibro.h"

#include <QSqlDatabase>

// Las tablas del envío, para abrir el libro con ellas.
TablasLibro TablasEnvio();

// Crea solo las tablas del envío o las pone al día en una base ya abierta,
// en una transacción (con el corredor del libro). Lanza ErrorLibro si la base
// es de una versión más nueva o no se puede escribir.
void PrepararTablasEnvio(QSqlDatabase& db);

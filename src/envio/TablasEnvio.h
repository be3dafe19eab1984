#pragma once

// Las tablas del envío en Facturas.db, con su propia versión de esquema
// (tabla envio_version), al lado de las del libro sin tocarlas:
//
//   envio_registros  un registro por fila, con su id (su puesto en la cadena),
//                    su XML tal como se hizo, y el estado de su envío:
//                    'Pendiente' hasta que la Agencia responde por él;
//                    'Correcto', 'AceptadoConErrores' o 'Incorrecto' con el
//                    código y el texto de la Agencia, el CSV y el momento de
//                    la presentación. Los intentos, el próximo intento y el
//                    último fallo, para reintentar sin perder nada.
//   envio_control    una fila: cuándo salió la última petición y cuántos
//                    segundos pidió esperar la Agencia (60 al principio).

#include <QSqlDatabase>

// La versión de las tablas que escribe este programa.
inline constexpr int VersionTablasEnvio = 1;

// Crea las tablas o las pone al día en una base ya abierta, en una
// transacción. Lanza ErrorVelandra si la base es de una versión más nueva o
// no se puede escribir.
void PrepararTablasEnvio(QSqlDatabase& db);

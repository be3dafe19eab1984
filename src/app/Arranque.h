#pragma once

class QCoreApplication;

// Lo que el programa hace al arrancar, antes de crear la ventana principal.

// Carga las traducciones de Qt al español (qtbase_es.qm, del paquete
// qt6-translations-l10n en Debian) desde la carpeta de traducciones de Qt:
// los diálogos de ficheros, los botones de los mensajes y los menús de
// contexto hablan español. Devuelve false si no están instaladas; el
// programa sigue, con los textos de Qt en inglés.
bool CargarTraduccionesQt(QCoreApplication& aplicacion);

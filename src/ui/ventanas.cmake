# Ventanas "Acerca de" y "Cambio de Estilo"; el logotipo se dibuja en el código.
target_sources(velandra_gui PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/uAcercaDe.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/uEstilos.cpp
)

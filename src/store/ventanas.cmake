# Ventanas del almacén: registro del emisor y datos de la administración.
target_sources(velandra_gui PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/uRegistro.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/uAdmon.cpp
)

# Ventana de ajustes de AutoFirma.
target_sources(velandra_gui PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/uAutoFirma.cpp
)

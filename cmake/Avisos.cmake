# Avisos del compilador, objetivo a objetivo y solo donde el compilador los
# entiende: GCC y Clang con -Wall -Wextra, MSVC con /W4.
function(velandra_avisos objetivo)
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${objetivo} PRIVATE -Wall -Wextra)
  elseif(MSVC)
    target_compile_options(${objetivo} PRIVATE /W4)
  endif()
endfunction()

# The GL loader, generated at build time by glad 2 (Debian's python3-glad) and
# linked statically into whatever uses GL: modules, host kit, tools and tests
# alike, on Linux and Windows. A module therefore needs no loader DLL beside
# it. --reproducible makes glad use the Khronos registry it ships with rather
# than fetching the latest one.
#
# Provides the static library vesk_glad with <glad/gl.h>.

find_program(VESK_GLAD glad DOC "glad 2 generator (Debian package python3-glad)")
if(NOT VESK_GLAD)
  message(FATAL_ERROR "glad not found: install Debian's python3-glad (on Windows: pip install glad2)")
endif()

set(gladDir ${CMAKE_BINARY_DIR}/glad)
set(gladSources ${gladDir}/src/gl.c)
set(gladHeaders ${gladDir}/include/glad/gl.h ${gladDir}/include/KHR/khrplatform.h)
# OpenGL 4.1 core and the one extension reached beyond it (debug output, which
# the validator's debug context uses).
add_custom_command(
  OUTPUT ${gladSources} ${gladHeaders}
  COMMAND ${VESK_GLAD} --quiet --reproducible --api gl:core=4.1 --extensions GL_KHR_debug
          --out-path ${gladDir} c
  COMMENT "Generating the OpenGL 4.1 core loader with glad"
  VERBATIM)

add_library(vesk_glad STATIC ${gladSources} ${gladHeaders})
target_include_directories(vesk_glad PUBLIC ${gladDir}/include)
# Hidden: a module's copy of the loader is its own and never exported.
set_target_properties(vesk_glad PROPERTIES C_VISIBILITY_PRESET hidden POSITION_INDEPENDENT_CODE ON)
if(NOT WIN32)
  target_link_libraries(vesk_glad PUBLIC ${CMAKE_DL_LIBS})
endif()

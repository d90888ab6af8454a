# GLEW for the MinGW cross build, without any GLEW binaries: the build
# machine's glew.h (on Windows it declares everything as imported from
# glew32.dll) and an import library for glew32.dll generated at build time
# from the names that header declares. Provides GLEW::GLEW as FindGLEW would.

find_file(VESK_GLEW_HEADER GL/glew.h PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH
          DOC "glew.h that the cross build compiles against")
if(NOT VESK_GLEW_HEADER)
  message(FATAL_ERROR "GL/glew.h not found: install libglew-dev or set VESK_GLEW_HEADER")
endif()
find_program(VESK_DLLTOOL NAMES ${VESK_MINGW_TRIPLE}-dlltool x86_64-w64-mingw32-dlltool REQUIRED)

set(glewDir ${CMAKE_BINARY_DIR}/glew)
# A copy of the one header: the build machine's /usr/include must stay off the
# cross compiler's search path.
configure_file(${VESK_GLEW_HEADER} ${glewDir}/include/GL/glew.h COPYONLY)

# The definition is kept: the Windows tests build a stand-in glew32.dll from it.
set(VESK_GLEW_DEF ${glewDir}/glew32.def)
set(glewImportLib ${glewDir}/libglew32.dll.a)
add_custom_command(
  OUTPUT ${glewImportLib} ${VESK_GLEW_DEF}
  COMMAND ${CMAKE_COMMAND} -DHEADER=${glewDir}/include/GL/glew.h -DDEF=${VESK_GLEW_DEF}
          -P ${CMAKE_CURRENT_LIST_DIR}/CrossGLEWDef.cmake
  COMMAND ${VESK_DLLTOOL} --input-def ${VESK_GLEW_DEF} --dllname glew32.dll --output-lib ${glewImportLib}
  DEPENDS ${glewDir}/include/GL/glew.h ${CMAKE_CURRENT_LIST_DIR}/CrossGLEWDef.cmake
  COMMENT "Generating the import library of glew32.dll"
  VERBATIM)
add_custom_target(glew32_import DEPENDS ${glewImportLib})

add_library(GLEW::GLEW UNKNOWN IMPORTED GLOBAL)
set_target_properties(GLEW::GLEW PROPERTIES
  IMPORTED_LOCATION ${glewImportLib}
  INTERFACE_INCLUDE_DIRECTORIES ${glewDir}/include)
add_dependencies(GLEW::GLEW glew32_import)

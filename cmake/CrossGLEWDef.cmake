# Script half of CrossGLEW: writes the module definition of glew32.dll from the
# declarations in glew.h. The glew* calls are functions; glewExperimental, the
# __glew* entry-point pointers and the __GLEW_* extension flags are data.
#
#   cmake -DHEADER=glew.h -DDEF=glew32.def -P CrossGLEWDef.cmake

cmake_minimum_required(VERSION 3.25)

file(READ ${HEADER} text)

# Declarations end in ';', which CMake lists split on: each match leaves the
# declaration and an empty element, and only the declarations match below.
string(REGEX MATCHALL "\nGLEWAPI [^\n(]* GLEWAPIENTRY glew[A-Za-z0-9_]+ \\(" functionDecls "${text}")
string(REGEX MATCHALL "\n(GLEWAPI|GLEW_FUN_EXPORT|GLEW_VAR_EXPORT) [A-Za-z0-9_]+ [A-Za-z0-9_]+;" dataDecls "${text}")

set(functions "")
foreach(decl IN LISTS functionDecls)
  if(decl MATCHES "(glew[A-Za-z0-9_]+) \\($")
    list(APPEND functions ${CMAKE_MATCH_1})
  endif()
endforeach()
set(data "")
foreach(decl IN LISTS dataDecls)
  if(decl MATCHES " ([A-Za-z0-9_]+)$")
    list(APPEND data ${CMAKE_MATCH_1})
  endif()
endforeach()

if(NOT "glewInit" IN_LIST functions OR NOT "glewGetErrorString" IN_LIST functions
   OR NOT "glewExperimental" IN_LIST data OR NOT "__glewCreateShader" IN_LIST data)
  message(FATAL_ERROR "${HEADER} does not declare the GLEW interface this build expects")
endif()

set(def "LIBRARY glew32.dll\nEXPORTS\n")
foreach(name IN LISTS functions)
  string(APPEND def "    ${name}\n")
endforeach()
foreach(name IN LISTS data)
  string(APPEND def "    ${name} DATA\n")
endforeach()
file(WRITE ${DEF} "${def}")

# Writes the data half of the stub glew32.dll: every data export that the
# import library's definition lists, as a null pointer, so that a module built
# against the import library loads. glewExperimental is defined by hand.
#
#   cmake -DDEF=glew32.def -DSOURCE=GlewStubData.cpp -P GlewStubData.cmake

cmake_minimum_required(VERSION 3.25)

file(STRINGS ${DEF} dataLines REGEX "^    [A-Za-z0-9_]+ DATA$")
set(source "// Generated from glew32.def; do not edit.\n\nextern \"C\" {\n")
foreach(line IN LISTS dataLines)
  string(REGEX REPLACE "^    ([A-Za-z0-9_]+) DATA$" "\\1" name "${line}")
  if(NOT name STREQUAL "glewExperimental")
    string(APPEND source "__declspec(dllexport) void* ${name} = nullptr;\n")
  endif()
endforeach()
string(APPEND source "}\n")
file(WRITE ${SOURCE} "${source}")

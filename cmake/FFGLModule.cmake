# vesk_add_module(name [DESCRIPTION text] sources...): an FFGL plug-in module
# built from the shared sources plus the given ones, with exactly the two host
# exports visible and no "lib" prefix (VeskGoo.so here, VeskGoo.dll on
# Windows). A Windows module also carries a version resource with the
# project's version and the description (by default "<Name>, an FFGL video
# effect plug-in", the name spaced at its capitals).
function(vesk_add_module name)
  cmake_parse_arguments(ARG "" "DESCRIPTION" "" ${ARGN})
  add_library(${name} MODULE ${ARG_UNPARSED_ARGUMENTS})
  set_target_properties(${name} PROPERTIES PREFIX "")
  target_link_libraries(${name} PRIVATE vesk_core)
  if(WIN32)
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/VeskGoo.def)
    set(VESK_RC_NAME ${name})
    if(ARG_DESCRIPTION)
      set(VESK_RC_DESCRIPTION "${ARG_DESCRIPTION}")
    else()
      string(REGEX REPLACE "([a-z0-9])([A-Z])" "\\1 \\2" spaced "${name}")
      set(VESK_RC_DESCRIPTION "${spaced}, an FFGL video effect plug-in")
    endif()
    configure_file(${PROJECT_SOURCE_DIR}/cmake/ModuleVersion.rc.in ${CMAKE_CURRENT_BINARY_DIR}/${name}Version.rc @ONLY)
    target_sources(${name} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${name}Version.rc)
    if(MINGW)
      # -static takes libgcc, libstdc++ and winpthreads (std::mutex on posix-thread
      # MinGW) into the module, so it needs no MinGW runtime DLL next to it.
      target_link_options(${name} PRIVATE -static -Wl,--kill-at)
    endif()
  else()
    target_link_options(${name} PRIVATE -Wl,--version-script=${PROJECT_SOURCE_DIR}/cmake/VeskGoo.map -Wl,--no-undefined)
    set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/VeskGoo.map)
  endif()
endfunction()

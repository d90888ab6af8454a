# vesk_add_module(name sources...): an FFGL plug-in module built from the
# shared sources plus the given ones, with exactly the two host exports
# visible and no "lib" prefix (VeskGoo.so here, VeskGoo.dll on Windows).
function(vesk_add_module name)
  add_library(${name} MODULE ${ARGN})
  set_target_properties(${name} PROPERTIES PREFIX "")
  target_link_libraries(${name} PRIVATE vesk_core)
  if(WIN32)
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/VeskGoo.def)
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

# What is installed and how CPack packs it (tools/package.sh builds them all).
#
# Windows: a ZIP of the module DLLs with the install guide and the licence.
# Linux: a tarball and a .deb with the modules in one plug-in folder
# (VESK_INSTALL_PLUGIN_DIR under the prefix) and our programs in bin, where
# vesk-render and vesk-live find the module when run from PATH.

# The modules users get: adding one is one word.
set(VESK_PACKAGED_MODULES VeskGoo VeskAlpha)

foreach(module ${VESK_PACKAGED_MODULES})
  if(TARGET ${module})
    if(WIN32)
      install(TARGETS ${module} LIBRARY DESTINATION . RUNTIME DESTINATION .)
    else()
      install(TARGETS ${module} LIBRARY DESTINATION ${VESK_INSTALL_PLUGIN_DIR})
    endif()
  endif()
endforeach()

if(WIN32)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/INSTALL-Windows.txt.in ${PROJECT_BINARY_DIR}/INSTALL.txt @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/INSTALL.txt DESTINATION .)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE.txt DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
else()
  # The reference module of vesk-render --bench, beside the plug-in folder
  # rather than in it, so hosts scanning the folder do not list it.
  get_filename_component(pluginParent ${VESK_INSTALL_PLUGIN_DIR} DIRECTORY)
  if(TARGET VeskPassThrough)
    install(TARGETS VeskPassThrough LIBRARY DESTINATION ${pluginParent})
  endif()
  foreach(program vesk-render vesk-validate vesk-host vesk-live)
    if(TARGET ${program})
      install(TARGETS ${program} RUNTIME DESTINATION bin)
    endif()
  endforeach()
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE.txt ${PROJECT_SOURCE_DIR}/README.md DESTINATION share/doc/vesk-goo)
  set(CPACK_GENERATOR TGZ DEB)
  set(CPACK_SYSTEM_NAME Linux-x86_64)
endif()

set(CPACK_PACKAGE_NAME vesk-goo)
set(CPACK_PACKAGE_VENDOR "Vesk")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Vesk Goo: glossy animated slime for FFGL 2 video hosts, and its programs")
set(CPACK_PACKAGE_FILE_NAME "${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-${CPACK_SYSTEM_NAME}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE.txt)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_OUTPUT_FILE_PREFIX ${PROJECT_BINARY_DIR}/packages)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Vesk developers")
# Below the summary line: one text, its lines joined by newlines.
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
       "An FFGL 2 (FreeFrame GL) video effect module that covers a keyed performer's\n"
       "outline with lit, animated slime, and the keyer that makes ordinary video a\n"
       "keyed performer (Vesk Alpha), installed in the plug-in folder\n"
       "/usr/${VESK_INSTALL_PLUGIN_DIR}, and the programs vesk-render, vesk-live,\n"
       "vesk-validate and vesk-host.")
# The libraries the programs link, found by dpkg-shlibdeps; Mesa for machines
# without a GPU driver of their own.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libgl1-mesa-dri, libegl-mesa0")

include(CPack)

# Embeds text files (GLSL sources) into a target at build time.
#
#   vesk_embed_text(TARGET tgt NAMESPACE ns HEADER name.h FILES a.glsl b.glsl)
#
# generates name.h declaring `extern const char* const <stem>_glsl;` for each
# file (non-alphanumeric characters become '_') and a source file defining
# them from byte arrays, so no compiler string-literal limit applies.

set(VESK_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/EmbedTextRun.cmake)

function(vesk_embed_text)
  cmake_parse_arguments(ARG "" "TARGET;NAMESPACE;HEADER" "FILES" ${ARGN})
  set(outDir ${CMAKE_CURRENT_BINARY_DIR}/embedded)
  get_filename_component(headerStem ${ARG_HEADER} NAME_WE)
  set(header ${outDir}/${ARG_HEADER})
  set(source ${outDir}/${headerStem}.cpp)
  set(inputs "")
  foreach(f ${ARG_FILES})
    get_filename_component(abs ${f} ABSOLUTE)
    list(APPEND inputs ${abs})
  endforeach()
  string(REPLACE ";" "|" inputList "${inputs}")
  add_custom_command(
    OUTPUT ${header} ${source}
    COMMAND ${CMAKE_COMMAND} -DNAMESPACE=${ARG_NAMESPACE} -DHEADER=${header} -DSOURCE=${source}
            "-DINPUTS=${inputList}" -P ${VESK_EMBED_SCRIPT}
    DEPENDS ${inputs} ${VESK_EMBED_SCRIPT}
    COMMENT "Embedding text into ${ARG_HEADER}"
    VERBATIM)
  # Custom commands only run for targets of their own directory: a small
  # custom target here makes the generation reach targets defined elsewhere.
  add_custom_target(embed_${headerStem} DEPENDS ${header} ${source})
  add_dependencies(${ARG_TARGET} embed_${headerStem})
  target_sources(${ARG_TARGET} PRIVATE ${source} ${header})
  target_include_directories(${ARG_TARGET} PUBLIC ${outDir})
endfunction()

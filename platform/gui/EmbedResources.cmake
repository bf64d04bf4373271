# qz_embed_resources(<target> <id>=<file> ...)
#
# Compiles BMP files into <target> and registers each under its resource
# number before main runs, so CBitmap(id) finds it. Relative paths are taken
# from the calling folder. <target> must be an executable or a shared or
# module library: a static library's unreferenced object would be dropped by
# the linker, and its registrations with it.
set(QZ_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/embed_resources.cmake CACHE INTERNAL "")

function(qz_embed_resources target)
  get_target_property(type ${target} TYPE)
  if(NOT type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY)$")
    message(FATAL_ERROR "qz_embed_resources: ${target} is a ${type}; embed into the final binary")
  endif()
  set(pairs)
  set(files)
  foreach(pair IN LISTS ARGN)
    if(NOT pair MATCHES "^([0-9]+)=(.+)$")
      message(FATAL_ERROR "qz_embed_resources: '${pair}' is not <id>=<file>")
    endif()
    set(id ${CMAKE_MATCH_1})
    get_filename_component(file "${CMAKE_MATCH_2}" ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND pairs "${id}=${file}")
    list(APPEND files "${file}")
  endforeach()
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} "-DOUTPUT=${out}" "-DPAIRS=${pairs}" -P ${QZ_EMBED_SCRIPT}
    DEPENDS ${files} ${QZ_EMBED_SCRIPT}
    COMMENT "Embedding bitmaps into ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
  target_link_libraries(${target} PRIVATE qz_gui)
endfunction()

# qz_editor_skin(<target>)
#
# Embeds the ten skin bitmaps resources/<id>.bmp into an executable or module
# (Linux; Windows takes them from the resource script). Until every file
# exists the target is built without them and the editor draws no pictures.
set(QZ_SKIN_BITMAP_IDS 10001 10002 10200 10201 10300 10301 20000 20001 30000 30001)

function(qz_editor_skin target)
  if(WIN32)
    return()
  endif()
  # Files landing in resources/ make the next build configure again.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/resources)
  set(pairs)
  foreach(id IN LISTS QZ_SKIN_BITMAP_IDS)
    set(file ${PROJECT_SOURCE_DIR}/resources/${id}.bmp)
    if(NOT EXISTS ${file})
      message(STATUS "${target}: skin bitmap resources/${id}.bmp missing, skin not embedded")
      return()
    endif()
    list(APPEND pairs "${id}=${file}")
  endforeach()
  qz_embed_resources(${target} ${pairs})
endfunction()

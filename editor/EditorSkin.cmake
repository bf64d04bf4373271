# qz_editor_skin(<target>)
#
# Embeds the ten skin bitmaps resources/<id>.bmp into an executable or module
# (Linux; Windows takes them from the resource script). Until every file
# exists the target is built without them and the editor draws no pictures.

# The resource numbers as the skin layout gives them.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/skinlayout.h _qz_bitmap_lines
     REGEX "^ +kBitmap[A-Za-z]+ = [0-9]+,")
set(QZ_SKIN_BITMAP_IDS)
foreach(_qz_line IN LISTS _qz_bitmap_lines)
  string(REGEX MATCH "[0-9]+" _qz_id "${_qz_line}")
  list(APPEND QZ_SKIN_BITMAP_IDS ${_qz_id})
endforeach()
list(LENGTH QZ_SKIN_BITMAP_IDS _qz_count)
if(NOT _qz_count EQUAL 10)
  message(FATAL_ERROR "editor/skinlayout.h: expected ten bitmap ids, read ${_qz_count}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/skinlayout.h)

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

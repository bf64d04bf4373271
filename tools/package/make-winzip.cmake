# Builds the Windows zip: the 32-bit DLL in win32/, the 64-bit one (same
# file name) in win64/, a README saying which is which, and the licence.
#   cmake -DQZ_DLL32=... -DQZ_DLL64=... -DQZ_VERSION=... -DQZ_SOURCE=... -DQZ_OUT=DIR
#         [-DQZ_REQUIRED=ON] [-DQZ_STRIP32=i686-w64-mingw32-strip]
#         [-DQZ_STRIP64=x86_64-w64-mingw32-strip] -P make-winzip.cmake
# Without both DLLs it says which is missing and stops; that is an error only
# when QZ_REQUIRED is on.
foreach(var QZ_DLL32 QZ_DLL64 QZ_VERSION QZ_SOURCE QZ_OUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "make-winzip.cmake: ${var} is not set")
  endif()
endforeach()

set(missing)
foreach(dll "${QZ_DLL32}" "${QZ_DLL64}")
  if(NOT EXISTS "${dll}")
    string(APPEND missing "\n  ${dll}")
  endif()
endforeach()
if(missing)
  if(QZ_REQUIRED)
    message(FATAL_ERROR "No Windows zip: the DLL is not built:${missing}")
  endif()
  message(NOTICE "note: no Windows zip, the DLL is not built:${missing}")
  return()
endif()

set(name "QZDeEsserKR4T-3-${QZ_VERSION}-windows")
set(work "${QZ_OUT}/${name}.tmp")
set(folder "${work}/${name}")
file(REMOVE_RECURSE "${work}")
file(MAKE_DIRECTORY "${folder}")

# Text files get Windows line ends, so Notepad shows them as written.
function(windows_text from to)
  file(READ "${from}" text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE "${to}" "${text}")
endfunction()

foreach(bits 32 64)
  set(dll "${QZ_DLL${bits}}")
  set(copy "${folder}/win${bits}/QZDeEsserKR4T-3.dll")
  file(MAKE_DIRECTORY "${folder}/win${bits}")
  file(COPY_FILE "${dll}" "${copy}")
  # The static C++ run time brings debug sections a user has no use for.
  if(QZ_STRIP${bits})
    execute_process(COMMAND "${QZ_STRIP${bits}}" --strip-debug "${copy}" RESULT_VARIABLE failed)
    if(failed)
      file(REMOVE_RECURSE "${work}")
      message(FATAL_ERROR "could not strip ${dll}")
    endif()
  endif()
endforeach()
configure_file("${CMAKE_CURRENT_LIST_DIR}/README-windows.txt.in" "${work}/README.txt" @ONLY)
windows_text("${work}/README.txt" "${folder}/README.txt")
windows_text("${QZ_SOURCE}/LICENSE" "${folder}/LICENSE.txt")

set(zip "${QZ_OUT}/${name}.zip")
file(REMOVE "${zip}")
execute_process(
  COMMAND "${CMAKE_COMMAND}" -E tar cf "${zip}" --format=zip "${name}"
  WORKING_DIRECTORY "${work}"
  RESULT_VARIABLE failed)
file(REMOVE_RECURSE "${work}")
if(failed)
  file(REMOVE "${zip}")
  message(FATAL_ERROR "could not write ${zip}")
endif()
message(STATUS "${zip}")

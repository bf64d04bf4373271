# Builds the Windows zip: the DLL, a README and the licence, in one folder.
#   cmake -DQZ_DLL=... -DQZ_VERSION=... -DQZ_SOURCE=... -DQZ_OUT=DIR
#         [-DQZ_REQUIRED=ON] [-DQZ_STRIP=i686-w64-mingw32-strip] -P make-winzip.cmake
# Without the DLL it says so and stops; that is an error only when
# QZ_REQUIRED is on.
foreach(var QZ_DLL QZ_VERSION QZ_SOURCE QZ_OUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "make-winzip.cmake: ${var} is not set")
  endif()
endforeach()

if(NOT EXISTS "${QZ_DLL}")
  if(QZ_REQUIRED)
    message(FATAL_ERROR "No Windows zip: the DLL is not built:\n  ${QZ_DLL}")
  endif()
  message(NOTICE "note: no Windows zip, the DLL is not built:\n  ${QZ_DLL}")
  return()
endif()

set(name "QZDeEsserKR4T-3-${QZ_VERSION}-win32")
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

file(COPY_FILE "${QZ_DLL}" "${folder}/QZDeEsserKR4T-3.dll")
# The static C++ run time brings debug sections a user has no use for.
if(QZ_STRIP)
  execute_process(COMMAND "${QZ_STRIP}" --strip-debug "${folder}/QZDeEsserKR4T-3.dll"
                  RESULT_VARIABLE failed)
  if(failed)
    file(REMOVE_RECURSE "${work}")
    message(FATAL_ERROR "could not strip ${QZ_DLL}")
  endif()
endif()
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

# `make package`: the Debian package from this build, and the Windows zip
# around the two DLLs the Windows builds leave in the plug-in folder's win32/
# and win64/. Both land in build/dist.
set(QZ_DIST_DIR ${CMAKE_BINARY_DIR}/dist)
set(QZ_WINDOWS_DLL32 ${QZ_PLUGIN_DIR}/win32/QZDeEsserKR4T-3.dll)
set(QZ_WINDOWS_DLL64 ${QZ_PLUGIN_DIR}/win64/QZDeEsserKR4T-3.dll)
set(QZ_PACKAGE_TOOLS ${PROJECT_SOURCE_DIR}/tools/package)

if(NOT WIN32 AND NOT CMAKE_CROSSCOMPILING AND TARGET qz-deess-manpage)
  add_custom_target(package-deb
                    COMMAND ${CMAKE_COMMAND} -E env CMAKE=${CMAKE_COMMAND}
                            sh ${QZ_PACKAGE_TOOLS}/make-deb.sh ${CMAKE_BINARY_DIR}
                            ${PROJECT_VERSION} ${PROJECT_SOURCE_DIR} ${QZ_DIST_DIR}
                    COMMENT "Building the Debian package"
                    VERBATIM)
  add_dependencies(package-deb qz_deesser qz-deess qz-deess-manpage)
endif()

# package-zip fails without the DLLs; package-zip-if-built only says so.
find_program(QZ_MINGW_STRIP i686-w64-mingw32-strip)
find_program(QZ_MINGW64_STRIP x86_64-w64-mingw32-strip)
set(QZ_ZIP_COMMAND ${CMAKE_COMMAND} -DQZ_DLL32=${QZ_WINDOWS_DLL32} -DQZ_DLL64=${QZ_WINDOWS_DLL64}
                   -DQZ_VERSION=${PROJECT_VERSION} -DQZ_SOURCE=${PROJECT_SOURCE_DIR}
                   -DQZ_OUT=${QZ_DIST_DIR})
if(QZ_MINGW_STRIP)
  list(APPEND QZ_ZIP_COMMAND -DQZ_STRIP32=${QZ_MINGW_STRIP})
endif()
if(QZ_MINGW64_STRIP)
  list(APPEND QZ_ZIP_COMMAND -DQZ_STRIP64=${QZ_MINGW64_STRIP})
endif()
add_custom_target(package-zip
                  COMMAND ${QZ_ZIP_COMMAND} -DQZ_REQUIRED=ON -P ${QZ_PACKAGE_TOOLS}/make-winzip.cmake
                  VERBATIM)
add_custom_target(package-zip-if-built
                  COMMAND ${QZ_ZIP_COMMAND} -DQZ_REQUIRED=OFF -P ${QZ_PACKAGE_TOOLS}/make-winzip.cmake
                  VERBATIM)

# `make package`: the Debian package from this build, and the Windows zip
# around the DLL the Windows build leaves in the plug-in folder. Both land in
# build/dist.
set(QZ_DIST_DIR ${CMAKE_BINARY_DIR}/dist)
set(QZ_WINDOWS_DLL ${QZ_PLUGIN_DIR}/QZDeEsserKR4T-3.dll)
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

# package-zip fails without the DLL; package-zip-if-built only says so.
find_program(QZ_MINGW_STRIP i686-w64-mingw32-strip)
set(QZ_ZIP_COMMAND ${CMAKE_COMMAND} -DQZ_DLL=${QZ_WINDOWS_DLL} -DQZ_VERSION=${PROJECT_VERSION}
                   -DQZ_SOURCE=${PROJECT_SOURCE_DIR} -DQZ_OUT=${QZ_DIST_DIR})
if(QZ_MINGW_STRIP)
  list(APPEND QZ_ZIP_COMMAND -DQZ_STRIP=${QZ_MINGW_STRIP})
endif()
add_custom_target(package-zip
                  COMMAND ${QZ_ZIP_COMMAND} -DQZ_REQUIRED=ON -P ${QZ_PACKAGE_TOOLS}/make-winzip.cmake
                  VERBATIM)
add_custom_target(package-zip-if-built
                  COMMAND ${QZ_ZIP_COMMAND} -DQZ_REQUIRED=OFF -P ${QZ_PACKAGE_TOOLS}/make-winzip.cmake
                  VERBATIM)

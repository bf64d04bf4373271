# Where an installed system keeps things: the plug-in in <prefix>/lib/vst,
# where Linux VST 2 hosts look, its LV2 bundle in <prefix>/lib/lv2 (its own
# rules, platform/lv2), the renderer in <prefix>/bin and its manual page. `make install` and the Debian package both go through these rules.
include(GNUInstallDirs)

set(QZ_INSTALL_VSTDIR lib/vst)
set(QZ_MANPAGE_GZ ${CMAKE_BINARY_DIR}/man/qz-deess.1.gz)

if(NOT WIN32)
  if(TARGET qz_deesser)
    # A module is loaded, never run: no execute bits.
    install(TARGETS qz_deesser
            LIBRARY DESTINATION ${QZ_INSTALL_VSTDIR}
                    PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
                    COMPONENT plugin)
  endif()
  if(TARGET qz-deess)
    install(TARGETS qz-deess RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT renderer)
  endif()
  if(TARGET qz-deess-manpage)
    install(FILES ${QZ_MANPAGE_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT renderer)
  endif()

  # The folders uninstall takes away once they are empty, innermost first.
  set(QZ_INSTALL_FOLDERS)
  if(TARGET qz_lv2)
    list(APPEND QZ_INSTALL_FOLDERS ${QZ_INSTALL_LV2DIR}/${QZ_LV2_BUNDLE_NAME} ${QZ_INSTALL_LV2DIR})
  endif()
  list(APPEND QZ_INSTALL_FOLDERS ${QZ_INSTALL_VSTDIR})

  # The counterpart: `cmake --build build --target uninstall`, or
  # `cmake -DQZ_PREFIX=... -P build/uninstall.cmake` (DESTDIR honoured).
  configure_file(${CMAKE_CURRENT_LIST_DIR}/Uninstall.cmake.in ${CMAKE_BINARY_DIR}/uninstall.cmake
                 @ONLY)
  add_custom_target(uninstall
                    COMMAND ${CMAKE_COMMAND} -DQZ_PREFIX=${CMAKE_INSTALL_PREFIX}
                            -P ${CMAKE_BINARY_DIR}/uninstall.cmake
                    VERBATIM)
endif()

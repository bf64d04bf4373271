# Tests of the cross tree run under Wine in a prefix of the tree's own. One
# fixture makes the prefix and starts a persistent wineserver with its
# output away from CTest's pipes (a server CTest had started through the
# first test would hold them open); another stops that server at the end.
# Cached, so that tests of other folders (bench/) find it too.
set(QZ_WINE_PREFIX ${CMAKE_BINARY_DIR}/wineprefix CACHE INTERNAL "The cross tree's Wine prefix")
set(QZ_WINE_PREFIX_TOOL ${PROJECT_SOURCE_DIR}/tools/wine-prefix.sh)

add_test(NAME wine.prefix.start COMMAND ${QZ_WINE_PREFIX_TOOL} start ${QZ_WINE_PREFIX})
add_test(NAME wine.prefix.stop COMMAND ${QZ_WINE_PREFIX_TOOL} stop ${QZ_WINE_PREFIX})
set_tests_properties(wine.prefix.start PROPERTIES FIXTURES_SETUP wine TIMEOUT 300)
set_tests_properties(wine.prefix.stop PROPERTIES FIXTURES_CLEANUP wine TIMEOUT 60)

# Sets what every test under Wine needs on test <name>.
function(qz_wine_properties name)
  set_tests_properties(${name} PROPERTIES
    FIXTURES_REQUIRED wine
    ENVIRONMENT "WINEPREFIX=${QZ_WINE_PREFIX};QZ_TEST_TMP=${CMAKE_BINARY_DIR}/test-tmp"
    TIMEOUT 300)
endfunction()

# One CTest entry that runs the whole GoogleTest program <name> under Wine
# (CMake puts the emulator in front of a target's file).
function(qz_wine_test name timeout)
  add_test(NAME ${name} COMMAND ${name})
  qz_wine_properties(${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${timeout})
endfunction()

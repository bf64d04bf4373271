# Cross build of the 64-bit Windows DLL with Debian's x86_64-w64-mingw32
# compilers.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(QZ_MINGW_PREFIX x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)

# Tests run through Wine's 64-bit loader in a prefix of the build tree's own.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tools/wine-run.sh --wine64)

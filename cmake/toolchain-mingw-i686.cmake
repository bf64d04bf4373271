# Cross build of the 32-bit Windows DLL with Debian's i686-w64-mingw32
# compilers.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(QZ_MINGW_PREFIX i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)

# Tests run through Wine in a prefix of the build tree's own.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tools/wine-run.sh)

# Fails when a test's name holds a case printed as its bytes: GoogleTest does
# that for a parameter type without PrintTo, and the bytes (addresses among
# them) differ from build to build, so the name cannot be selected again.
#   cmake -DCTEST=... -DBUILD=... -P check-names.cmake
execute_process(COMMAND ${CTEST} -N --test-dir ${BUILD} OUTPUT_VARIABLE listing
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "ctest -N failed in ${BUILD}")
endif()
string(REGEX MATCHALL "[^\n]*-byte object <[^\n]*" unstable "${listing}")
if(unstable)
  list(JOIN unstable "\n" lines)
  message(FATAL_ERROR "test names that change with every build (give the case a PrintTo):\n${lines}")
endif()

# Results must match the described arithmetic bit for bit: no contraction into
# fused multiply-adds, no fast-math, no host-specific instruction set.
set(QZ_FP_FLAGS -ffp-contract=off -fno-fast-math)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "i[3-6]86")
  # x87 extended precision would move every rounding point.
  list(APPEND QZ_FP_FLAGS -msse2 -mfpmath=sse)
endif()

add_compile_options(${QZ_FP_FLAGS} -Wall -Wextra)

if(QZ_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(QZ_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# Helper: a static library of the system's own code.
function(qz_library name)
  add_library(${name} STATIC ${ARGN})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
endfunction()

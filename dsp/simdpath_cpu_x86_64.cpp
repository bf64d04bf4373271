#include "dsp/simdpath_cpu.h"

namespace dsp {

bool cpuRunsAvx2Path() {
    // May run from another object's static constructor, before the
    // run-time library has looked at the processor.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

}  // namespace dsp

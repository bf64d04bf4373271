#include "dsp/simdpath_cpu.h"

namespace dsp {

bool cpuRunsAvx2Path() {
    return false;  // this build carries no AVX2 code
}

}  // namespace dsp

// Which instruction set the paired processing runs on. Every path gives the
// same bits; the choice is only about speed. The best the processor offers
// is taken unless a path is forced (tests and benchmarks compare them).
#pragma once

namespace dsp {

enum class SimdPath {
    kSse2,  // every x86 build
    kAvx2,  // AVX2 with FMA, chosen at run time where the build carries it
};

// Whether this build carries the path and this processor can run it.
bool pathAvailable(SimdPath path);
// The path processing takes now.
SimdPath activePath();
// Processing takes path from now on; false (and nothing changes) when it is
// not available.
bool setForcedPath(SimdPath path);
// Back to the best available path.
void clearForcedPath();

}  // namespace dsp

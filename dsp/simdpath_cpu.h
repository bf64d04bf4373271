// The build's answer to whether the AVX2 path can run here: a build without
// that path says no, an x86-64 build asks the processor.
#pragma once

namespace dsp {

bool cpuRunsAvx2Path();

}  // namespace dsp

// The build's answer to whether the AVX2 path can run here: a build without
// that path says no, an x86 build asks the processor and the OS.
#pragma once

namespace dsp {

bool cpuRunsAvx2Path();

}  // namespace dsp

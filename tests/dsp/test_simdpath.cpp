// The AVX2 path is offered exactly where the processor has AVX2 and FMA and
// the OS saves the wide registers: the compiler's run-time library, which
// asks the same of the processor in its own way, must agree.
#include <gtest/gtest.h>

#include "dsp/simdpath.h"

TEST(SimdPath, Avx2IsOfferedWhereTheProcessorAndTheOsRunIt) {
    __builtin_cpu_init();
    const bool runs = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    EXPECT_TRUE(dsp::pathAvailable(dsp::SimdPath::kSse2));
    EXPECT_EQ(dsp::pathAvailable(dsp::SimdPath::kAvx2), runs);
    EXPECT_EQ(dsp::activePath(), runs ? dsp::SimdPath::kAvx2 : dsp::SimdPath::kSse2);
    EXPECT_EQ(dsp::setForcedPath(dsp::SimdPath::kAvx2), runs);
    dsp::clearForcedPath();
}

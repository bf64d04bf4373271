// Runs a test once on each instruction-set path the dispatch can choose,
// forced in turn; a path this processor lacks is skipped.
#pragma once

#include <gtest/gtest.h>

#include <ostream>

#include "dsp/simdpath.h"

namespace dsp {
inline void PrintTo(SimdPath path, std::ostream* os) {
    *os << (path == SimdPath::kAvx2 ? "avx2" : "sse2");
}
}  // namespace dsp

class OnEachPath : public ::testing::TestWithParam<dsp::SimdPath> {
protected:
    void SetUp() override {
        if (!dsp::setForcedPath(GetParam())) GTEST_SKIP() << "this processor lacks the path";
    }
    void TearDown() override { dsp::clearForcedPath(); }
};

inline const char* pathName(const ::testing::TestParamInfo<dsp::SimdPath>& info) {
    return info.param == dsp::SimdPath::kAvx2 ? "Avx2" : "Sse2";
}

#define QZ_ON_EACH_PATH(suite) \
    INSTANTIATE_TEST_SUITE_P(  \
        Paths, suite, ::testing::Values(dsp::SimdPath::kSse2, dsp::SimdPath::kAvx2), pathName)

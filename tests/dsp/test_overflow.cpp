// Finite but huge input overflows a filter step; a state that is not finite
// would stay so for ever. The channel clears it at once, on the per-sample
// and the paired path alike, and recovers at the next sample.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "dsp/orvideesser.h"
#include "plugin/parameterinfo.h"
#include "simdpaths.h"

namespace {

struct OverflowCase {
    const char* what;
    double threshold, range, filterMode, listen;
};

const OverflowCase kCases[] = {
    {"high-pass", 0.8, 1.0, 0.0, 0.0},
    {"band-pass", 0.8, 1.0, 1.0, 0.0},
    {"listening", 0.5, 0.5, 0.0, 1.0},
    // A range control past 1 gives NaN reductions: a window sum that is
    // not finite, emptied at once.
    {"range beyond its control", 0.8, 1.5, 0.0, 0.0},
};

void apply(COrviDeEsser& c, const OverflowCase& s) {
    setChannelControl(c, kParamFrequency, 0.6495607495307922);
    setChannelControl(c, kParamThreshold, s.threshold);
    setChannelControl(c, kParamRange, s.range);
    setChannelControl(c, kParamFilterMode, s.filterMode);
    setChannelControl(c, kParamListen, s.listen);
}

// The pair FLT_MAX, -FLT_MAX, repeated, between stretches of noise.
std::vector<float> hostile(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<float> noise(0.0f, 0.3f);
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = noise(rng);
    for (std::size_t i = 100; i + 1 < n; i += 997) {
        v[i] = FLT_MAX;
        v[i + 1] = -FLT_MAX;
    }
    return v;
}

bool allFinite(const COrviDeEsser& c) {
    const Biquad& h = c.getHighPass();
    const Biquad& l = c.getLowPass();
    for (float v : {h.x1, h.x2, h.y1, h.y2, l.x1, l.x2, l.y1, l.y2, c.getWindowSum(), c.getMeter()})
        if (!std::isfinite(v)) return false;
    return true;
}

}  // namespace

TEST(Overflow, TheFltMaxPairLeavesTheFilterAtRest) {
    COrviDeEsser hit(44100), calm(44100);
    apply(hit, kCases[0]);
    apply(calm, kCases[0]);
    float out;
    hit.process(FLT_MAX, &out);
    hit.process(-FLT_MAX, &out);
    EXPECT_TRUE(allFinite(hit));
    const Biquad& h = hit.getHighPass();
    EXPECT_EQ(h.x1, 0.0f);
    EXPECT_EQ(h.y1, 0.0f);
    // From the next sample on the side-chain is a fresh channel's.
    std::mt19937 rng(3);
    std::normal_distribution<float> noise(0.0f, 0.3f);
    for (int i = 0; i < 2000; ++i) {
        const float x = noise(rng);
        float a, b;
        hit.process(x, &a);
        calm.process(x, &b);
        ASSERT_EQ(hit.getSideChain(), calm.getSideChain()) << i;
        ASSERT_TRUE(std::isfinite(a)) << i;
    }
}

// Sample by sample every output stays finite; the pair, done again by
// process where a run overflowed, gives the same bits at every run length.
class OverflowOnEachPath : public OnEachPath {};

TEST_P(OverflowOnEachPath, BothPathsRecoverAndAgree) {
    const std::size_t n = 6000;
    for (const OverflowCase& c : kCases) {
        SCOPED_TRACE(c.what);
        const std::vector<float> inL = hostile(n, 1), inR = hostile(n, 2);
        COrviDeEsser refL(48000), refR(48000), pairL(48000), pairR(48000);
        for (COrviDeEsser* ch : {&refL, &refR, &pairL, &pairR}) apply(*ch, c);

        std::vector<float> expL(n), expR(n), retL(n), retR(n);
        bool finite = true;
        for (std::size_t i = 0; i < n; ++i) {
            retL[i] = refL.process(inL[i], &expL[i]);
            retR[i] = refR.process(inR[i], &expR[i]);
            finite = finite && allFinite(refL) && allFinite(refR) && std::isfinite(expL[i]) &&
                     std::isfinite(expR[i]);
        }
        EXPECT_TRUE(finite);

        std::vector<float> outL = inL, outR = inR, resL(n), resR(n);
        std::size_t pos = 0;
        int length = 1;
        while (pos < n) {
            const int len = static_cast<int>(std::min<std::size_t>(length, n - pos));
            COrviDeEsser::processPair(pairL, pairR, &outL[pos], &outR[pos], &outL[pos], &outR[pos],
                                      &resL[pos], &resR[pos], len);
            pos += static_cast<std::size_t>(len);
            length = length % COrviDeEsser::kMaxRun + 1;
        }
        EXPECT_EQ(std::memcmp(outL.data(), expL.data(), n * sizeof(float)), 0);
        EXPECT_EQ(std::memcmp(outR.data(), expR.data(), n * sizeof(float)), 0);
        EXPECT_EQ(std::memcmp(resL.data(), retL.data(), n * sizeof(float)), 0);
        EXPECT_EQ(std::memcmp(resR.data(), retR.data(), n * sizeof(float)), 0);
        EXPECT_EQ(pairL.getWindowSum(), refL.getWindowSum());
        EXPECT_EQ(pairL.getRingPos(), refL.getRingPos());
        EXPECT_EQ(std::memcmp(&pairL.getLowPass(), &refL.getLowPass(), sizeof(Biquad)), 0);
        EXPECT_EQ(std::memcmp(&pairR.getHighPass(), &refR.getHighPass(), sizeof(Biquad)), 0);
    }
}

QZ_ON_EACH_PATH(OverflowOnEachPath);

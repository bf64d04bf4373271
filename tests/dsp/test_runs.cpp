// A run processed stage by stage, alone or paired with the other channel,
// gives exactly what process gives sample by sample: outputs, return values
// and every state value.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "dsp/orvideesser.h"

namespace {

struct Setting {
    double threshold, range, frequency, filterMode, listen;
};

void apply(COrviDeEsser& c, const Setting& s) {
    c.setControl(COrviDeEsser::kThreshold, s.threshold);
    c.setControl(COrviDeEsser::kRange, s.range);
    c.setControl(COrviDeEsser::kFrequency, s.frequency);
    c.setControl(COrviDeEsser::kFilterMode, s.filterMode);
    c.setControl(COrviDeEsser::kListen, s.listen);
}

std::vector<float> signal(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<float> noise(0.0f, 1.0f);
    std::uniform_real_distribution<float> level(-6.0f, 0.5f);
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Bursts over several decades of level, with runs of silence.
        const float scale = std::pow(10.0f, level(rng));
        v[i] = (i / 300) % 4 == 3 ? 0.0f : scale * noise(rng);
    }
    return v;
}

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof(a)) == 0; }

void expectSameState(const COrviDeEsser& a, const COrviDeEsser& b) {
    EXPECT_TRUE(sameBits(a.getWindowSum(), b.getWindowSum()));
    EXPECT_TRUE(sameBits(a.getMeter(), b.getMeter()));
    EXPECT_TRUE(sameBits(a.getSideChain(), b.getSideChain()));
    EXPECT_TRUE(sameBits(a.getLevelDb(), b.getLevelDb()));
    EXPECT_TRUE(sameBits(a.getReduction(), b.getReduction()));
    EXPECT_EQ(a.getRingPos(), b.getRingPos());
    EXPECT_EQ(std::memcmp(&a.getHighPass(), &b.getHighPass(), sizeof(Biquad)), 0);
    EXPECT_EQ(std::memcmp(&a.getLowPass(), &b.getLowPass(), sizeof(Biquad)), 0);
}

const Setting kSettings[] = {
    {1.0, 1.0, 0.6495607495307922, 1.0, 0.0},  // heavy, band-pass
    {0.5, 0.7, 0.3, 0.0, 0.0},                 // high-pass
    {0.6, 1.0, 0.9, 1.0, 1.0},                 // listening
    {0.0, 0.5, 0.6495607495307922, 0.0, 0.0},  // defaults
};

}  // namespace

TEST(ChannelRuns, RunsAndPairsMatchSampleBySample) {
    const std::size_t n = 5000;
    for (const Setting& s : kSettings) {
        SCOPED_TRACE(s.threshold);
        const std::vector<float> inL = signal(n, 1), inR = signal(n, 2);
        COrviDeEsser refL(48000), refR(48000), runL(48000), pairL(48000), pairR(48000);
        for (COrviDeEsser* c : {&refL, &refR, &runL, &pairL, &pairR}) apply(*c, s);

        std::vector<float> expL(n), expR(n), retL(n), retR(n);
        for (std::size_t i = 0; i < n; ++i) {
            retL[i] = refL.process(inL[i], &expL[i]);
            retR[i] = refR.process(inR[i], &expR[i]);
        }

        // Run lengths from 1 to the longest; the pair works in place.
        std::vector<float> outRun(n), resRun(n), ipL = inL, ipR = inR, resPL(n), resPR(n);
        std::size_t pos = 0;
        int length = 1;
        while (pos < n) {
            const int len = static_cast<int>(std::min<std::size_t>(length, n - pos));
            runL.processRun(&inL[pos], &outRun[pos], &resRun[pos], len);
            COrviDeEsser::processPair(pairL, pairR, &ipL[pos], &ipR[pos], &ipL[pos], &ipR[pos],
                                      &resPL[pos], &resPR[pos], len);
            pos += static_cast<std::size_t>(len);
            length = length % COrviDeEsser::kMaxRun + 1;
        }
        EXPECT_EQ(std::memcmp(outRun.data(), expL.data(), n * sizeof(float)), 0);
        EXPECT_EQ(std::memcmp(resRun.data(), retL.data(), n * sizeof(float)), 0);
        EXPECT_EQ(std::memcmp(ipL.data(), expL.data(), n * sizeof(float)), 0);
        EXPECT_EQ(std::memcmp(ipR.data(), expR.data(), n * sizeof(float)), 0);
        EXPECT_EQ(std::memcmp(resPL.data(), retL.data(), n * sizeof(float)), 0);
        EXPECT_EQ(std::memcmp(resPR.data(), retR.data(), n * sizeof(float)), 0);
        expectSameState(runL, refL);
        expectSameState(pairL, refL);
        expectSameState(pairR, refR);
    }
}

TEST(ChannelRuns, PairWithDifferentFilterModesStillMatches) {
    const std::size_t n = 700;
    const std::vector<float> inL = signal(n, 3), inR = signal(n, 4);
    COrviDeEsser refL(44100), refR(44100), pairL(44100), pairR(44100);
    for (COrviDeEsser* c : {&refL, &pairL}) apply(*c, kSettings[0]);
    for (COrviDeEsser* c : {&refR, &pairR}) apply(*c, kSettings[1]);
    std::vector<float> expL(n), expR(n), outL(n), outR(n), res(n), resR(n);
    for (std::size_t i = 0; i < n; ++i) {
        refL.process(inL[i], &expL[i]);
        refR.process(inR[i], &expR[i]);
    }
    for (std::size_t pos = 0; pos < n; pos += 50)
        COrviDeEsser::processPair(pairL, pairR, &inL[pos], &inR[pos], &outL[pos], &outR[pos],
                                  &res[pos], &resR[pos], 50);
    EXPECT_EQ(std::memcmp(outL.data(), expL.data(), n * sizeof(float)), 0);
    EXPECT_EQ(std::memcmp(outR.data(), expR.data(), n * sizeof(float)), 0);
    expectSameState(pairL, refL);
    expectSameState(pairR, refR);
}

// A run of two channels processed side by side gives exactly what process
// gives sample by sample: outputs, return values and every state value.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "channelsetting.h"
#include "dsp/orvideesser.h"
#include "simdpaths.h"

namespace {

std::vector<float> signal(std::size_t n, unsigned seed, float lowestDecade = -6.0f,
                          float highestDecade = 0.5f) {
    std::mt19937 rng(seed);
    std::normal_distribution<float> noise(0.0f, 1.0f);
    std::uniform_real_distribution<float> level(lowestDecade, highestDecade);
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Bursts over several decades of level, with runs of silence.
        const float scale = std::pow(10.0f, level(rng));
        v[i] = (i / 300) % 4 == 3 ? 0.0f : scale * noise(rng);
    }
    return v;
}

bool sameBits(float a, float b) {
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}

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

bool sameState(const COrviDeEsser& a, const COrviDeEsser& b) {
    return sameBits(a.getWindowSum(), b.getWindowSum()) && sameBits(a.getMeter(), b.getMeter()) &&
           sameBits(a.getSideChain(), b.getSideChain()) &&
           sameBits(a.getLevelDb(), b.getLevelDb()) &&
           sameBits(a.getReduction(), b.getReduction()) && a.getRingPos() == b.getRingPos() &&
           std::memcmp(&a.getHighPass(), &b.getHighPass(), sizeof(Biquad)) == 0 &&
           std::memcmp(&a.getLowPass(), &b.getLowPass(), sizeof(Biquad)) == 0;
}

const Setting kSettings[] = {
    {1.0, 1.0, 0.6495607495307922, 1.0, 0.0},  // heavy, band-pass
    {0.5, 0.7, 0.3, 0.0, 0.0},                 // high-pass
    {0.6, 1.0, 0.9, 1.0, 1.0},                 // listening
    {0.0, 0.5, 0.6495607495307922, 0.0, 0.0},  // defaults
};

// The pair over in and into out (which may be in) in runs of the longest
// length.
void pairInLongestRuns(COrviDeEsser& left, COrviDeEsser& right, const std::vector<float>& inL,
                       const std::vector<float>& inR, std::vector<float>& outL,
                       std::vector<float>& outR) {
    const std::size_t n = inL.size();
    std::vector<float> resL(n), resR(n);
    for (std::size_t pos = 0; pos < n; pos += COrviDeEsser::kMaxRun) {
        const int len = static_cast<int>(std::min<std::size_t>(COrviDeEsser::kMaxRun, n - pos));
        COrviDeEsser::processPair(left, right, &inL[pos], &inR[pos], &outL[pos], &outR[pos],
                                  &resL[pos], &resR[pos], len);
    }
}

}  // namespace

class ChannelRuns : public OnEachPath {};

TEST_P(ChannelRuns, PairsMatchSampleBySample) {
    const std::size_t n = 5000;
    for (const Setting& s : kSettings) {
        SCOPED_TRACE(s.threshold);
        const std::vector<float> inL = signal(n, 1), inR = signal(n, 2);
        COrviDeEsser refL(48000), refR(48000), pairL(48000), pairR(48000);
        for (COrviDeEsser* c : {&refL, &refR, &pairL, &pairR}) apply(*c, s);

        std::vector<float> expL(n), expR(n), retL(n), retR(n);
        for (std::size_t i = 0; i < n; ++i) {
            retL[i] = refL.process(inL[i], &expL[i]);
            retR[i] = refR.process(inR[i], &expR[i]);
        }

        // Run lengths from 1 to the longest; the pair works in place.
        std::vector<float> ipL = inL, ipR = inR, resPL(n), resPR(n);
        std::size_t pos = 0;
        int length = 1;
        while (pos < n) {
            const int len = static_cast<int>(std::min<std::size_t>(length, n - pos));
            COrviDeEsser::processPair(pairL, pairR, &ipL[pos], &ipR[pos], &ipL[pos], &ipR[pos],
                                      &resPL[pos], &resPR[pos], len);
            pos += static_cast<std::size_t>(len);
            length = length % COrviDeEsser::kMaxRun + 1;
        }
        EXPECT_EQ(std::memcmp(ipL.data(), expL.data(), n * sizeof(float)), 0);
        EXPECT_EQ(std::memcmp(ipR.data(), expR.data(), n * sizeof(float)), 0);
        EXPECT_EQ(std::memcmp(resPL.data(), retL.data(), n * sizeof(float)), 0);
        EXPECT_EQ(std::memcmp(resPR.data(), retR.data(), n * sizeof(float)), 0);
        expectSameState(pairL, refL);
        expectSameState(pairR, refR);
    }
}

// A NaN or infinite sample fed to the pair (the instance guards its own
// inputs first) restarts a filter section, as process does.
TEST_P(ChannelRuns, PairRestartsAFilterOnANonFiniteSample) {
    const std::size_t n = 3000;
    std::vector<float> inL = signal(n, 3), inR = signal(n, 4);
    inL[700] = std::numeric_limits<float>::quiet_NaN();
    inR[1500] = std::numeric_limits<float>::infinity();
    inL[2100] = -std::numeric_limits<float>::infinity();
    COrviDeEsser refL(48000), refR(48000), pairL(48000), pairR(48000);
    for (COrviDeEsser* c : {&refL, &refR, &pairL, &pairR}) apply(*c, kSettings[0]);

    std::vector<float> expL(n), expR(n);
    for (std::size_t i = 0; i < n; ++i) {
        refL.process(inL[i], &expL[i]);
        refR.process(inR[i], &expR[i]);
    }
    std::vector<float> outL(n), outR(n);
    pairInLongestRuns(pairL, pairR, inL, inR, outL, outR);
    EXPECT_EQ(std::memcmp(outL.data(), expL.data(), n * sizeof(float)), 0);
    EXPECT_EQ(std::memcmp(outR.data(), expR.data(), n * sizeof(float)), 0);
    expectSameState(pairL, refL);
    expectSameState(pairR, refR);
}

TEST_P(ChannelRuns, PairWithDifferentFilterModesStillMatches) {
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

namespace {

// One side of an unlike pair: its controls, rate (and so window length),
// the samples it runs alone before pairing (so the ring positions differ)
// and the decades its input spans.
struct Side {
    Setting setting;
    double rate;
    int lead;
    float lowestDecade, highestDecade;
};

struct UnlikeCase {
    const char* what;
    Side left, right;
    int longestRun;  // runs of 1 up to this length, states compared after each
};

const Setting kHeavyBandPass = {1.0, 1.0, 0.6495607495307922, 1.0, 0.0};
const Setting kListenBandPass = {1.0, 1.0, 0.6495607495307922, 1.0, 1.0};
const Setting kHighPass = {0.5, 0.7, 0.3, 0.0, 0.0};
const Setting kListenHighPass = {0.2, 0.9, 0.8, 0.0, 1.0};
// Ranges of about -1e-10 and -1e-15 dB per dB: reductions and sums around
// the guard's threshold of 2^-30; and the smallest range that is not 0,
// about -1e-17 dB per dB, with which a level just over the threshold gives a
// reduction below 1e-18 that the guard rounds.
const Setting kTinyRange = {0.3, 0.0005, 0.5, 1.0, 0.0};
const Setting kTinierRange = {0.1, 0.00002, 0.7, 1.0, 0.0};
const Setting kLeastRange = {0.35, 0.0000055, 0.6, 1.0, 0.0};

const UnlikeCase kUnlikeCases[] = {
    {"listening on the right only",
     {kHeavyBandPass, 48000, 37, -6, 0.5},
     {kListenBandPass, 44100, 0, -6, 0.5},
     64},
    {"listening on the left only",
     {kListenHighPass, 44100, 0, -5, 1},
     {kHighPass, 96000, 611, -6, 0.5},
     64},
    {"reductions near the guard threshold",
     {kTinyRange, 48000, 5, -3, 0.5},
     {kTinierRange, 48000, 250, -4, 0},
     64},
    {"reductions the guard rounds",
     {kLeastRange, 44100, 0, -6, 0.5},
     {kLeastRange, 48000, 1, -5, 0},
     1},
    {"side-chains below 10^-3",
     {kHeavyBandPass, 44100, 1, -14, -3},
     {kHeavyBandPass, 48000, 0, -12, -2},
     64},
    {"side-chains from 1 up past 10",
     {kHeavyBandPass, 48000, 3, 0, 2.5},
     {kHeavyBandPass, 48000, 0, -1, 1.5},
     64},
    // Sums beyond the fast exponential's range, some with silent input.
    {"window sums past 60000",
     {kHeavyBandPass, 96000, 0, 7, 9},
     {kHeavyBandPass, 96000, 17, 3, 9},
     64},
};

}  // namespace

TEST_P(ChannelRuns, UnlikePairsMatchSampleBySample) {
    const std::size_t n = 6000;
    for (const UnlikeCase& c : kUnlikeCases) {
        SCOPED_TRACE(c.what);
        const Side& sl = c.left;
        const Side& sr = c.right;
        const std::vector<float> inL = signal(n, 5, sl.lowestDecade, sl.highestDecade);
        const std::vector<float> inR = signal(n, 6, sr.lowestDecade, sr.highestDecade);
        COrviDeEsser refL(sl.rate), refR(sr.rate), pairL(sl.rate), pairR(sr.rate);
        for (COrviDeEsser* ch : {&refL, &pairL}) apply(*ch, sl.setting);
        for (COrviDeEsser* ch : {&refR, &pairR}) apply(*ch, sr.setting);

        std::vector<float> expL(n), expR(n), retL(n), retR(n);
        std::vector<float> outL = inL, outR = inR, resL(n), resR(n);
        std::size_t refPosL = 0, refPosR = 0;
        auto referenceTo = [&](std::size_t endL, std::size_t endR) {
            for (; refPosL < endL; ++refPosL)
                retL[refPosL] = refL.process(inL[refPosL], &expL[refPosL]);
            for (; refPosR < endR; ++refPosR)
                retR[refPosR] = refR.process(inR[refPosR], &expR[refPosR]);
        };
        // Each side first runs alone, then the pair runs in place; the
        // states are compared after every run.
        std::size_t posL = static_cast<std::size_t>(sl.lead);
        std::size_t posR = static_cast<std::size_t>(sr.lead);
        for (std::size_t i = 0; i < posL; ++i) resL[i] = pairL.process(inL[i], &outL[i]);
        for (std::size_t i = 0; i < posR; ++i) resR[i] = pairR.process(inR[i], &outR[i]);
        int length = 1;
        bool statesAgree = true;
        while (posL < n && posR < n && statesAgree) {
            const int len =
                static_cast<int>(std::min<std::size_t>(length, n - std::max(posL, posR)));
            COrviDeEsser::processPair(pairL, pairR, &outL[posL], &outR[posR], &outL[posL],
                                      &outR[posR], &resL[posL], &resR[posR], len);
            posL += static_cast<std::size_t>(len);
            posR += static_cast<std::size_t>(len);
            referenceTo(posL, posR);
            statesAgree = sameState(pairL, refL) && sameState(pairR, refR);
            length = length % c.longestRun + 1;
        }
        EXPECT_TRUE(statesAgree) << "after the run ending at " << posL << ", " << posR;
        for (; posL < n; ++posL) resL[posL] = pairL.process(inL[posL], &outL[posL]);
        for (; posR < n; ++posR) resR[posR] = pairR.process(inR[posR], &outR[posR]);
        referenceTo(n, n);

        EXPECT_EQ(std::memcmp(outL.data(), expL.data(), n * sizeof(float)), 0);
        EXPECT_EQ(std::memcmp(outR.data(), expR.data(), n * sizeof(float)), 0);
        EXPECT_EQ(std::memcmp(resL.data(), retL.data(), n * sizeof(float)), 0);
        EXPECT_EQ(std::memcmp(resR.data(), retR.data(), n * sizeof(float)), 0);
        expectSameState(pairL, refL);
        expectSameState(pairR, refR);
    }
}

// The fast exponential gives way to std::exp where the gain times the sample
// lies near a float rounding midpoint. A long heavy signal reaches such
// samples; the pair must still give process's outputs.
TEST_P(ChannelRuns, PairGainsNearRoundingMidpointsMatch) {
    const std::size_t n = 200000;
    const std::vector<float> inL = signal(n, 7), inR = signal(n, 8);
    COrviDeEsser refL(48000), refR(48000), pairL(48000), pairR(48000);
    for (COrviDeEsser* c : {&refL, &refR, &pairL, &pairR}) apply(*c, kHeavyBandPass);

    std::vector<float> expL(n), expR(n);
    bool nearMidpoint = false;
    for (std::size_t i = 0; i < n; ++i) {
        refL.process(inL[i], &expL[i]);
        refR.process(inR[i], &expR[i]);
        // The product with the library's exp within 4096 units of the
        // double's last place of half a float unit: the fast product, a
        // few thousand units off at most, is within the fallback's margin.
        for (const auto& [c, x] : {std::pair<const COrviDeEsser*, float>{&refL, inL[i]},
                                   std::pair<const COrviDeEsser*, float>{&refR, inR[i]}}) {
            const double p =
                std::exp(static_cast<double>(c->getWindowSum()) / 100.0 * 0.11512925464970228) *
                static_cast<double>(x);
            std::uint64_t bits;
            std::memcpy(&bits, &p, sizeof(bits));
            const std::uint64_t low = bits & 0x1fffffffu;
            if (x != 0.0f && low - (0x10000000u - 4096u) < 2 * 4096u) nearMidpoint = true;
        }
    }
    ASSERT_TRUE(nearMidpoint) << "the signal must reach the fallback";

    std::vector<float> outL = inL, outR = inR;
    pairInLongestRuns(pairL, pairR, outL, outR, outL, outR);
    EXPECT_EQ(std::memcmp(outL.data(), expL.data(), n * sizeof(float)), 0);
    EXPECT_EQ(std::memcmp(outR.data(), expR.data(), n * sizeof(float)), 0);
    expectSameState(pairL, refL);
    expectSameState(pairR, refR);
}

QZ_ON_EACH_PATH(ChannelRuns);

// The fused pass's shortcuts against the loop step by step, on material made
// to reach each of them: blocks of odd and prime lengths, silence of odd
// length after audio (resting frames and the reduction follower's
// alternation), windows that still hold values when the filters come to
// rest, bypass and master gain changed between blocks, gains near float
// rounding midpoints, and window sums that overflow within a group.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "channelsetting.h"
#include "dsp/followers.h"
#include "dsp/orvideesser.h"
#include "simdpaths.h"
#include "stereoloop.h"

namespace {

class Shortcuts : public OnEachPath {};

const Setting kHeavy = {1.0, 1.0, 0.6495607495307922, 1.0, 0.0};
const Setting kHighPass = {0.6, 0.9, 0.5, 0.0, 0.0};

// The instance's loop over one block, as the plug-in runs it: a bypassed
// block is copied while the followers fall; an active one goes through the
// fused pass, with the window scan kept from block to block.
struct Instance {
    WindowedChannel left, right;
    CPeakFollowers followers;
    dsp::QuietWindows quiet;
    std::atomic<float> bypass{0.0f}, master{1.0f};

    Instance(double rate, double decay) : left(rate), right(rate) { followers.setDecay(decay); }

    int block(const float* inL, const float* inR, float* outL, float* outR, int n) {
        if (bypass.load() >= 0.5f) {
            std::memcpy(outL, inL, sizeof(float) * static_cast<std::size_t>(n));
            std::memcpy(outR, inR, sizeof(float) * static_cast<std::size_t>(n));
            followers.fall(n);
            return n;
        }
        dsp::FusedPeaks peaks = followers.peaks();
        const dsp::FusedControls controls{&bypass, &master, followers.getDecay(), &quiet};
        const int done =
            COrviDeEsser::processFrames(left, right, inL, inR, outL, outR, n, peaks, controls);
        followers.setPeaks(peaks);
        return done;
    }
};

// The same frames step by step.
struct Reference {
    WindowedChannel left, right;
    LiteralLoop loop;

    Reference(double rate, double decay) : left(rate), right(rate), loop(rate) {
        loop.decay = decay;
    }

    void block(const float* inL, const float* inR, float* outL, float* outR, int n, bool bypassed,
               float master) {
        for (int i = 0; i < n; ++i) {
            if (bypassed) {
                loop.bypassed();
                outL[i] = inL[i];
                outR[i] = inR[i];
            } else {
                loop.active(left, right, inL[i], inR[i], master, outL[i], outR[i]);
            }
        }
    }
};

struct Segment {
    enum Kind { kAudio, kSilence } kind;
    int frames;
    bool bypass;
    float master;
};

struct Scenario {
    const char* name;
    double rate, decay;
    Setting setting;
    std::vector<Segment> segments;
};

// Decay 0.5 lets the followers settle within a block, so that frames come to
// rest soon after audio.
const Scenario kScenarios[] = {
    {"odd silence after de-essing",
     48000,
     0.5,
     kHeavy,
     {{Segment::kAudio, 4000, false, 1.0f},
      {Segment::kSilence, 4001, false, 1.0f},
      {Segment::kAudio, 1999, false, 0.5f},
      {Segment::kSilence, 3333, false, 0.5f},
      {Segment::kAudio, 1000, false, 1.0f},
      {Segment::kSilence, 2001, false, 2.0f}}},
    // A long window (1920 frames) still holds reductions when the filters
    // have come to rest; the first silence is scanned from rest.
    {"values leave the window at rest",
     192000,
     0.5,
     kHeavy,
     {{Segment::kSilence, 3001, false, 1.0f},
      {Segment::kAudio, 3000, false, 1.0f},
      {Segment::kSilence, 5003, false, 1.0f},
      {Segment::kAudio, 997, false, 1.0f},
      {Segment::kSilence, 4001, false, 1.0f}}},
    // Bypassed while the reduction follower alternates and the others have
    // settled.
    {"bypass while at rest",
     48000,
     0.5,
     kHeavy,
     {{Segment::kAudio, 3000, false, 1.0f},
      {Segment::kSilence, 2003, false, 1.0f},
      {Segment::kSilence, 1001, true, 1.0f},
      {Segment::kSilence, 301, false, 1.0f},
      {Segment::kAudio, 601, true, 1.0f},
      {Segment::kSilence, 1999, false, 0.25f},
      {Segment::kSilence, 777, true, 0.25f},
      {Segment::kAudio, 1001, false, 1.0f}}},
    // The plug-in's decay at 44.1 kHz, bypass and master gain switching.
    {"switching at the plug-in's decay",
     44100,
     1.0 / std::pow(10.0, 1.0 / 44100.0),
     kHighPass,
     {{Segment::kAudio, 3001, false, 1.0f},
      {Segment::kAudio, 1003, true, 1.0f},
      {Segment::kAudio, 2999, false, 3.0f},
      {Segment::kSilence, 1001, false, 3.0f},
      {Segment::kSilence, 501, true, 1.0f},
      {Segment::kAudio, 2001, false, 0.1f},
      {Segment::kSilence, 3001, false, 1.0f}}},
};

const int kBlockLengths[] = {1, 2, 3, 5, 7, 11, 13, 31, 61, 127, 251, 509, 1021, 33, 65, 255};

void expectSameLoop(Instance& fused, Reference& ref, std::size_t pos) {
    ASSERT_TRUE(sameChannel(fused.left, ref.left) && fused.left.sameWindow(ref.left)) << pos;
    ASSERT_TRUE(sameChannel(fused.right, ref.right) && fused.right.sameWindow(ref.right)) << pos;
    const LiteralLoop& l = ref.loop;
    const CPeakFollowers& f = fused.followers;
    const float want[5] = {l.in, l.inRight, l.out, l.outRight, l.reduction};
    const float got[5] = {f.getInPeak(), f.getInPeakRight(), f.getOutPeak(), f.getOutPeakRight(),
                          f.getReductionPeak()};
    ASSERT_EQ(std::memcmp(want, got, sizeof(want)), 0)
        << pos << ": reduction " << got[4] << " for " << want[4];
}

}  // namespace

TEST_P(Shortcuts, OddBlocksAndOddSilencesMatchTheLoop) {
    for (const Scenario& s : kScenarios) {
        SCOPED_TRACE(s.name);
        Instance fused(s.rate, s.decay);
        Reference ref(s.rate, s.decay);
        for (COrviDeEsser* c : {&fused.left, &fused.right, &ref.left, &ref.right})
            apply(*c, s.setting);
        std::size_t total = 0;
        for (const Segment& g : s.segments) total += static_cast<std::size_t>(g.frames);
        std::vector<float> inL = material(total, 31), inR = material(total, 32);
        std::size_t pos = 0;
        for (const Segment& g : s.segments) {
            if (g.kind == Segment::kSilence) {
                for (int i = 0; i < g.frames; ++i) inL[pos + i] = inR[pos + i] = 0.0f;
            }
            pos += static_cast<std::size_t>(g.frames);
        }
        std::vector<float> outL(total), outR(total), expL(total), expR(total);
        pos = 0;
        int next = 0;
        for (const Segment& g : s.segments) {
            fused.bypass.store(g.bypass ? 1.0f : 0.0f);
            fused.master.store(g.master);
            for (const std::size_t end = pos + static_cast<std::size_t>(g.frames); pos < end;) {
                const int n = static_cast<int>(std::min<std::size_t>(
                    kBlockLengths[next++ % std::size(kBlockLengths)], end - pos));
                ref.block(&inL[pos], &inR[pos], &expL[pos], &expR[pos], n, g.bypass, g.master);
                ASSERT_EQ(fused.block(&inL[pos], &inR[pos], &outL[pos], &outR[pos], n), n);
                ASSERT_EQ(std::memcmp(&outL[pos], &expL[pos], sizeof(float) * n), 0) << pos;
                ASSERT_EQ(std::memcmp(&outR[pos], &expR[pos], sizeof(float) * n), 0) << pos;
                ASSERT_NO_FATAL_FAILURE(expectSameLoop(fused, ref, pos));
                pos += static_cast<std::size_t>(n);
            }
        }
    }
}

// A window of +0 values holding a sum whose exponential the table and cubic
// miss by the most (the reduced argument at ln 2 / 512, some 600 to 1200
// units of the double product's last place), and inputs whose gained
// products lie within 600 units of a float rounding midpoint, so that the
// fast product rounds the other way for many of them. The threshold at
// 0 dB keeps every reduction +0, so the sums hold; the pairs are plain.
TEST_P(Shortcuts, GainsNearRoundingMidpointsThroughTheStereoLoop) {
    const double kDbToExponent = 0.11512925464970228;
    auto farthestSum = [&](int n) {
        const double t = (n + 0.5) * std::log(2.0) / 256.0;
        return static_cast<float>(t / kDbToExponent * 100.0);
    };
    // Inputs from 0.05 to 0.4 whose products with the sum's gain are near midpoints.
    auto nearMidpoints = [&](float sum, std::size_t count) {
        const double gain = std::exp(static_cast<double>(sum) / 100.0 * kDbToExponent);
        std::vector<float> xs;
        float x = 0.05f;
        while (xs.size() < count && x < 0.4f) {
            const double p = gain * static_cast<double>(x);
            std::uint64_t b;
            std::memcpy(&b, &p, sizeof(b));
            const std::int64_t fromMidpoint =
                static_cast<std::int64_t>(b & 0x1fffffffu) - 0x10000000;
            if (fromMidpoint > -600 && fromMidpoint < 600) xs.push_back(x);
            x = std::nextafter(x, 1.0f);
        }
        return xs;
    };
    const float sumL = farthestSum(-638), sumR = farthestSum(-401);
    const std::vector<float> xl = nearMidpoints(sumL, 48), xr = nearMidpoints(sumR, 48);
    ASSERT_EQ(xl.size(), 48u);
    ASSERT_EQ(xr.size(), 48u);
    for (const double filterMode : {0.0, 1.0}) {
        SCOPED_TRACE(filterMode);
        Instance fused(48000, 0.99995);
        Reference ref(48000, 0.99995);
        for (COrviDeEsser* c : {&fused.left, &fused.right, &ref.left, &ref.right})
            apply(*c, {0.0, 1.0, 0.6495607495307922, filterMode, 0.0});
        fused.left.holdSum(sumL), ref.left.holdSum(sumL);
        fused.right.holdSum(sumR), ref.right.holdSum(sumR);
        std::vector<float> outL(48), outR(48), expL(48), expR(48);
        ref.block(xl.data(), xr.data(), expL.data(), expR.data(), 48, false, 1.0f);
        ASSERT_EQ(fused.block(xl.data(), xr.data(), outL.data(), outR.data(), 48), 48);
        EXPECT_EQ(ref.left.getWindowSum(), sumL) << "the sum holds";
        EXPECT_EQ(std::memcmp(outL.data(), expL.data(), sizeof(float) * 48), 0);
        EXPECT_EQ(std::memcmp(outR.data(), expR.data(), sizeof(float) * 48), 0);
        ASSERT_NO_FATAL_FAILURE(expectSameLoop(fused, ref, 0));
    }
}

// Inputs are plain (no guard, no overflow) only where each was looked at:
// a huge sample in the last pair of an odd block, times a master gain
// of 2, overflows its output, whose follower is then cleared.
TEST_P(Shortcuts, AHugeSampleAtTheEndOfAnOddBlockOverflows) {
    for (const int length : {5, 7, 33, 35, 63}) {
        SCOPED_TRACE(length);
        Instance fused(48000, 0.99995);
        Reference ref(48000, 0.99995);
        for (COrviDeEsser* c : {&fused.left, &fused.right, &ref.left, &ref.right})
            apply(*c, kHighPass);
        fused.master.store(2.0f);
        std::vector<float> inL = material(4 * 64, 61), inR = material(4 * 64, 62);
        std::vector<float> outL(inL.size()), outR(inL.size()), expL(inL.size()), expR(inL.size());
        for (std::size_t pos = 0; pos + static_cast<std::size_t>(length) <= inL.size();
             pos += static_cast<std::size_t>(length)) {
            inR[pos + static_cast<std::size_t>(length) - 2] = 3e38f;
            ref.block(&inL[pos], &inR[pos], &expL[pos], &expR[pos], length, false, 2.0f);
            ASSERT_EQ(fused.block(&inL[pos], &inR[pos], &outL[pos], &outR[pos], length), length);
            ASSERT_EQ(std::memcmp(&outR[pos], &expR[pos], sizeof(float) * length), 0) << pos;
            ASSERT_NO_FATAL_FAILURE(expectSameLoop(fused, ref, pos));
        }
    }
}

// A threshold far below any level (out of the controls' range) makes every
// reduction about -1.4e38: the window sums overflow every third frame, in
// the middle of the pass's groups, and silence reduces as well.
TEST_P(Shortcuts, WindowSumsOverflowingWithinAGroupMatch) {
    for (const double filterMode : {0.0, 1.0}) {
        SCOPED_TRACE(filterMode);
        Instance fused(48000, 0.5);
        Reference ref(48000, 0.5);
        for (COrviDeEsser* c : {&fused.left, &fused.right, &ref.left, &ref.right}) {
            apply(*c, {5e36, 1.0, 0.6495607495307922, filterMode, 0.0});
        }
        const std::size_t n = 12000;
        std::vector<float> inL = material(n, 41), inR = material(n, 42);
        for (std::size_t i = 6000; i < 9000; ++i) inL[i] = inR[i] = 0.0f;
        std::vector<float> outL(n), outR(n), expL(n), expR(n);
        int next = 0, resets = 0;
        for (std::size_t pos = 0; pos < n;) {
            const int len = static_cast<int>(
                std::min<std::size_t>(kBlockLengths[next++ % std::size(kBlockLengths)], n - pos));
            ref.block(&inL[pos], &inR[pos], &expL[pos], &expR[pos], len, false, 1.0f);
            resets += ref.left.getWindowSum() == 0.0f;
            ASSERT_EQ(fused.block(&inL[pos], &inR[pos], &outL[pos], &outR[pos], len), len);
            ASSERT_EQ(std::memcmp(&outL[pos], &expL[pos], sizeof(float) * len), 0) << pos;
            ASSERT_EQ(std::memcmp(&outR[pos], &expR[pos], sizeof(float) * len), 0) << pos;
            ASSERT_NO_FATAL_FAILURE(expectSameLoop(fused, ref, pos));
            pos += static_cast<std::size_t>(len);
        }
        EXPECT_GT(resets, 10);
    }
}

// Silence at rest goes in groups of frames, each frame with its reading of
// bypass: asked for before the first, none is done; asked for later, the
// pass stops there.
TEST_P(Shortcuts, RestingSilenceStopsWhereBypassIsAskedFor) {
    for (const int audio : {0, 3000}) {
        SCOPED_TRACE(audio);
        Instance fused(48000, 0.5);
        Reference ref(48000, 0.5);
        for (COrviDeEsser* c : {&fused.left, &fused.right, &ref.left, &ref.right})
            apply(*c, kHeavy);
        const std::size_t n = static_cast<std::size_t>(audio) + 4000;
        std::vector<float> inL = material(n, 51), inR = material(n, 52);
        for (std::size_t i = static_cast<std::size_t>(audio); i < n; ++i) inL[i] = inR[i] = 0.0f;
        std::vector<float> outL(n, -1.0f), outR(n, -1.0f), expL(n), expR(n);
        // The audio, then silence until every frame rests.
        const int lead = audio + 2000;
        ref.block(inL.data(), inR.data(), expL.data(), expR.data(), lead, false, 1.0f);
        ASSERT_EQ(fused.block(inL.data(), inR.data(), outL.data(), outR.data(), lead), lead);
        fused.bypass.store(1.0f);
        const dsp::FusedControls controls{&fused.bypass, &fused.master, 0.5, &fused.quiet};
        dsp::FusedPeaks peaks = fused.followers.peaks();
        EXPECT_EQ(COrviDeEsser::processFrames(fused.left, fused.right, &inL[lead], &inR[lead],
                                              &outL[lead], &outR[lead], 2000, peaks, controls),
                  0);
        EXPECT_EQ(outL[lead], -1.0f);
        ASSERT_NO_FATAL_FAILURE(expectSameLoop(fused, ref, lead));
    }
}

// The pass measures only side-chains whose magnitude is above the channel's
// overMagnitude: that magnitude's own level must not be above the
// threshold (it is skipped), and within the controls' range the next float's
// must be (none is skipped that reduces).
TEST(Shortcuts, OverMagnitudeIsTheLastMagnitudeNotAbove) {
    COrviDeEsser c(48000);
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> db(-60.0, 0.0);
    std::vector<double> thresholds = {0.0, -60.0, -30.0, -59.99999, -0.00001};
    for (int k = 0; k < 200; ++k) thresholds.push_back(db(rng));
    // Levels the table gives exactly, and the float just below one.
    for (const float s : {0.5f, 0.001f, 0.0316f, 0.2f}) {
        thresholds.push_back(c.levelToDb(s));
        thresholds.push_back(std::nextafter(static_cast<double>(c.levelToDb(s)), -100.0));
    }
    for (const double t : thresholds) {
        const float m = dsp::overMagnitude(c, t);
        ASSERT_GE(m, 0.0f) << t;
        EXPECT_LE(static_cast<double>(c.levelToDb(m)), t) << "threshold " << t;
        EXPECT_GT(static_cast<double>(c.levelToDb(std::nextafter(m, 3.0e38f))), t)
            << "threshold " << t;
    }
    // Beyond the controls: silence's own level above the threshold, and only
    // the pass-through level above it.
    EXPECT_LT(dsp::overMagnitude(c, -1e9), 0.0f);
    EXPECT_EQ(dsp::overMagnitude(c, 200.0), 0.0f);
}

// The bypass path's fall, from followers as audio and silence leave them:
// settled, one of them still falling, or alternating.
TEST(Followers, FallMatchesTheLoopFromAnyState) {
    struct Case {
        dsp::FusedPeaks start;
        int frames;
    };
    const float settled = 1e-21f;  // where the guard holds a follower
    const Case cases[] = {
        {{0.0f, 0.0f, 0.0f, 0.0f, 0.0f}, 7},
        {{settled, settled, settled, settled, 0.3f}, 1},
        {{settled, settled, settled, settled, 0.3f}, 101},
        {{0.0f, 0.0f, 0.0f, 0.0f, 0.05f}, 3},
        {{0.0f, 0.0f, 0.0f, 0.2f, 0.0f}, 5},
        {{0.5f, 0.25f, 1e-25f, 0.0f, 0x1p-29f}, 257},
    };
    for (const double decay : {0.5, 0.99995}) {
        for (const Case& c : cases) {
            CPeakFollowers f;
            f.setDecay(decay);
            f.setPeaks(c.start);
            f.fall(c.frames);
            LiteralLoop loop(48000);
            loop.decay = decay;
            loop.in = c.start.in, loop.inRight = c.start.inRight, loop.out = c.start.out;
            loop.outRight = c.start.outRight, loop.reduction = c.start.reduction;
            for (int i = 0; i < c.frames; ++i) loop.bypassed();
            const float want[5] = {loop.in, loop.inRight, loop.out, loop.outRight, loop.reduction};
            const float got[5] = {f.getInPeak(), f.getInPeakRight(), f.getOutPeak(),
                                  f.getOutPeakRight(), f.getReductionPeak()};
            EXPECT_EQ(std::memcmp(want, got, sizeof(want)), 0)
                << "decay " << decay << ", " << c.frames << " frames from reduction "
                << c.start.reduction;
        }
    }
}

QZ_ON_EACH_PATH(Shortcuts);

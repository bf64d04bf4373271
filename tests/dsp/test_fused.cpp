// The stereo frame loop in one pass, on every instruction-set path this
// processor can run, against the loop written out sample by sample: the
// input guard, process on each channel, the master gain and the five peak
// followers. Outputs, followers and channel states must match bit for bit,
// with settings, bypass and block lengths changing as a host changes them.
#include <gtest/gtest.h>

#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <thread>
#include <vector>

#include "channelsetting.h"
#include "dsp/orvideesser.h"
#include "simdpaths.h"
#include "stereoloop.h"

namespace {

class FusedPass : public OnEachPath {};

const Setting kSettings[] = {
    {0.5, 0.8, 0.6495607495307922, 1.0, 0.0},  // band-pass
    {1.0, 1.0, 0.6495607495307922, 1.0, 0.0},  // heavy
    {0.0, 0.5, 0.6495607495307922, 0.0, 0.0},  // defaults
    {0.4, 0.9, 0.3, 0.0, 1.0},                 // listening, high-pass
    {0.7, 0.9, 0.8, 1.0, 0.3},                 // listening, band-pass
    {0.3, 0.0005, 0.5, 1.0, 0.0},              // reductions near the guard's range
    {0.9, 0.0, 0.2, 0.0, 0.0},                 // no range
};

}  // namespace

TEST_P(FusedPass, MatchesTheLoopStepByStep) {
    std::mt19937 rng(77);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double rates[] = {44100, 48000, 96000};
    for (int scenario = 0; scenario < 24; ++scenario) {
        SCOPED_TRACE(scenario);
        const double rate = rates[scenario % 3];
        const std::size_t n = 40000;
        std::vector<float> inL = material(n, 2 * scenario + 1);
        std::vector<float> inR = material(n, 2 * scenario + 2);
        if (scenario % 2 == 0) {
            // From rest: silence of either sign first.
            for (std::size_t i = 0; i < 3000; ++i) inL[i] = inR[i] = i % 7 == 3 ? -0.0f : 0.0f;
        }
        COrviDeEsser refL(rate), refR(rate), fusedL(rate), fusedR(rate);
        LiteralLoop ref(rate);
        dsp::FusedPeaks peaks{};
        std::atomic<float> bypass{0.0f}, master{1.0f};
        const dsp::FusedControls controls{&bypass, &master, ref.decay};
        Setting setting = kSettings[scenario % 7];
        for (COrviDeEsser* c : {&refL, &refR, &fusedL, &fusedR}) apply(*c, setting);

        std::vector<float> expL(n), expR(n), outL(n), outR(n);
        std::size_t pos = 0;
        while (pos < n) {
            // A block of any length; between blocks a host may change a
            // setting, the master gain or bypass.
            const std::size_t len = std::min<std::size_t>(1 + rng() % 700, n - pos);
            switch (rng() % 8) {
                case 0: setting.threshold = unit(rng); break;
                case 1: setting.range = unit(rng); break;
                case 2: setting.filterMode = unit(rng) < 0.5 ? 0.0 : 1.0; break;
                case 3: setting.listen = unit(rng) < 0.8 ? 0.0 : 1.0; break;
                case 4: master.store(static_cast<float>(2 * unit(rng))); break;
                // Far past the plug-in's 20 dB.
                case 6: master.store(unit(rng) < 0.5 ? 1e5f : 1.0f); break;
                case 5: setting.frequency = unit(rng); break;
                default: break;
            }
            for (COrviDeEsser* c : {&refL, &refR, &fusedL, &fusedR}) apply(*c, setting);
            bypass.store(rng() % 6 == 0 ? 1.0f : 0.0f);
            const float gain = master.load();
            for (std::size_t i = pos; i < pos + len; ++i) {
                if (bypass.load() >= 0.5f) {
                    ref.bypassed();
                    expL[i] = inL[i];
                    expR[i] = inR[i];
                } else {
                    ref.active(refL, refR, inL[i], inR[i], gain, expL[i], expR[i]);
                }
            }
            std::size_t i = pos;
            while (i < pos + len) {
                if (bypass.load() >= 0.5f) {
                    // The bypass path is the caller's; here the follower falls.
                    dsp::FusedPeaks p = peaks;
                    for (float* f : {&p.in, &p.inRight, &p.reduction, &p.out, &p.outRight})
                        *f = guard(static_cast<float>(*f * ref.decay));
                    peaks = p;
                    outL[i] = inL[i];
                    outR[i] = inR[i];
                    ++i;
                    continue;
                }
                const int done = COrviDeEsser::processFrames(
                    fusedL, fusedR, &inL[i], &inR[i], &outL[i], &outR[i],
                    static_cast<int>(pos + len - i), peaks, controls);
                ASSERT_GE(done, 0) << "like channels share the pass";
                i += static_cast<std::size_t>(done);
            }
            ASSERT_EQ(std::memcmp(&outL[pos], &expL[pos], len * sizeof(float)), 0) << pos;
            ASSERT_EQ(std::memcmp(&outR[pos], &expR[pos], len * sizeof(float)), 0) << pos;
            ASSERT_TRUE(sameChannel(fusedL, refL)) << pos;
            ASSERT_TRUE(sameChannel(fusedR, refR)) << pos;
            const float want[5] = {ref.in, ref.inRight, ref.out, ref.outRight, ref.reduction};
            const float got[5] = {peaks.in, peaks.inRight, peaks.out, peaks.outRight,
                                  peaks.reduction};
            ASSERT_EQ(std::memcmp(want, got, sizeof(want)), 0) << pos;
            pos += len;
        }
    }
}

// A threshold a hair below the level of a magnitude the signal often has,
// and a small range: the reductions of those frames are far below 2^-30,
// where the guard changes their bits. In the sums they vanish, so the
// windows are compared after every block.
TEST_P(FusedPass, ReductionsTheGuardChangesMatch) {
    const std::size_t n = 40000;
    std::vector<float> inL(n), inR(n);
    for (std::size_t i = 0; i < n; ++i) {
        // A 7 kHz tone whose crest sweeps slowly from 0.05 to 0.55.
        const double crest = 0.3 + 0.25 * std::sin(i * 0.0007);
        inL[i] = static_cast<float>(crest * std::sin(i * 0.92));
        inR[i] = static_cast<float>(crest * std::sin(i * 0.93 + 1.0));
    }
    std::mt19937 rng(5);
    for (const double filterMode : {0.0, 1.0}) {
        SCOPED_TRACE(filterMode);
        WindowedChannel refL(48000), refR(48000), fusedL(48000), fusedR(48000);
        const double level = refL.levelToDb(0.1f);
        double threshold = -level / 60.0;
        while (threshold * -60.0 >= level) threshold = std::nextafter(threshold, 1.0);
        for (COrviDeEsser* c : {&refL, &refR, &fusedL, &fusedR})
            apply(*c, {threshold, 0.001, 0.6495607495307922, filterMode, 0.0});
        LiteralLoop ref(48000);
        std::atomic<float> bypass{0.0f}, master{1.0f};
        const dsp::FusedControls controls{&bypass, &master, ref.decay};
        dsp::FusedPeaks peaks{};
        std::vector<float> expL(n), expR(n), outL(n), outR(n);
        int guarded = 0;
        for (std::size_t pos = 0; pos < n;) {
            const std::size_t len = std::min<std::size_t>(2 + rng() % 63, n - pos);
            for (std::size_t i = pos; i < pos + len; ++i) {
                ref.active(refL, refR, inL[i], inR[i], 1.0f, expL[i], expR[i]);
                for (const COrviDeEsser* c : {&refL, &refR}) {
                    const float red = std::fabs(c->getReduction());
                    guarded += red > 0.0f && red < 1e-17f;
                }
            }
            ASSERT_EQ(
                COrviDeEsser::processFrames(fusedL, fusedR, &inL[pos], &inR[pos], &outL[pos],
                                            &outR[pos], static_cast<int>(len), peaks, controls),
                static_cast<int>(len));
            ASSERT_TRUE(sameChannel(fusedL, refL) && fusedL.sameWindow(refL)) << pos;
            ASSERT_TRUE(sameChannel(fusedR, refR) && fusedR.sameWindow(refR)) << pos;
            pos += len;
        }
        EXPECT_GT(guarded, 10) << "the fixture reaches where the guard changes bits";
        EXPECT_EQ(std::memcmp(outL.data(), expL.data(), n * sizeof(float)), 0);
        EXPECT_EQ(std::memcmp(outR.data(), expR.data(), n * sizeof(float)), 0);
    }
}

// Master gains far past the plug-in's own (which is at most 10), where the
// outputs leave the float range or the pass's plain frames may not take
// them: the loop's outputs and followers, bit for bit.
TEST_P(FusedPass, MasterGainsPastTheFloatRangeMatchTheLoop) {
    const std::size_t n = 6000;
    const std::vector<float> inL = material(n, 31), inR = material(n, 32);
    std::mt19937 rng(9);
    for (const float gain : {65536.0f, std::nextafter(65536.0f, 1e6f), 1e30f, FLT_MAX,
                             std::numeric_limits<float>::infinity()}) {
        SCOPED_TRACE(gain);
        COrviDeEsser refL(48000), refR(48000), fusedL(48000), fusedR(48000);
        for (COrviDeEsser* c : {&refL, &refR, &fusedL, &fusedR}) apply(*c, kSettings[0]);
        LiteralLoop ref(48000);
        std::atomic<float> bypass{0.0f}, master{gain};
        const dsp::FusedControls controls{&bypass, &master, ref.decay};
        dsp::FusedPeaks peaks{};
        std::vector<float> expL(n), expR(n), outL(n), outR(n);
        for (std::size_t pos = 0; pos < n;) {
            const std::size_t len = std::min<std::size_t>(1 + rng() % 300, n - pos);
            for (std::size_t i = pos; i < pos + len; ++i)
                ref.active(refL, refR, inL[i], inR[i], gain, expL[i], expR[i]);
            ASSERT_EQ(
                COrviDeEsser::processFrames(fusedL, fusedR, &inL[pos], &inR[pos], &outL[pos],
                                            &outR[pos], static_cast<int>(len), peaks, controls),
                static_cast<int>(len));
            // The followers after every block: a later frame can hide a
            // wrong one by clearing it.
            const float want[5] = {ref.in, ref.inRight, ref.out, ref.outRight, ref.reduction};
            const float got[5] = {peaks.in, peaks.inRight, peaks.out, peaks.outRight,
                                  peaks.reduction};
            ASSERT_EQ(std::memcmp(want, got, sizeof(want)), 0) << pos;
            pos += len;
        }
        EXPECT_EQ(std::memcmp(outL.data(), expL.data(), n * sizeof(float)), 0);
        EXPECT_EQ(std::memcmp(outR.data(), expR.data(), n * sizeof(float)), 0);
    }
}

// Bypass asked for in the middle of a pass stops it before that frame.
TEST_P(FusedPass, StopsWhereBypassIsAskedFor) {
    COrviDeEsser l(48000), r(48000);
    for (COrviDeEsser* c : {&l, &r}) apply(*c, kSettings[0]);
    std::atomic<float> bypass{1.0f}, master{1.0f};
    const dsp::FusedControls controls{&bypass, &master, 0.99995};
    dsp::FusedPeaks peaks{};
    std::vector<float> in(100, 0.25f), out(100, -1.0f);
    EXPECT_EQ(COrviDeEsser::processFrames(l, r, in.data(), in.data(), out.data(), out.data(), 100,
                                          peaks, controls),
              0);
    EXPECT_EQ(out[0], -1.0f);
    bypass.store(0.5f);
    EXPECT_EQ(COrviDeEsser::processFrames(l, r, in.data(), in.data(), out.data(), out.data(), 100,
                                          peaks, controls),
              0);
    bypass.store(0.0f);
    EXPECT_EQ(COrviDeEsser::processFrames(l, r, in.data(), in.data(), out.data(), out.data(), 100,
                                          peaks, controls),
              100);
}

// An output that overflows clears its follower to +0 in the middle of a
// pass that started with every follower far above the guard's range; the
// tiny outputs after it must still be guarded as the loop guards them.
TEST_P(FusedPass, AFollowerClearedByAnOverflowIsGuardedFromThenOn) {
    const std::size_t n = 3000;
    std::vector<float> inL(n), inR(n);
    std::mt19937 rng(5);
    std::normal_distribution<float> noise(0.0f, 0.3f);
    // The left side de-essed throughout; the right one quiet, then silent,
    // then one huge sample and tiny ones.
    for (std::size_t i = 0; i < n; ++i) {
        inL[i] = noise(rng);
        inR[i] = i < 2000 ? 0.001f * noise(rng) : i > 2100 ? 3e-25f : 0.0f;
    }
    inR[2100] = FLT_MAX;  // times the master gain: infinite
    COrviDeEsser refL(48000), refR(48000), fusedL(48000), fusedR(48000);
    for (COrviDeEsser* c : {&refL, &refR, &fusedL, &fusedR}) apply(*c, kSettings[0]);
    LiteralLoop ref(48000);
    std::atomic<float> bypass{0.0f}, master{1000.0f};
    const dsp::FusedControls controls{&bypass, &master, ref.decay};
    dsp::FusedPeaks peaks{};
    std::vector<float> expL(n), expR(n), outL(n), outR(n);
    float lowest = 1.0f;
    for (std::size_t i = 0; i < n; ++i) {
        ref.active(refL, refR, inL[i], inR[i], 1000.0f, expL[i], expR[i]);
        if (i == 1999) {
            for (const float f : {ref.in, ref.inRight, ref.out, ref.outRight, ref.reduction})
                lowest = std::min(lowest, f);
        }
    }
    EXPECT_GT(lowest, 0x1p-29f);
    EXPECT_TRUE(std::isinf(expR[2100]));
    EXPECT_GT(ref.outRight, 0.0f);
    EXPECT_LT(ref.outRight, 0x1p-30f);
    // The loud part first, so that the pass with the overflow starts high.
    ASSERT_EQ(COrviDeEsser::processFrames(fusedL, fusedR, inL.data(), inR.data(), outL.data(),
                                          outR.data(), 2000, peaks, controls),
              2000);
    ASSERT_EQ(COrviDeEsser::processFrames(fusedL, fusedR, &inL[2000], &inR[2000], &outL[2000],
                                          &outR[2000], 1000, peaks, controls),
              1000);
    EXPECT_EQ(std::memcmp(outL.data(), expL.data(), n * sizeof(float)), 0);
    EXPECT_EQ(std::memcmp(outR.data(), expR.data(), n * sizeof(float)), 0);
    const float want[5] = {ref.in, ref.inRight, ref.out, ref.outRight, ref.reduction};
    const float got[5] = {peaks.in, peaks.inRight, peaks.out, peaks.outRight, peaks.reduction};
    EXPECT_EQ(std::memcmp(want, got, sizeof(want)), 0);
}

// Bypass switched by another thread while passes run: wherever a pass stops,
// the frames it did are exactly those frames of the loop step by step.
TEST_P(FusedPass, StopsAtAnyFrameWhenBypassComesFromAnotherThread) {
    for (const int which : {0, 1, 4}) {
        SCOPED_TRACE(which);
        const std::size_t n = 60000;
        const std::vector<float> inL = material(n, 11 + which), inR = material(n, 12 + which);
        COrviDeEsser refL(48000), refR(48000), fusedL(48000), fusedR(48000);
        for (COrviDeEsser* c : {&refL, &refR, &fusedL, &fusedR}) apply(*c, kSettings[which]);
        LiteralLoop ref(48000);
        dsp::FusedPeaks peaks{};
        std::atomic<float> bypass{0.0f}, master{0.75f};
        const dsp::FusedControls controls{&bypass, &master, ref.decay};
        // Switches bypass at random moments until it goes out of scope.
        struct Toggler {
            std::atomic<float>& value;
            std::atomic<bool> started{false}, finished{false};
            std::thread thread;
            Toggler(std::atomic<float>& v, unsigned seed) : value(v) {
                thread = std::thread([this, seed] {
                    std::mt19937 rng(seed);
                    started.store(true);
                    while (!finished.load()) {
                        value.store(value.load() >= 0.5f ? 0.0f : 1.0f);
                        for (unsigned k = rng() % 2000; k > 0 && !finished.load(); --k) {
                        }
                    }
                });
                while (!started.load()) std::this_thread::yield();
            }
            ~Toggler() {
                finished.store(true);
                thread.join();
            }
        };
        std::vector<float> outL(n), outR(n);
        int stopsWithin = 0;
        {
            Toggler toggler(bypass, static_cast<unsigned>(which));
            // The material again and again until passes have stopped within
            // their frames often.
            for (int round = 0; round < 400 && stopsWithin < 100; ++round) {
                std::size_t i = 0;
                while (i < n) {
                    const int done = COrviDeEsser::processFrames(
                        fusedL, fusedR, &inL[i], &inR[i], &outL[i], &outR[i],
                        static_cast<int>(n - i), peaks, controls);
                    ASSERT_GE(done, 0);
                    float expL, expR;
                    for (std::size_t k = i; k < i + static_cast<std::size_t>(done); ++k) {
                        ref.active(refL, refR, inL[k], inR[k], 0.75f, expL, expR);
                        ASSERT_EQ(bits(outL[k]), bits(expL)) << k;
                        ASSERT_EQ(bits(outR[k]), bits(expR)) << k;
                    }
                    i += static_cast<std::size_t>(done);
                    if (i == n) break;
                    if (done > 0) {
                        ++stopsWithin;
                        ASSERT_TRUE(sameChannel(fusedL, refL)) << i;
                        ASSERT_TRUE(sameChannel(fusedR, refR)) << i;
                    }
                    // The frame it stopped before is bypassed, as the instance does.
                    ref.bypassed();
                    for (float* f :
                         {&peaks.in, &peaks.inRight, &peaks.reduction, &peaks.out, &peaks.outRight})
                        *f = guard(static_cast<float>(*f * ref.decay));
                    ++i;
                }
            }
        }
        const float want[5] = {ref.in, ref.inRight, ref.out, ref.outRight, ref.reduction};
        const float got[5] = {peaks.in, peaks.inRight, peaks.out, peaks.outRight, peaks.reduction};
        EXPECT_EQ(std::memcmp(want, got, sizeof(want)), 0);
        EXPECT_GT(stopsWithin, 0) << "the other thread never reached a running pass";
    }
}

TEST_P(FusedPass, UnlikeFilterModesGoTheirOwnWays) {
    COrviDeEsser l(48000), r(48000);
    apply(l, kSettings[0]);
    apply(r, kSettings[2]);
    std::atomic<float> bypass{0.0f}, master{1.0f};
    const dsp::FusedControls controls{&bypass, &master, 0.99995};
    dsp::FusedPeaks peaks{};
    float in[4] = {}, out[4] = {};
    EXPECT_EQ(COrviDeEsser::processFrames(l, r, in, in, out, out, 4, peaks, controls), -1);
}

QZ_ON_EACH_PATH(FusedPass);

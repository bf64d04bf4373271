// Construction state, sample rate, followers and the parameter gateway.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "plugin/parameterinfo.h"
#include "support.h"

TEST(Instance, StateAfterConstruction) {
    TestableVST vst;
    EXPECT_EQ(vst.getBypassValue(), 0.0f);
    EXPECT_EQ(vst.getMasterGain(), 1.0f);
    EXPECT_EQ(vst.getSampleRateInt(), 44100);
    EXPECT_EQ(vst.getSampleRate(), 44100.0f);
    EXPECT_NEAR(vst.getPeakDecay(), 0.999947788549165, 1e-15);
    EXPECT_EQ(vst.getInPeak(), 0.0f);
    EXPECT_EQ(vst.getOutPeak(), 0.0f);
    EXPECT_EQ(vst.getReductionPeak(), 0.0f);
    // Both channels hold the defaults.
    for (int c = 0; c < 2; ++c) {
        const COrviDeEsser& ch = vst.getChannel(c);
        EXPECT_EQ(ch.getThreshold(), 0.0);
        EXPECT_EQ(ch.getFrequency(), 5600.0);
        EXPECT_NEAR(ch.getRange(), -0.0115364, 1e-7);
        EXPECT_EQ(ch.getFilterMode(), 0.0);
        EXPECT_EQ(ch.getListen(), 0.0);
    }
    EXPECT_EQ(vst.getParameterMin(4), 800.0f);
    EXPECT_EQ(vst.getParameterMax(6), 20.0f);
    EXPECT_EQ(vst.getParameterUnitKind(4), 8);
    EXPECT_EQ(vst.getParameterMin(9), 0.0f);
    EXPECT_EQ(vst.getParameterUnitKind(-1), 0);
}

TEST(Instance, SampleRate) {
    TestableVST vst;
    const double decay = vst.getPeakDecay();
    vst.setSampleRate(22050.0f);
    EXPECT_EQ(vst.getSampleRate(), 44100.0f);
    EXPECT_EQ(vst.getChannel(0).getSampleRate(), 44100.0);
    vst.setSampleRate(96000.7f);
    EXPECT_EQ(vst.getSampleRate(), 96000.7f);
    EXPECT_EQ(vst.getSampleRateInt(), 96000);
    EXPECT_EQ(vst.getChannel(0).getSampleRate(), 96000.0);
    EXPECT_EQ(vst.getChannel(1).getSampleRate(), 96000.0);
    EXPECT_EQ(vst.getPeakDecay(), decay);
    for (float bad : {0.0f, -48000.0f, NAN}) {
        vst.setSampleRate(bad);
        EXPECT_EQ(vst.getSampleRate(), 44100.0f);
    }
    // Rates no audio interface runs at are taken as 768 kHz, the highest one.
    TestableVST top;
    top.setSampleRate(768000.0f);
    for (float huge : {768000.5f, 2.4e27f, INFINITY}) {
        vst.setSampleRate(huge);
        EXPECT_EQ(vst.getSampleRate(), 768000.0f) << huge;
        EXPECT_EQ(vst.getSampleRateInt(), 768000);
        EXPECT_EQ(vst.getChannel(1).getSampleRate(), 768000.0);
        EXPECT_EQ(vst.getChannel(0).getHighPass().fb1, top.getChannel(0).getHighPass().fb1);
    }
    // The filters follow the rate: a 96 kHz high-pass differs from 44.1 kHz.
    TestableVST a, b;
    b.setSampleRate(96000.0f);
    EXPECT_NE(a.getChannel(0).getHighPass().fb1, b.getChannel(0).getHighPass().fb1);
    EXPECT_EQ(b.getChannel(0).getHighPass().fb1, b.getChannel(1).getHighPass().fb1);
}

TEST(Instance, MasterGainAndBypassCaches) {
    TestableVST vst;
    struct {
        float v, gain;
    } cases[] = {{0.5f, 1.0f}, {0.0f, 0.1f}, {1.0f, 10.0f}};
    for (auto c : cases) {
        vst.setParameter(kParamMasterLevel, c.v);
        EXPECT_FLOAT_EQ(vst.getMasterGain(), c.gain) << c.v;
    }
    EXPECT_EQ(vst.getMasterGain(), 10.0f);
    vst.setParameter(kParamBypass, 1.0f);
    EXPECT_EQ(vst.getBypassValue(), 1.0f);
    vst.setParameter(kParamBypass, 0.9f);  // stored as plain 0
    EXPECT_EQ(vst.getBypassValue(), 0.0f);
    // Values outside 0..1 are held to the range before they are stored.
    vst.setParameter(kParamMasterLevel, 3.0f);
    EXPECT_EQ(vst.getMasterGain(), 10.0f);
    vst.setParameter(kParamMasterLevel, NAN);
    EXPECT_EQ(vst.getMasterGain(), 10.0f);
}

TEST(Instance, GatewayForwardsToBothChannels) {
    TestableVST vst;
    vst.setParameter(kParamThreshold, 0.5f);
    vst.setParameter(kParamListen, 1.0f);
    vst.setParameter(kParamFilterMode, 1.0f);
    vst.setParameter(kParamRange, 1.0f);
    vst.setParameter(kParamFrequency, 0.0f);
    for (int c = 0; c < 2; ++c) {
        const COrviDeEsser& ch = vst.getChannel(c);
        EXPECT_EQ(ch.getThreshold(), -30.0);
        EXPECT_EQ(ch.getListen(), 1.0);
        EXPECT_EQ(ch.getFilterMode(), 1.0);
        EXPECT_NEAR(ch.getRange(), -0.4602061, 1e-7);
        EXPECT_EQ(ch.getFrequency(), 800.0);
    }
    // Bypass, Master Level and Meter Mode never reach the channels.
    vst.setParameter(kParamMeterMode, 0.0f);
    vst.setParameter(kParamBypass, 1.0f);
    EXPECT_EQ(vst.getChannel(0).getThreshold(), -30.0);
    // A host sending 2.0 for Range gets the largest range, not NaN.
    vst.setParameter(kParamRange, 2.0f);
    EXPECT_NEAR(vst.getChannel(0).getRange(), -0.4602061, 1e-7);
}

TEST(Instance, FollowersDecayTwentyDecibelsPerSecond) {
    TestableVST vst;
    std::vector<float> l(44101, 0.0f), r(44101, 0.0f), ol(44101), orr(44101);
    l[0] = r[0] = 1.0f;
    vst.process(l.data(), r.data(), ol.data(), orr.data(), 1);
    EXPECT_EQ(vst.getInPeak(), 1.0f);
    vst.process(l.data() + 1, r.data() + 1, ol.data() + 1, orr.data() + 1, 44100);
    EXPECT_NEAR(vst.getInPeak(), 0.1f, 1e-4);
    // The same fall at another rate: the decay is fixed at construction.
    TestableVST fast;
    fast.setSampleRate(96000.0f);
    fast.process(l.data(), r.data(), ol.data(), orr.data(), 44101);
    EXPECT_EQ(fast.getInPeak(), vst.getInPeak());
}

TEST(Instance, FollowersMergeChannelsAndIgnoreNegativeSamples) {
    TestableVST vst;
    std::vector<float> l(100, 0.0f), r(100, 0.0f), ol(100), orr(100);
    vst.process(l.data(), r.data(), ol.data(), orr.data(), 100);
    EXPECT_EQ(vst.getInPeak(), 0.0f);
    EXPECT_EQ(vst.getOutPeak(), 0.0f);
    EXPECT_EQ(vst.getReductionPeak(), 0.0f);

    std::vector<float> neg(100, -0.9f);
    vst.process(neg.data(), neg.data(), ol.data(), orr.data(), 100);
    EXPECT_EQ(vst.getInPeak(), 0.0f);

    r[50] = 0.8f;
    vst.process(l.data(), r.data(), ol.data(), orr.data(), 51);
    EXPECT_EQ(vst.getInPeak(), 0.8f);
    EXPECT_EQ(vst.getInPeakRight(), 0.8f);
}

TEST(Instance, ResumeResetsTheChannelsButKeepsTheMeters) {
    TestableVST vst;
    vst.setParameter(kParamThreshold, 1.0f);
    vst.setParameter(kParamRange, 1.0f);
    std::vector<float> l(2000), r(2000), ol(2000), orr(2000);
    for (int i = 0; i < 2000; ++i) l[i] = r[i] = (i % 2 ? 0.5f : -0.5f);
    vst.process(l.data(), r.data(), ol.data(), orr.data(), 2000);
    ASSERT_LT(vst.getChannel(0).getWindowSum(), -1.0f);
    const float inPeak = vst.getInPeak(), reduction = vst.getReductionPeak();
    vst.resume();
    EXPECT_EQ(vst.getChannel(0).getWindowSum(), 0.0f);
    EXPECT_EQ(vst.getChannel(1).getRingPos(), 0);
    EXPECT_EQ(vst.getInPeak(), inPeak);
    EXPECT_EQ(vst.getReductionPeak(), reduction);
}

// After a suspend, a new rate and a new Frequency, resume starts the
// side-chain as a fresh instance's: no filter state of the old design rings
// through the new one (here it peaked at 27.5 against a fresh 1.12).
TEST(Instance, ResumeStartsTheSideChainFromRestAsAFreshInstance) {
    constexpr int kFrames = 8192, kBlock = 512;
    std::mt19937 rng(25);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::vector<float> inL(kFrames), inR(kFrames);
    for (int i = 0; i < kFrames; ++i) inL[i] = unit(rng), inR[i] = unit(rng);
    auto run = [&](AEffect* e, std::vector<float>& outL, std::vector<float>& outR) {
        outL.assign(kFrames, 0.0f);
        outR.assign(kFrames, 0.0f);
        for (int b = 0; b < kFrames; b += kBlock) {
            float* in[2] = {&inL[b], &inR[b]};
            float* out[2] = {&outL[b], &outR[b]};
            e->processReplacing(e, in, out, kBlock);
        }
    };
    auto peak = [](const std::vector<float>& x) {
        float p = 0.0f;
        for (float v : x) p = std::max(p, std::fabs(v));
        return p;
    };
    std::vector<float> outL, outR, freshL, freshR;

    TestableVST used;
    AEffect* e = used.getAeffect();
    e->setParameter(e, kParamListen, 1.0f);
    e->dispatcher(e, effMainsChanged, 0, 1, nullptr, 0.0f);
    run(e, outL, outR);
    e->dispatcher(e, effMainsChanged, 0, 0, nullptr, 0.0f);
    e->dispatcher(e, effSetSampleRate, 0, 0, nullptr, 768000.0f);
    e->setParameter(e, kParamFrequency, 0.0f);
    e->dispatcher(e, effMainsChanged, 0, 1, nullptr, 0.0f);
    run(e, outL, outR);

    TestableVST fresh;
    AEffect* f = fresh.getAeffect();
    f->dispatcher(f, effSetSampleRate, 0, 0, nullptr, 768000.0f);
    f->setParameter(f, kParamListen, 1.0f);
    f->setParameter(f, kParamFrequency, 0.0f);
    f->dispatcher(f, effMainsChanged, 0, 1, nullptr, 0.0f);
    run(f, freshL, freshR);

    EXPECT_LT(peak(freshL), 2.0f);
    EXPECT_EQ(peak(outL), peak(freshL));
    EXPECT_EQ(peak(outR), peak(freshR));
    EXPECT_TRUE(outL == freshL && outR == freshR) << "the output of a fresh instance";
    for (int c = 0; c < 2; ++c) {
        EXPECT_EQ(std::memcmp(&used.getChannel(c).getHighPass(), &fresh.getChannel(c).getHighPass(),
                              sizeof(Biquad)),
                  0);
        EXPECT_EQ(std::memcmp(&used.getChannel(c).getLowPass(), &fresh.getChannel(c).getLowPass(),
                              sizeof(Biquad)),
                  0);
    }
}

TEST(Instance, MeterReadOuts) {
    TestableVST vst;
    std::vector<float> l(1, 1.0f), r(1, 1.0f), ol(1), orr(1);
    vst.process(l.data(), r.data(), ol.data(), orr.data(), 1);
    vst.setParameter(kParamMeterMode, 0.0f);
    EXPECT_EQ(vst.getParameter(kMeterMain), 0.75f);
    const float led = static_cast<float>(std::pow(1.0, 0.485));
    EXPECT_EQ(vst.getParameter(kMeterLedA), led);
    EXPECT_EQ(vst.getParameter(kMeterLedB), led);
    // With 0.5 on the input the IN meter is 0.75 x 0.5^0.54.
    TestableVST half;
    l[0] = r[0] = 0.5f;
    half.process(l.data(), r.data(), ol.data(), orr.data(), 1);
    half.setParameter(kParamMeterMode, 0.0f);
    EXPECT_EQ(half.getParameter(kMeterMain),
              static_cast<float>(0.75 * static_cast<float>(std::pow(0.5, double(0.54f)))));
}

namespace {
// A stand-alone channel with the instance's forwarded settings.
void giveSettings(TestableVST& vst, COrviDeEsser& c) {
    setChannelControl(c, kParamThreshold, vst.getParameter(kParamThreshold));
    setChannelControl(c, kParamRange, vst.getParameter(kParamRange));
    setChannelControl(c, kParamFrequency, vst.getParameter(kParamFrequency));
    setChannelControl(c, kParamFilterMode, vst.getParameter(kParamFilterMode));
    setChannelControl(c, kParamListen, vst.getParameter(kParamListen));
}
}  // namespace

// The loop processes active samples in runs; the result is what the two
// channels give sample by sample, times the master gain.
TEST(Instance, BlockEqualsTheChannelsSampleBySample) {
    TestableVST vst;
    vst.setParameter(kParamThreshold, 0.7f);
    vst.setParameter(kParamRange, 0.9f);
    vst.setParameter(kParamFilterMode, 1.0f);
    vst.setParameter(kParamMasterLevel, 0.6f);
    COrviDeEsser left(44100), right(44100);
    giveSettings(vst, left);
    giveSettings(vst, right);
    const int n = 3000;
    std::vector<float> l(n), r(n), ol(n), orr(n);
    for (int i = 0; i < n; ++i) {
        l[i] = static_cast<float>(0.4 * std::sin(i * 0.9) * std::sin(i * 0.013));
        r[i] = static_cast<float>(0.3 * std::sin(i * 1.7 + 1.0));
    }
    vst.process(l.data(), r.data(), ol.data(), orr.data(), n);
    const float gain = vst.getMasterGain();
    for (int i = 0; i < n; ++i) {
        float el, er;
        left.process(l[i], &el);
        right.process(r[i], &er);
        ASSERT_EQ(ol[i], gain * el) << i;
        ASSERT_EQ(orr[i], gain * er) << i;
    }
}

namespace {

// The followers one sample at a time, written out step by step.
struct FollowerModel {
    float inL = 0, inR = 0, outL = 0, outR = 0, red = 0;
    double decay;

    static float guard(float v) {
        const double g = static_cast<double>(1e-18f);
        return static_cast<float>(static_cast<double>(static_cast<float>(v + g)) - g);
    }
    float follow(float peak, float v) const {
        const float decayed = static_cast<float>(peak * decay);
        return peak < v ? v : decayed;
    }
    void step(float l, float r, float ra, float rb, float o0, float o1) {
        inL = follow(inL, l);
        inR = follow(inR, r);
        const float a = 1.0f - ra, b = 1.0f - rb;
        red = follow(red, a < b ? b : a);
        outL = follow(outL, o0);
        outR = follow(outR, o1);
        if (inL < inR) inL = inR;
        if (outL < outR) outL = outR;
        inL = guard(inL);
        inR = guard(inR);
        red = guard(red);
        outL = guard(outL);
        outR = guard(outR);
        // An overflowed output would hold its follower at infinity.
        for (float* f : {&inL, &inR, &red, &outL, &outR})
            if (!std::isfinite(*f)) *f = 0.0f;
    }
    // A bypassed sample.
    void fall() {
        for (float* f : {&inL, &inR, &red, &outL, &outR})
            *f = guard(static_cast<float>(*f * decay));
    }
    bool sameAs(const CVarekVST& vst) const;
};

float inputGuard(float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof(bits));
    return FollowerModel::guard((bits & 0x7f800000u) == 0x7f800000u ? 0.0f : v);
}

bool same(float a, float b) {
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}

bool FollowerModel::sameAs(const CVarekVST& vst) const {
    return same(vst.getInPeak(), inL) && same(vst.getInPeakRight(), inR) &&
           same(vst.getOutPeak(), outL) && same(vst.getOutPeakRight(), outR) &&
           same(vst.getReductionPeak(), red);
}

bool sameChannel(const COrviDeEsser& a, const COrviDeEsser& b) {
    return same(a.getWindowSum(), b.getWindowSum()) && same(a.getMeter(), b.getMeter()) &&
           same(a.getSideChain(), b.getSideChain()) && same(a.getLevelDb(), b.getLevelDb()) &&
           same(a.getReduction(), b.getReduction()) && a.getRingPos() == b.getRingPos() &&
           std::memcmp(&a.getHighPass(), &b.getHighPass(), sizeof(Biquad)) == 0 &&
           std::memcmp(&a.getLowPass(), &b.getLowPass(), sizeof(Biquad)) == 0;
}

// One active frame of the loop sample by sample: the guarded inputs through
// both channels, the master gain, the followers. Returns the two outputs.
std::pair<float, float> activeFrame(COrviDeEsser& left, COrviDeEsser& right, FollowerModel& model,
                                    float gain, float inLeft, float inRight) {
    const float gl = inputGuard(inLeft), gr = inputGuard(inRight);
    float el, er;
    const float ra = left.process(gl, &el);
    const float rb = right.process(gr, &er);
    model.step(gl, gr, ra, rb, gain * el, gain * er);
    return {gain * el, gain * er};
}

struct FollowerCase {
    const char* what;
    float lowestDecade, highestDecade;  // of the left input; the right is 0.7 of it
    bool rightSilent;
    bool withNonFinite;
    bool withOverflow;  // at +20 dB without reduction, samples of 1e38 overflow
};

const FollowerCase kFollowerCases[] = {
    {"noise over several decades", -4, 0.5, false, false, false},
    {"near the guard threshold of 2^-30", -10, -8, false, false, false},
    {"below the guard's resolution", -26, -17, false, false, false},
    {"right side silent", -3, 0, true, false, false},
    {"NaN and infinite samples", -3, 0.5, false, true, false},
    {"outputs that overflow", -3, 0.5, false, false, true},
};

}  // namespace

// The input, output and reduction followers after every block equal the
// followers run sample by sample over the two channels' own results.
TEST(Instance, FollowersMatchTheirSampleBySampleModel) {
    for (const FollowerCase& fc : kFollowerCases) {
        SCOPED_TRACE(fc.what);
        TestableVST vst;
        vst.setParameter(kParamThreshold, 0.8f);
        vst.setParameter(kParamRange, 1.0f);
        vst.setParameter(kParamFilterMode, 1.0f);
        vst.setParameter(kParamMasterLevel, fc.withOverflow ? 1.0f : 0.45f);
        if (fc.withOverflow) vst.setParameter(kParamRange, 0.0f);
        COrviDeEsser left(44100), right(44100);
        giveSettings(vst, left);
        giveSettings(vst, right);
        const int n = 4000;
        std::mt19937 rng(11);
        std::normal_distribution<float> noise(0.0f, 1.0f);
        std::uniform_real_distribution<float> level(fc.lowestDecade, fc.highestDecade);
        std::vector<float> l(n), r(n), ol(n), orr(n);
        for (int i = 0; i < n; ++i) {
            // Bursts with silence between them.
            const float v = (i / 250) % 3 == 2 ? 0.0f : std::pow(10.0f, level(rng)) * noise(rng);
            l[i] = v;
            r[i] =
                fc.rightSilent ? 0.0f : 0.7f * v + 0.1f * std::pow(10.0f, level(rng)) * noise(rng);
        }
        if (fc.withNonFinite) {
            for (int i = 17; i < n; i += 301) {
                l[i] = std::numeric_limits<float>::quiet_NaN();
                r[i + 5] = -std::numeric_limits<float>::infinity();
            }
        }
        if (fc.withOverflow) {
            for (int i = 40; i < n; i += 433) {
                l[i] = 1e38f;
                r[i + 7] = 1e38f;
            }
        }

        FollowerModel model;
        model.decay = vst.getPeakDecay();
        const float gain = vst.getMasterGain();
        int pos = 0, block = 1;
        bool agree = true;
        while (pos < n && agree) {
            const int len = std::min(block, n - pos);
            vst.process(&l[pos], &r[pos], &ol[pos], &orr[pos], len);
            for (int i = pos; i < pos + len; ++i) {
                const auto [yl, yr] = activeFrame(left, right, model, gain, l[i], r[i]);
                agree = agree && same(ol[i], yl) && same(orr[i], yr);
            }
            agree = agree && same(vst.getInPeak(), model.inL) &&
                    same(vst.getInPeakRight(), model.inR) && same(vst.getOutPeak(), model.outL) &&
                    same(vst.getOutPeakRight(), model.outR) &&
                    same(vst.getReductionPeak(), model.red);
            pos += len;
            block = block % 97 + 1;
        }
        EXPECT_TRUE(agree) << "in the block ending at " << pos;
    }
}

// Bypass switched between blocks of any length, in separate buffers and in
// place: bypassed frames are copies of the input and make every follower
// fall; active frames take the channels on from where they were. Outputs,
// followers and channel states match the loop sample by sample, down to
// followers fallen through the guard's range in a long bypassed run.
TEST(Instance, BypassSwitchedBetweenBlocksMatchesTheLoopSampleBySample) {
    for (const bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "in place" : "separate buffers");
        TestableVST vst;
        vst.setParameter(kParamThreshold, 0.8f);
        vst.setParameter(kParamRange, 1.0f);
        vst.setParameter(kParamFilterMode, 1.0f);
        vst.setParameter(kParamMasterLevel, 0.45f);
        COrviDeEsser left(44100), right(44100);
        giveSettings(vst, left);
        giveSettings(vst, right);
        FollowerModel model;
        model.decay = vst.getPeakDecay();
        const float gain = vst.getMasterGain();
        std::mt19937 rng(5);
        std::normal_distribution<float> noise(0.0f, 1.0f);
        std::uniform_real_distribution<float> level(-5.0f, 0.0f);
        // Blocks of 1 to 300 frames, then a bypassed run long enough for
        // the followers to reach 0, then active silence from rest.
        const int mixed = 40000, fallen = 1300000;
        const int n = mixed + fallen + 3000;
        std::vector<float> io[2], want[2];
        int pos = 0;
        bool agree = true;
        while (pos < n && agree) {
            const bool inMixed = pos < mixed;
            const int len = inMixed
                                ? std::min<int>(1 + rng() % 300, mixed - pos)
                                : std::min(4096, (pos < mixed + fallen ? mixed + fallen : n) - pos);
            const bool bypass = inMixed ? rng() % 3 == 0 : pos < mixed + fallen;
            vst.setParameter(kParamBypass, bypass ? 1.0f : 0.0f);
            std::vector<float> in[2];
            for (std::vector<float>& x : in) {
                x.resize(len);
                for (float& v : x) {
                    const bool quiet = !inMixed || (pos / 500) % 4 == 3;
                    v = quiet ? (rng() % 2 ? -0.0f : 0.0f)
                              : std::pow(10.0f, level(rng)) * noise(rng);
                }
            }
            for (int c = 0; c < 2; ++c) want[c].assign(len, 0.0f);
            for (int i = 0; i < len; ++i) {
                if (bypass) {
                    want[0][i] = in[0][i];
                    want[1][i] = in[1][i];
                    model.fall();
                    continue;
                }
                std::tie(want[0][i], want[1][i]) =
                    activeFrame(left, right, model, gain, in[0][i], in[1][i]);
            }
            if (inPlace) {
                io[0] = in[0];
                io[1] = in[1];
                vst.process(io[0].data(), io[1].data(), io[0].data(), io[1].data(), len);
            } else {
                io[0].assign(len, 1.0f);
                io[1].assign(len, 1.0f);
                vst.process(in[0].data(), in[1].data(), io[0].data(), io[1].data(), len);
            }
            agree = std::memcmp(io[0].data(), want[0].data(), sizeof(float) * len) == 0 &&
                    std::memcmp(io[1].data(), want[1].data(), sizeof(float) * len) == 0 &&
                    model.sameAs(vst) && sameChannel(vst.getChannel(0), left) &&
                    sameChannel(vst.getChannel(1), right);
            pos += len;
            if (pos == mixed + fallen) {
                // The guard holds each follower at a tiny value it falls back to.
                for (const float f : {model.inL, model.inR, model.outL, model.outR, model.red}) {
                    EXPECT_LT(f, 1e-20f);
                    EXPECT_EQ(FollowerModel::guard(static_cast<float>(f * model.decay)), f);
                }
            }
        }
        EXPECT_TRUE(agree) << "in the block ending at " << pos;
    }
}

// Silence after audio comes to rest once the followers have settled where
// the guard holds them (they never fall to +0 again), also after de-essing,
// where the meters and a window sum left by rounding hold and the reduction
// follower alternates: the resting frames give what the loop gives sample by
// sample.
class SilenceAfterAudio : public ::testing::TestWithParam<bool> {};

TEST_P(SilenceAfterAudio, RestsOnceTheFollowersSettle) {
    const bool deEssed = GetParam();
    TestableVST vst;
    if (deEssed) {
        vst.setParameter(kParamThreshold, 1.0f);
        vst.setParameter(kParamRange, 1.0f);
        vst.setParameter(kParamFilterMode, 1.0f);
    } else {
        vst.setParameter(kParamRange, 0.0f);  // no reduction: the meter stays at 0
    }
    vst.setParameter(kParamMasterLevel, 0.7f);
    COrviDeEsser left(44100), right(44100);
    giveSettings(vst, left);
    giveSettings(vst, right);
    FollowerModel model;
    model.decay = vst.getPeakDecay();
    const float gain = vst.getMasterGain();
    const int audio = 3000, n = audio + 1200000, kBlock = 4096;
    std::vector<float> in[2], out[2];
    bool agree = true;
    for (int pos = 0; pos < n && agree; pos += kBlock) {
        const int len = std::min(kBlock, n - pos);
        for (int c = 0; c < 2; ++c) {
            in[c].assign(len, c ? 0.0f : -0.0f);
            out[c].assign(len, 1.0f);
        }
        for (int i = 0; i < len && pos + i < audio; ++i) {
            // Above the side-chain's band where de-essed.
            const double w = deEssed ? 4.0 : 1.0;
            in[0][i] = static_cast<float>(0.5 * std::sin((pos + i) * 0.3 * w));
            in[1][i] = static_cast<float>(0.4 * std::sin((pos + i) * 0.7 * w));
        }
        vst.process(in[0].data(), in[1].data(), out[0].data(), out[1].data(), len);
        for (int i = 0; i < len; ++i) {
            const auto [yl, yr] = activeFrame(left, right, model, gain, in[0][i], in[1][i]);
            agree = agree && same(out[0][i], yl) && same(out[1][i], yr);
        }
        agree = agree && model.sameAs(vst) && sameChannel(vst.getChannel(0), left) &&
                sameChannel(vst.getChannel(1), right);
    }
    EXPECT_TRUE(agree);
    EXPECT_TRUE(vst.windowsFoundQuiet()) << "the frames never came to rest";
    EXPECT_GT(vst.getInPeak(), 0.0f);
    EXPECT_LT(vst.getInPeak(), 1e-20f);
    if (deEssed) {
        EXPECT_GT(vst.getChannel(0).getMeter(), 0.0f) << "the audio was not de-essed";
    }
}

INSTANTIATE_TEST_SUITE_P(Instance, SilenceAfterAudio, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "AfterDeEssing" : "WithoutReduction";
                         });

// A bypassed block copies each frame's input to its output, left then right,
// whatever the buffers: separate, in place, crossed, or one output for both
// sides. Blocks of every length about the groups the copy works in.
TEST(Instance, BypassCopiesFrameByFrameInEveryBufferLayout) {
    constexpr int kMost = 200;
    struct Layout {
        const char* what;
        int in0, in1, out0, out1;  // buffers of kMost in one arena
    };
    const Layout layouts[] = {
        {"separate", 0, 1, 2, 3},
        {"in place", 0, 1, 0, 1},
        {"crossed", 0, 1, 1, 0},
        {"left out on the right in", 0, 1, 1, 3},
        {"one output for both", 0, 1, 2, 2},
    };
    std::mt19937 rng(3);
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.what);
        TestableVST vst;
        vst.setParameter(kParamBypass, 1.0f);
        for (int len = 1; len <= kMost; len += len < 40 ? 1 : 37) {
            std::vector<float> arena(4 * kMost), model;
            for (float& v : arena) {
                const std::uint32_t bits = static_cast<std::uint32_t>(rng());
                std::memcpy(&v, &bits, sizeof(v));  // NaNs and -0 among them
            }
            model = arena;
            auto at = [](std::vector<float>& a, int buffer) { return &a[buffer * kMost]; };
            vst.process(at(arena, layout.in0), at(arena, layout.in1), at(arena, layout.out0),
                        at(arena, layout.out1), len);
            for (int i = 0; i < len; ++i) {
                at(model, layout.out0)[i] = at(model, layout.in0)[i];
                at(model, layout.out1)[i] = at(model, layout.in1)[i];
            }
            ASSERT_EQ(std::memcmp(arena.data(), model.data(), sizeof(float) * arena.size()), 0)
                << len << " frames";
        }
    }
}

// Bypass switched by another thread while blocks run: each frame takes one
// path, on a reading of its own, wherever the switch falls in a block. Each
// output tells which: silence of -0 comes out +0 when active, and a tone at
// +20 dB without reduction never equals its input. The loop run sample by
// sample along those paths gives the same outputs, followers and channels;
// first from rest (resting frames), then with the tone on the left.
TEST(Instance, BypassSwitchedMidBlockTakesOnePathEachFrame) {
    TestableVST vst;
    vst.resume();
    vst.setParameter(kParamRange, 0.0f);
    vst.setParameter(kParamMasterLevel, 1.0f);
    COrviDeEsser left(44100), right(44100);
    giveSettings(vst, left);
    giveSettings(vst, right);
    FollowerModel model;
    model.decay = vst.getPeakDecay();
    const float gain = vst.getMasterGain();

    std::atomic<bool> done{false}, started{false};
    std::thread toggler([&] {
        std::mt19937 rng(9);
        started = true;
        for (bool on = true; !done; on = !on) {
            vst.setParameter(kParamBypass, on ? 1.0f : 0.0f);
            // Stretches of either path from a few frames to whole blocks.
            for (std::uint32_t spin = 1u << (rng() % 14); spin > 0 && !done; --spin) {
            }
        }
    });
    std::mt19937 rng(4);
    int switches = 0, frame = 0;
    bool agree = true, onePath = true, last = false;
    const int kBlocks = 8000, kToneFrom = 4000;
    // On a loaded machine the toggler may start late or run seldom: wait for
    // it, and go on past kBlocks until a switch has come within a block.
    while (!started) std::this_thread::yield();
    for (int b = 0; (b < kBlocks || (switches == 0 && b < 8 * kBlocks)) && agree && onePath; ++b) {
        const int len = 1 + static_cast<int>(rng() % 700);
        std::vector<float> in[2], out[2];
        for (int c = 0; c < 2; ++c) {
            in[c].assign(len, -0.0f);
            out[c].assign(len, 1.0f);
        }
        if (b >= kToneFrom) {
            for (int i = 0; i < len; ++i)
                in[0][i] = static_cast<float>(0.35 + 0.3 * std::sin((frame + i) * 0.05));
        }
        vst.process(in[0].data(), in[1].data(), out[0].data(), out[1].data(), len);
        for (int i = 0; i < len; ++i) {
            const bool bypassed = same(out[1][i], -0.0f);
            onePath = onePath && (bypassed ? same(out[0][i], in[0][i]) && same(out[1][i], in[1][i])
                                           : same(out[1][i], 0.0f));
            if (i > 0 && bypassed != last) ++switches;
            last = bypassed;
            if (bypassed) {
                model.fall();
                continue;
            }
            const auto [yl, yr] = activeFrame(left, right, model, gain, in[0][i], in[1][i]);
            agree = agree && same(out[0][i], yl) && same(out[1][i], yr);
        }
        agree = agree && model.sameAs(vst) && sameChannel(vst.getChannel(0), left) &&
                sameChannel(vst.getChannel(1), right);
        frame += len;
    }
    done = true;
    toggler.join();
    EXPECT_TRUE(onePath) << "a frame that is neither bypassed nor active, by frame " << frame;
    EXPECT_TRUE(agree) << "by frame " << frame;
    EXPECT_GT(switches, 0);
}

// Two samples +FLT_MAX, -FLT_MAX overflow the side-chain filters; whatever
// the settings, every later sample comes out finite.
TEST(Instance, TheFltMaxPairLeavesNoLastingHarm) {
    for (float filterMode : {0.0f, 1.0f}) {
        TestableVST vst;
        vst.setParameter(7, filterMode);
        const int n = 100000;
        std::vector<float> l(n), r(n), ol(n), orr(n);
        for (int i = 0; i < n; ++i) {
            l[i] = static_cast<float>(0.3 * std::sin(i * 0.7));
            r[i] = static_cast<float>(0.3 * std::sin(i * 1.1));
        }
        l[0] = r[0] = std::numeric_limits<float>::max();
        l[1] = r[1] = -std::numeric_limits<float>::max();
        vst.process(l.data(), r.data(), ol.data(), orr.data(), n);
        int notFinite = 0;
        for (int i = 2; i < n; ++i) notFinite += !std::isfinite(ol[i]) + !std::isfinite(orr[i]);
        EXPECT_EQ(notFinite, 0) << "filter mode " << filterMode;
        EXPECT_TRUE(std::isfinite(vst.getOutPeak()));
        EXPECT_TRUE(std::isfinite(vst.getReductionPeak()));
    }
}

// An output of 1e38 at +20 dB is infinite; the OUT meter does not stay there.
TEST(Instance, TheOutMeterRecoversAfterAnOverflow) {
    TestableVST vst;
    vst.setParameter(6, 1.0f);  // +20 dB
    vst.setParameter(8, 0.5f);  // the main meter shows OUT
    std::vector<float> l(64, 0.0f), r(64, 0.0f), ol(64), orr(64);
    l[10] = 1e38f;
    vst.process(l.data(), r.data(), ol.data(), orr.data(), 64);
    EXPECT_TRUE(std::isinf(ol[10]));
    EXPECT_EQ(vst.getOutPeak(), 0.0f);
    EXPECT_EQ(vst.getParameter(kMeterMain), 0.0f);

    std::fill(l.begin(), l.end(), 0.01f);
    vst.process(l.data(), r.data(), ol.data(), orr.data(), 64);
    const float loudest = *std::max_element(ol.begin(), ol.end());
    EXPECT_GT(loudest, 0.0f);
    // The peak, fallen by the decay over the samples since.
    EXPECT_LE(vst.getOutPeak(), loudest);
    EXPECT_GT(vst.getOutPeak(), 0.99f * loudest);
    const float meter = vst.getParameter(kMeterMain);
    EXPECT_GT(meter, 0.0f);
    EXPECT_LT(meter, 0.75f);
}

// Construction state, sample rate, followers and the parameter gateway.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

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
        vst.setParameter(6, c.v);
        EXPECT_FLOAT_EQ(vst.getMasterGain(), c.gain) << c.v;
    }
    EXPECT_EQ(vst.getMasterGain(), 10.0f);
    vst.setParameter(1, 1.0f);
    EXPECT_EQ(vst.getBypassValue(), 1.0f);
    vst.setParameter(1, 0.9f);  // stored as plain 0
    EXPECT_EQ(vst.getBypassValue(), 0.0f);
    // Values outside 0..1 are held to the range before they are stored.
    vst.setParameter(6, 3.0f);
    EXPECT_EQ(vst.getMasterGain(), 10.0f);
    vst.setParameter(6, NAN);
    EXPECT_EQ(vst.getMasterGain(), 10.0f);
}

TEST(Instance, GatewayForwardsToBothChannels) {
    TestableVST vst;
    vst.setParameter(2, 0.5f);
    vst.setParameter(5, 1.0f);
    vst.setParameter(7, 1.0f);
    vst.setParameter(3, 1.0f);
    vst.setParameter(4, 0.0f);
    for (int c = 0; c < 2; ++c) {
        const COrviDeEsser& ch = vst.getChannel(c);
        EXPECT_EQ(ch.getThreshold(), -30.0);
        EXPECT_EQ(ch.getListen(), 1.0);
        EXPECT_EQ(ch.getFilterMode(), 1.0);
        EXPECT_NEAR(ch.getRange(), -0.4602061, 1e-7);
        EXPECT_EQ(ch.getFrequency(), 800.0);
    }
    // Bypass, Master Level and Meter Mode never reach the channels.
    vst.setParameter(8, 0.0f);
    vst.setParameter(1, 1.0f);
    EXPECT_EQ(vst.getChannel(0).getThreshold(), -30.0);
    // A host sending 2.0 for Range gets the largest range, not NaN.
    vst.setParameter(3, 2.0f);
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
    vst.setParameter(2, 1.0f);
    vst.setParameter(3, 1.0f);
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

TEST(Instance, MeterReadOuts) {
    TestableVST vst;
    std::vector<float> l(1, 1.0f), r(1, 1.0f), ol(1), orr(1);
    vst.process(l.data(), r.data(), ol.data(), orr.data(), 1);
    vst.setParameter(8, 0.0f);
    EXPECT_EQ(vst.getParameter(kMeterMain), 0.75f);
    const float led = static_cast<float>(std::pow(1.0, 0.485));
    EXPECT_EQ(vst.getParameter(kMeterLedA), led);
    EXPECT_EQ(vst.getParameter(kMeterLedB), led);
    // With 0.5 on the input the IN meter is 0.75 x 0.5^0.54.
    TestableVST half;
    l[0] = r[0] = 0.5f;
    half.process(l.data(), r.data(), ol.data(), orr.data(), 1);
    half.setParameter(8, 0.0f);
    EXPECT_EQ(half.getParameter(kMeterMain),
              static_cast<float>(0.75 * static_cast<float>(std::pow(0.5, double(0.54f)))));
}

// The loop processes active samples in runs; the result is what the two
// channels give sample by sample, times the master gain.
TEST(Instance, BlockEqualsTheChannelsSampleBySample) {
    TestableVST vst;
    vst.setParameter(2, 0.7f);
    vst.setParameter(3, 0.9f);
    vst.setParameter(7, 1.0f);
    vst.setParameter(6, 0.6f);
    COrviDeEsser left(44100), right(44100);
    for (COrviDeEsser* c : {&left, &right}) {
        c->setControl(0, vst.getParameter(2));
        c->setControl(4, vst.getParameter(3));
        c->setControl(2, vst.getParameter(4));
        c->setControl(3, vst.getParameter(7));
        c->setControl(1, vst.getParameter(5));
    }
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

// Audio through processReplacing, as a host runs it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

#include "support/bytes.h"
#include "support/testhost.h"

namespace {
// A 180 Hz tone with noise bursts, the part a de-esser should act on. Samples 2000 to 3999 of
// every 6000 carry the noise, so a signal of 1000 samples is the tone alone. The peak stays below
// 0.3 + 0.4 = 0.7. The tests compare runs of the plug-in with each other and not with stored
// numbers, so it does not matter that the noise may differ between standard libraries.
std::vector<float> sibilantSignal(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / 44100.0;
        const bool burst = (i / 2000) % 3 == 1;
        v[i] = static_cast<float>(0.3 * std::sin(2 * M_PI * 180 * t)) +
               (burst ? 0.4f * noise(rng) : 0.0f);
    }
    return v;
}

using qztest::sameBits;

// A setting with heavy reduction on the bursts.
void heavy(TestHost& host) {
    host.setParameter(2, 0.6f);  // threshold -36 dB
    host.setParameter(3, 1.0f);  // range
    host.setParameter(7, 1.0f);  // band-pass
}
}  // namespace

TEST(HostProcessing, BypassAtExactlyHalfCopiesBitForBit) {
    TestHost host;
    ASSERT_TRUE(host.load());
    host.start();
    // The large gain makes the two states easy to tell apart: any sample that was processed
    // differs from its input.
    host.setParameter(6, 1.0f);  // +20 dB master must not apply
    host.setParameter(1, 0.5f);  // stepped: stored as 0
    std::vector<float> l = sibilantSignal(1000, 1), r = sibilantSignal(1000, 2), ol, orr;
    // 0.5 normalised snaps to plain 0: not bypassed, so the gain shows.
    host.process(l, r, ol, orr, 128);
    EXPECT_FALSE(sameBits(l, ol));

    host.setParameter(1, 1.0f);
    // Bypass must copy even these values, which the processing path would replace. They are
    // compared as bits, since NaN is not equal to itself.
    l[10] = std::numeric_limits<float>::quiet_NaN();
    l[11] = std::numeric_limits<float>::infinity();
    host.process(l, r, ol, orr, 128);
    EXPECT_TRUE(sameBits(l, ol));
    EXPECT_TRUE(sameBits(r, orr));
}

// The reference is one block of 4096 in separate buffers; the other runs change the block size and
// the buffers at once. Equal bits show that state carries over block borders and that no output is
// written before its input has been read.
TEST(HostProcessing, InPlaceEqualsSeparateBuffersAndBlockSizeDoesNotMatter) {
    const std::vector<float> l = sibilantSignal(4096, 3), r = sibilantSignal(4096, 4);
    std::vector<float> refL, refR;
    {
        TestHost host;
        ASSERT_TRUE(host.load());
        host.start();
        heavy(host);
        host.process(l, r, refL, refR, 4096);
    }
    // Guards the comparison below: if the plug-in passed everything through, all runs would agree
    // and prove nothing.
    EXPECT_FALSE(sameBits(l, refL));  // the bursts were reduced
    // 4096 is 585 * 7 + 1, so blocks of 7 leave a last block of a single sample.
    for (VstInt32 block : {1, 7, 512}) {
        SCOPED_TRACE(block);
        TestHost host;
        ASSERT_TRUE(host.load());
        host.start();
        heavy(host);
        std::vector<float> ipL = l, ipR = r;
        host.process(ipL, ipR, block);  // in place
        EXPECT_TRUE(sameBits(ipL, refL));
        EXPECT_TRUE(sameBits(ipR, refR));
    }
}

TEST(HostProcessing, NonFiniteInputIsTakenAsSilence) {
    std::vector<float> l = sibilantSignal(3000, 5), r = sibilantSignal(3000, 6);
    std::vector<float> cleanL = l, cleanR = r;
    // The reference has plain zeros where the other input has bad values, at different places in
    // the two channels.
    cleanL[100] = 0.0f;
    cleanL[101] = 0.0f;
    cleanR[200] = 0.0f;
    l[100] = std::numeric_limits<float>::quiet_NaN();
    l[101] = -std::numeric_limits<float>::infinity();
    r[200] = std::numeric_limits<float>::infinity();

    std::vector<float> outL, outR, refL, refR;
    TestHost bad, good;
    ASSERT_TRUE(bad.load());
    ASSERT_TRUE(good.load());
    for (TestHost* h : {&bad, &good}) {
        h->start();
        heavy(*h);
    }
    bad.process(l, r, outL, outR, 256);
    good.process(cleanL, cleanR, refL, refR, 256);
    // The whole output is compared and not just the bad samples, because one NaN in a recursive
    // filter would stay in its state and spoil everything after it.
    EXPECT_TRUE(sameBits(outL, refL));
    EXPECT_TRUE(sameBits(outR, refR));
    for (int index : {15, 16, 17}) EXPECT_TRUE(std::isfinite(bad.getParameter(index)));
}

TEST(HostProcessing, MasterLevelScalesTheOutput) {
    TestHost host;
    ASSERT_TRUE(host.load());
    host.start();
    host.setParameter(3, 0.0f);  // range 0: the channels pass the input exactly
    host.setParameter(6, 0.0f);  // -20 dB
    std::vector<float> l(16, 0.5f), r(16, -0.25f), ol, orr;
    host.process(l, r, ol, orr, 16);
    // The constant is ln(10) / 20, so the gain is 10^(-20/20), about 0.1, and 0.5 comes out near
    // 0.05. The comparison is exact, so the plug-in must round its gain to float in the same way.
    const float gain = static_cast<float>(std::exp(-20.0 * 0.11512925464970228));
    EXPECT_EQ(ol[15], gain * 0.5f);
    EXPECT_EQ(orr[15], gain * -0.25f);
}

// A host that changes the rate without sending the Frequency again gets
// filters designed for the new rate.
TEST(HostProcessing, SampleRateChangeRedesignsTheSideChain) {
    const std::vector<float> l = sibilantSignal(6000, 7), r = sibilantSignal(6000, 8);
    for (float rate : {48000.0f, 96000.0f, 44100.0f, 22050.0f}) {
        SCOPED_TRACE(rate);
        TestHost implicit, told;
        ASSERT_TRUE(implicit.load());
        ASSERT_TRUE(told.load());
        // The parameters are set before the rate, so the filters first designed belong to the rate
        // before and must be redone when the new one arrives.
        for (TestHost* h : {&implicit, &told}) {
            heavy(*h);
            h->dispatch(effOpen);
            h->dispatch(effSetSampleRate, 0, 0, nullptr, rate);
            h->dispatch(effMainsChanged, 0, 1);
        }
        // Sending the frequency its own value makes this instance design its filters at the new
        // rate, which gives the reference for the one that was not told.
        told.setParameter(4, told.getParameter(4));
        std::vector<float> aL, aR, bL, bR;
        implicit.process(l, r, aL, aR, 512);
        told.process(l, r, bL, bR, 512);
        EXPECT_TRUE(sameBits(aL, bL));
        EXPECT_TRUE(sameBits(aR, bR));
    }
}

TEST(HostProcessing, UnchangedRateLeavesSamplesAsTheyWere) {
    const std::vector<float> l = sibilantSignal(3000, 9), r = sibilantSignal(3000, 10);
    TestHost once, twice;
    ASSERT_TRUE(once.load());
    ASSERT_TRUE(twice.load());
    for (TestHost* h : {&once, &twice}) {
        h->start();
        heavy(*h);
    }
    std::vector<float> aL, aR, bL, bR;
    // The two runs use different block sizes, which is fine as long as the output does not depend
    // on them.
    once.process(l, r, aL, aR, 1000);
    // The split at 1500 falls inside the tone, so the filters hold a non-zero state when the rate
    // is sent again. Clearing it would change the samples that follow.
    twice.process(std::vector<float>(l.begin(), l.begin() + 1500),
                  std::vector<float>(r.begin(), r.begin() + 1500), bL, bR, 500);
    // A redesign at the same rate mid-stream must not touch the filter state.
    twice.dispatch(effSetSampleRate, 0, 0, nullptr, 44100.0f);
    std::vector<float> cL, cR;
    twice.process(std::vector<float>(l.begin() + 1500, l.end()),
                  std::vector<float>(r.begin() + 1500, r.end()), cL, cR, 500);
    // Joined again, the two parts must equal the unbroken run, the samples right after the border
    // included.
    bL.insert(bL.end(), cL.begin(), cL.end());
    bR.insert(bR.end(), cR.begin(), cR.end());
    EXPECT_TRUE(sameBits(aL, bL));
    EXPECT_TRUE(sameBits(aR, bR));
}

// Settings handed to the channels at the start of a block: a host that sets
// parameters and rates between blocks hears exactly what applying each
// change at once gave.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "signals.h"
#include "support.h"

namespace {

VstIntPtr quietHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

struct Change {
    bool rate;
    VstInt32 index;
    float value;
};

// Up to six changes before each block: repeats of one index, values outside
// 0..1 and NaN, and now and then a new rate, out-of-range ones included.
std::vector<std::vector<Change>> automationSchedule(int blocks, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> unit(-0.1f, 1.1f);
    const float rates[] = {44100.0f, 48000.0f, 96000.0f, 22050.0f, 2.4e27f, 88200.0f};
    std::vector<std::vector<Change>> schedule(blocks);
    for (auto& changes : schedule) {
        const int n = static_cast<int>(rng() % 7);
        for (int k = 0; k < n; ++k) {
            if (rng() % 12 == 0) {
                changes.push_back(Change{true, 0, rates[rng() % 6]});
                continue;
            }
            const VstInt32 index = static_cast<VstInt32>(rng() % 9);
            float value = unit(rng);
            if (rng() % 40 == 0) value = std::numeric_limits<float>::quiet_NaN();
            // Bypass rarely, so most blocks run the channels.
            if (index == kParamBypass) value = rng() % 4 == 0 ? 1.0f : 0.0f;
            changes.push_back(Change{false, index, value});
        }
    }
    return schedule;
}

TEST(HandOff, SettingsBetweenBlocksGiveTheBitsOfImmediateApplication) {
    const int kBlock = 67, kBlocks = 600;
    const auto schedule = automationSchedule(kBlocks, 7);
    const std::vector<float> inL = sibilantInput(kBlock * kBlocks, 1);
    const std::vector<float> inR = sibilantInput(kBlock * kBlocks, 2);

    // Resumed: every change waits for the next block.
    CVarekVST handed(&quietHost);
    AEffect* e = handed.getAeffect();
    e->dispatcher(e, effMainsChanged, 0, 1, nullptr, 0.0f);
    // Never resumed and driven block by block: every change applied at once.
    TestableVST direct;

    std::vector<float> outA(kBlock * 2), outB(kBlock * 2);
    for (int b = 0; b < kBlocks; ++b) {
        for (const Change& c : schedule[b]) {
            if (c.rate) {
                e->dispatcher(e, effSetSampleRate, 0, 0, nullptr, c.value);
                direct.setSampleRate(c.value);
            } else {
                e->setParameter(e, c.index, c.value);
                direct.setParameter(c.index, c.value);
            }
        }
        float* in[2] = {const_cast<float*>(&inL[b * kBlock]), const_cast<float*>(&inR[b * kBlock])};
        float* a[2] = {outA.data(), outA.data() + kBlock};
        e->processReplacing(e, in, a, kBlock);
        direct.process(in[0], in[1], outB.data(), outB.data() + kBlock, kBlock);
        ASSERT_EQ(std::memcmp(outA.data(), outB.data(), sizeof(float) * outA.size()), 0)
            << "block " << b;
    }
    EXPECT_EQ(handed.getOutPeak(), direct.getOutPeak());
    EXPECT_EQ(handed.getReductionPeak(), direct.getReductionPeak());
}

TEST(HandOff, WhileProcessingTheChannelsWaitForTheNextBlock) {
    CVarekVST vst(&quietHost);
    vst.resume();
    const double threshold = vst.getChannel(0).getThreshold();
    const float highPass = vst.getChannel(0).getHighPass().b0;
    vst.setParameter(kParamThreshold, 0.5f);
    vst.setSampleRate(96000.0f);
    // getParameter and the rate answer at once; the channels are untouched.
    EXPECT_EQ(vst.getParameter(kParamThreshold), 0.5f);
    EXPECT_EQ(vst.getSampleRate(), 96000.0f);
    EXPECT_EQ(vst.getChannel(1).getThreshold(), threshold);
    EXPECT_EQ(vst.getChannel(1).getSampleRate(), 44100.0);

    float l[8] = {}, r[8] = {};
    float* io[2] = {l, r};
    vst.processReplacing(io, io, 8);
    for (int c = 0; c < 2; ++c) {
        EXPECT_EQ(vst.getChannel(c).getThreshold(), -30.0);
        EXPECT_EQ(vst.getChannel(c).getSampleRate(), 96000.0);
        EXPECT_NE(vst.getChannel(c).getHighPass().b0, highPass);
    }

    // After suspend, settings reach the channels at once again.
    vst.suspend();
    vst.setParameter(kParamThreshold, 1.0f);
    EXPECT_EQ(vst.getChannel(0).getThreshold(), -60.0);
    // So does what was still waiting when processing stopped.
    vst.resume();
    vst.setParameter(kParamListen, 1.0f);
    vst.suspend();
    EXPECT_EQ(vst.getChannel(1).getListen(), 1.0);
}

// Only a host that runs audio while another thread changes settings without
// having resumed gets here: the block passes through rather than wait.
TEST(HandOff, ABlockThatFindsTheChannelsBusyPassesThrough) {
    TestableVST vst;
    vst.setParameter(kParamMasterLevel, 1.0f);
    ASSERT_TRUE(vst.tryHoldChannels());
    float l[5] = {0.1f, -0.2f, 0.3f, 1e30f, 0.0f}, r[5] = {0.5f, 0.5f, -0.5f, 0.0f, 2.0f};
    float outL[5], outR[5];
    float* in[2] = {l, r};
    float* out[2] = {outL, outR};
    vst.processReplacing(in, out, 5);
    EXPECT_EQ(std::memcmp(outL, l, sizeof(l)), 0);
    EXPECT_EQ(std::memcmp(outR, r, sizeof(r)), 0);
    EXPECT_EQ(vst.getInPeak(), 0.0f);
    vst.releaseChannels();
    vst.processReplacing(in, out, 5);
    EXPECT_EQ(outL[0], 1.0f);  // +20 dB
}

}  // namespace

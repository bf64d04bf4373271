// Live use: the audio thread processes while an automation thread sets
// parameters flat out and the user-interface thread opens, idles and closes
// the editor, turns a knob, renames the program and changes the rate. Also
// built with ThreadSanitizer, which must find nothing.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "editor/editorfixture.h"
#include "plugin/parameterinfo.h"
#include "plugin/signals.h"

namespace editortest {
namespace {

constexpr int kBlock = 64;
constexpr int kBlocks = 2000;
constexpr int kEditorRounds = 5;

// A random setting for index 1..8, bypass mostly off.
struct RandomSetting {
    explicit RandomSetting(unsigned seed) : rng(seed) {}
    void next(VstInt32& index, float& value) {
        index = 1 + static_cast<VstInt32>(rng() % 8);
        value = index == kParamBypass ? (rng() % 8 == 0 ? 1.0f : 0.0f) : unit(rng);
    }
    std::mt19937 rng;
    std::uniform_real_distribution<float> unit{0.0f, 1.0f};
};

float peakOf(const std::vector<float>& x) {
    float p = 0.0f;
    for (float v : x) p = std::max(p, std::fabs(v));
    return p;
}

bool allFinite(const std::vector<float>& x) {
    return std::all_of(x.begin(), x.end(), [](float v) { return std::isfinite(v); });
}

VstIntPtr quietHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

// The same input with every parameter changed between every two blocks, and
// the rate now and then: how loud automation between blocks makes it.
float sequentialPeak(const std::vector<float>& inL, const std::vector<float>& inR) {
    float peak = 0.0f;
    for (unsigned seed = 1; seed <= 2; ++seed) {
        CVarekVST vst(&quietHost);
        vst.resume();
        RandomSetting random(seed);
        std::vector<float> outL(inL.size()), outR(inR.size());
        for (int b = 0; b < kBlocks; ++b) {
            for (int k = 0; k < 64; ++k) {
                VstInt32 index;
                float value;
                random.next(index, value);
                vst.setParameter(index, value);
            }
            if (b % 97 == 0) vst.setSampleRate(b % 2 ? 48000.0f : 44100.0f);
            float* in[2] = {const_cast<float*>(&inL[b * kBlock]),
                            const_cast<float*>(&inR[b * kBlock])};
            float* out[2] = {&outL[b * kBlock], &outR[b * kBlock]};
            vst.processReplacing(in, out, kBlock);
        }
        peak = std::max({peak, peakOf(outL), peakOf(outR)});
    }
    return peak;
}

// The channels hold what the table and the rate say: what a stand-alone
// channel given the same settings holds.
void expectChannelsFollowTheTable(CVarekVST& vst) {
    COrviDeEsser want(vst.getSampleRateInt());
    setChannelControl(want, kParamThreshold, vst.getParameter(kParamThreshold));
    setChannelControl(want, kParamRange, vst.getParameter(kParamRange));
    setChannelControl(want, kParamFrequency, vst.getParameter(kParamFrequency));
    setChannelControl(want, kParamListen, vst.getParameter(kParamListen));
    setChannelControl(want, kParamFilterMode, vst.getParameter(kParamFilterMode));
    for (int c = 0; c < 2; ++c) {
        SCOPED_TRACE(c);
        const COrviDeEsser& live = vst.getChannel(c);
        EXPECT_EQ(live.getSampleRate(), want.getSampleRate());
        EXPECT_EQ(live.getThreshold(), want.getThreshold());
        EXPECT_EQ(live.getRange(), want.getRange());
        EXPECT_EQ(live.getFrequency(), want.getFrequency());
        EXPECT_EQ(live.getListen(), want.getListen());
        EXPECT_EQ(live.getFilterMode(), want.getFilterMode());
        // The coefficients, not the filter states.
        EXPECT_EQ(std::memcmp(&live.getHighPass(), &want.getHighPass(), 5 * sizeof(float)), 0);
        EXPECT_EQ(std::memcmp(&live.getLowPass(), &want.getLowPass(), 5 * sizeof(float)), 0);
    }
    const double n = vst.getParameter(kParamMasterLevel);
    EXPECT_EQ(vst.getMasterGain(),
              static_cast<float>(std::exp((40.0 * n - 20.0) * 0.11512925464970228)));
    EXPECT_EQ(vst.getBypassValue(), vst.getParameter(kParamBypass));
}

using LiveUse = EditorTest;

TEST_F(LiveUse, AudioAutomationAndEditorAtOnceStayWithinTheSequentialBound) {
    const std::vector<float> inL = sibilantInput(kBlock * kBlocks, 1);
    const std::vector<float> inR = sibilantInput(kBlock * kBlocks, 2);
    // Automation between blocks peaks near 8 on this input; its rare worst
    // cases (a low high-pass taking over a loud filter state in listen mode at
    // +20 dB) stayed below 6 times that in 4000 runs. Channels that mix two
    // filter designs can grow without bound.
    const float sequential = sequentialPeak(inL, inR);
    ASSERT_TRUE(std::isfinite(sequential));
    const float bound = 10.0f * sequential;

    dispatch(effMainsChanged, 0, 1);
    std::atomic<bool> uiDone{false}, done{false};
    std::atomic<int> tornNames{0};
    float peak = 0.0f;
    bool finite = true;

    // The audio thread spreads its blocks over the editor's rounds.
    std::atomic<int> roundsDone{0};
    std::thread audio([&] {
        std::vector<float> outL(kBlock), outR(kBlock);
        for (int b = 0; b < kBlocks; ++b) {
            while (!uiDone && b * kEditorRounds >= (roundsDone + 1) * kBlocks)
                std::this_thread::yield();
            float* in[2] = {const_cast<float*>(&inL[b * kBlock]),
                            const_cast<float*>(&inR[b * kBlock])};
            float* out[2] = {outL.data(), outR.data()};
            AEffect* e = vst->getAeffect();
            e->processReplacing(e, in, out, kBlock);
            peak = std::max({peak, peakOf(outL), peakOf(outR)});
            finite = finite && allFinite(outL) && allFinite(outR);
        }
        done = true;
    });
    std::thread automation([&] {
        RandomSetting random(11);
        AEffect* e = vst->getAeffect();
        while (!done) {
            VstInt32 index;
            float value;
            random.next(index, value);
            e->setParameter(e, index, value);
            // The host's own thread reads the program name meanwhile.
            char name[64];
            e->dispatcher(e, effGetProgramName, 0, 0, name, 0.0f);
            if (std::strcmp(name, "Vocal take one, bright") != 0 &&
                std::strcmp(name, "Short") != 0 && std::strcmp(name, "Factory Setting") != 0)
                ++tornNames;
        }
    });

    // The user-interface thread: the editor comes and goes, a knob turns,
    // the program is renamed, the rate changes.
    char names[2][32] = {"Vocal take one, bright", "Short"};
    for (int round = 0; round < kEditorRounds; ++round) {
        if (!open()) {
            ADD_FAILURE() << "the editor did not open in round " << round;
            break;
        }
        idle(2);
        vst->setParameterAutomated(kParamThreshold, (round % 10) / 10.0f);
        for (int k = 0; k < 200; ++k) dispatch(effSetProgramName, 0, 0, names[k % 2]);
        AEffect* e = vst->getAeffect();
        e->dispatcher(e, effSetSampleRate, 0, 0, nullptr, round % 2 ? 48000.0f : 44100.0f);
        idle();
        close();
        ++roundsDone;
    }
    uiDone = true;
    audio.join();
    automation.join();

    EXPECT_EQ(tornNames.load(), 0);
    EXPECT_TRUE(finite);
    EXPECT_LE(peak, bound);

    // Nothing set meanwhile is lost: after one more block the channels hold
    // what the table and the rate say.
    float silence[2][kBlock] = {};
    float* io[2] = {silence[0], silence[1]};
    vst->processReplacing(io, io, kBlock);
    expectChannelsFollowTheTable(*vst);
}

// No audio runs: whichever thread sets a parameter applies what is pending,
// and none of it is lost when two do so at once.
TEST(LiveUseSuspended, TwoThreadsSettingParametersLeaveTheChannelsAsTheTableSays) {
    CVarekVST vst(&quietHost);
    auto setter = [&vst](unsigned seed) {
        RandomSetting random(seed);
        for (int k = 0; k < 20000; ++k) {
            VstInt32 index;
            float value;
            random.next(index, value);
            vst.setParameter(index, value);
            if (k % 1000 == 0) vst.setSampleRate(k % 2000 ? 48000.0f : 96000.0f);
        }
    };
    std::thread ui(setter, 21u), automation(setter, 22u);
    ui.join();
    automation.join();

    expectChannelsFollowTheTable(vst);
}

// Two threads each set a parameter at the same moment while no audio runs:
// once both have returned, nothing may be left pending, whichever of them
// held the channels and whichever looked last.
TEST(LiveUseSuspended, NothingStaysPendingOnceBothSettersHaveReturned) {
    struct PendingVST : CVarekVST {
        PendingVST() : CVarekVST(&quietHost) {}
        std::uint32_t pending() const { return pendingSettings.load(); }
    } vst;
    constexpr int kRounds = 20000;
    std::atomic<int> go{0}, returned{0};
    auto setter = [&](VstInt32 index) {
        for (int round = 1; round <= kRounds; ++round) {
            while (go.load() < round) std::this_thread::yield();
            vst.setParameter(index, (round % 100) / 100.0f);
            ++returned;
        }
    };
    std::thread first(setter, kParamThreshold), second(setter, kParamRange);
    int stuck = 0;
    for (int round = 1; round <= kRounds; ++round) {
        go.store(round);
        while (returned.load() < 2 * round) std::this_thread::yield();
        if (vst.pending() != 0) ++stuck;
    }
    first.join();
    second.join();
    EXPECT_EQ(stuck, 0) << "rounds that left a setting pending";
    expectChannelsFollowTheTable(vst);
}

}  // namespace
}  // namespace editortest

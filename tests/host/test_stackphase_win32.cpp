// Hosts call the DLL with whatever stack alignment their own code keeps (a
// 32-bit host may keep only 4 bytes; a 64-bit one may be in either half of
// a 32-byte line). Processing must not fault and must give the same bits at
// every such phase: in the DLL on its own path, and in the code it links on
// each instruction-set path.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "dsp/simdpaths.h"
#include "plugin/parameterinfo.h"
#include "plugin/varekvst.h"
#include "support/stackphase.h"
#include "support/testhost.h"

namespace {

constexpr int kFrames = 4096;
constexpr int kBlock = 1024;

struct Block {
    AEffect* effect;
    float* in[2];
    float* out[2];
};

void processBlock(void* data) {
    Block* b = static_cast<Block*>(data);
    b->effect->processReplacing(b->effect, b->in, b->out, kBlock);
}

// A saw with noise bursts, made with + and * alone.
std::vector<float> input(int channel) {
    std::vector<float> v(kFrames);
    std::uint32_t noise = 7u + static_cast<std::uint32_t>(channel);
    for (int i = 0; i < kFrames; ++i) {
        noise = noise * 1664525u + 1013904223u;
        const float n = static_cast<float>(noise >> 8) * 0x1p-24f - 0.5f;
        const float saw = static_cast<float>(i % 160) * (1.0f / 80.0f) - 1.0f;
        v[static_cast<std::size_t>(i)] = 0.3f * saw + ((i / 512) % 2 ? 0.6f * n : 0.0f);
    }
    return v;
}

// Both outputs' bits over all blocks, each block called at phase (or
// directly when phase is negative), with the side-chain in mode filterMode.
std::vector<std::uint32_t> render(TestHost& host, int phase, float filterMode) {
    host.unload();
    EXPECT_TRUE(host.load());
    std::vector<std::uint32_t> bits;
    if (!host.effect()) return bits;
    host.start(48000.0f, kBlock);
    host.setParameter(kParamThreshold, 0.8f);
    host.setParameter(kParamRange, 0.9f);
    host.setParameter(kParamFilterMode, filterMode);
    std::vector<float> in[2] = {input(0), input(1)}, out[2];
    for (std::vector<float>& o : out) o.resize(kFrames);
    for (int pos = 0; pos < kFrames; pos += kBlock) {
        Block b{host.effect(),
                {in[0].data() + pos, in[1].data() + pos},
                {out[0].data() + pos, out[1].data() + pos}};
        if (phase < 0)
            processBlock(&b);
        else
            callWithStackPhase(&processBlock, &b, static_cast<unsigned>(phase));
    }
    for (const std::vector<float>& o : out)
        for (float f : o) {
            std::uint32_t u;
            std::memcpy(&u, &f, sizeof(u));
            bits.push_back(u);
        }
    host.unload();
    return bits;
}

void expectAlikeAtEveryPhase(TestHost& host) {
    for (float filterMode : {0.0f, 1.0f}) {
        const std::vector<std::uint32_t> direct = render(host, -1, filterMode);
        ASSERT_EQ(direct.size(), 2u * kFrames);
        for (unsigned phase = 0; phase < 32; phase += stackPhaseStep())
            EXPECT_EQ(render(host, static_cast<int>(phase), filterMode), direct)
                << "stack " << phase << " bytes past a 32-byte boundary, filter mode "
                << filterMode;
    }
}

AEffect* linkedMain(audioMasterCallback audioMaster) {
    return effectEntry(audioMaster);
}

}  // namespace

TEST(HostStack, DllProcessesAlikeAtEveryStackPhase) {
    TestHost host;
    expectAlikeAtEveryPhase(host);
}

class StackOnEachPath : public OnEachPath {};

TEST_P(StackOnEachPath, LinkedCodeProcessesAlikeAtEveryStackPhase) {
    TestHost host(&linkedMain);
    expectAlikeAtEveryPhase(host);
}

QZ_ON_EACH_PATH(StackOnEachPath);

// qz-hostbench MODULE [ROUNDS]: the speed of a built plug-in module, loaded
// and driven through `main` and processReplacing as a host drives it, with
// flush-to-zero and denormals-are-zero on as hosts set them. One program for
// every platform the module is built for, so the Linux .so and the Windows
// DLLs (under Wine) run the same host loop on the same samples: 60 s of
// 48 kHz stereo in 512-frame blocks. Prints one line per setting: its name
// and the best of ROUNDS passes in ns per stereo frame.
#include <xmmintrin.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/vst/aeffect.h"
#include "plugin/parameterinfo.h"
#include "support/moduleloader.h"

namespace {

constexpr int kRate = 48000;
constexpr int kBlock = 512;
constexpr int kFrames = kRate * 60;

struct Setting {
    const char* name;
    std::vector<std::pair<VstInt32, float>> parameters;  // after the factory setting
};

const Setting kSettings[] = {
    {"defaults", {}},
    {"band-pass", {{kParamThreshold, 0.5f}, {kParamRange, 0.8f}, {kParamFilterMode, 1.0f}}},
    {"heavy", {{kParamThreshold, 1.0f}, {kParamRange, 1.0f}, {kParamFilterMode, 1.0f}}},
};

// A 150 Hz saw under 6-9 kHz noise bursts (120 ms every 400 ms), made with
// + and * alone so that every platform makes the same samples: a linear
// congruential noise through two band-pass sections at 7.35 kHz (Q 2.4).
struct Stereo {
    std::vector<float> left, right;
};

Stereo testSignal() {
    Stereo s{std::vector<float>(kFrames), std::vector<float>(kFrames)};
    const double b0 = 0.14596847783365804, a1 = -0.9766498840591512, a2 = 0.7080630443326841;
    const int burstEvery = kRate * 4 / 10, burstLength = kRate * 12 / 100;
    for (int c = 0; c < 2; ++c) {
        std::vector<float>& v = c == 0 ? s.left : s.right;
        std::uint32_t noise = 11u + static_cast<std::uint32_t>(c);
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0, u1 = 0, u2 = 0, z1 = 0, z2 = 0;
        double phase = 0.1 * c;
        for (int i = 0; i < kFrames; ++i) {
            noise = noise * 1664525u + 1013904223u;
            // Uniform in -0.5..0.5, scaled to unit variance.
            const double x = (static_cast<double>(noise >> 8) * 0x1p-24 - 0.5) * 3.4641016151377544;
            const double y = b0 * x - b0 * x2 - a1 * y1 - a2 * y2;
            x2 = x1, x1 = x, y2 = y1, y1 = y;
            const double z = b0 * y - b0 * u2 - a1 * z1 - a2 * z2;
            u2 = u1, u1 = y, z2 = z1, z1 = z;
            const int inBurst = i % burstEvery;
            const double p = static_cast<double>(inBurst) / burstLength;
            const double burst = inBurst < burstLength ? 4 * p * (1 - p) : 0.0;
            phase += 150.0 / kRate;
            if (phase >= 1.0) phase -= 1.0;
            v[static_cast<std::size_t>(i)] =
                static_cast<float>(0.3 * (2 * phase - 1) + 0.35 * burst * z);
        }
    }
    return s;
}

VstIntPtr hostCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

typedef AEffect* (*MainProc)(audioMasterCallback);

void processAll(AEffect* effect, const Stereo& in, std::vector<float>& outL,
                std::vector<float>& outR) {
    for (int pos = 0; pos + kBlock <= kFrames; pos += kBlock) {
        float* inputs[2] = {const_cast<float*>(in.left.data()) + pos,
                            const_cast<float*>(in.right.data()) + pos};
        float* outputs[2] = {outL.data(), outR.data()};
        effect->processReplacing(effect, inputs, outputs, kBlock);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s MODULE [ROUNDS]\n", argv[0]);
        return 2;
    }
    const int rounds = argc == 3 ? std::atoi(argv[2]) : 5;
    if (rounds < 1) return 2;
    void* module = openModule(argv[1]);
    if (!module) return 1;
    MainProc entry = reinterpret_cast<MainProc>(moduleSymbol(module, "main"));
    if (!entry) {
        std::fprintf(stderr, "%s exports no main\n", argv[1]);
        return 1;
    }
    _mm_setcsr(_mm_getcsr() | 0x8040);  // flush to zero, denormals are zero
    const Stereo in = testSignal();
    std::vector<float> outL(kBlock), outR(kBlock);
    for (const Setting& setting : kSettings) {
        AEffect* effect = entry(&hostCallback);
        if (!effect) {
            std::fprintf(stderr, "%s made no instance\n", argv[1]);
            return 1;
        }
        effect->dispatcher(effect, effOpen, 0, 0, nullptr, 0.0f);
        effect->dispatcher(effect, effSetSampleRate, 0, 0, nullptr, static_cast<float>(kRate));
        effect->dispatcher(effect, effSetBlockSize, 0, kBlock, nullptr, 0.0f);
        effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0.0f);
        for (const auto& [index, value] : setting.parameters)
            effect->setParameter(effect, index, value);
        processAll(effect, in, outL, outR);  // warm: caches, tables, meters
        double best = 0;
        for (int r = 0; r < rounds; ++r) {
            const auto start = std::chrono::steady_clock::now();
            processAll(effect, in, outL, outR);
            const std::chrono::duration<double, std::nano> took =
                std::chrono::steady_clock::now() - start;
            const double perFrame = took.count() / kFrames;
            if (r == 0 || perFrame < best) best = perFrame;
        }
        std::printf("%s %.3f\n", setting.name, best);
        effect->dispatcher(effect, effMainsChanged, 0, 0, nullptr, 0.0f);
        effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
    }
    closeModule(module);
    return 0;
}

// processReplacing of one instance at 48 kHz stereo in 512-frame blocks,
// driven through the AEffect record as a host does.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "plugin/varekvst.h"

namespace {
constexpr float kRate = 48000.0f;
constexpr int kBlock = 512;
constexpr int kSeconds = 2;

VstIntPtr hostCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

enum Signal { kSilence, kSpeech, kHeavy, kAutomated };

std::vector<float> makeSignal(Signal kind, int channel) {
    std::vector<float> v(static_cast<std::size_t>(kRate) * kSeconds, 0.0f);
    if (kind == kSilence) return v;
    std::mt19937 rng(17 + channel);
    std::normal_distribution<float> noise(0.0f, 1.0f);
    for (std::size_t i = 0; i < v.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        if (kind == kSpeech) {
            // Voiced, syllable-shaped, nothing above a few kHz.
            const double f0 = 140.0 + 10.0 * std::sin(2 * M_PI * 5.0 * t);
            const double env = 0.5 + 0.5 * std::sin(2 * M_PI * 3.0 * t);
            double s = 0;
            for (int h = 1; h <= 8; ++h) s += std::sin(2 * M_PI * f0 * h * t) / h;
            v[i] = static_cast<float>(0.2 * env * s);
        } else {
            v[i] = 0.5f * noise(rng);  // broadband: always over the threshold
        }
    }
    return v;
}

void run(benchmark::State& state, Signal kind) {
    AEffect* effect = effectEntry(&hostCallback);
    effect->dispatcher(effect, effOpen, 0, 0, nullptr, 0.0f);
    effect->dispatcher(effect, effSetSampleRate, 0, 0, nullptr, kRate);
    effect->dispatcher(effect, effSetBlockSize, 0, kBlock, nullptr, 0.0f);
    effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0.0f);
    if (kind == kHeavy || kind == kAutomated) {
        effect->setParameter(effect, 2, 1.0f);  // threshold -60 dB
        effect->setParameter(effect, 3, 1.0f);  // full range
        effect->setParameter(effect, 7, 1.0f);  // band-pass
    }
    std::vector<float> inL = makeSignal(kind, 0), inR = makeSignal(kind, 1);
    std::vector<float> outL(kBlock), outR(kBlock);
    std::size_t pos = 0;
    float frequency = 0.0f;
    for (auto _ : state) {
        if (pos + kBlock > inL.size()) pos = 0;
        if (kind == kAutomated) {
            // Host automation between blocks: a new filter design for each.
            frequency = frequency >= 1.0f ? 0.0f : frequency + 1.0f / 64.0f;
            effect->setParameter(effect, 4, frequency);
        }
        float* in[2] = {inL.data() + pos, inR.data() + pos};
        float* out[2] = {outL.data(), outR.data()};
        effect->processReplacing(effect, in, out, kBlock);
        benchmark::DoNotOptimize(outL.data());
        benchmark::ClobberMemory();
        pos += kBlock;
    }
    const double frames = static_cast<double>(state.iterations()) * kBlock;
    state.SetItemsProcessed(static_cast<int64_t>(frames));
    state.counters["ns_per_frame"] = benchmark::Counter(
        frames * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // Seconds of audio per second of processing.
    state.counters["realtime_x"] = benchmark::Counter(frames / kRate, benchmark::Counter::kIsRate);
    effect->dispatcher(effect, effMainsChanged, 0, 0, nullptr, 0.0f);
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
}
}  // namespace

BENCHMARK_CAPTURE(run, silence, kSilence);
BENCHMARK_CAPTURE(run, speech_default, kSpeech);
BENCHMARK_CAPTURE(run, heavy_reduction, kHeavy);
BENCHMARK_CAPTURE(run, heavy_automated_frequency, kAutomated);

BENCHMARK_MAIN();

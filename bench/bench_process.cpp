// Speed of processReplacing, driven through the AEffect record as a host
// drives it: 60 s of 48 kHz stereo (a 150 Hz saw under 6-9 kHz noise bursts)
// in 512-frame blocks, for each setting on each instruction-set path, beside
// two yardsticks measured in the same run: a plain copy of the buffers, and
// a floor loop that runs only the chains a frame cannot do without (both
// filter sections, the window sum, the meter and the five followers) in the
// fastest exact form. A table of ratios to those closes the run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/benchsignal.h"
#include "dsp/simdpath.h"
#include "plugin/varekvst.h"

namespace {
using bench::kBlock;
using bench::kFrames;
using bench::kRate;
using bench::Stereo;

VstIntPtr hostCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

struct Case {
    const char* name;
    // (parameter index, normalised value) after the factory setting
    std::vector<std::pair<VstInt32, float>> parameters;
    bool silent;
    bool automateFrequency;  // host automation between blocks: a new filter design for each
    // Seconds of the test signal processed at the defaults before the
    // parameters are set, then 30 s of the case's signal with them, untimed:
    // as it runs after audio, with the followers settled where the guard
    // holds them (never +0 again) and the meter where the audio left it.
    int afterAudio = 0;
    // The parameters set before that audio instead: silence after de-essing,
    // with the meters and a window sum held where the reductions left them.
    bool setBeforeAudio = false;
};

const Case kCases[] = {
    {"default", {}, false, false},
    {"bandpass",
     {{kParamThreshold, 0.5f}, {kParamRange, 0.8f}, {kParamFilterMode, 1.0f}},
     false,
     false},
    {"heavy",
     {{kParamThreshold, 1.0f}, {kParamRange, 1.0f}, {kParamFilterMode, 1.0f}},
     false,
     false},
    {"automated",
     {{kParamThreshold, 1.0f}, {kParamRange, 1.0f}, {kParamFilterMode, 1.0f}},
     false,
     true},
    {"listen", {{kParamListen, 1.0f}}, false, false},
    {"bypass", {{kParamBypass, 1.0f}}, false, false},
    {"bypass-after-audio", {{kParamBypass, 1.0f}}, false, false, 2},
    {"silence", {}, true, false},
    {"silence-after-audio", {}, true, false, 2},
    {"silence-after-de-essing",
     {{kParamThreshold, 1.0f}, {kParamRange, 1.0f}, {kParamFilterMode, 1.0f}},
     true,
     false,
     2,
     true},
};

void plugin(benchmark::State& state, const Case& c, dsp::SimdPath path) {
    if (!dsp::setForcedPath(path)) {
        state.SkipWithError("this processor cannot run the path");
        return;
    }
    AEffect* effect = effectEntry(&hostCallback);
    effect->dispatcher(effect, effOpen, 0, 0, nullptr, 0.0f);
    effect->dispatcher(effect, effSetSampleRate, 0, 0, nullptr, kRate);
    effect->dispatcher(effect, effSetBlockSize, 0, kBlock, nullptr, 0.0f);
    effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0.0f);
    const Stereo& in = c.silent ? bench::silentSignal() : bench::testSignal();
    std::vector<float> outL(kBlock), outR(kBlock);
    auto run = [&](const Stereo& x, int from, int to) {
        for (int pos = from; pos + kBlock <= to; pos += kBlock) {
            float* inputs[2] = {const_cast<float*>(x.left.data()) + pos,
                                const_cast<float*>(x.right.data()) + pos};
            float* outputs[2] = {outL.data(), outR.data()};
            effect->processReplacing(effect, inputs, outputs, kBlock);
        }
    };
    const int audio = c.afterAudio * static_cast<int>(kRate);
    auto setParameters = [&] {
        for (const auto& [index, value] : c.parameters) effect->setParameter(effect, index, value);
    };
    if (c.setBeforeAudio) setParameters();
    if (audio > 0) run(bench::testSignal(), 0, audio);
    if (!c.setBeforeAudio) setParameters();
    if (audio > 0) run(in, audio, audio + 30 * static_cast<int>(kRate));
    float frequency = 0.0f;
    for (auto _ : state) {
        for (int pos = 0; pos + kBlock <= kFrames; pos += kBlock) {
            if (c.automateFrequency) {
                frequency = frequency >= 1.0f ? 0.0f : frequency + 1.0f / 64.0f;
                effect->setParameter(effect, kParamFrequency, frequency);
            }
            float* inputs[2] = {const_cast<float*>(in.left.data()) + pos,
                                const_cast<float*>(in.right.data()) + pos};
            float* outputs[2] = {outL.data(), outR.data()};
            effect->processReplacing(effect, inputs, outputs, kBlock);
            benchmark::ClobberMemory();
        }
    }
    bench::setFrameCounters(state);
    effect->dispatcher(effect, effMainsChanged, 0, 0, nullptr, 0.0f);
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
    dsp::clearForcedPath();
}

void plainCopy(benchmark::State& state) {
    const Stereo& in = bench::testSignal();
    std::vector<float> outL(kBlock), outR(kBlock);
    for (auto _ : state) {
        for (int pos = 0; pos + kBlock <= kFrames; pos += kBlock) {
            std::memcpy(outL.data(), in.left.data() + pos, kBlock * sizeof(float));
            std::memcpy(outR.data(), in.right.data() + pos, kBlock * sizeof(float));
            benchmark::ClobberMemory();
        }
    }
    bench::setFrameCounters(state);
}

// Keeps the fastest repetition of each benchmark for the closing table: on a
// shared machine the slower ones measure the neighbours.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
            const auto it = run.counters.find("ns_per_frame");
            if (it == run.counters.end()) continue;
            const std::string name = run.run_name.function_name;
            const auto known = nsPerFrame.find(name);
            if (known == nsPerFrame.end() || it->second.value < known->second)
                nsPerFrame[name] = it->second.value;
        }
    }
    std::map<std::string, double> nsPerFrame;
};

const char* pathName(dsp::SimdPath p) {
    return p == dsp::SimdPath::kAvx2 ? "avx2" : "sse2";
}

}  // namespace

int main(int argc, char** argv) {
    // Repetitions interleaved at random, so that a busy moment of the machine
    // does not fall on one case only; flags given on the command line win.
    std::vector<char*> args(argv, argv + argc);
    char repetitions[] = "--benchmark_repetitions=5";
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    char minTime[] = "--benchmark_min_time=0.2";
    args.insert(args.begin() + 1, {repetitions, interleave, minTime});
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    const bool fma = dsp::pathAvailable(dsp::SimdPath::kAvx2);
    benchmark::RegisterBenchmark("copy", plainCopy)->Unit(benchmark::kMillisecond);
    if (fma)
        benchmark::RegisterBenchmark("floor/fma", bench::floorLoopFma)
            ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("floor/sse2", bench::floorLoopSse2)->Unit(benchmark::kMillisecond);
    const dsp::SimdPath paths[] = {dsp::SimdPath::kSse2, dsp::SimdPath::kAvx2};
    for (const dsp::SimdPath p : paths) {
        for (const Case& c : kCases) {
            const std::string name = std::string(c.name) + "/" + pathName(p);
            benchmark::RegisterBenchmark(name.c_str(), [&c, p](benchmark::State& s) {
                plugin(s, c, p);
            })->Unit(benchmark::kMillisecond);
        }
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const auto& ns = reporter.nsPerFrame;
    auto find = [&](const std::string& k) {
        const auto it = ns.find(k);
        return it == ns.end() ? 0.0 : it->second;
    };
    const double copy = find("copy");
    const double floor = fma ? find("floor/fma") : find("floor/sse2");
    std::printf("\nns per stereo frame, and ratios to the floor loop (%s) and the plain copy\n",
                fma ? "fma" : "sse");
    std::printf("%-30s %10s %10s %10s\n", "case", "ns/frame", "x floor", "x copy");
    for (const auto& [name, value] : ns) {
        std::printf("%-30s %10.3f %10.3f %10.3f\n", name.c_str(), value,
                    floor > 0 ? value / floor : 0.0, copy > 0 ? value / copy : 0.0);
    }
    benchmark::Shutdown();
    return 0;
}

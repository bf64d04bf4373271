// What every benchmark of the suite runs on: 60 s of 48 kHz stereo in
// 512-frame blocks.
#pragma once

#include <benchmark/benchmark.h>

#include <vector>

namespace bench {

constexpr float kRate = 48000.0f;
constexpr int kBlock = 512;
constexpr int kSeconds = 60;
constexpr int kFrames = static_cast<int>(kRate) * kSeconds;

struct Stereo {
    std::vector<float> left, right;
};

// A 150 Hz saw under 6-9 kHz noise bursts.
const Stereo& testSignal();
const Stereo& silentSignal();

// ns per stereo frame and the real-time factor, for runs of whole signals.
void setFrameCounters(benchmark::State& state);

// The floor loop's yardstick (floorloop.h), one build per instruction set.
void floorLoopSse2(benchmark::State& state);
void floorLoopFma(benchmark::State& state);

}  // namespace bench

// The stereo frame loop in one pass: input guard, both channels' side-chains,
// levels, windows, meters and gains, the master gain and the five peak
// followers, frame by frame with every recursion held in registers. It gives
// bit for bit what the per-sample steps give. One build per instruction set;
// the processor decides which runs (dsp/simdpath.h).
#pragma once

#include <atomic>
#include <cstdint>

class COrviDeEsser;
struct Biquad;

namespace dsp {

// What the pass reads and updates of one channel.
struct FusedChannel {
    const COrviDeEsser* channel;  // its level and gain for the rare lanes done one by one
    Biquad* highPass;
    Biquad* lowPass;
    const float* logTable;
    float* ring;
    std::uint32_t ringPos;
    std::uint32_t windowLength;
    double threshold;
    double range;
    // A side-chain magnitude above this has a level above the threshold,
    // one at or below it has not.
    float overMagnitude;
    bool listening;
    float windowSum;
    float meter;
    float sideChain;
    float levelDb;
    float reduction;
};

struct FusedPeaks {
    float in, inRight, out, outRight, reduction;
};

struct FusedControls {
    const std::atomic<float>* bypass;  // the pass stops before a frame where it is 0.5 or more
    const std::atomic<float>* masterGain;
    double peakDecay;
};

// Frames from the inputs to the outputs (which may be the inputs) until n
// are done or bypass is asked for; returns how many were done. The two
// channels are both in band-pass mode or both in high-pass mode.
int fusedPairRun(FusedChannel& left, FusedChannel& right, bool bandPass, const float* inLeft,
                 const float* inRight, float* outLeft, float* outRight, int n, FusedPeaks& peaks,
                 const FusedControls& controls);

// The largest side-chain magnitude whose level (through logTable) is not
// above thresholdDb.
float overMagnitude(const COrviDeEsser& channel, double thresholdDb);

// One build each; fusedPairRun picks.
int fusedPairSse2(FusedChannel& left, FusedChannel& right, bool bandPass, const float* inLeft,
                  const float* inRight, float* outLeft, float* outRight, int n, FusedPeaks& peaks,
                  const FusedControls& controls);
int fusedPairAvx2(FusedChannel& left, FusedChannel& right, bool bandPass, const float* inLeft,
                  const float* inRight, float* outLeft, float* outRight, int n, FusedPeaks& peaks,
                  const FusedControls& controls);

}  // namespace dsp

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
    const float* decadeLevels;  // COrviDeEsser::decadeLevels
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

// What the caller knows between passes of two windows (rings) it owns: that
// each holds only +0 over its length. Found by a scan from rest; it stays
// true while frames only rest (they write no window) and is dropped before
// any frame that may write one.
struct QuietWindows {
    bool known = false;
    bool allZero = false;
    const float* left = nullptr;
    const float* right = nullptr;
    std::uint32_t lengthLeft = 0, lengthRight = 0;
};

struct FusedControls {
    const std::atomic<float>* bypass;  // the pass stops before a frame where it is 0.5 or more
    const std::atomic<float>* masterGain;
    double peakDecay;
    // The caller's, for windows that only this pass and the caller touch;
    // null: the leaving values are looked at frame by frame.
    QuietWindows* quiet = nullptr;
};

struct FusedFrames {
    const float* inLeft;
    const float* inRight;
    float* outLeft;  // may be the inputs
    float* outRight;
    float* resultsLeft;  // 1 - meter per frame, for the channels alone
    float* resultsRight;
    int n;
};

// With peaks and controls, the instance's stereo loop: frames until n are
// done or bypass is asked for. Without them (both null), the two channels
// alone, as process on each frame of each side, with their results. Returns
// the frames done. Both channels are in band-pass mode or both are not.
int fusedPairRun(FusedChannel& left, FusedChannel& right, bool bandPass, const FusedFrames& frames,
                 FusedPeaks* peaks, const FusedControls* controls);

// The largest side-chain magnitude whose level (through the channel's table)
// is not above thresholdDb.
float overMagnitude(const COrviDeEsser& channel, double thresholdDb);

// One build each; fusedPairRun picks.
int fusedPairSse2(FusedChannel& left, FusedChannel& right, bool bandPass, const FusedFrames& frames,
                  FusedPeaks* peaks, const FusedControls* controls);
int fusedPairAvx2(FusedChannel& left, FusedChannel& right, bool bandPass, const FusedFrames& frames,
                  FusedPeaks* peaks, const FusedControls* controls);

}  // namespace dsp

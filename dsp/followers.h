// What the stereo loop measures around the two channels: the input guard,
// and the five peak followers the meters are read from.
#pragma once

#include <atomic>

#include "dsp/fusedpair.h"

// n samples from in to out, a NaN or infinite sample taken as silence, each
// through the denormal guard. One bad sample would otherwise poison the
// filters and the window sum for ever.
void guardInputs(const float* in, float* out, int n);

// Input and output peaks of both sides merged and of the right side alone,
// and the peak of the linked gain reduction. Written by the audio thread,
// read by the editor's idle.
class CPeakFollowers {
public:
    CPeakFollowers();

    // Factor by which a follower falls each sample it is not raised.
    void setDecay(double decay) { peakDecay = decay; }
    double getDecay() const { return peakDecay; }

    // n samples of the active path: the guarded inputs, the channels' results
    // (1 - meter) and the outputs as stored.
    void follow(const float* inLeft, const float* inRight, const float* resultsLeft,
                const float* resultsRight, const float* outLeft, const float* outRight, int n);
    // n samples of the bypass path: every follower falls.
    void fall(int n);

    // All five at once, for a pass that carries them itself.
    dsp::FusedPeaks peaks() const {
        return {getInPeak(), getInPeakRight(), getOutPeak(), getOutPeakRight(), getReductionPeak()};
    }
    void setPeaks(const dsp::FusedPeaks& p) {
        inPeak.store(p.in, std::memory_order_relaxed);
        inPeakRight.store(p.inRight, std::memory_order_relaxed);
        outPeak.store(p.out, std::memory_order_relaxed);
        outPeakRight.store(p.outRight, std::memory_order_relaxed);
        reductionPeak.store(p.reduction, std::memory_order_relaxed);
    }

    float getInPeak() const { return inPeak.load(std::memory_order_relaxed); }
    float getInPeakRight() const { return inPeakRight.load(std::memory_order_relaxed); }
    float getOutPeak() const { return outPeak.load(std::memory_order_relaxed); }
    float getOutPeakRight() const { return outPeakRight.load(std::memory_order_relaxed); }
    float getReductionPeak() const { return reductionPeak.load(std::memory_order_relaxed); }

private:
    std::atomic<float> inPeak;
    std::atomic<float> inPeakRight;
    std::atomic<float> outPeak;
    std::atomic<float> outPeakRight;
    std::atomic<float> reductionPeak;
    double peakDecay;
};

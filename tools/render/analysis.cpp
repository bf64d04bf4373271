/*
 * Measures levels and gain reduction by comparing a run's input with its output, then summarises
 * where the reduction took place. addInterleaved accumulates squares and peaks per channel, and
 * closeFrame turns them into one LevelFrame and resets them each time a frame fills. finish must
 * follow the last buffer, since it closes the partial frame and fills in the RMS and mean figures.
 * findSibilance works afterwards on the finished list of frames.
 */
#include "tools/render/analysis.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
// Below -100 dBFS a frame is taken as silence: nothing to reduce.
constexpr double kSilentMeanSquare = 1e-10;
// A reduction so deep the output underflowed to nothing.
constexpr double kDeepestReductionDb = 150.0;

// A single NaN or infinity would spoil every sum it entered, so it counts as zero and is tallied.
inline float finiteOrZero(float v, long long& count) {
    if (std::isfinite(v)) return v;
    ++count;
    return 0.0f;
}
}  // namespace

double toDb(double linear) {
    return linear > 0.0 ? 20.0 * std::log10(linear) : -std::numeric_limits<double>::infinity();
}

// A frame is a hundredth of a second, 441 samples at 44100 Hz. The minimum of 1 matters below 100
// Hz, where a length of 0 would never equal filled_.
LevelAnalysis::LevelAnalysis(int channels, int sampleRate, double masterGain, bool measureReduction,
                             bool countClipping)
    : channels_(channels),
      sampleRate_(sampleRate),
      frameLength_(std::max(1, sampleRate / 100)),
      masterGain_(masterGain),
      measureReduction_(measureReduction),
      countClipping_(countClipping) {
    summary_.sampleRate = sampleRate;
    summary_.channels = channels;
    summary_.reductionMeasured = measureReduction;
}

// The per-channel sums have room for two channels, so channels_ must not exceed 2. Frames may span
// calls, as filled_ carries over.
void LevelAnalysis::addInterleaved(const float* input, const float* output, int frames) {
    const int n = channels_;
    long long ignored = 0;
    for (int i = 0; i < frames; ++i) {
        for (int c = 0; c < n; ++c) {
            const float x = finiteOrZero(input[i * n + c], summary_.nonFiniteInput);
            const float y = finiteOrZero(output[i * n + c], ignored);
            inSq_[c] += double(x) * x;
            outSq_[c] += double(y) * y;
            inPeak_ = std::max(inPeak_, std::fabs(x));
            outPeak_ = std::max(outPeak_, std::fabs(y));
            if (countClipping_ && std::fabs(y) > 1.0f) ++summary_.clipped;
        }
        if (++filled_ == frameLength_) closeFrame();
    }
    summary_.frames += frames;
}

void LevelAnalysis::closeFrame() {
    // Nothing pending, as when the run ended on a frame boundary; going on would divide by zero.
    if (filled_ == 0) return;
    LevelFrame f;
    double in = 0, out = 0, reduction = 0;
    for (int c = 0; c < channels_; ++c) {
        in += inSq_[c];
        out += outSq_[c];
        if (measureReduction_ && inSq_[c] / filled_ > kSilentMeanSquare) {
            // Dividing by the master gain leaves the plug-in's own gain: equal input and output
            // RMS with a master gain of 2 gives 0.5, a reduction of 6.02 dB.
            const double gain = std::sqrt(outSq_[c] / inSq_[c]) / masterGain_;
            const double r = gain > 0.0 ? -toDb(gain) : kDeepestReductionDb;
            // Starting from 0, the maximum ignores channels that got louder.
            reduction = std::max(reduction, std::min(r, kDeepestReductionDb));
        }
        inSq_[c] = outSq_[c] = 0;
    }
    // Uses filled_, not frameLength_, so a short last frame gets its true RMS.
    const double n = double(filled_) * channels_;
    f.inRms = static_cast<float>(std::sqrt(in / n));
    f.outRms = static_cast<float>(std::sqrt(out / n));
    f.inPeak = inPeak_;
    f.outPeak = outPeak_;
    f.reductionDb = static_cast<float>(reduction);
    frames_.push_back(f);

    totalInSq_ += in;
    totalOutSq_ += out;
    reductionSum_ += reduction;
    if (reduction > 1.0) ++above1Db_;
    summary_.inPeak = std::max<double>(summary_.inPeak, inPeak_);
    summary_.outPeak = std::max<double>(summary_.outPeak, outPeak_);
    summary_.maxReductionDb = std::max(summary_.maxReductionDb, reduction);
    inPeak_ = outPeak_ = 0;
    filled_ = 0;
}

void LevelAnalysis::finish() {
    closeFrame();
    const double samples = double(summary_.frames) * channels_;
    if (samples > 0) {
        // Taken from the summed squares, because averaging the frames' RMS values would give
        // another figure.
        summary_.inRms = std::sqrt(totalInSq_ / samples);
        summary_.outRms = std::sqrt(totalOutSq_ / samples);
    }
    if (!frames_.empty()) {
        summary_.meanReductionDb = reductionSum_ / double(frames_.size());
        summary_.shareAbove1Db = double(above1Db_) / double(frames_.size());
    }
}

// Reductions of 0, 2, 4, 0 and 1 dB give 2 stretches, a share of 3/5, an average of 2.33 dB and a
// largest of 4 dB.
Sibilance findSibilance(const std::vector<LevelFrame>& frames, double frameSeconds) {
    Sibilance s;
    s.measured = true;
    bool inside = false;
    long long count = 0;
    double sum = 0;
    for (const LevelFrame& f : frames) {
        const bool sibilant = f.reductionDb > kSibilantReductionDb;
        if (sibilant && !inside) ++s.stretches;
        inside = sibilant;
        if (!sibilant) continue;
        ++count;
        sum += f.reductionDb;
        s.largestReductionDb = std::max<double>(s.largestReductionDb, f.reductionDb);
    }
    if (!frames.empty()) s.share = double(count) / double(frames.size());
    s.seconds = double(count) * frameSeconds;
    if (count) s.averageReductionDb = sum / double(count);
    return s;
}

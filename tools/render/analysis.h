// Levels and gain reduction of a run, measured from the signal itself: in
// the processing path the plug-in multiplies each input sample by a gain
// (then by the master gain), so output over input, per 10 ms frame of RMS,
// is the reduction that was applied.
#pragma once

#include <vector>

struct LevelFrame {
    float inRms = 0, outRms = 0;    // linear, channels together
    float inPeak = 0, outPeak = 0;  // linear
    float reductionDb = 0;          // >= 0, the larger of the channels'
};

struct RunSummary {
    long long frames = 0;
    int sampleRate = 0;
    int channels = 0;
    double inPeak = 0, outPeak = 0, inRms = 0, outRms = 0;  // linear
    bool reductionMeasured = false;
    double maxReductionDb = 0, meanReductionDb = 0, shareAbove1Db = 0;
    long long nonFiniteInput = 0;
    long long clipped = 0;
    double seconds() const { return sampleRate > 0 ? double(frames) / sampleRate : 0.0; }
};

class LevelAnalysis {
public:
    // `masterGain` is the linear factor the plug-in applies after its own
    // gain; without `measureReduction` (bypass, listen) no reduction is read.
    LevelAnalysis(int channels, int sampleRate, double masterGain, bool measureReduction,
                  bool countClipping);
    // Interleaved buffers of the run's channel count, as read and written.
    void addInterleaved(const float* input, const float* output, int frames);
    void finish();

    const std::vector<LevelFrame>& frames() const { return frames_; }
    double frameSeconds() const { return double(frameLength_) / sampleRate_; }
    const RunSummary& summary() const { return summary_; }

private:
    void closeFrame();

    int channels_;
    int sampleRate_;
    int frameLength_;
    double masterGain_;
    bool measureReduction_;
    bool countClipping_;
    int filled_ = 0;
    double inSq_[2] = {}, outSq_[2] = {};
    float inPeak_ = 0, outPeak_ = 0;
    double totalInSq_ = 0, totalOutSq_ = 0, reductionSum_ = 0;
    long long above1Db_ = 0;
    std::vector<LevelFrame> frames_;
    RunSummary summary_;
};

// Where the plug-in worked: the stretches of frames whose reduction passes
// kSibilantReductionDb (the side-chain above the threshold), their share of
// the file, and the reduction on them.
constexpr double kSibilantReductionDb = 0.1;
struct Sibilance {
    bool measured = false;
    int stretches = 0;
    double share = 0, seconds = 0;
    double averageReductionDb = 0, largestReductionDb = 0;
};
Sibilance findSibilance(const std::vector<LevelFrame>& frames, double frameSeconds);

// 20 log10 of a linear level; -inf for silence.
double toDb(double linear);

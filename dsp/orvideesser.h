// One de-esser channel: a high-pass (optionally band-pass) side-chain, its
// level in dB, and a gain that is the windowed sum of the per-sample excess
// over the threshold scaled by the range, in hundredths of a dB.
#pragma once

#include <cstdint>

#include "dsp/fusedpair.h"

// One second-order section. fb1 and fb2 are the negated normalised
// denominator coefficients, so they are added in the filter sum.
struct Biquad {
    float fb1, fb2, b0, b1, b2, x1, x2, y1, y2;
};

class COrviDeEsser {
public:
    static constexpr std::int32_t kRingCapacity = 5000;
    static constexpr std::int32_t kLogTableSize = 9001;
    // The decades from 10^-3 up to 10, where the table serves.
    static constexpr std::int32_t kTableDecades = 4;

    explicit COrviDeEsser(double rate);
    virtual ~COrviDeEsser();
    COrviDeEsser(const COrviDeEsser&) = delete;
    COrviDeEsser& operator=(const COrviDeEsser&) = delete;

    // Empties the window; filters, meter and last values are kept.
    virtual void reset();
    // Both filter sections start from rest, as construction leaves them;
    // their coefficients are kept.
    void clearFilterStates();
    // Rate of the next filter design only; the window length stays.
    virtual void setRate(double rate);
    // The settings, in their units; the parameter description
    // (plugin/parameterinfo.h) forms them from the host's values.
    virtual void setThresholdDb(double db);
    // The depth in dB at full excess; see rangeDepthDb.
    virtual void setRangeDb(double db);
    // Designs both filters for the current rate.
    virtual void setFrequencyHz(double hz);
    virtual void setListen(bool on);
    virtual void setBandPass(bool on);
    // Returns 1 - meter.
    virtual float process(float x, float* out);
    // Stereo-linked: the larger (signed) input feeds the side-chain, one gain
    // for both sides.
    virtual float processLinked(float left, float right, float* outLeft, float* outRight);

    // process on n samples (n at most kMaxRun) of each of two channels, left
    // then right: the same outputs, results (1 - meter) and states, with the
    // two channels side by side. in and out may be the same buffer.
    static constexpr int kMaxRun = 64;
    static void processPair(COrviDeEsser& left, COrviDeEsser& right, const float* inLeft,
                            const float* inRight, float* outLeft, float* outRight,
                            float* resultsLeft, float* resultsRight, int n);
    // The instance's stereo loop over both channels in one pass
    // (dsp/fusedpair.h): frames until n are done or bypass is asked for;
    // returns how many were done, or -1 when the channels cannot share the
    // pass (unlike filter modes, a missing ring) and must go one by one.
    static int processFrames(COrviDeEsser& left, COrviDeEsser& right, const float* inLeft,
                             const float* inRight, float* outLeft, float* outRight, int n,
                             dsp::FusedPeaks& peaks, const dsp::FusedControls& controls);

    static void designLowPass(Biquad& q, float frequencyHz, float bandwidthOctaves, float rate);
    static void designHighPass(Biquad& q, float frequencyHz, float bandwidthOctaves, float rate);
    static float runBiquad(Biquad& q, float x);
    float levelToDb(float s) const;
    // x scaled by the gain of a window sum: float(exp(sum / 100 * ln(10) / 20) * x),
    // identical to forming it with std::exp.
    static float applyGain(float sum, float x);

    double getSampleRate() const { return sampleRate; }
    double getThreshold() const { return threshold; }
    double getFrequency() const { return frequency; }
    double getListen() const { return listen; }
    double getFilterMode() const { return filterMode; }
    double getRange() const { return range; }
    std::int32_t getWindowLength() const { return windowLength; }
    std::int32_t getRingPos() const { return ringPos; }
    float getWindowSum() const { return windowSum; }
    float getSideChain() const { return sideChain; }
    float getLevelDb() const { return levelDb; }
    float getReduction() const { return reduction; }
    float getMeter() const { return meter; }
    bool hasRing() const { return ring != nullptr; }
    const Biquad& getLowPass() const { return lowPass; }
    const Biquad& getHighPass() const { return highPass; }

protected:
    double sampleRate;
    double threshold;  // dB, 0 down to -60
    double frequency;  // Hz, 800 to 16000
    double listen;
    double filterMode;
    double range;  // reduction per dB of excess; <= 0 for controls in 0..1
    std::int32_t windowLength;
    std::int32_t ringPos;
    float windowSum;
    float sideChain;
    float levelDb;
    float reduction;
    float meter;
    float* ring;  // kRingCapacity reduction values; null if it could not be allocated
    Biquad lowPass;
    Biquad highPass;
    // log10 of 1 + i/1000. Entry 9000 (log10 10 = 1) serves the mantissas
    // just below 10, which the index offset sends one step past 8999. One
    // table serves every instance; the first one builds it.
    const float* logTable;

    // levelToDb of every table entry in each decade from 10^-3 up to 10:
    // entry d * kLogTableSize + i for decade 10^(d - 3). One table serves
    // every instance; the first one builds it.
    static const float* decadeLevels();

private:
    float filter(float x);
    float measure(float side, bool limitReduction);

    // The channels side by side, in the instance's loop (peaks and controls
    // given) or alone; -1 where they cannot share the pass.
    static int fusedPass(COrviDeEsser& left, COrviDeEsser& right, const dsp::FusedFrames& frames,
                         dsp::FusedPeaks* peaks, const dsp::FusedControls* controls);

    // Side-chain magnitudes above this have a level above the threshold.
    float overMagnitude;
};

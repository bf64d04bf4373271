/*
 * Chooses settings by measuring the input, then renders with them. renderTuned is the entry point:
 * it works on a copy of the job, may set the frequency from findSibilantFrequency, may set the
 * threshold from findThresholdForReduction, and ends in renderFile. The frequency search reads the
 * file once through a bank of filters, while the threshold search runs renderFile repeatedly
 * without writing audio. The frequency must be settled first, because the reduction at a given
 * threshold depends on it.
 */
#include "tools/render/tuning.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "tools/render/audiofile.h"

namespace {
constexpr double kLowestSibilantHz = 4000.0;
constexpr double kHighestSibilantHz = 10000.0;
// Centres lie a semitone apart. From 4000 Hz that makes 16 bands, the last near 9514 Hz, as the
// next would fall near 10079 Hz.
constexpr int kBandsPerOctave = 12;
// A 1/3-octave band-pass: Q = sqrt(2^(1/3)) / (2^(1/3) - 1).
const double kBandQ = std::sqrt(std::pow(2.0, 1.0 / 3.0)) / (std::pow(2.0, 1.0 / 3.0) - 1.0);
// The threshold is scanned from 0 to -60 dB in 2 dB steps, then the first
// step that reaches the target is bisected to 2^-12 of a step.
constexpr int kScanSteps = 30;
// Twelve halvings of a 2 dB step leave about 0.0005 dB, at the cost of up to twelve more renders.
constexpr int kBisectionSteps = 12;

std::string oneDecimal(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", v);
    return text;
}

// A second-order band-pass that sums the energy of its own output. Its gain at the centre is 1
// whatever the frequency, so the sums of different bands can be compared. The filter memory is
// separate for channels 0 and 1, while the energy is added over both. The coefficient b1 is zero
// for this shape and is left out.
struct BandPass {
    double b0 = 0, b2 = 0, a1 = 0, a2 = 0;
    double x1[2] = {}, x2[2] = {}, y1[2] = {}, y2[2] = {};
    double energy = 0;
    BandPass(double hz, double rate) {
        const double w0 = 2.0 * M_PI * hz / rate;
        const double alpha = std::sin(w0) / (2.0 * kBandQ);
        const double a0 = 1.0 + alpha;
        b0 = alpha / a0;
        b2 = -alpha / a0;
        a1 = -2.0 * std::cos(w0) / a0;
        a2 = (1.0 - alpha) / a0;
    }
    void add(double x, int c) {
        const double y = b0 * x + b2 * x2[c] - a1 * y1[c] - a2 * y2[c];
        // The older value has to be moved before the newer one overwrites it.
        x2[c] = x1[c];
        x1[c] = x;
        y2[c] = y1[c];
        y1[c] = y;
        energy += y * y;
    }
};
}  // namespace

bool findSibilantFrequency(const RenderJob& job, double& frequencyHz, std::string& error) {
    AudioReader reader;
    if (!reader.open(job.input, error, job.raw ? &*job.raw : nullptr)) return false;
    const double rate = reader.sampleRate();
    const int channels = reader.channels();
    std::vector<BandPass> bands;
    std::vector<double> centres;
    for (int k = 0;; ++k) {
        const double hz = kLowestSibilantHz * std::pow(2.0, double(k) / kBandsPerOctave);
        // The second limit keeps centres below half the sample rate. At 16000 Hz it is 7200 Hz,
        // which leaves 11 bands; at 8000 Hz it is 3600 Hz and no band remains, which is the error
        // below.
        if (hz > kHighestSibilantHz * 1.0001 || hz > 0.45 * rate) break;
        bands.emplace_back(hz, rate);
        centres.push_back(hz);
    }
    if (bands.empty()) {
        error = job.input + ": --frequency auto: at " + std::to_string(int(rate)) +
                " Hz the file holds nothing between 4 and 10 kHz";
        return false;
    }
    std::vector<float> buffer(std::size_t(16384) * channels);
    for (;;) {
        const long long n = reader.read(buffer.data(), 16384, error);
        if (n < 0) return false;
        if (n == 0) break;
        // The filters keep their memory from one block to the next, so the block size does not
        // affect the result.
        for (BandPass& b : bands)
            for (long long i = 0; i < n; ++i)
                for (int c = 0; c < channels; ++c) {
                    const float x = buffer[std::size_t(i * channels + c)];
                    // A NaN or infinity would stay in the filter's feedback and spoil the energy
                    // for the rest of the file, so such samples count as silence.
                    b.add(std::isfinite(x) ? x : 0.0, c);
                }
    }
    std::size_t best = 0;
    // The strict comparison lets the lower band win a tie. A silent file has zero energy
    // throughout and so gives 4000 Hz.
    for (std::size_t i = 1; i < bands.size(); ++i)
        if (bands[i].energy > bands[best].energy) best = i;
    frequencyHz = centres[best];
    return true;
}

// Searches in two stages, a coarse scan and then a bisection, with one full analysis of the input
// per threshold tried. The closest result seen is returned even if it misses the target; false
// means a render failed or had no reduction to measure.
bool findThresholdForReduction(const RenderJob& job, double targetDb, float& normalised,
                               double& reachedDb, std::string& error) {
    RenderJob probe = job;
    // The trial runs must leave no trace: no audio, no plot, no progress and no repeated warnings.
    probe.analyzeOnly = true;
    probe.plot.clear();
    probe.output.clear();
    probe.progress = nullptr;
    probe.warn = nullptr;
    // The average reduction on the sibilant stretches at a normalised threshold.
    auto reductionAt = [&](float n, double& db) {
        probe.settings.set(kParamThreshold, n);
        RenderReport report;
        if (!renderFile(probe, report, error)) return false;
        if (!report.summary.reductionMeasured) {
            error = job.input + ": --target-reduction: no reduction to measure (bypass or listen)";
            return false;
        }
        db = report.sibilance.averageReductionDb;
        return true;
    };
    // Normalised 0 is a 0 dB threshold (least reduction), 1 is -60 dB. The
    // reduction on the stretches is not monotonic in the threshold (once the
    // voice itself is touched the stretches grow and their average falls),
    // so the scan finds the gentlest step that reaches the target first.
    float best = 0.0f;
    double bestDb = 0, bestMiss = 0;
    // A negative high means that no scanned step has reached the target, and the bisection is then
    // skipped.
    float low = 0.0f, high = -1.0f;
    for (int step = 0; step <= kScanSteps; ++step) {
        const float n = static_cast<float>(double(step) / kScanSteps);
        double db = 0;
        if (!reductionAt(n, db)) return false;
        if (step == 0 || std::fabs(db - targetDb) < bestMiss) {
            bestMiss = std::fabs(db - targetDb);
            best = n;
            bestDb = db;
        }
        // The target now lies between low, the step before, and high. With a target of 6 dB, 5 dB
        // at -20 and 7 dB at -22, the first midpoint is -21 dB.
        if (db >= targetDb) {
            high = n;
            break;
        }
        low = n;
    }
    // Stops early on an exact hit. The best value is tracked apart from low and high, because the
    // last midpoint need not be the closest.
    for (int step = 0; high >= 0.0f && step < kBisectionSteps && bestMiss > 0.0; ++step) {
        const float mid = static_cast<float>(0.5 * (double(low) + double(high)));
        double db = 0;
        if (!reductionAt(mid, db)) return false;
        if (std::fabs(db - targetDb) < bestMiss) {
            bestMiss = std::fabs(db - targetDb);
            best = mid;
            bestDb = db;
        }
        if (db < targetDb)
            low = mid;
        else
            high = mid;
    }
    normalised = best;
    reachedDb = bestDb;
    return true;
}

bool renderTuned(const RenderJob& job, RenderReport& report, std::string& error) {
    RenderJob tuned = job;
    if (job.frequencyAuto) {
        double hz = 0;
        if (!findSibilantFrequency(job, hz, error)) return false;
        tuned.settings.set(kParamFrequency, frequencyNormalised(hz));
        report.autoFrequencyHz = hz;
    }
    if (job.targetReductionDb) {
        float n = 0;
        double reached = 0;
        // Takes the tuned copy rather than job, so the trials use the frequency just chosen.
        if (!findThresholdForReduction(tuned, *job.targetReductionDb, n, reached, error))
            return false;
        tuned.settings.set(kParamThreshold, n);
        report.chosenThresholdDb = thresholdDb(n);
        report.reachedReductionDb = reached;
        // A miss of more than half a decibel is a warning, not a failure: the render goes ahead
        // with the closest threshold.
        if (std::fabs(reached - *job.targetReductionDb) > 0.5 && job.warn)
            job.warn(job.input + ": --target-reduction " + oneDecimal(*job.targetReductionDb) +
                     ": no threshold reaches it; the closest gives " + oneDecimal(reached) +
                     " dB (a deeper --range or --mode bpf reaches further)");
    }
    return renderFile(tuned, report, error);
}

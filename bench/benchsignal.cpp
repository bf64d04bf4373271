/*
 * Builds the shared input of the benchmarks and turns their run times into comparable counters.
 * Each signal, and the floor loop's inputs, is a function-local static built on the first call and
 * handed out by const reference afterwards, so callers fetch it before their timed loop to keep
 * the building out of the measurement. The floor inputs are derived from the test signal by
 * running it through two real channels, so fetching them also builds that signal.
 */
#include "bench/benchsignal.h"

#include <cmath>
#include <random>

namespace bench {

// Noise through two band-pass sections at 7.35 kHz (about 6 to 9 kHz), in
// bursts of 120 ms every 400 ms with soft edges; a 150 Hz saw under it.
const Stereo& testSignal() {
    static const Stereo signal = [] {
        Stereo s{std::vector<float>(kFrames), std::vector<float>(kFrames)};
        const double w0 = 2 * M_PI * 7350.0 / kRate, q = 2.4;
        const double alpha = std::sin(w0) / (2 * q), a0 = 1 + alpha;
        const double b0 = alpha / a0, b2 = -alpha / a0;
        const double a1 = -2 * std::cos(w0) / a0, a2 = (1 - alpha) / a0;
        for (int c = 0; c < 2; ++c) {
            std::vector<float>& v = c == 0 ? s.left : s.right;
            // Fixed seeds, 11 and 12, give the two channels different noise that repeats from run
            // to run.
            std::mt19937 rng(11 + c);
            std::normal_distribution<double> noise(0.0, 1.0);
            double x1 = 0, x2 = 0, y1 = 0, y2 = 0, u1 = 0, u2 = 0, z1 = 0, z2 = 0;
            for (int i = 0; i < kFrames; ++i) {
                const double x = noise(rng);
                const double y = b0 * x + b2 * x2 - a1 * y1 - a2 * y2;
                // The older value moves first; the other order would lose x1 and y1 before x2 and
                // y2 took them.
                x2 = x1, x1 = x, y2 = y1, y1 = y;
                const double z = b0 * y + b2 * u2 - a1 * z1 - a2 * z2;
                u2 = u1, u1 = y, z2 = z1, z1 = z;
                const double t = static_cast<double>(i) / kRate;
                // At t = 0.46 s the remainder is 0.06, the phase 0.5 and the burst at its peak of
                // 1; at 0.6 s the phase is about 1.67 and the burst is 0.
                const double phase = std::fmod(t, 0.4) / 0.12;  // the burst from 0 to 1
                const double burst = phase < 1 ? std::sin(M_PI * phase) : 0.0;
                const double saw = 2 * std::fmod(t * 150.0 + 0.1 * c, 1.0) - 1;
                v[static_cast<std::size_t>(i)] = static_cast<float>(0.3 * saw + 0.35 * burst * z);
            }
        }
        return s;
    }();
    return signal;
}

const Stereo& silentSignal() {
    static const Stereo s{std::vector<float>(kFrames), std::vector<float>(kFrames)};
    return s;
}

void setFrameCounters(benchmark::State& state) {
    const double frames = static_cast<double>(state.iterations()) * kFrames;
    // The rate divides by the elapsed seconds and the inversion flips it: 2,880,000 frames in 28.8
    // ms give 0.00288 / 0.0288 = 0.1, shown as 10 ns.
    state.counters["ns_per_frame"] = benchmark::Counter(
        frames * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // Seconds of audio per second of processing.
    state.counters["realtime_x"] = benchmark::Counter(frames / kRate, benchmark::Counter::kIsRate);
}

}  // namespace bench

#include "bench/floorloop.h"
#include "dsp/orvideesser.h"
#include "plugin/parameterinfo.h"

namespace bench {

const FloorInputs& floorInputs() {
    static const FloorInputs f = [] {
        FloorInputs s;
        COrviDeEsser left(kRate), right(kRate);
        for (COrviDeEsser* c : {&left, &right}) {
            setChannelControl(*c, kParamFrequency, 0.6495607495307922);
            setChannelControl(*c, kParamThreshold, 0.5);
            setChannelControl(*c, kParamRange, 0.8);
            setChannelControl(*c, kParamFilterMode, 1.0);
        }
        // Both channels got the same controls, so the left one's coefficients serve both lanes.
        for (int k = 0; k < 2; ++k) {
            const Biquad& q = k == 0 ? left.getHighPass() : left.getLowPass();
            const float c[5] = {q.b0, q.b1, q.b2, q.fb1, q.fb2};
            for (int j = 0; j < 5; ++j) s.coefficients[k][j] = c[j];
        }
        const Stereo& in = testSignal();
        s.reductions.resize(2 * static_cast<std::size_t>(kFrames));
        // Frames run in order because the window carries earlier reductions forward; frame 3 fills
        // entries 6 and 7.
        for (int i = 0; i < kFrames; ++i) {
            float out;
            left.process(in.left[i], &out);
            right.process(in.right[i], &out);
            s.reductions[2 * i] = left.getReduction();
            s.reductions[2 * i + 1] = right.getReduction();
        }
        s.windowLength = left.getWindowLength();
        return s;
    }();
    return f;
}

}  // namespace bench

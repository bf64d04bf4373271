/*
 * Synthesises a four-second stereo signal in memory, with the same result for the same seeds and
 * constants. A sum of harmonics shaped by voiceEnvelope is gated by the kVoiced spans, and
 * filtered noise is gated by the kBursts spans. Each part is brought to its own level before the
 * two are added. The voice is the same in both channels, while the noise differs. demoBursts hands
 * out the same burst table, so measurements made on the signal use the spans it was built from.
 */
#include "tools/render/demosignal.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {
constexpr double kPi = 3.14159265358979323846;
// Has to reach past the last segment below, which ends at 3.92 s; anything later would not be
// generated.
constexpr double kSeconds = 4.0;

struct Segment {
    double start, end;
};
// Vowels, with the "s" bursts in the gaps between them and overlapping
// their edges a little, as in speech.
const Segment kVoiced[] = {{0.10, 0.58}, {0.78, 1.47}, {1.63, 2.37}, {2.63, 3.32}, {3.48, 3.92}};
// The first burst, 0.55 to 0.80, starts before the vowel ending at 0.58 and stops after the one
// starting at 0.78. Spans within one table must not overlap, because their gates are summed and
// the sum should stay at or below 1.
const Segment kBursts[] = {{0.55, 0.80}, {1.44, 1.66}, {2.34, 2.65}, {3.29, 3.50}};

// Deterministic on every platform, unlike the standard distributions.
class Noise {
public:
    // The seed must not be zero: shifts and XORs keep a zero state at zero, and next() would
    // return -1 for ever.
    explicit Noise(std::uint64_t seed) : state_(seed) {}
    double next() {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        const std::uint64_t v = state_ * 2685821657736338717ull;
        // The top 53 bits fit a double exactly. Scaling by 2 / 2^53 and subtracting 1 gives values
        // from -1 up to, but not including, 1.
        return double(v >> 11) * (2.0 / 9007199254740992.0) - 1.0;
    }

private:
    std::uint64_t state_;
};

// Second-order Butterworth section (Q = 1/sqrt 2), direct form I.
class Section {
public:
    Section(bool highPass, double hz, double rate) {
        const double w = 2.0 * kPi * hz / rate, c = std::cos(w),
                     alpha = std::sin(w) / std::sqrt(2.0);
        // All coefficients are divided by a0 here, so run() needs no division per sample.
        const double a0 = 1.0 + alpha;
        b0_ = (highPass ? (1.0 + c) : (1.0 - c)) / 2.0 / a0;
        b1_ = (highPass ? -(1.0 + c) : (1.0 - c)) / a0;
        b2_ = b0_;
        a1_ = -2.0 * c / a0;
        a2_ = (1.0 - alpha) / a0;
    }
    double run(double x) {
        // Uses the two previous inputs and outputs, so samples must come in order and each channel
        // needs its own sections.
        const double y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
        x2_ = x1_;
        x1_ = x;
        y2_ = y1_;
        y1_ = y;
        return y;
    }

private:
    double b0_, b1_, b2_, a1_, a2_;
    double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

// 0..1 with raised-cosine edges of `fade` seconds.
double gate(const Segment& s, double t, double fade) {
    if (t <= s.start || t >= s.end) return 0.0;
    // Distance to the nearer end, so one formula serves both fades. With a fade of 0.03 s, the
    // burst starting at 0.55 has edge 0.015 at t = 0.565 and the gate is 0.5.
    const double edge = std::min(t - s.start, s.end - t);
    if (edge >= fade) return 1.0;
    return 0.5 - 0.5 * std::cos(kPi * edge / fade);
}

// A vowel-like spectral envelope: three formants and a falling tilt.
double voiceEnvelope(double hz) {
    // Each row is centre in Hz, half-width in Hz and gain. At 830 Hz the first formant has d = 1
    // and adds half its gain, 0.5.
    const double formants[3][3] = {{700, 130, 1.0}, {1220, 160, 0.55}, {2600, 260, 0.22}};
    double a = 0.0;
    for (const auto& f : formants) {
        const double d = (hz - f[0]) / f[1];
        a += f[2] / (1.0 + d * d);
    }
    // The 0.02 keeps some level between the formants; the divisor halves the result at 400 Hz.
    return (a + 0.02) / (1.0 + hz / 400.0);
}

// The band-limited noise of one channel, normalised to unit RMS over the bursts.
std::vector<float> burstNoise(std::size_t frames, int rate, std::uint64_t seed) {
    Noise noise(seed);
    // Two equal sections in series double the slope on each side of the 5 to 9 kHz band.
    Section stages[] = {{true, 5000, double(rate)},
                        {true, 5000, double(rate)},
                        {false, 9000, double(rate)},
                        {false, 9000, double(rate)}};
    std::vector<float> out(frames);
    double sum = 0.0;
    std::size_t count = 0;
    for (std::size_t i = 0; i < frames; ++i) {
        double v = noise.next();
        // By reference, so the sections keep their state from sample to sample. They also run
        // through the gaps, so a burst does not begin with the filters starting up.
        for (Section& s : stages) v = s.run(v);
        const double t = double(i) / rate;
        double g = 0.0;
        for (const Segment& b : kBursts) g += gate(b, t, 0.03);
        out[i] = static_cast<float>(v * g);
        // Only the flat part of a burst is measured; the fades would lower the RMS and make the
        // scaled noise too loud.
        if (g > 0.99) {
            sum += v * v;
            ++count;
        }
    }
    const double scale = count ? 1.0 / std::sqrt(sum / count) : 0.0;
    for (float& s : out) s = static_cast<float>(s * scale);
    return out;
}
}  // namespace

DemoSignal makeDemoSignal() {
    DemoSignal d;
    const int rate = d.sampleRate;
    const std::size_t frames = static_cast<std::size_t>(kSeconds * rate);
    const double voicePeak = 0.5;  // -6 dBFS
    const double burstRms = 0.1;   // -20 dBFS of "s"

    std::vector<double> voice(frames);
    double phase = 0.0, peak = 0.0;
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = double(i) / rate;
        // 165 Hz with a 5.5 Hz vibrato of 2 % and a slow fall in pitch.
        const double f0 =
            165.0 * (1.0 + 0.02 * std::sin(2 * kPi * 5.5 * t)) * (1.0 - 0.03 * t / kSeconds);
        // Phase is accumulated because f0 changes with each sample; the waveform then stays
        // continuous through the vibrato.
        phase += 2 * kPi * f0 / rate;
        // Taking off a whole turn does not alter sin(k * phase), since k is an integer.
        if (phase > 2 * kPi) phase -= 2 * kPi;
        double v = 0.0;
        // Harmonics stop below 8 kHz: at f0 = 165 the last is k = 48, at 7920 Hz.
        for (int k = 1; k * f0 < 8000.0; ++k) v += voiceEnvelope(k * f0) * std::sin(k * phase);
        double g = 0.0;
        for (const Segment& s : kVoiced) g += gate(s, t, 0.04);
        voice[i] = g * v;
        peak = std::max(peak, std::fabs(voice[i]));
    }
    const double scale = peak > 0.0 ? voicePeak / peak : 0.0;

    const std::vector<float> noiseL = burstNoise(frames, rate, 0x51B1A7u);
    // A second seed makes the noise differ between the channels, while the voice stays in the
    // centre.
    const std::vector<float> noiseR = burstNoise(frames, rate, 0x7E57EDu);
    d.left.resize(frames);
    d.right.resize(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        d.left[i] = static_cast<float>(scale * voice[i] + burstRms * noiseL[i]);
        d.right[i] = static_cast<float>(scale * voice[i] + burstRms * noiseR[i]);
    }
    return d;
}

std::vector<std::pair<double, double>> demoBursts() {
    std::vector<std::pair<double, double>> spans;
    for (const Segment& b : kBursts) spans.push_back({b.start, b.end});
    return spans;
}

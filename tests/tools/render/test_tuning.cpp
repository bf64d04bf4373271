// Settings found from the file: --target-reduction reaches its target on
// the demo and on a speech-like signal; --frequency auto finds the band
// where the hiss is.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "tools/render/rendersupport.h"

namespace {
// Voiced syllables (a 120 Hz harmonic tone, four a second) with fricatives
// between some of them: noise whose energy sits around `hissHz`.
std::vector<float> speechLike(int rate, double seconds, double hissHz) {
    // The fixed seed gives the same noise on each run, so the cases below see the same input every
    // time.
    std::mt19937 rng(77);
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    const std::size_t frames = std::size_t(seconds * rate);
    // Two interleaved channels, so frame i sits at 2i and 2i + 1.
    std::vector<float> v(frames * 2);
    // A two-pole resonator for the hiss.
    const double r = 0.97, w = 2 * M_PI * hissHz / rate;
    double y1 = 0, y2 = 0;
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = double(i) / rate;
        // The squared sine is zero at each quarter second and peaks midway, at 0.125 s into the
        // syllable.
        const double syllable = std::pow(std::sin(M_PI * std::fmod(t * 4.0, 1.0)), 2.0);
        double voiced = 0;
        for (int h = 1; h <= 12; ++h) voiced += std::sin(2 * M_PI * 120 * h * t) / h;
        // The fricative pattern repeats every 1.3 s with bursts of 130 ms and 100 ms; a 2 s signal
        // gets three, at 0.2, 0.9 and 1.5 s.
        const double phase = std::fmod(t, 1.3);
        const bool fricative = (phase > 0.2 && phase < 0.33) || (phase > 0.9 && phase < 1.0);
        // The feedback terms run outside the bursts too, so the hiss rings out instead of stopping
        // dead; with r below 1 it decays.
        const double y = (fricative ? noise(rng) : 0.0) + 2 * r * std::cos(w) * y1 - r * r * y2;
        y2 = y1;
        y1 = y;
        // The voice drops to a fifth during a fricative, which leaves the hiss to dominate there.
        const double s = 0.2 * syllable * voiced * (fricative ? 0.2 : 1.0) + 0.02 * y;
        v[2 * i] = float(s);
        v[2 * i + 1] = float(0.9 * s);
    }
    return v;
}

// Reads the number after the first `"key": `; the 4 covers two quotes, the colon and the space. A
// missing key gives NAN, which fails EXPECT_NEAR because a comparison with NaN is false.
double jsonNumber(const std::string& json, const std::string& key) {
    const std::size_t at = json.find("\"" + key + "\": ");
    return at == std::string::npos ? NAN : std::atof(json.c_str() + at + key.size() + 4);
}

TEST(TargetReduction, ReachedWithinHalfADecibelAndTheSameEveryTime) {
    ScratchDir dir;
    ASSERT_EQ(runDeess({"--demo", "--out-dir", dir.path(), "-q"}).exitCode, 0);
    writeAudio(dir / "speech.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, 48000,
               speechLike(48000, 4.0, 6500));
    struct Case {
        const char* input;
        double target;
    } cases[] = {
        {"demo-sibilant.wav", 3}, {"demo-sibilant.wav", 5}, {"speech.wav", 2}, {"speech.wav", 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.input) + " " + std::to_string(c.target));
        const std::string target = std::to_string(c.target);
        const std::vector<std::string> args = {"--mode",
                                               "bpf",
                                               "--range",
                                               "-40",
                                               "--frequency",
                                               "6500",
                                               "--target-reduction",
                                               target,
                                               "--json",
                                               "-",
                                               dir / c.input};
        std::vector<std::string> first = args, second = args;
        first.push_back(dir / "a.wav");
        second.push_back(dir / "b.wav");
        const RunResult r = runDeess(first);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // The trailing minus also requires the reported threshold to be negative.
        EXPECT_NE(r.err.find("  target          threshold -"), std::string::npos) << r.err;
        EXPECT_NEAR(jsonNumber(r.out, "average_reduction_db"), c.target, 0.5) << r.out;
        // The second run differs from the first in its output path alone, so any difference in the
        // samples comes from the search or the rendering.
        ASSERT_EQ(runDeess(second).exitCode, 0);
        EXPECT_EQ(renderedBytes(dir / "a.wav"), renderedBytes(dir / "b.wav"));
        // Removed so that the next case cannot compare files left by this one.
        std::remove((dir / "a.wav").c_str());
        std::remove((dir / "b.wav").c_str());
    }
}

TEST(FrequencyAuto, FindsTheHissBetweenFourAndTenKilohertz) {
    ScratchDir dir;
    for (double hiss : {4800.0, 8000.0}) {
        SCOPED_TRACE(hiss);
        writeAudio(dir / "speech.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 48000,
                   speechLike(48000, 2.0, hiss));
        const RunResult r =
            runDeess({"--frequency", "auto", "--analyze", "--json", "-", dir / "speech.wav"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // For 4800 Hz the tolerance below accepts about 4531 to 5085 Hz.
        const double found = jsonNumber(r.out, "frequency_hz");
        // Within the 1/12-octave step of the bands.
        EXPECT_NEAR(std::log2(found / hiss), 0.0, 1.0 / 12) << found;
        EXPECT_NE(r.err.find("  frequency auto  "), std::string::npos) << r.err;
    }
}
}  // namespace

// qz-deess end to end: what it renders is what the plug-in plays in a host.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>

#include "tools/render/rendersupport.h"

namespace {
// Frequency runs on a log scale from 800 Hz at 0 to 16000 Hz at 1, a ratio of 20. So 6500 Hz
// becomes ln(6500 / 800) / ln 20, about 0.70.
const double kLn20 = std::log(20.0);

// The same settings twice: as command-line text in args, and as pairs of parameter index and
// 0-to-1 value for the direct render. The two must be kept in step by hand, since neither is
// derived from the other.
struct SettingsCase {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::pair<int, float>> normalised;  // what the options must set
    int channels;
    // Checked in both directions: true demands output that differs from the input, false demands
    // the input back bit for bit.
    bool changesSignal;
};

// Threshold is its dB magnitude over 60, range its magnitude over 46, and master is (dB + 20) /
// 40. So -36 gives 0.6, -40 gives 40/46, 3 gives 23/40 and -6 gives 14/40 = 0.35. The options
// appear in both spellings, "--frequency 6500" and "--frequency=2000".
const SettingsCase kSettingsCases[] = {
    {"BandPassHeavy",
     {"--threshold", "-36", "--range", "-40", "--frequency", "6500", "--mode", "bpf", "--master",
      "3"},
     {{2, 0.6f},
      {3, float(40.0 / 46.0)},
      {4, float(std::log(6500.0 / 800.0) / kLn20)},
      {7, 1.0f},
      {6, float(23.0 / 40.0)}},
     2,
     true},
    {"ListenHighPass",
     {"--listen", "--frequency=2000", "--range", "-10", "--threshold", "-20"},
     {{5, 1.0f},
      {4, float(std::log(2000.0 / 800.0) / kLn20)},
      {3, float(10.0 / 46.0)},
      {2, float(20.0 / 60.0)}},
     2,
     true},
    {"BypassIgnoresMaster", {"--bypass", "--master", "-6"}, {{1, 1.0f}, {6, 0.35f}}, 2, false},
    {"MonoStaysMono",
     {"--threshold", "-30", "--range", "-46", "--mode", "bpf"},
     {{2, 0.5f}, {3, 1.0f}, {7, 1.0f}},
     1,
     true},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SettingsCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const SettingsCase& c, std::ostream* os) {
    *os << c.name;
}

class RenderMatchesHost : public testing::TestWithParam<SettingsCase> {};

// Renders one signal twice, through the command and through renderDirect with the normalised
// values, and compares the results bit for bit. There is no tolerance, so a last-bit rounding
// difference in a parameter that reaches the samples fails the case.
TEST_P(RenderMatchesHost, SampleForSample) {
    const SettingsCase& c = GetParam();
    ScratchDir dir;
    const int rate = 48000;
    const std::vector<float> input = sibilantSignal(c.channels, rate, 0.6);
    // A float file stores the generated samples unrounded, which lets the checks below use the
    // vector in memory in place of the file.
    writeAudio(dir / "in.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, c.channels, rate, input);

    std::vector<std::string> args = c.args;
    args.push_back(dir / "in.wav");
    args.push_back(dir / "out.wav");
    const RunResult r = runDeess(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");  // no progress bar off a terminal, nothing to warn of

    const Audio out = readAudio(dir / "out.wav");
    EXPECT_EQ(out.info.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    EXPECT_EQ(out.info.channels, c.channels);
    EXPECT_EQ(out.info.samplerate, rate);
    const std::vector<float> expected = renderDirect(input, c.channels, float(rate), c.normalised);
    EXPECT_TRUE(sameBits(out.samples, expected));
    // Keeps the comparison above from passing when neither side processes anything. In the bypass
    // case it also shows that the -6 dB master has no effect.
    EXPECT_EQ(!sameBits(out.samples, input), c.changesSignal);
}

// The name becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Settings, RenderMatchesHost, testing::ValuesIn(kSettingsCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The row of --list-params for one parameter index.
std::string listedRow(const std::string& listing, int index) {
    std::istringstream lines(listing);
    std::string line;
    // A row must begin with the index and then a space, so index 1 cannot match a row that begins
    // with "10". The first match wins.
    while (std::getline(lines, line))
        if (line.rfind(std::to_string(index) + " ", 0) == 0) return line;
    return "";
}

// Threshold and range are typed as negative dB but shown as magnitudes, so -30 shows as 30.00 dB,
// while master keeps its sign.
TEST(RenderListParams, OptionUnitsShowAsThePluginDisplaysThem) {
    struct Case {
        std::vector<std::string> args;
        int index;
        // The leading space is part of the match: it stops " 0.00 dB" from matching "10.00 dB",
        // and " 20.00 dB" from matching "-20.00 dB".
        const char* shown;
    };
    const Case cases[] = {
        {{"--frequency", "5600"}, 4, " 5600.0 Hz"},
        {{"--frequency", "800"}, 4, " 800.0 Hz"},
        {{"--frequency", "16000"}, 4, " 16000.0 Hz"},
        {{"--frequency", "1000"}, 4, " 1000.0 Hz"},
        {{"--threshold", "-30"}, 2, " 30.00 dB"},
        {{"--threshold", "-60"}, 2, " 60.00 dB"},
        {{"--range", "-46"}, 3, " 46.00 dB"},
        {{"--range", "0"}, 3, " 0.00 dB"},
        {{"--master", "20"}, 6, " 20.00 dB"},
        {{"--master", "-20"}, 6, " -20.00 dB"},
        {{"--mode", "bpf"}, 7, " On"},
        {{"--listen"}, 5, " On"},
        {{"--bypass=on"}, 1, " On"},
        {{"--bypass=off"}, 1, " Off"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.push_back("--list-params");
        const RunResult r = runDeess(args);
        // An option with a separate value makes three arguments once --list-params is added, and
        // the value then joins the trace. A lone switch such as --listen makes two, and args[1]
        // would be --list-params itself.
        SCOPED_TRACE(args[0] + " " + (args.size() > 2 ? args[1] : ""));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::string row = listedRow(r.out, c.index);
        EXPECT_NE(row.find(c.shown), std::string::npos) << row;
        // The text must also end the row, so nothing may follow the unit.
        EXPECT_EQ(row.substr(row.size() - std::string(c.shown).size()), c.shown) << row;
    }
}

TEST(RenderListParams, PresetAppliesAndOptionsOverrideIt) {
    ScratchDir dir;
    // Threshold 15 dB, Range 46 dB, Listen on.
    const float values[9] = {0, 0, 0.25f, 1.0f, 0.5f, 1.0f, 0.5f, 0, 1};
    writeBytes(dir / "Soft.prg", presetImage("Soft", values));
    // The preset's 0.25 x 60 = 15 dB and its Listen must survive, while its range of 46 dB must
    // give way to the 10 dB option that follows it.
    const RunResult r = runDeess({"--preset", dir / "Soft.prg", "--range", "-10", "--list-params"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(listedRow(r.out, 2).find(" 15.00 dB"), std::string::npos) << r.out;
    EXPECT_NE(listedRow(r.out, 3).find(" 10.00 dB"), std::string::npos) << r.out;
    EXPECT_NE(listedRow(r.out, 5).find(" On"), std::string::npos) << r.out;
}

// With no --format, the output name sets the file type and the input sets the sample format: a
// 24-bit WAV written to out.flac becomes 24-bit FLAC. The last case overrides both.
TEST(RenderFormats, KeepOrChangeTheFileTypeAndBypassIsLossless) {
    struct Case {
        const char* name;
        int inFormat;
        int channels;
        const char* outName;
        std::vector<std::string> extra;
        int outFormat;
    };
    const Case cases[] = {
        {"in.wav",
         SF_FORMAT_WAV | SF_FORMAT_PCM_16,
         2,
         "out.wav",
         {},
         SF_FORMAT_WAV | SF_FORMAT_PCM_16},
        {"in.aiff",
         SF_FORMAT_AIFF | SF_FORMAT_PCM_24,
         1,
         "out.aiff",
         {},
         SF_FORMAT_AIFF | SF_FORMAT_PCM_24},
        {"in.flac",
         SF_FORMAT_FLAC | SF_FORMAT_PCM_16,
         2,
         "out.flac",
         {},
         SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
        {"in.wav",
         SF_FORMAT_WAV | SF_FORMAT_PCM_24,
         2,
         "out.flac",
         {},
         SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
        {"in.flac",
         SF_FORMAT_FLAC | SF_FORMAT_PCM_16,
         1,
         "out.wav",
         {"--format", "wav:float"},
         SF_FORMAT_WAV | SF_FORMAT_FLOAT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " -> " + c.outName);
        ScratchDir dir;
        writeAudio(dir / c.name, c.inFormat, c.channels, 44100,
                   sibilantSignal(c.channels, 44100, 0.3));
        std::vector<std::string> args = c.extra;
        for (const char* a : {"--bypass", "--quiet"}) args.push_back(a);
        args.push_back(dir / c.name);
        args.push_back(dir / c.outName);
        const RunResult r = runDeess(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, "");  // --quiet
        // The reference is the input file read back, not the generated signal, because storing
        // that as 16 or 24 bits has already rounded it.
        const Audio in = readAudio(dir / c.name), out = readAudio(dir / c.outName);
        EXPECT_EQ(out.info.format, c.outFormat);
        EXPECT_EQ(out.info.channels, c.channels);
        EXPECT_EQ(out.info.samplerate, 44100);
        EXPECT_TRUE(sameBits(out.samples, in.samples));
    }
}

// The processing rate is held at the nearest limit while the file keeps its own, so frequencies
// shift by the ratio of the two. At 22050 Hz that is 22050 / 44100 = 0.5, and 6000 Hz acts at 3000
// Hz; at 1536000 Hz it is 2, giving 12000 Hz.
TEST(RenderRates, OutsideThePluginsRatesProcessWithOneWarning) {
    struct Case {
        int rate;
        const char* message;
    } cases[] = {
        {22050, "below the plug-in's lowest rate of 44100 Hz; it processes as if at 44100 Hz"},
        {1536000, "above the plug-in's highest rate of 768000 Hz; it processes as if at 768000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        ScratchDir dir;
        writeAudio(dir / "in.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, c.rate,
                   sibilantSignal(2, c.rate, 0.3));
        const RunResult r = runDeess({"--frequency", "6000", dir / "in.wav", dir / "out.wav"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // Counting newlines holds the whole of standard error to one line, so a second message of
        // another kind fails too.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(r.err.rfind("qz-deess: warning: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        const std::string acts =
            c.rate < 44100 ? "6000 Hz acts at 3000 Hz" : "6000 Hz acts at 12000 Hz";
        EXPECT_NE(r.err.find(acts), std::string::npos) << r.err;
        EXPECT_EQ(readAudio(dir / "out.wav").info.samplerate, c.rate);
    }
}

// The number after `label` in the summary, such as "largest 7.6 dB".
double summaryNumber(const std::string& text, const std::string& label) {
    const std::size_t at = text.find(label);
    // A missing label gives NaN, which compares false with anything, so the bounds below fail
    // instead of passing on a zero. atof stops at the first character that is not part of the
    // number, so "7.6 dB" reads as 7.6.
    return at == std::string::npos ? NAN : std::atof(text.c_str() + at + label.size());
}

TEST(RenderDemo, ReducesTheBurstsAndLeavesTheVoice) {
    ScratchDir dir;
    const RunResult r = runDeess({"--demo", "--out-dir", dir.path(), "--plot", dir / "demo.png"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // An exact list, so a leftover temporary file would fail here as well.
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"demo-sibilant-deessed.wav",
                                                    "demo-sibilant.wav", "demo.png"}));
    EXPECT_EQ(fileBytes(dir / "demo.png").substr(1, 3), "PNG");
    // The labels include the summary's column spacing, so a change in its layout must be repeated
    // here.
    EXPECT_GE(summaryNumber(r.out, "bursts average reduction "), 4.0) << r.out;
    EXPECT_LE(summaryNumber(r.out, "voice      average reduction "), 0.5) << r.out;
    EXPECT_GE(summaryNumber(r.out, "gain reduction  largest "), 4.0) << r.out;

    // The measured reduction agrees with the files: the bursts lost that
    // much level between input and output.
    const Audio in = readAudio(dir / "demo-sibilant.wav");
    const Audio out = readAudio(dir / "demo-sibilant-deessed.wav");
    ASSERT_EQ(in.samples.size(), out.samples.size());
    double inSq = 0, outSq = 0;
    // Sample indices of a stretch inside one burst, for interleaved stereo at 48000 Hz: 0.62 s is
    // frame 29760, index 59520. The cast comes before the doubling so that both ends fall on a
    // frame boundary.
    const std::size_t from = std::size_t(0.62 * 48000) * 2, to = std::size_t(0.74 * 48000) * 2;
    for (std::size_t i = from; i < to; ++i) {
        inSq += double(in.samples[i]) * in.samples[i];
        outSq += double(out.samples[i]) * out.samples[i];
    }
    // Both sums cover the same number of samples, so their ratio is the power ratio without
    // averaging. 4 dB means the input holds about 2.5 times the output's energy.
    EXPECT_GE(10.0 * std::log10(inSq / outSq), 4.0);
}
}  // namespace

namespace {
// --preset NAME finds NAME.prg where the editor keeps presets, and
// --list-presets shows what is there; a path still means that file.
TEST(RenderPresetFolder, ByNameAndListed) {
    ScratchDir home;
    RunOptions options;
    // Both variables point into the scratch directory, so presets of the user running the tests
    // cannot change the listing.
    options.env = {{"HOME", home.path()}, {"XDG_CONFIG_HOME", home / "config"}};
    RunResult r = runDeess({"--list-presets"}, options);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The trailing slash matters: file names are appended directly, and the expected messages
    // print the folder with it.
    const std::string folder = home / "Documents/Varekworks/Plug-In Settings/QZ DeEsser KR4T-3/";
    EXPECT_EQ(r.out, "No presets in " + folder + "\n");
    const float values[9] = {0, 0, 0.6f, 0.8f, 0.5f, 0, 0.5f, 1, 1};
    writeBytes(folder + "Soft.prg", presetImage("Soft", values));
    // The file name and the name stored inside differ on purpose: the listing must show "Hard
    // Edge", not "Hard".
    writeBytes(folder + "Hard Edge.prg", presetImage("Hard", values));
    writeBytes(folder + "broken.prg", "short");
    r = runDeess({"--list-presets"}, options);
    // The order is by name, not by creation, and broken.prg is left out without failing the
    // command.
    EXPECT_EQ(r.out, "Presets in " + folder + ":\n  Hard Edge\n  Soft\n");

    for (const char* name : {"Soft", "Soft.prg"}) {
        SCOPED_TRACE(name);
        r = runDeess({"--list-params", "--preset", name}, options);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // 0.600000 is the third value of the preset written above, so finding it shows that the
        // file was loaded by either spelling of its name.
        EXPECT_NE(r.out.find("0.600000"), std::string::npos) << r.out;
    }
    r = runDeess({"--list-params", "--preset", "Missing"}, options);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("Missing: no such preset file here nor in the preset folder " + folder),
              std::string::npos)
        << r.err;
}
}  // namespace

// Bad input and failures: one line on stderr, a non-zero exit, no output
// file, and any file that was there before left exactly as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <functional>
#include <thread>

#include "support/fifo.h"
#include "tools/render/rendersupport.h"

namespace {
// Content of a file already at the output path; the tests compare it byte for byte after the
// failed run.
const char kExisting[] = "an existing file that must survive";

// One failing command line with the folder it needs. The arguments and the message both go through
// expand(), so neither can hold a literal "@".
struct ErrorCase {
    // Also becomes the last part of the test's name, so it must be unique and made of letters,
    // digits or underscores.
    const char* name;
    // Makes the files the case needs in the folder.
    std::function<void(const ScratchDir&)> setup;
    std::vector<std::string> args;  // "@" is replaced by the folder
    // A part of the error line, not all of it.
    const char* message;
    // In the table, 2 goes with a faulty command line and 1 with files that cannot be read,
    // written or accepted.
    int exitCode;
};

void goodInput(const ScratchDir& d) {
    writeAudio(d / "in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100,
               sibilantSignal(2, 44100, 0.2));
}
void goodInputAndOutput(const ScratchDir& d) {
    goodInput(d);
    writeBytes(d / "out.wav", kExisting);
}
// Writes a preset of exactly size bytes beside a good input: 71 drops the last byte of the image,
// 73 adds one 'x', and 72 is the full image, which leaves the file name as the thing under test.
void presetOf(const ScratchDir& d, const char* name, std::size_t size) {
    goodInput(d);
    const float values[9] = {0, 0, 0.5f, 0.5f, 0.5f, 0, 0.5f, 0, 1};
    writeBytes(d / name, presetImage("P", values).substr(0, size) +
                             std::string(size > 72 ? size - 72 : 0, 'x'));
}
// Writes a complete file, then keeps its first half. The header still announces the full second of
// audio, so a WAV promises 176400 bytes of samples and holds about half.
void truncated(const ScratchDir& d, const char* name, int format) {
    writeAudio(d / name, format, 2, 44100, sibilantSignal(2, 44100, 1.0));
    const std::string bytes = fileBytes(d / name);
    writeBytes(d / name, bytes.substr(0, bytes.size() / 2));
}

// Where an option, preset or output path is at fault, the input is a good one, so the expected
// message cannot be displaced by an input error. A null setup leaves the folder empty.
const ErrorCase kErrorCases[] = {
    {"MissingInput", nullptr, {"@/in.wav", "@/out.wav"}, "@/in.wav: cannot open: No such file", 1},
    {"EmptyInput",
     [](const ScratchDir& d) { writeBytes(d / "in.wav", ""); },
     {"@/in.wav", "@/out.wav"},
     "@/in.wav: file is empty",
     1},
    {"NotAudio",
     [](const ScratchDir& d) { writeBytes(d / "in.wav", "just some text\n"); },
     {"@/in.wav", "@/out.wav"},
     "@/in.wav: not a readable audio file",
     1},
    {"TruncatedWav",
     [](const ScratchDir& d) { truncated(d, "in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16); },
     {"@/in.wav", "@/out.wav"},
     "@/in.wav: truncated",
     1},
    {"TruncatedFlac",
     [](const ScratchDir& d) { truncated(d, "in.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16); },
     {"@/in.flac", "@/out.flac"},
     "@/in.flac: damaged or truncated",
     1},
    {"ThreeChannels",
     [](const ScratchDir& d) {
         // 300 samples in three channels make 100 whole frames, so the channel count is what is
         // refused.
         writeAudio(d / "in.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 3, 44100,
                    std::vector<float>(300, 0.1f));
     },
     {"@/in.wav", "@/out.wav"},
     "3 channels; only mono and stereo",
     1},
    {"NoAudioFrames",
     [](const ScratchDir& d) {
         // No samples at all: a valid header with nothing after it, unlike the zero-byte file of
         // EmptyInput.
         writeAudio(d / "in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, {});
     },
     {"@/in.wav", "@/out.wav"},
     "@/in.wav: holds no audio",
     1},
    {"UnknownOption",
     goodInput,
     {"--treshold", "-30", "@/in.wav", "@/out.wav"},
     "unknown option '--treshold'",
     2},
    {"ThresholdAboveZero",
     goodInput,
     {"--threshold", "5", "@/in.wav", "@/out.wav"},
     "--threshold 5: out of range (allowed 0 to -60 dB)",
     2},
    {"RangeTooDeep",
     goodInput,
     {"--range=-47", "@/in.wav", "@/out.wav"},
     "--range -47: out of range (allowed 0 to -46 dB)",
     2},
    {"FrequencyTooLow",
     goodInput,
     {"--frequency", "799", "@/in.wav", "@/out.wav"},
     "(allowed 800 to 16000 Hz)",
     2},
    {"MasterTooHigh",
     goodInput,
     {"--master", "20.5", "@/in.wav", "@/out.wav"},
     "(allowed -20 to +20 dB)",
     2},
    {"NotANumber",
     goodInput,
     {"--threshold", "-30dB", "@/in.wav", "@/out.wav"},
     "--threshold '-30dB': not a number",
     2},
    {"UnknownMode", goodInput, {"--mode", "lpf", "@/in.wav", "@/out.wav"}, "allowed hpf or bpf", 2},
    {"MissingOutputName", goodInput, {"@/in.wav"}, "no output file given", 2},
    {"PresetUpperCaseExtension",
     [](const ScratchDir& d) { presetOf(d, "Soft.PRG", 72); },
     {"--preset", "@/Soft.PRG", "@/in.wav", "@/out.wav"},
     "must end in \".prg\"",
     1},
    {"PresetShort",
     [](const ScratchDir& d) { presetOf(d, "Soft.prg", 71); },
     {"--preset", "@/Soft.prg", "@/in.wav", "@/out.wav"},
     "71 bytes; a preset is exactly 72",
     1},
    {"PresetLong",
     [](const ScratchDir& d) { presetOf(d, "Soft.prg", 73); },
     {"--preset", "@/Soft.prg", "@/in.wav", "@/out.wav"},
     "73 bytes",
     1},
    {"PresetMissing",
     goodInput,
     {"--preset", "@/none.prg", "@/in.wav", "@/out.wav"},
     "@/none.prg: cannot open preset",
     1},
    {"OutputExists",
     goodInputAndOutput,
     {"--threshold", "-30", "@/in.wav", "@/out.wav"},
     "@/out.wav: already exists (use --force",
     1},
    {"ReportExists",
     goodInputAndOutput,
     {"--json", "@/out.wav", "@/in.wav", "@/new.wav"},
     "@/out.wav: already exists (use --force",
     1},
    {"ReportOverInput",
     goodInput,
     {"--force", "--json", "@/in.wav", "@/in.wav", "@/out.wav"},
     "@/in.wav: is the input file",
     1},
    {"OutputIsInput",
     goodInput,
     {"--force", "@/in.wav", "@/./in.wav"},
     "refusing to write over it",
     1},
    {"OutputLinksToInput",
     [](const ScratchDir& d) {
         goodInput(d);
         // The target is relative and resolves from the link's own folder, so both names reach one
         // file although the paths differ. --force is given so that the refusal is not the one for
         // an output that already exists.
         ASSERT_EQ(symlink("in.wav", (d / "link.wav").c_str()), 0);
     },
     {"--force", "@/in.wav", "@/link.wav"},
     "refusing to write over it",
     1},
    {"PlotOverInput",
     goodInput,
     {"--force", "--plot", "@/in.wav", "@/in.wav", "@/out.wav"},
     "@/in.wav: is the input file",
     1},
    {"OutputFolderMissing", goodInput, {"@/in.wav", "@/no/such/out.wav"}, "does not exist", 1},
    {"FlacCannotHoldFloat",
     [](const ScratchDir& d) {
         writeAudio(d / "in.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 44100,
                    sibilantSignal(1, 44100, 0.1));
     },
     {"@/in.wav", "@/out.flac"},
     "FLAC cannot hold 32-bit float samples",
     1},
};

std::string expand(const std::string& s, const ScratchDir& d) {
    std::string out;
    for (char c : s) out += c == '@' ? d.path() : std::string(1, c);
    return out;
}

// googletest finds this by argument type and prints the case's name instead of the raw bytes of
// the struct.
void PrintTo(const ErrorCase& c, std::ostream* os) {
    *os << c.name;
}

class RenderErrors : public testing::TestWithParam<ErrorCase> {};

// Runs one table row and checks the exit code, the single error line, the empty standard output
// and that the folder is as it was.
TEST_P(RenderErrors, OneLineNoOutputNothingLost) {
    const ErrorCase& c = GetParam();
    ScratchDir dir;
    // Calling an empty std::function would throw, so rows without a setup are skipped here.
    if (c.setup) c.setup(dir);
    // Taken after the setup, so the files it made, including an existing output, are part of what
    // must survive.
    std::vector<std::pair<std::string, std::string>> before;
    for (const std::string& name : dir.list()) before.push_back({name, fileBytes(dir / name)});

    std::vector<std::string> args;
    for (const std::string& a : c.args) args.push_back(expand(a, dir));
    const RunResult r = runDeess(args);
    EXPECT_EQ(r.exitCode, c.exitCode);
    // A match at position 0 means the text starts with the prefix; together with the single
    // newline below this makes it one error line.
    EXPECT_EQ(r.err.rfind("qz-deess: error: ", 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find(expand(c.message, dir)), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");

    std::vector<std::pair<std::string, std::string>> after;
    for (const std::string& name : dir.list()) after.push_back({name, fileBytes(dir / name)});
    // Compares names and contents together, so a leftover temporary file fails it as surely as a
    // changed output.
    EXPECT_EQ(after, before) << "files were added, removed or changed";
}

INSTANTIATE_TEST_SUITE_P(Cases, RenderErrors, testing::ValuesIn(kErrorCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Named like a preset but not a regular file: refused at once, as any bad
// preset is, never waited on.
TEST(RenderPreset, ThatIsNoRegularFileIsRefusedAtOnce) {
    struct Case {
        const char* name;
        const char* message;
    } cases[] = {
        {"fifo.prg", "@/fifo.prg: not a preset file (not a regular file)"},
        {"device.prg", "@/device.prg: not a preset file (not a regular file)"},
        {"folder.prg", "@/folder.prg: is a folder, not a preset file"},
    };
    ScratchDir dir;
    goodInput(dir);
    // Opening a named pipe for reading normally waits for a writer, so a renderer that simply
    // opened the preset could hang here.
    qztest::Fifo fifo(dir / "fifo.prg");
    ASSERT_TRUE(fifo.made());
    // /dev/zero never reaches an end, so reading the whole preset first would not finish. The link
    // gives the device a name with the right extension.
    ASSERT_EQ(symlink("/dev/zero", (dir / "device.prg").c_str()), 0);
    ASSERT_EQ(mkdir((dir / "folder.prg").c_str(), 0700), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunOptions options;
        // Shorter than the default 60 seconds, so a blocked run is reported sooner.
        options.timeLimitSeconds = 20;
        const RunResult r =
            runDeess({"--preset", dir / c.name, dir / "in.wav", dir / "out.wav"}, options);
        // Checked first, because a killed run has no exit code or message worth comparing.
        ASSERT_FALSE(r.timedOut) << "the renderer blocked on the preset";
        EXPECT_EQ(r.exitCode, 1);
        // The whole of standard error must match, not just a part as in the table's cases.
        EXPECT_EQ(r.err, "qz-deess: error: " + expand(c.message, dir) + "\n");
        EXPECT_FALSE(exists(dir / "out.wav"));
    }
}

TEST(RenderFailure, FullDiskMidWayKeepsTheOldFileAndLeavesNoTemporary) {
    ScratchDir dir;
    writeAudio(dir / "in.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 48000,
               sibilantSignal(2, 48000, 2.0));
    writeBytes(dir / "out.wav", kExisting);
    RunOptions options;
    // Two seconds of stereo float at 48000 Hz are 96000 frames of 8 bytes. The limit stops the
    // write after roughly an eighth of that, when output has already been written.
    options.fileSizeLimit = 100000;  // the output needs 768 kB
    const RunResult r = runDeess({"--force", dir / "in.wav", dir / "out.wav"}, options);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("qz-deess: error: " + dir / "out.wav" + ": write failed"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(fileBytes(dir / "out.wav"), kExisting);
    // The exact list: a temporary file left behind would be a third name.
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"in.wav", "out.wav"}));
}

TEST(RenderFailure, InterruptRemovesTheTemporaryFile) {
    ScratchDir dir;
    // A pipe as input holds the run open half-way, until the signal comes.
    writeAudio(dir / "whole.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 48000,
               sibilantSignal(2, 48000, 3.0));
    // The header announces 576000 bytes of samples but less than a fifth will arrive, so the run
    // has to wait for more.
    const std::string head = fileBytes(dir / "whole.wav").substr(0, 100000);
    ASSERT_EQ(mkfifo((dir / "in.wav").c_str(), 0600), 0);
    writeBytes(dir / "out.wav", kExisting);

    // Started without waiting, so the test can act during the run. If an ASSERT below returns
    // early, the destructor kills the child.
    Child child({"--force", dir / "in.wav", dir / "out.wav"});
    // Never a blocking open: if the run does not open its input, this fails.
    int fifo = -1;
    const auto opened = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // A non-blocking open for writing fails with ENXIO while no reader has the pipe open, so that
    // error is retried for up to 20 seconds; another error ends the loop at once.
    while ((fifo = open((dir / "in.wav").c_str(), O_WRONLY | O_NONBLOCK)) < 0 && errno == ENXIO &&
           std::chrono::steady_clock::now() < opened)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_GE(fifo, 0) << "the run never opened its input";
    // Back to blocking, because the data can be larger than the pipe's buffer and a non-blocking
    // write might then take only part of it.
    ASSERT_EQ(fcntl(fifo, F_SETFL, fcntl(fifo, F_GETFL) & ~O_NONBLOCK), 0);
    ASSERT_EQ(write(fifo, head.data(), head.size()), ssize_t(head.size()));
    auto temporaries = [&] {
        std::vector<std::string> found;
        for (const std::string& name : dir.list())
            if (name.find(".part-") != std::string::npos) found.push_back(name);
        return found;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The signal must come while the temporary file exists; sent earlier, the test could pass with
    // nothing to remove.
    while (temporaries().empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(temporaries().size(), 1u) << "the run never began writing";

    kill(child.pid(), SIGINT);
    const RunResult r = child.wait();
    // Kept open until the run has ended: closing it sooner would signal end of input, and the run
    // could fail on a short file instead of the interrupt.
    close(fifo);
    // The process must end by the signal itself, not by an ordinary exit after cleaning up.
    EXPECT_EQ(r.signal, SIGINT);
    EXPECT_TRUE(temporaries().empty());
    EXPECT_EQ(fileBytes(dir / "out.wav"), kExisting);
}
}  // namespace

// Many files at once, pipes and the JSON report: each file comes out as a
// run of it alone would make it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <thread>

#include "tools/render/rendersupport.h"
#include "tools/render/report.h"
#include "tools/render/usage.h"

namespace {
namespace fs = std::filesystem;

const std::vector<std::string> kSettings = {"--threshold", "-36", "--range", "-30"};

std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// Small inputs of different lengths, rates and channels, and one broken.
void makeInputs(const ScratchDir& d) {
    mkdir((d / "in").c_str(), 0755);
    mkdir((d / "in/sub").c_str(), 0755);
    writeAudio(d / "in/a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, 48000,
               sibilantSignal(2, 48000, 0.7));
    writeAudio(d / "in/b.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, 44100,
               sibilantSignal(1, 44100, 0.4));
    writeAudio(d / "in/sub/c.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 96000,
               sibilantSignal(2, 96000, 0.3));
    writeBytes(d / "in/broken.wav", "RIFF, but nothing after it");
    writeBytes(d / "in/notes.txt", "not audio, not listed");
}

TEST(Batch, EachFileIsItsSingleRunAndABadFileFailsAlone) {
    ScratchDir dir;
    makeInputs(dir);
    // Alone, one at a time.
    for (const char* name : {"a.wav", "b.flac", "sub/c.wav"}) {
        const std::string out = dir / ("single-" + fs::path(name).filename().string());
        const RunResult r = runDeess(with(kSettings, {dir / ("in/" + std::string(name)), out}));
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    for (const char* jobs : {"1", "4"}) {
        SCOPED_TRACE(jobs);
        const std::string out = dir / ("out" + std::string(jobs));
        const RunResult r = runDeess(with(kSettings, {"--recursive", "--jobs", jobs, dir / "in",
                                                      "-o", out, "--json", out + ".json"}));
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find("qz-deess: error: " + dir / "in/broken.wav" + ": not a readable"),
                  std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find("qz-deess: 1 of 4 files failed"), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 3) << r.out;
        EXPECT_EQ(renderedBytes(out + "/a.wav"), renderedBytes(dir / "single-a.wav"));
        EXPECT_EQ(fileBytes(out + "/b.flac"), fileBytes(dir / "single-b.flac"));
        EXPECT_EQ(renderedBytes(out + "/sub/c.wav"), renderedBytes(dir / "single-c.wav"));
        EXPECT_FALSE(exists(out + "/broken.wav"));
        const std::string json = fileBytes(out + ".json");
        EXPECT_NE(json.find("\"ok\": false, \"error\": \"" + dir / "in/broken.wav"),
                  std::string::npos)
            << json;
    }
}

// Each file's line whole, however long its two paths.
TEST(Batch, LongPathsGiveWholeLines) {
    ScratchDir dir;
    std::string in = dir / std::string(200, 'i');
    const std::string out = dir / std::string(200, 'o');
    ASSERT_EQ(mkdir(in.c_str(), 0755), 0);
    in += "/" + std::string(100, 'n');
    ASSERT_EQ(mkdir(in.c_str(), 0755), 0);
    for (const char* name : {"/a.wav", "/b.wav"})
        writeAudio(in + name, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100,
                   sibilantSignal(1, 44100, 0.2));
    const struct {
        std::vector<std::string> args;
        std::string line;  // how the first file's line starts
    } runs[] = {{{in, "-o", out, "--jobs", "1"}, in + "/a.wav -> " + out + "/a.wav: "},
                {{"--analyze", in + "/a.wav", in + "/b.wav"}, in + "/a.wav: "}};
    for (const auto& run : runs) {
        SCOPED_TRACE(run.line);
        const RunResult r = runDeess(with(kSettings, run.args));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out.rfind(run.line, 0), 0u) << r.out;
        const std::size_t end = r.out.find('\n');
        ASSERT_NE(end, std::string::npos) << r.out;
        EXPECT_EQ(r.out.substr(end - 3, 4), " dB\n") << r.out;
    }
}

TEST(Batch, SuffixFormatAndNameClashes) {
    ScratchDir dir;
    makeInputs(dir);
    // Into the inputs' own folder: the suffix keeps them apart; --format
    // sets the extension.
    RunResult r = runDeess({"--suffix", "-deessed", "--format", "flac", dir / "in/a.wav",
                            dir / "in/sub/c.wav", "-o", dir / "in", "-q"});
    // FLAC cannot hold c's float samples: that one fails, a goes through.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(exists(dir / "in/a-deessed.flac"));
    EXPECT_NE(r.err.find("FLAC cannot hold 32-bit float"), std::string::npos) << r.err;
    // Without a suffix the output would be the input itself.
    r = runDeess({"--force", dir / "in/a.wav", "-o", dir / "in", "-q"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("its output would be the input itself; give a --suffix"),
              std::string::npos)
        << r.err;
    // Two inputs of one name.
    r = runDeess({dir / "in/a.wav", dir / "in/a.wav", "-o", dir / "x", "-q"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("is also"), std::string::npos) << r.err;
    EXPECT_TRUE(exists(dir / "x/a.wav"));
    // More than one input without -o is a command-line error.
    r = runDeess({dir / "in/a.wav", dir / "in/b.flac", dir / "out.wav"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("more than one input needs -o DIR"), std::string::npos) << r.err;
}

TEST(Pipes, StandardInputAndOutputGiveTheFileFormsSamples) {
    ScratchDir dir;
    makeInputs(dir);
    ASSERT_EQ(runDeess(with(kSettings, {dir / "in/a.wav", dir / "file.wav"})).exitCode, 0);
    RunOptions options;
    options.stdinPath = dir / "in/a.wav";
    options.stdoutPath = dir / "piped.wav";
    const RunResult r = runDeess(with(kSettings, {"-", "-"}), options);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("standard input -> standard output"), std::string::npos)
        << r.err;  // summary
    EXPECT_TRUE(
        sameBits(readAudio(dir / "piped.wav").samples, readAudio(dir / "file.wav").samples));

    // FLAC in, WAV out on standard output unless --format names a type.
    options.stdinPath = dir / "in/b.flac";
    options.stdoutPath = dir / "b.wav";
    ASSERT_EQ(runDeess(with(kSettings, {"-", "-"}), options).exitCode, 0);
    EXPECT_EQ(readAudio(dir / "b.wav").info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);

    // Headerless samples with their layout given.
    const Audio a = readAudio(dir / "in/a.wav");
    std::string raw(a.samples.size() * 4, '\0');
    std::memcpy(&raw[0], a.samples.data(), raw.size());
    writeBytes(dir / "a.raw", raw);
    options.stdinPath = dir / "a.raw";
    options.stdoutPath = "";
    ASSERT_EQ(runDeess(with(kSettings, {"--raw-format", "48000:2:float", "-", dir / "raw.wav",
                                        "--format", "pcm24"}),
                       options)
                  .exitCode,
              0);
    EXPECT_TRUE(sameBits(readAudio(dir / "raw.wav").samples, readAudio(dir / "file.wav").samples));
    // From a pipe into a pipe, of unknown length: the streaming header,
    // read to its end.
    const std::string streamed = throughPipes(
        dir, with(kSettings, {"--raw-format", "48000:2:float", "-", "-", "--format", "pcm24"}),
        raw);
    writeBytes(dir / "stream.wav", streamed);
    EXPECT_EQ(fileBytes(dir / "stream.wav").substr(4, 4), "\xff\xff\xff\xff");
    EXPECT_TRUE(
        sameBits(readAudio(dir / "stream.wav").samples, readAudio(dir / "file.wav").samples));
}

// FLAC from a pipe proper, not a file standing in for one: sized, longer
// than the start the reader keeps, and of unknown length as the renderer's
// own FLAC into a pipe is.
TEST(Pipes, FlacFromAPipeGivesTheFileFormsSamples) {
    ScratchDir dir;
    makeInputs(dir);
    writeAudio(dir / "long.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 2, 48000,
               sibilantSignal(2, 48000, 2.0));
    ASSERT_GT(fileBytes(dir / "long.flac").size(), 300000u);
    writeBytes(dir / "unsized.flac", throughPipes(dir, {"-q", "--format", "flac", "-", "-"},
                                                  fileBytes(dir / "in/a.wav")));
    for (const char* name : {"in/b.flac", "long.flac", "unsized.flac"}) {
        SCOPED_TRACE(name);
        const RunResult r =
            runDeess(with(kSettings, {"-q", dir / name, dir / "file.wav", "--force"}));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        writeBytes(dir / "piped.wav",
                   throughPipes(dir, with(kSettings, {"-q", "-", "-"}), fileBytes(dir / name)));
        const Audio piped = readAudio(dir / "piped.wav"), file = readAudio(dir / "file.wav");
        // Of unknown length the file form is RF64-ready, the pipe's a streamed WAV.
        EXPECT_EQ(piped.info.format & SF_FORMAT_SUBMASK, file.info.format & SF_FORMAT_SUBMASK);
        EXPECT_GT(file.samples.size(), 10000u);
        EXPECT_TRUE(sameBits(piped.samples, file.samples));
    }
}

// AIFF's header is completed after the samples, which a pipe cannot take
// back: refused with one line before anything reaches the pipe.
TEST(Pipes, AiffIntoAPipeIsRefusedBeforeAnyByte) {
    ScratchDir dir;
    makeInputs(dir);
    const std::string input = fileBytes(dir / "in/a.wav");
    for (const char* format : {"aiff", "aif:pcm16"}) {
        SCOPED_TRACE(format);
        RunResult r;
        const std::string out = throughPipes(dir, {"--format", format, "-", "-"}, input, &r);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(out.size(), 0u);
        EXPECT_EQ(r.err,
                  "qz-deess: error: AIFF cannot be streamed into a pipe; choose --format wav or "
                  "flac, or send standard output to a file\n");
    }
    // Standard output sent to a file takes it.
    RunOptions options;
    options.stdinPath = dir / "in/a.wav";
    options.stdoutPath = dir / "out.aiff";
    const RunResult r = runDeess({"-q", "--format", "aiff", "-", "-"}, options);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(readAudio(dir / "out.aiff").info.format, SF_FORMAT_AIFF | SF_FORMAT_PCM_24);
}

TEST(Report, EveryDocumentedKeyForEveryFile) {
    ScratchDir dir;
    makeInputs(dir);
    const RunResult r =
        runDeess({dir / "in/a.wav", dir / "in/b.flac", "-o", dir / "out", "--json", "-"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The audio goes to files, the report alone to standard output.
    EXPECT_EQ(r.out.rfind("{\"schema\": 1,", 0), 0u) << r.out;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '{'),
              std::count(r.out.begin(), r.out.end(), '}'));
    const std::string page = manualPage("1", "2000-01-01");
    for (const char* const* key = kReportFileKeys; *key; ++key) {
        SCOPED_TRACE(*key);
        const std::string quoted = "\"" + std::string(*key) + "\":";
        std::size_t count = 0;
        for (std::size_t at = r.out.find(quoted); at != std::string::npos;
             at = r.out.find(quoted, at + 1))
            ++count;
        EXPECT_EQ(count, 2u);
        EXPECT_NE(page.find(*key), std::string::npos) << "not in the manual page";
    }
}

TEST(Batch, InterruptLeavesFinishedFilesAndNoPartOne) {
    ScratchDir dir;
    makeInputs(dir);
    writeAudio(dir / "whole.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 48000,
               sibilantSignal(2, 48000, 3.0));
    // A pipe holds one worker open until the signal comes.
    ASSERT_EQ(mkfifo((dir / "in/z-pipe.wav").c_str(), 0600), 0);
    Child child({dir / "in", "-o", dir / "out", "--jobs", "2"});
    int fifo = -1;
    const auto opened = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((fifo = open((dir / "in/z-pipe.wav").c_str(), O_WRONLY | O_NONBLOCK)) < 0 &&
           errno == ENXIO && std::chrono::steady_clock::now() < opened)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_GE(fifo, 0) << "the run never opened the pipe";
    ASSERT_EQ(fcntl(fifo, F_SETFL, fcntl(fifo, F_GETFL) & ~O_NONBLOCK), 0);
    const std::string head = fileBytes(dir / "whole.wav").substr(0, 300000);
    ASSERT_EQ(write(fifo, head.data(), head.size()), ssize_t(head.size()));
    auto parts = [&] {
        int n = 0;
        for (const auto& e : fs::recursive_directory_iterator(dir.path()))
            n += e.path().filename().string().find(".part-") != std::string::npos;
        return n;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((parts() == 0 || !exists(dir / "out/a.wav")) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(parts(), 1) << "the pipe's output was never begun";
    kill(child.pid(), SIGINT);
    const RunResult r = child.wait();
    close(fifo);
    EXPECT_EQ(r.signal, SIGINT);
    EXPECT_EQ(parts(), 0);
    EXPECT_TRUE(exists(dir / "out/a.wav"));  // finished before: kept
    EXPECT_FALSE(exists(dir / "out/z-pipe.wav"));
}
}  // namespace

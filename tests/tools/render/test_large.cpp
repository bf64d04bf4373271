// Outputs beyond what a plain WAV can describe, and standard output that
// cannot be written: failures that once passed for success.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "tools/render/audiofile.h"
#include "tools/render/rendersupport.h"

namespace {
// 16-bit stereo: the largest WAV there is, 2^32 bytes with its header.
constexpr long long kLargestFrames = 1073741813;

void put32(std::string& s, std::uint32_t v) {
    for (int b = 0; b < 4; ++b) s += char((v >> (8 * b)) & 0xFF);
}

// A WAV header over a hole: the file takes no room on disk and reads as silence.
void writeSparseWav(const std::string& path, long long frames) {
    const std::uint32_t data = std::uint32_t(frames * 4);
    std::string h = "RIFF";
    put32(h, 36 + data);
    h += "WAVEfmt ";
    put32(h, 16);
    h += std::string("\x01\x00\x02\x00", 4);
    put32(h, 48000);
    put32(h, 48000 * 4);
    h += std::string("\x04\x00\x10\x00", 4);
    h += "data";
    put32(h, data);
    writeBytes(path, h);
    ASSERT_EQ(truncate(path.c_str(), off_t(44) + data), 0);
}

TEST(LargeOutput, WavThatWouldPassFourGibIsRf64AndAiffIsRefused) {
    struct Case {
        int format;
        int channels;
        long long frames;
        int expectMajor;  // 0: refused
    } cases[] = {
        {SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, kLargestFrames, SF_FORMAT_RF64},
        {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 1000000000, SF_FORMAT_WAV},
        {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, kLargestFrames, SF_FORMAT_RF64},
        {SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, 2, 800000000, SF_FORMAT_RF64},
        {SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 48000LL * 3600, SF_FORMAT_WAV},
        {SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, -1, SF_FORMAT_RF64},
        {SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 2, kLargestFrames * 4, SF_FORMAT_FLAC},
        {SF_FORMAT_AIFF | SF_FORMAT_FLOAT, 2, kLargestFrames, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.format) + " " + std::to_string(c.frames));
        int format = c.format;
        std::string error;
        const bool ok = fitOutputSize(format, c.channels, c.frames, "out", error);
        EXPECT_EQ(ok, c.expectMajor != 0) << error;
        if (ok) {
            EXPECT_EQ(format & SF_FORMAT_TYPEMASK, c.expectMajor);
            EXPECT_EQ(format & SF_FORMAT_SUBMASK, c.format & SF_FORMAT_SUBMASK);
        } else {
            EXPECT_NE(error.find("AIFF cannot hold more than 4 GiB"), std::string::npos);
        }
    }
}

// Of unknown length, a WAV output starts as RF64 and ends as the WAV it fits in.
TEST(LargeOutput, UnknownLengthThatEndsSmallIsPlainWav) {
    ScratchDir dir;
    const std::string path = dir / "out.wav";
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    int format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
    std::string error;
    ASSERT_TRUE(fitOutputSize(format, 2, -1, path, error));
    const std::vector<float> signal = sibilantSignal(2, 48000, 0.1);
    AudioWriter writer;
    ASSERT_TRUE(writer.open(fd, path, format, 2, 48000, error, false)) << error;
    ASSERT_TRUE(writer.write(signal.data(), 4800, error)) << error;
    ASSERT_TRUE(writer.close(error)) << error;
    close(fd);
    // The WAV form of RF64: RIFF with a padding chunk where the size table was.
    const std::string bytes = fileBytes(path);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(bytes.substr(12, 4), "JUNK");
    const Audio a = readAudio(path);
    EXPECT_EQ(a.info.frames, 4800);
    ASSERT_EQ(a.samples.size(), signal.size());
    for (std::size_t i = 0; i < signal.size(); ++i)
        ASSERT_NEAR(a.samples[i], signal[i], 1.0 / (1 << 23)) << i;
}

// The 8 GiB float output of the largest WAV input: the run starts it as
// RF64 and a write error is exit status 1, without writing gigabytes.
TEST(LargeOutput, WriteFailureOnAHugeRenderIsAnError) {
    ScratchDir dir;
    writeSparseWav(dir / "in.wav", kLargestFrames);
    RunOptions options;
    options.fileSizeLimit = 1 << 20;
    const RunResult r =
        runDeess({"--format", "wav:float", dir / "in.wav", dir / "out.wav"}, options);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err.rfind("qz-deess: error: " + dir / "out.wav" + ": write failed", 0), 0u)
        << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(dir.list(), std::vector<std::string>{"in.wav"});
}

// A render from a pipe of unknown length begins its WAV as RF64; when the
// file ends small it is a plain WAV, and the summary says nothing of RF64.
TEST(LargeOutput, UnknownLengthFromAPipeEndsAsAPlainWavAndSaysSo) {
    ScratchDir dir;
    writeAudio(dir / "in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 48000,
               sibilantSignal(2, 48000, 0.2));
    std::string stream = fileBytes(dir / "in.wav");
    const std::string::size_type data = stream.find("data");
    ASSERT_NE(data, std::string::npos);
    stream.replace(4, 4, "\xff\xff\xff\xff");
    stream.replace(data + 4, 4, "\xff\xff\xff\xff");
    const std::string summary = throughPipes(dir, {"-", dir / "out.wav"}, stream);
    EXPECT_NE(summary.find("WAV, 16-bit PCM"), std::string::npos) << summary;
    EXPECT_EQ(summary.find("RF64"), std::string::npos) << summary;
    EXPECT_EQ(fileBytes(dir / "out.wav").substr(0, 4), "RIFF");
}

// Writes 8 GiB and takes a minute or more: run with QZ_LONG_TESTS=1.
TEST(LargeOutput, LongHugeRenderReadsBackWhole) {
    if (!std::getenv("QZ_LONG_TESTS")) GTEST_SKIP() << "a long test; set QZ_LONG_TESTS=1";
    ScratchDir dir;
    writeSparseWav(dir / "in.wav", kLargestFrames);
    RunOptions options;
    options.timeLimitSeconds = 1800;
    const RunResult r =
        runDeess({"--format", "wav:float", dir / "in.wav", dir / "out.wav"}, options);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("(as RF64: the WAV would pass 4 GiB)"), std::string::npos) << r.out;
    SF_INFO info{};
    SNDFILE* f = sf_open((dir / "out.wav").c_str(), SFM_READ, &info);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(info.format, SF_FORMAT_RF64 | SF_FORMAT_FLOAT);
    EXPECT_EQ(info.frames, kLargestFrames);
    sf_close(f);
}

TEST(StandardOutput, AFailedWriteIsExitStatusOneWithOneLine) {
    ScratchDir dir;
    writeAudio(dir / "in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100,
               sibilantSignal(2, 44100, 0.2));
    const std::vector<std::vector<std::string>> runs = {
        {"--list-params"}, {"--help"}, {"--version"}, {dir / "in.wav", dir / "out.wav"}};
    RunOptions options;
    options.stdoutPath = "/dev/full";
    for (const auto& args : runs) {
        SCOPED_TRACE(args[0]);
        const RunResult r = runDeess(args, options);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err,
                  "qz-deess: error: standard output: write failed: No space left on device\n");
    }
}
}  // namespace

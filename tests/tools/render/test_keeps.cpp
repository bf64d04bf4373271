// What the output keeps of the input: its text metadata and sample format;
// and --dither, which changes only the last step of an integer output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tools/render/rendersupport.h"

namespace {
const std::pair<int, const char*> kStrings[] = {{SF_STR_TITLE, "Take 3"},
                                                {SF_STR_ARTIST, "The Reader"},
                                                {SF_STR_COMMENT, "chapter one"},
                                                {SF_STR_DATE, "2026-12-24"}};

TEST(Keeps, MetadataIntoEveryFileType) {
    ScratchDir dir;
    SF_INFO info{};
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    info.channels = 2;
    info.samplerate = 44100;
    SNDFILE* f = sf_open((dir / "in.wav").c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr);
    for (const auto& s : kStrings) sf_set_string(f, s.first, s.second);
    const std::vector<float> signal = sibilantSignal(2, 44100, 0.3);
    sf_writef_float(f, signal.data(), sf_count_t(signal.size() / 2));
    sf_close(f);
    for (const char* out : {"out.wav", "out.flac", "out.aiff"}) {
        SCOPED_TRACE(out);
        ASSERT_EQ(runDeess({"--threshold", "-30", dir / "in.wav", dir / out}).exitCode, 0);
        SF_INFO got{};
        SNDFILE* g = sf_open((dir / out).c_str(), SFM_READ, &got);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(got.format & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_16);
        for (const auto& s : kStrings) {
            // AIFF has no date or title fields of its own in libsndfile.
            const char* text = sf_get_string(g, s.first);
            if (std::string(out) == "out.aiff" && !text) continue;
            EXPECT_STREQ(text ? text : "(none)", s.second) << s.first;
        }
        sf_close(g);
    }
}

// Every text field libsndfile reads from a file, by type.
std::vector<std::pair<int, std::string>> stringsOf(const std::string& path) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    EXPECT_NE(f, nullptr) << path;
    std::vector<std::pair<int, std::string>> found;
    for (int type = SF_STR_FIRST; f && type <= SF_STR_LAST; ++type)
        if (const char* text = sf_get_string(f, type)) found.push_back({type, text});
    if (f) sf_close(f);
    return found;
}

std::size_t little32(const std::string& bytes, std::size_t at) {
    std::size_t v = 0;
    for (int b = 3; b >= 0; --b) v = v << 8 | static_cast<unsigned char>(bytes.at(at + b));
    return v;
}

// Through pipes both ways, the WAV written to standard output carries the
// same metadata as the file form, and its samples, whether its header
// gives the sizes or the streaming "unknown".
TEST(Keeps, MetadataThroughAPipe) {
    ScratchDir dir;
    const std::vector<float> signal = sibilantSignal(2, 44100, 0.3);
    SF_INFO info{};
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    info.channels = 2;
    info.samplerate = 44100;
    SNDFILE* f = sf_open((dir / "in.wav").c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr);
    // Odd and even lengths, so the fields need padding and not.
    for (const auto& s : kStrings) sf_set_string(f, s.first, s.second);
    sf_set_string(f, SF_STR_SOFTWARE, "Editor");
    sf_writef_float(f, signal.data(), sf_count_t(signal.size() / 2));
    sf_close(f);
    const std::string input = fileBytes(dir / "in.wav");
    // The same file as a stream of unknown length, as a pipe's writer sends it.
    std::string unsized = input;
    const std::size_t data = unsized.find("data");
    ASSERT_NE(data, std::string::npos);
    unsized.replace(4, 4, "\xff\xff\xff\xff");
    unsized.replace(data + 4, 4, "\xff\xff\xff\xff");

    struct Case {
        const char* format;
        bool sized;
    };
    for (const Case& c :
         {Case{"pcm16", true}, Case{"pcm16", false}, Case{"float", true}, Case{"pcm24", false}}) {
        SCOPED_TRACE(std::string(c.format) + (c.sized ? " sized" : " unsized"));
        const std::vector<std::string> settings = {"--threshold", "-30", "--format", c.format};
        std::vector<std::string> args = settings;
        args.insert(args.end(), {dir / "in.wav", dir / "file.wav", "--force"});
        ASSERT_EQ(runDeess(args).exitCode, 0);
        args = settings;
        args.insert(args.end(), {"-", "-"});
        const std::string streamed = throughPipes(dir, args, c.sized ? input : unsized);
        writeBytes(dir / "stream.wav", streamed);

        const auto strings = stringsOf(dir / "stream.wav");
        EXPECT_EQ(strings, stringsOf(dir / "file.wav"));
        for (const auto& s : kStrings)
            EXPECT_NE(std::find(strings.begin(), strings.end(),
                                std::make_pair(s.first, std::string(s.second))),
                      strings.end())
                << s.first;
        EXPECT_TRUE(
            sameBits(readAudio(dir / "stream.wav").samples, readAudio(dir / "file.wav").samples));
        const std::size_t data = streamed.find("data");
        ASSERT_NE(data, std::string::npos);
        if (!c.sized) {
            EXPECT_EQ(streamed.substr(4, 4), "\xff\xff\xff\xff");
            EXPECT_EQ(streamed.substr(data + 4, 4), "\xff\xff\xff\xff");
        } else {
            EXPECT_EQ(little32(streamed, 4), streamed.size() - 8);
            EXPECT_EQ(little32(streamed, data + 4), streamed.size() - data - 8);
        }
        // 16-bit: sizes, chunks and padding all as libsndfile writes the file.
        if (c.sized && std::string(c.format) == "pcm16") {
            EXPECT_EQ(streamed, fileBytes(dir / "file.wav"));
        }
        // The text chunk sits before the samples, where a streaming reader looks.
        const std::size_t list = streamed.find("LIST");
        EXPECT_NE(list, std::string::npos);
        EXPECT_LT(list, data);
    }

    // FLAC through a pipe: the file form's bytes but for the header's
    // length and checksum, which a stream leaves "unknown", and nothing
    // after the last frame.
    ASSERT_EQ(
        runDeess({"--threshold", "-30", dir / "in.wav", dir / "file.flac", "--force"}).exitCode, 0);
    const std::string flac =
        throughPipes(dir, {"--threshold", "-30", "--format", "flac", "-", "-"}, input);
    writeBytes(dir / "stream.flac", flac);
    const std::string file = fileBytes(dir / "file.flac");
    const std::size_t streamInfoEnd = 4 + 4 + 34;
    ASSERT_EQ(flac.size(), file.size());
    EXPECT_EQ(flac.substr(streamInfoEnd), file.substr(streamInfoEnd));
    EXPECT_EQ(flac.substr(26, 16), std::string(16, '\0'));  // no checksum
    EXPECT_EQ(stringsOf(dir / "stream.flac"), stringsOf(dir / "file.flac"));
    EXPECT_TRUE(
        sameBits(readAudio(dir / "stream.flac").samples, readAudio(dir / "file.flac").samples));
}

TEST(Keeps, DitherOnlyIntoFewerBitsAndTheSameEveryRun) {
    ScratchDir dir;
    writeAudio(dir / "in.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 48000,
               sibilantSignal(2, 48000, 0.5));
    const std::vector<std::string> base = {"--threshold", "-30", "-q", dir / "in.wav"};
    auto run = [&](std::vector<std::string> extra, const std::string& out) {
        std::vector<std::string> args = base;
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back(dir / out);
        const RunResult r = runDeess(args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
    };
    run({"--format", "pcm16"}, "plain16.wav");
    run({"--format", "pcm16", "--dither"}, "dither16.wav");
    run({"--format", "pcm16", "--dither"}, "again16.wav");
    run({}, "plainfloat.wav");
    run({"--dither"}, "ditherfloat.wav");
    EXPECT_EQ(renderedBytes(dir / "dither16.wav"), renderedBytes(dir / "again16.wav"));
    EXPECT_EQ(renderedBytes(dir / "ditherfloat.wav"), renderedBytes(dir / "plainfloat.wav"));
    const Audio plain = readAudio(dir / "plain16.wav"), dithered = readAudio(dir / "dither16.wav");
    ASSERT_EQ(plain.samples.size(), dithered.samples.size());
    const double step = 1.0 / 32768;
    double changed = 0, sum = 0;
    for (std::size_t i = 0; i < plain.samples.size(); ++i) {
        const double d = double(dithered.samples[i]) - plain.samples[i];
        ASSERT_LE(std::fabs(d), 2 * step + 1e-9) << i;
        changed += d != 0;
        sum += d;
    }
    EXPECT_GT(changed / plain.samples.size(), 0.3);                 // it is there
    EXPECT_LT(std::fabs(sum / plain.samples.size()), 0.05 * step);  // and centred
}
}  // namespace

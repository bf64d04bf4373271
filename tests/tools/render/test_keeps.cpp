// What the output keeps of the input: its text metadata and sample format;
// and --dither, which changes only the last step of an integer output.
#include <gtest/gtest.h>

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

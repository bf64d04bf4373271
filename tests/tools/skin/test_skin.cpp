// The skin bitmaps as qz-skin writes them: the editor resources' ids, sizes
// and frame layouts, the BMP form the editor loads, reproducible bytes,
// frames that show their values, and no seam where a frame meets the skin.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "editor/skinlayout.h"
#include "support/bytes.h"
#include "support/scratch.h"

#ifdef QZ_SKIN_WITH_TOOLKIT
#include "platform/gui/bmp.h"
#endif

namespace fs = std::filesystem;
using qztest::readBytes;

namespace {

struct BitmapSpec {
    int id, width, height, frames;
};

// The editor's ten bitmaps as its layout gives them.
std::vector<BitmapSpec> bitmapSpecs() {
    std::vector<BitmapSpec> specs;
    for (const skinlayout::Strip& s : skinlayout::kStrips)
        specs.push_back({s.id, s.width, s.height(), s.frames});
    return specs;
}
const std::vector<BitmapSpec> kBitmaps = bitmapSpecs();

// Every place a strip is shown at (left, top of its control's rectangle).
struct Placement {
    int id, x, y;
};
std::vector<Placement> placements() {
    std::vector<Placement> out;
    for (const skinlayout::View& v : skinlayout::kViews)
        if (v.bitmap != 0 && v.bitmap != kBitmapBackground)
            out.push_back({v.bitmap, v.rect.left, v.rect.top});
    return out;
}
const std::vector<Placement> kPlacements = placements();

struct Pixel {
    int r, g, b;
    bool operator==(const Pixel& o) const { return r == o.r && g == o.g && b == o.b; }
    int luma() const { return 299 * r + 587 * g + 114 * b; }
};

struct Picture {
    int width = 0, height = 0;
    std::vector<Pixel> px;  // rows from the top
    const Pixel& at(int x, int y) const { return px[std::size_t(y) * width + x]; }
};

std::uint32_t le(const std::vector<std::uint8_t>& b, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | b[at + i];
    return v;
}

bool runSkin(const fs::path& out) {
    fs::remove_all(out);
    fs::create_directories(out);
    const std::string cmd = std::string("\"") + QZ_SKIN + "\" \"" + out.string() + "\"";
    return std::system(cmd.c_str()) == 0;
}

// One run of the program per test process, and its pictures.
class SkinOutput : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        first_ = fs::path(qztest::scratchRoot()) / "run";
        ran_ = runSkin(first_);
    }
    static void TearDownTestSuite() { fs::remove_all(first_); }

    void SetUp() override { ASSERT_TRUE(ran_) << "qz-skin did not run: " << QZ_SKIN; }

    static fs::path file(const fs::path& dir, int id) {
        return dir / (std::to_string(id) + ".bmp");
    }

    // Decodes by hand what the header says, so the test does not trust the
    // writer's own reading of it.
    static const Picture& picture(int id) {
        static std::map<int, Picture> cache;
        auto it = cache.find(id);
        if (it != cache.end()) return it->second;
        const std::vector<std::uint8_t> b = readBytes(file(first_, id));
        Picture p;
        if (b.size() >= 54) {
            p.width = int(le(b, 18, 4));
            p.height = int(le(b, 22, 4));
            const std::size_t stride = (std::size_t(p.width) * 3 + 3) & ~std::size_t(3);
            const std::size_t offset = le(b, 10, 4);
            if (offset + stride * p.height <= b.size()) {
                for (int y = 0; y < p.height; ++y)
                    for (int x = 0; x < p.width; ++x) {
                        const std::size_t o = offset + stride * (p.height - 1 - y) + 3 * x;
                        p.px.push_back({b[o + 2], b[o + 1], b[o]});
                    }
            }
        }
        return cache[id] = p;
    }

    static const BitmapSpec& bitmapInfo(int id) {
        for (const BitmapSpec& s : kBitmaps)
            if (s.id == id) return s;
        return kBitmaps[0];
    }
    static int frameHeight(int id) { return bitmapInfo(id).height / bitmapInfo(id).frames; }
    static const Pixel& framePixel(int id, int frame, int x, int y) {
        return picture(id).at(x, frame * frameHeight(id) + y);
    }
    static long long frameLuma(int id, int frame, int x0, int y0, int x1, int y1) {
        long long sum = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) sum += framePixel(id, frame, x, y).luma();
        return sum;
    }

    static fs::path first_;
    static bool ran_;
};

fs::path SkinOutput::first_;
bool SkinOutput::ran_ = false;

TEST_F(SkinOutput, WritesExactlyTheTenSkinBitmaps) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(first_)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected;
    for (const BitmapSpec& s : kBitmaps) expected.push_back(std::to_string(s.id) + ".bmp");
    EXPECT_EQ(names, expected);
}

TEST_F(SkinOutput, EachFileIsAnUncompressedBottomUp24BitBmpOfItsSize) {
    for (const BitmapSpec& s : kBitmaps) {
        SCOPED_TRACE(s.id);
        const std::vector<std::uint8_t> b = readBytes(file(first_, s.id));
        ASSERT_GE(b.size(), 54u);
        const std::uint32_t stride = (std::uint32_t(s.width) * 3 + 3) & ~3u;
        EXPECT_EQ(b[0], 'B');
        EXPECT_EQ(b[1], 'M');
        EXPECT_EQ(le(b, 2, 4), b.size());
        EXPECT_EQ(le(b, 10, 4), 54u);  // pixels right after the headers
        EXPECT_EQ(le(b, 14, 4), 40u);  // BITMAPINFOHEADER
        EXPECT_EQ(le(b, 18, 4), std::uint32_t(s.width));
        EXPECT_EQ(le(b, 22, 4), std::uint32_t(s.height));  // positive: bottom-up
        EXPECT_EQ(le(b, 26, 2), 1u);
        EXPECT_EQ(le(b, 28, 2), 24u);
        EXPECT_EQ(le(b, 30, 4), 0u);  // BI_RGB
        EXPECT_EQ(b.size(), 54u + stride * std::uint32_t(s.height));
        EXPECT_EQ(s.height % s.frames, 0);
    }
}

TEST_F(SkinOutput, TwoRunsGiveTheSameBytes) {
    const fs::path second = first_.string() + "-again";
    ASSERT_TRUE(runSkin(second));
    for (const BitmapSpec& s : kBitmaps) {
        SCOPED_TRACE(s.id);
        EXPECT_TRUE(readBytes(file(first_, s.id)) == readBytes(file(second, s.id)));
    }
    fs::remove_all(second);
}

// The build embeds resources/; a change to the drawing needs them redrawn.
TEST_F(SkinOutput, CommittedResourcesAreWhatTheProgramDraws) {
    for (const BitmapSpec& s : kBitmaps) {
        SCOPED_TRACE(s.id);
        EXPECT_TRUE(readBytes(file(first_, s.id)) ==
                    readBytes(fs::path(QZ_RESOURCES) / (std::to_string(s.id) + ".bmp")))
            << "run qz-skin " << QZ_RESOURCES;
    }
}

#ifdef QZ_SKIN_WITH_TOOLKIT
TEST_F(SkinOutput, TheToolkitReadsTheSamePixels) {
    for (const BitmapSpec& s : kBitmaps) {
        SCOPED_TRACE(s.id);
        const std::vector<std::uint8_t> b = readBytes(file(first_, s.id));
        qzgui::PixelBuffer buf;
        ASSERT_TRUE(qzgui::decodeBmp24(b.data(), b.size(), buf));
        ASSERT_EQ(buf.width, s.width);
        ASSERT_EQ(buf.height, s.height);
        const Picture& p = picture(s.id);
        for (int y = 0; y < s.height; y += 7)
            for (int x = 0; x < s.width; x += 3) {
                const Pixel& q = p.at(x, y);
                ASSERT_EQ(buf.at(x, y), (std::uint32_t(q.r) << 16) | (q.g << 8) | q.b);
            }
    }
}
#endif

TEST_F(SkinOutput, NoTwoNeighbouringFramesOfAStripAreAlike) {
    for (const BitmapSpec& s : kBitmaps) {
        const int h = s.height / s.frames;
        for (int f = 1; f < s.frames; ++f) {
            bool differs = false;
            for (int y = 0; y < h && !differs; ++y)
                for (int x = 0; x < s.width && !differs; ++x)
                    differs = !(framePixel(s.id, f, x, y) == framePixel(s.id, f - 1, x, y));
            EXPECT_TRUE(differs) << s.id << " frames " << f - 1 << " and " << f;
        }
    }
}

// Frame 0 is what the skin shows under every place the strip is used at, so
// opening the editor changes no pixel.
TEST_F(SkinOutput, FirstFrameEqualsTheSkinUnderEachPlace) {
    for (const Placement& pl : kPlacements) {
        const BitmapSpec& s = bitmapInfo(pl.id);
        int differing = 0;
        for (int y = 0; y < frameHeight(pl.id); ++y)
            for (int x = 0; x < s.width; ++x)
                differing += !(framePixel(pl.id, 0, x, y) ==
                               picture(kBitmapBackground).at(pl.x + x, pl.y + y));
        EXPECT_EQ(differing, 0) << pl.id << " at " << pl.x << "," << pl.y;
    }
}

// Displays that move with a value keep their edge pixels, so no frame shows
// a seam against the skin.
TEST_F(SkinOutput, ValueDisplaysKeepTheSkinAtTheirEdges) {
    for (int id : {kBitmapKnob, kBitmapMainMeter, kBitmapLed, kBitmapMeterSource, kBitmapFilterMode,
                   kBitmapBypass, kBitmapListen}) {
        const BitmapSpec& s = bitmapInfo(id);
        const int h = frameHeight(id);
        for (int f = 1; f < s.frames; ++f) {
            int differing = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < s.width; ++x)
                    if (x == 0 || y == 0 || x == s.width - 1 || y == h - 1)
                        differing += !(framePixel(id, f, x, y) == framePixel(id, 0, x, y));
            EXPECT_EQ(differing, 0) << id << " frame " << f;
        }
    }
}

// The pointer is the brightest thing on the cap: its mean direction between
// radii 8 and 15 must follow the 300-degree sweep of the painted scale.
TEST_F(SkinOutput, KnobPointerSweepsThreeHundredDegreesFromLowerLeft) {
    for (int frame : {0, 8, 16, 32, 48, 56, 64}) {
        double sx = 0, sy = 0;
        for (int y = 0; y < 67; ++y)
            for (int x = 0; x < 67; ++x) {
                const double dx = x + 0.5 - 33.5, dy = y + 0.5 - 33.5;
                const double r = std::hypot(dx, dy);
                if (r < 8 || r > 15 || framePixel(kBitmapKnob, frame, x, y).luma() < 200000)
                    continue;
                sx += dx / r;
                sy += dy / r;
            }
        ASSERT_GT(std::hypot(sx, sy), 0.0) << "no pointer in frame " << frame;
        const double degrees = std::atan2(sx, -sy) * 180 / M_PI;  // clockwise from up
        EXPECT_NEAR(degrees, -150 + 300.0 * frame / 64, 3.0) << "frame " << frame;
    }
}

// The needle is what darkens a frame against a far-away one; it rests at the
// left and moves right with the frame number.
TEST_F(SkinOutput, MeterNeedleMovesFromLeftRestToFullRight) {
    auto needleX = [&](int frame) {
        const int other = frame < 50 ? 99 : 0;
        double sum = 0, n = 0;
        for (int y = 0; y < 61; ++y)
            for (int x = 0; x < 99; ++x)
                if (framePixel(kBitmapMainMeter, other, x, y).luma() -
                        framePixel(kBitmapMainMeter, frame, x, y).luma() >
                    60000) {
                    sum += x;
                    n += 1;
                }
        return n > 0 ? sum / n : -1.0;
    };
    double previous = -1;
    for (int frame : {0, 25, 50, 75, 99}) {
        const double x = needleX(frame);
        EXPECT_GT(x, previous) << "frame " << frame;
        previous = x;
    }
    EXPECT_LT(needleX(0), 30.0);
    EXPECT_NEAR(needleX(50), 49.5, 4.0);
    EXPECT_GT(needleX(99), 69.0);
}

TEST_F(SkinOutput, LedGlowGrowsFromDarkToBrightest) {
    for (int f = 1; f < 11; ++f)
        EXPECT_GT(frameLuma(kBitmapLed, f, 0, 0, 37, 62),
                  frameLuma(kBitmapLed, f - 1, 0, 0, 37, 62))
            << "frame " << f;
}

// Lamps: frame n of a key row lights the lamp over the n-th label; an on/off
// button's frame 1 is the lit one.
TEST_F(SkinOutput, LampsLightWhereTheirFrameSays) {
    struct Row {
        int id, keys;
    };
    for (const Row& row : {Row{kBitmapMeterSource, 3}, Row{kBitmapFilterMode, 2}}) {
        const int w = bitmapInfo(row.id).width;
        for (int frame = 0; frame < row.keys; ++frame) {
            int brightest = -1;
            long long best = -1;
            for (int k = 0; k < row.keys; ++k) {
                const long long l =
                    frameLuma(row.id, frame, k * w / row.keys, 0, (k + 1) * w / row.keys, 12);
                if (l > best) {
                    best = l;
                    brightest = k;
                }
            }
            EXPECT_EQ(brightest, frame) << row.id << " frame " << frame;
        }
    }
    for (int id : {kBitmapBypass, kBitmapListen})
        EXPECT_GT(frameLuma(id, 1, 0, 0, bitmapInfo(id).width, 15),
                  frameLuma(id, 0, 0, 0, bitmapInfo(id).width, 15) + 100000)
            << id;
}

// The program-name display fills its box, one pixel round its rectangle, with
// black; the skin's field is black there so the box sits in it seamlessly.
TEST_F(SkinOutput, ProgramNameFieldIsBlackUnderTheNameDisplay) {
    const skinlayout::Box& r = skinlayout::view(skinlayout::kProgramNameView).rect;
    int other = 0;
    for (int y = r.top - 1; y < r.bottom + 1; ++y)
        for (int x = r.left - 1; x < r.right + 1; ++x)
            other += !(picture(kBitmapBackground).at(x, y) == Pixel{0, 0, 0});
    EXPECT_EQ(other, 0);
}

}  // namespace

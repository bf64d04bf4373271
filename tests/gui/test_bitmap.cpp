/*
 * Checks 24-bit BMP decoding and CBitmap, from raw file bytes to pixels drawn into a buffer. The
 * decoder tests build a file image in memory and compare the result with a colour computed from
 * each position. The loading tests register such bytes under a resource number, which holds while
 * a scoped object lives, and open them through CBitmap. Bitmaps are reference counted, so a test
 * that creates one gives up its own reference with forget().
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "platform/gui/bmp.h"
#include "platform/gui/offscreen/headlesswindow.h"
#include "platform/gui/toolkit.h"
#include "support/recorders.h"
#include "support/testbitmaps.h"

using namespace qzgui;

namespace {

// The colour depends on both coordinates, so flipped rows, swapped axes or swapped channels show
// up: (1,0) gives 40, 0, 190 and (0,1) gives 0, 50, 199. In the small images compared pixel by
// pixel, at most 5 wide and 4 high, each channel stays within a byte.
std::uint32_t pattern(CCoord x, CCoord y) {
    return packRgb(x * 40, y * 50, 200 - x * 10 - y);
}

struct DecodeCase {
    const char* name;
    CCoord width, height;
    bool topDown, fileHeader;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in failure messages
// instead of the struct's raw bytes.
void PrintTo(const DecodeCase& c, std::ostream* os) {
    *os << c.name;
}

class BmpDecode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(BmpDecode, ReadsEveryPixelInPlace) {
    const DecodeCase& c = GetParam();
    const auto bytes = makeBmp24(c.width, c.height, pattern, c.topDown, c.fileHeader);
    PixelBuffer out;
    ASSERT_TRUE(decodeBmp24(bytes.data(), bytes.size(), out));
    ASSERT_EQ(out.width, c.width);
    // A top-down BMP stores its height negated, but the decoded height must come out positive.
    ASSERT_EQ(out.height, c.height);
    for (CCoord y = 0; y < c.height; ++y)
        for (CCoord x = 0; x < c.width; ++x)
            ASSERT_EQ(out.at(x, y), pattern(x, y)) << x << "," << y;
}

// BMP rows are padded to four bytes: 4 pixels fill 12 bytes exactly, while 5 pixels take 15 and
// need one more. The name generator must give unique names made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Forms, BmpDecode,
                         ::testing::Values(DecodeCase{"bottomUp", 4, 3, false, true},
                                           DecodeCase{"topDown", 4, 3, true, true},
                                           DecodeCase{"rowPadding", 5, 2, false, true},
                                           DecodeCase{"bareInfoHeader", 3, 4, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Breaks a valid 4 x 3 file image in one way.
struct BadCase {
    const char* name;
    // A plain function pointer is enough because the lambdas below capture nothing.
    void (*spoil)(std::vector<unsigned char>&);
};

void PrintTo(const BadCase& c, std::ostream* os) {
    *os << c.name;
}

// Overwrites four bytes in the host's byte order, which matches the file's on a little-endian
// machine. The caller must make sure that at + 4 lies within b; memcpy is used because header
// fields such as the one at 18 are not aligned.
void put32(std::vector<unsigned char>& b, std::size_t at, std::int32_t v) {
    std::memcpy(&b[at], &v, 4);
}

class BmpRejects : public ::testing::TestWithParam<BadCase> {};

TEST_P(BmpRejects, FailsWithAnEmptyImage) {
    auto bytes = makeBmp24(4, 3, pattern);
    GetParam().spoil(bytes);
    // Starts out holding pixels, so the checks below prove that a failed decode clears the old
    // image and does not merely leave it.
    PixelBuffer out(2, 2);
    EXPECT_FALSE(decodeBmp24(bytes.data(), bytes.size(), out));
    EXPECT_EQ(out.width, 0);
    EXPECT_TRUE(out.pixels.empty());

    ScopedBitmapResource resource(9001, bytes);
    CBitmap* bitmap = new CBitmap(9001);
    EXPECT_FALSE(bitmap->isLoaded());
    EXPECT_EQ(bitmap->getWidth(), 0);
    EXPECT_EQ(bitmap->getHeight(), 0);
    // The fill colour serves as a marker: drawing a bitmap that failed to load must leave it in
    // place.
    PixelBuffer target(4, 4, 0x123456);
    CDrawContext context(target);
    bitmap->draw(&context, CRect(0, 0, 4, 4));
    EXPECT_EQ(target.at(0, 0), 0x123456u);
    bitmap->forget();
}

// Offsets count from the start of the file: 10 is where the pixels begin, 14 the info header's
// size, 18 the width, 22 the height, 28 the bits per pixel and 30 the compression. The huge values
// would overflow 32-bit sums or products, such as a row size of three times the width.
INSTANTIATE_TEST_SUITE_P(
    Damage, BmpRejects,
    ::testing::Values(BadCase{"empty", [](auto& b) { b.clear(); }},
                      BadCase{"truncatedHeader", [](auto& b) { b.resize(30); }},
                      BadCase{"truncatedPixels", [](auto& b) { b.resize(b.size() - 1); }},
                      BadCase{"eightBits", [](auto& b) { b[28] = 8; }},
                      BadCase{"thirtyTwoBits", [](auto& b) { b[28] = 32; }},
                      BadCase{"compressed", [](auto& b) { put32(b, 30, 1); }},
                      BadCase{"zeroWidth", [](auto& b) { put32(b, 18, 0); }},
                      BadCase{"negativeWidth", [](auto& b) { put32(b, 18, -4); }},
                      BadCase{"zeroHeight", [](auto& b) { put32(b, 22, 0); }},
                      BadCase{"hugeWidth", [](auto& b) { put32(b, 18, 0x7fffffff); }},
                      BadCase{"pixelsPastTheEnd", [](auto& b) { put32(b, 10, 0x7ffffff0); }},
                      BadCase{"pixelsInsideHeader", [](auto& b) { put32(b, 10, 20); }},
                      BadCase{"infoHeaderTooLong", [](auto& b) { put32(b, 14, 0x7fffffff); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Bitmap, LoadsAnEmbeddedResourceByNumber) {
    CBitmap* bitmap = new CBitmap(4242);  // tests/gui/data/tiny.bmp, compiled in
    ASSERT_TRUE(bitmap->isLoaded());
    EXPECT_EQ(bitmap->getResourceID(), 4242);
    EXPECT_EQ(bitmap->getWidth(), 3);
    EXPECT_EQ(bitmap->getHeight(), 2);
    const PixelBuffer& p = bitmap->pixels();
    EXPECT_EQ(p.at(0, 0), 0xff0000u);
    EXPECT_EQ(p.at(1, 0), 0x00ff00u);
    EXPECT_EQ(p.at(2, 0), 0x0000ffu);
    EXPECT_EQ(p.at(0, 1), 0xffffffu);
    EXPECT_EQ(p.at(1, 1), 0x000000u);
    EXPECT_EQ(p.at(2, 1), 0x123456u);
    bitmap->forget();
}

// Every bitmap of one resource shows the same decoded pixels, decoded once
// while any of them is alive; a bitmap that is written gets its own copy.
TEST(Bitmap, BitmapsOfOneResourceShareTheirPixelsUntilOneIsWritten) {
    ScopedBitmapResource skin(9102, makeBmp24(60, 40, pattern));
    CBitmap* first = new CBitmap(9102);
    CBitmap* second = new CBitmap(9102);
    ASSERT_TRUE(first->isLoaded());
    EXPECT_TRUE(first->sharesPixels());
    // Compares addresses, since two separate decodes would also have equal contents.
    EXPECT_EQ(&first->pixels(), &second->pixels());
    // Asking for writable pixels is what separates second from first; the copy keeps the pixels
    // not written, as (4,2) shows.
    second->writablePixels().at(3, 2) = 0x010203u;
    EXPECT_FALSE(second->sharesPixels());
    EXPECT_NE(&first->pixels(), &second->pixels());
    EXPECT_EQ(first->pixels().at(3, 2), pattern(3, 2));
    EXPECT_EQ(second->pixels().at(3, 2), 0x010203u);
    EXPECT_EQ(second->pixels().at(4, 2), pattern(4, 2));

    // Other bytes registered under the number are decoded on their own.
    {
        // Registered while skin still holds the same number: the newer bytes win for new bitmaps,
        // and first keeps its 60-pixel width.
        ScopedBitmapResource other(9102, makeBmp24(5, 4, pattern));
        CBitmap* third = new CBitmap(9102);
        EXPECT_EQ(third->getWidth(), 5);
        EXPECT_EQ(first->getWidth(), 60);
        third->forget();
    }
    first->forget();
    second->forget();
}

TEST(Bitmap, UnknownResourceIsEmpty) {
    CBitmap* bitmap = new CBitmap(31337);
    EXPECT_FALSE(bitmap->isLoaded());
    EXPECT_EQ(bitmap->getWidth(), 0);
    bitmap->forget();
}

TEST(Bitmap, ReferencesReturnToZeroWhenTheFrameWithItsControlsGoes) {
    ScopedBitmapResource strip(9100, makeStripBmp(20, 10, 2));
    ScopedBitmapResource skin(9101, makeBmp24(60, 40, pattern));
    // Counts are taken relative to this one, so bitmaps alive elsewhere do not matter.
    const std::int32_t before = CBitmap::liveCount();
    // Declared outside the block so that it outlives the controls that point to it.
    RecordingListener listener;
    {
        OffscreenFrame f(60, 40);
        CBitmap* background = new CBitmap(9101);
        CBitmap* buttons = new CBitmap(9100);
        EXPECT_EQ(CBitmap::liveCount(), before + 2);

        f->setBackground(background);
        f->addView(new COnOffButton(CRect(0, 0, 20, 10), &listener, 1, buttons));
        f->addView(new CKickButton(CRect(20, 0, 40, 10), &listener, 2, 10, buttons));
        f->addView(new CParamDisplay(CRect(0, 20, 60, 40), background));
        f->addView(new COptionMenu(CRect(40, 0, 60, 10), &listener, 3, buttons, buttons));
        // One reference is the creator's; the two buttons hold one each and the menu two, as it is
        // given the bitmap twice. The background is held by the frame and the display.
        EXPECT_EQ(buttons->getNbReference(), 1 + 4);
        EXPECT_EQ(background->getNbReference(), 1 + 2);

        // The creator lets go, as an editor does once its controls hold the bitmaps.
        background->forget();
        buttons->forget();
        EXPECT_EQ(CBitmap::liveCount(), before + 2);
        // Draws with bitmaps that now live only through the frame and its controls.
        f->redraw();
    }
    EXPECT_EQ(CBitmap::liveCount(), before);
}

TEST(Bitmap, DrawsAtAnOffsetAndLeavesTheTransparentColourOut) {
    CBitmap* bitmap = new CBitmap(4, 4);
    // Each pixel's colour carries its own coordinates, so a target pixel tells which source pixel
    // reached it.
    for (CCoord y = 0; y < 4; ++y)
        for (CCoord x = 0; x < 4; ++x) bitmap->writablePixels().at(x, y) = packRgb(x, y, 9);
    bitmap->writablePixels().at(2, 1) = packRgb(kMagentaCColor);

    PixelBuffer target(6, 6, 0x777777);
    CDrawContext context(target);
    // The offset selects the source pixel for the rect's corner, so target (x,y) shows bitmap (x -
    // 1 + 1, y - 1 + 1), the same coordinates. Plain draw copies the magenta pixel like any other.
    bitmap->draw(&context, CRect(1, 1, 5, 5), CPoint(1, 1));
    EXPECT_EQ(target.at(1, 1), packRgb(1, 1, 9));  // bitmap (1,1) lands on the rect's corner
    EXPECT_EQ(target.at(2, 1), packRgb(kMagentaCColor));
    EXPECT_EQ(target.at(4, 1), 0x777777u);  // beyond the bitmap's right edge
    EXPECT_EQ(target.at(0, 0), 0x777777u);  // outside the rect

    // Refills the same buffer, which the context goes on drawing into, so nothing of the previous
    // draw can satisfy the next checks.
    target.resize(6, 6, 0x777777);
    bitmap->drawTransparent(&context, CRect(0, 0, 4, 4));
    EXPECT_EQ(target.at(2, 1), 0x777777u);
    EXPECT_EQ(target.at(3, 1), packRgb(3, 1, 9));

    target.resize(6, 6, 0);
    bitmap->drawAlphaBlend(&context, CRect(0, 0, 4, 4), CPoint(0, 0), 128);
    // At alpha 128 over black, the 9 becomes about 4.5; expecting 5 requires the blend to round up
    // here, not truncate.
    EXPECT_EQ(target.at(0, 0), packRgb(0, 0, 5));
    bitmap->forget();
}

}  // namespace

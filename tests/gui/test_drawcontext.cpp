/*
 * Draws rectangles and text through a CDrawContext into a small in-memory PixelBuffer and checks
 * the resulting pixels, widths and font choices. The drawing tests make the buffer first, hand it
 * to the context, and then set clip, colours and font, since the next fill or string uses whatever
 * state is current. Most text checks reduce the drawn pixels to a bounding box with inkBox and
 * allow a few pixels of slack, so they do not depend on the exact glyph shapes of the installed
 * font.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/gui/cdrawcontext.h"
#include "platform/gui/textrenderer.h"
#include "textpixels.h"

using namespace qzgui;

namespace {

TEST(DrawContext, FillStaysInsideClipAndUpdateRegion) {
    PixelBuffer target(10, 10, 0);
    CDrawContext context(target);
    context.setUpdateRegion(CRect(2, 2, 8, 8));
    context.setClipRect(CRect(0, 0, 5, 10));  // cannot reach past the update region
    CRect clip;
    // The clip is cut to the update region: x runs from max(0, 2) to min(5, 8) and y from max(0,
    // 2) to min(10, 8), which gives 2, 2, 5, 8.
    EXPECT_EQ(context.getClipRect(clip), CRect(2, 2, 5, 8));

    context.setFillColor(kRedCColor);
    context.fillRect(CRect(0, 0, 10, 10));
    EXPECT_EQ(inkBox(target, target.bounds(), 0), CRect(2, 2, 5, 8));

    // The reset drops the clip but keeps the update region, so of this fill only row 2 remains,
    // from x 2 to 8.
    context.resetClipRect();
    context.setFillColor(kBlueCColor);
    context.fillRect(CRect(-5, -5, 100, 3));
    EXPECT_EQ(target.at(7, 2), 0x0000ffu);
    EXPECT_EQ(target.at(7, 3), 0u);
}

TEST(DrawContext, FillBlendsByAlphaAndOutlinesInTheFrameColour) {
    PixelBuffer target(6, 6, 0);
    CDrawContext context(target);
    context.setFillColor(CColor{255, 255, 255, 128});
    context.fillRect(CRect(0, 0, 1, 1));
    // White at alpha 128 over black gives 255 * 128 / 255 = 128, or 0x80, in each channel.
    EXPECT_EQ(target.at(0, 0), 0x808080u);
    context.setFillColor(CColor{255, 0, 0, 0});
    context.fillRect(CRect(0, 0, 6, 6));
    EXPECT_EQ(target.at(3, 3), 0u);

    context.setFrameColor(kGreenCColor);
    // The rect covers x 1 to 4 and y 1 to 3, so (4, 3) is its last pixel, (2, 2) is the untouched
    // inside and (5, 4) is already outside.
    context.drawRect(CRect(1, 1, 5, 4));
    EXPECT_EQ(target.at(1, 1), 0x00ff00u);
    EXPECT_EQ(target.at(4, 3), 0x00ff00u);  // right and bottom edges are inside the rect
    EXPECT_EQ(target.at(2, 2), 0u);
    EXPECT_EQ(target.at(5, 4), 0u);
}

FontSpec arial(CTxtFace face) {
    return FontSpec{"Arial", 12, face};
}

// DejaVu Sans is the toolkit's own fallback where no metric-compatible face is installed.
TEST(DrawContext, ArialIsFoundOrAMetricCompatibleSubstitute) {
    // An empty family name means that no font was resolved, which leaves nothing to compare.
    if (std::string(textRenderer().familyName(arial(kNormalFace))).empty())
        GTEST_SKIP() << "no font is installed";
    for (CTxtFace face : {kNormalFace, kBoldFace}) {
        const std::string family = textRenderer().familyName(arial(face));
        EXPECT_TRUE(family == "Liberation Sans" || family == "Arial" || family == "Arimo" ||
                    family == "DejaVu Sans")
            << "face " << face << " resolved to '" << family << "'";
    }
}

struct AlignCase {
    CHoriTxtAlign align;
    const char* name;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// AlignCase.
void PrintTo(const AlignCase& c, std::ostream* os) {
    *os << c.name;
}

class TextAlignment : public ::testing::TestWithParam<AlignCase> {};

TEST_P(TextAlignment, PlacesOneLineCentredVertically) {
    PixelBuffer target(200, 40, 0);
    CDrawContext context(target);
    const CRect box(20, 5, 180, 35);
    context.setFont(kNormalFont);
    context.setFontColor(kWhiteCColor);
    context.drawString("Hamburg", box, false, GetParam().align);
    const CRect ink = inkBox(target, target.bounds(), 0);
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_GE(ink.left, box.left);
    EXPECT_LE(ink.right, box.right);
    const int inkMiddle = (ink.top + ink.bottom) / 2;
    EXPECT_NEAR(inkMiddle, (box.top + box.bottom) / 2, 3);

    // Left text should start near x 21 and right text end near 179, one pixel inside the box.
    // Centred text must have its middle near 100 and be about as wide as getStringWidth says,
    // which ties measuring to drawing.
    const CCoord width = context.getStringWidth("Hamburg");
    switch (GetParam().align) {
        case kLeftText: EXPECT_NEAR(ink.left, box.left + 1, 2); break;
        case kRightText: EXPECT_NEAR(ink.right, box.right - 1, 2); break;
        default:
            EXPECT_NEAR((ink.left + ink.right) / 2.0, (box.left + box.right) / 2.0, 2.0);
            EXPECT_NEAR(ink.width(), width, 3);
            break;
    }
}

// The lambda makes the name part of the test name, so it must be unique, not empty and free of
// spaces.
INSTANTIATE_TEST_SUITE_P(Aligns, TextAlignment,
                         ::testing::Values(AlignCase{kLeftText, "left"},
                                           AlignCase{kCenterText, "centre"},
                                           AlignCase{kRightText, "right"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DrawContext, TextKeepsToTheClipAndTakesItsOpacityFromTheFontColour) {
    PixelBuffer target(100, 20, 0);
    CDrawContext context(target);
    context.setFont(kSystemFont);
    context.setClipRect(CRect(0, 0, 50, 20));
    context.setFontColor(CColor{255, 255, 255, 128});
    context.drawString("MMMMMMMMMMMM", CRect(0, 0, 100, 20), false, kLeftText);
    const CRect ink = inkBox(target, target.bounds(), 0);
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_LE(ink.right, 50);
    // The ground is black, so the low byte of a pixel shows how strongly the white text was
    // blended in. A fully covered pixel at alpha 128 reaches about 128; the upper limit leaves one
    // step for rounding.
    std::uint32_t brightest = 0;
    for (std::uint32_t p : target.pixels) brightest = std::max(brightest, p & 0xffu);
    EXPECT_GT(brightest, 100u);
    EXPECT_LE(brightest, 129u);
}

TEST(DrawContext, OpaqueTextFillsItsLineBoxWithTheFillColour) {
    PixelBuffer target(100, 30, 0);
    CDrawContext context(target);
    context.setFont(kNormalFont);
    context.setFillColor(kBlueCColor);
    context.setFontColor(kWhiteCColor);
    context.drawString("Text", CRect(0, 0, 100, 30), true, kCenterText);
    // The fill's own pixels: a glyph may reach a pixel past the line box (DejaVu's T does).
    CRect filled;
    // The first blue pixel starts the box and later ones widen it, so the default-constructed
    // rectangle is not part of the union.
    bool any = false;
    for (CCoord y = 0; y < target.height; ++y)
        for (CCoord x = 0; x < target.width; ++x)
            if (target.at(x, y) == 0x0000ffu) {
                filled =
                    any ? filled.unionWith(CRect(x, y, x + 1, y + 1)) : CRect(x, y, x + 1, y + 1);
                any = true;
            }
    ASSERT_TRUE(any);
    EXPECT_NEAR(filled.width(), context.getStringWidth("Text"), 1);
    EXPECT_EQ(target.at(0, 0), 0u);
    // Inside the filled box a pixel may be blue, white or a blend of both, but black would be a
    // hole in the fill.
    for (CCoord y = filled.top; y < filled.bottom; ++y)
        for (CCoord x = filled.left; x < filled.right; ++x)
            ASSERT_NE(target.at(x, y), 0u) << "unfilled at " << x << "," << y;
}

TEST(DrawContext, StringWidthGrowsWithTheTextAndTheFont) {
    // One pixel is enough because this test only measures and draws nothing.
    PixelBuffer target(1, 1);
    CDrawContext context(target);
    context.setFont(kNormalFont);
    EXPECT_EQ(context.getStringWidth(""), 0);
    EXPECT_EQ(context.getStringWidth(nullptr), 0);
    const CCoord one = context.getStringWidth("W");
    EXPECT_GT(one, 0);
    EXPECT_GT(context.getStringWidth("WW"), one);
    context.setFont(kNormalFontVeryBig);
    EXPECT_GT(context.getStringWidth("W"), one);
    EXPECT_EQ(context.getFontSize(), 18);
}

TEST(DrawContext, StandardFontsTakeTheirSizeAndFaceUnlessGiven) {
    PixelBuffer target(1, 1);
    CDrawContext context(target);
    context.setFont(kSystemFont);
    EXPECT_EQ(context.getFontSize(), 12);
    EXPECT_EQ(context.getFontFace(), kBoldFace);
    // Size 0 keeps the font's own size, here 10, while the face that is passed replaces the
    // standard one.
    context.setFont(kNormalFontSmaller, 0, kItalicFace);
    EXPECT_EQ(context.getFontSize(), 10);
    EXPECT_EQ(context.getFontFace(), kItalicFace);
    // An id that matches no standard font falls back to kNormalFont.
    context.setFont(static_cast<CFont>(99));
    EXPECT_EQ(context.getFont(), kNormalFont);
}

}  // namespace

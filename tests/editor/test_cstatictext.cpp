/*
 * Checks how a text label paints its box and text, and when it counts as dirty. Most drawing tests
 * put the label on a patterned skin in a headless window and then look for pixels that differ from
 * the box colour, which gives the extent of the text without comparing glyphs. The box reaches one
 * pixel beyond the control on every side, so pixel searches use kBox while the control itself is
 * made with kText. A label added to the frame is painted at once; later changes show after the
 * next idle.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "editor/cstatictext.h"
#include "platform/gui/offscreen/headlesswindow.h"
#include "platform/gui/toolkit.h"
#include "support/pngonfailure.h"
#include "support/testbitmaps.h"

using namespace qzgui;

namespace {

const CRect kText(245, 7, 415, 21);  // where the editor shows the program name
const CRect kBox(244, 6, 416, 22);   // one pixel larger on every side

// Red is 40 everywhere, which none of the expected box colours has, so skin and box cannot be
// confused.
std::uint32_t skinPixel(CCoord x, CCoord y) {
    return packRgb(40, x & 0x7f, y * 4);
}

// The bounding box of pixels inside kBox that are not the box colour.
CRect inkBox(const PixelBuffer& p, std::uint32_t box) {
    // Stays empty when every pixel has the box colour, which is how a box without text is
    // recognised.
    CRect ink;
    bool any = false;
    for (CCoord y = kBox.top; y < kBox.bottom; ++y)
        for (CCoord x = kBox.left; x < kBox.right; ++x)
            if (p.at(x, y) != box) {
                // Right and bottom are exclusive, so a single pixel makes a rectangle one wide and
                // one high. The first one replaces the empty rectangle instead of being joined
                // with it, which keeps the origin out of the result.
                const CRect dot(x, y, x + 1, y + 1);
                ink = any ? ink.unionWith(dot) : dot;
                any = true;
            }
    return ink;
}

bool hasPixel(const PixelBuffer& p, std::uint32_t colour) {
    for (CCoord y = kBox.top; y < kBox.bottom; ++y)
        for (CCoord x = kBox.left; x < kBox.right; ++x)
            if (p.at(x, y) == colour) return true;
    return false;
}

// Registers the skin before the frame is built and keeps it until the frame is gone, through the
// order of the two members.
class StaticTextFrame {
public:
    StaticTextFrame() : skin(6100, makeBmp24(460, 30, skinPixel)), f(460, 30) {
        CBitmap* background = new CBitmap(6100);
        f->setBackground(background);
        background->forget();
    }
    // Hands the label to the frame and repaints everything, so the window can be read right after
    // the call. The label is returned for further changes, which need an idle to become visible.
    CStaticText* add(CStaticText* text) {
        f->addView(text);
        f->redraw();
        return text;
    }

    ScopedBitmapResource skin;
    OffscreenFrame f;
};

struct Case {
    const char* name;
    std::int32_t style;
    bool viewTransparent;
    const char* text;
    CColor backColour;
    bool drawn;         // anything at all
    std::uint32_t box;  // the box colour, when drawn
    bool text_shown;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// Alpha 128 of 255 over white keeps red at 255 and leaves 127 of green and blue, hence the
// 0xff7f7f expected below.
const CColor kHalfRed{255, 0, 0, 128};

class StaticTextDrawing : public ::testing::TestWithParam<Case> {};

TEST_P(StaticTextDrawing, DrawsItsBoxAndText) {
    const Case& c = GetParam();
    StaticTextFrame t;
    PngOnFailure png(t.f.window, std::string("statictext_") + c.name);
    auto* text = new CStaticText(kText, nullptr, c.style);
    text->setTransparency(c.viewTransparent);
    text->setBackColor(c.backColour);
    // A transparent view gets a white box whatever its back colour, and the default white font
    // would vanish in it.
    if (c.viewTransparent) text->setFontColor(kCyanCColor);  // visible on white
    text->setText(c.text);
    // Added only after all settings are made, because add paints immediately and the pixels are
    // read without another idle.
    t.add(text);
    const PixelBuffer& p = t.f.window.pixels();

    // With no drawing at all, even the ring around the control must still show the skin.
    if (!c.drawn) {
        for (CCoord y = kBox.top; y < kBox.bottom; ++y)
            for (CCoord x = kBox.left; x < kBox.right; ++x) ASSERT_EQ(p.at(x, y), skinPixel(x, y));
        return;
    }
    // The ring one pixel outside the control belongs to the box; beyond it the skin.
    EXPECT_EQ(p.at(kBox.left, kBox.top), c.box);
    EXPECT_EQ(p.at(kBox.right - 1, kBox.bottom - 1), c.box);
    EXPECT_EQ(p.at(kBox.left - 1, kBox.top), skinPixel(kBox.left - 1, kBox.top));
    EXPECT_EQ(p.at(kBox.right, kBox.bottom), skinPixel(kBox.right, kBox.bottom));

    const CRect ink = inkBox(p, c.box);
    EXPECT_EQ(!ink.isEmpty(), c.text_shown);
    if (c.text_shown) {
        const std::uint32_t fontColour = c.viewTransparent ? 0x00ffffu : 0xffffffu;
        EXPECT_TRUE(hasPixel(p, fontColour));
        // The box is centred on (330, 14), so the middle of the text may lie between 328.5 and
        // 331.5 across and between 11.5 and 16.5 down.
        EXPECT_NEAR((ink.left + ink.right) / 2.0, (kBox.left + kBox.right) / 2.0, 1.5);
        EXPECT_NEAR((ink.top + ink.bottom) / 2.0, (kBox.top + kBox.bottom) / 2.0, 2.5);
    }
}

// The last argument turns each case's name into the test's suffix, so names must be unique and
// made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, StaticTextDrawing,
    ::testing::Values(
        Case{"defaults", 0, false, "Factory Setting", kBlackCColor, true, 0x000000u, true},
        Case{"transparentView", 0, true, "Factory Setting", kBlackCColor, true, 0xffffffu, true},
        Case{"emptyText", 0, false, "", kBlackCColor, true, 0x000000u, false},
        Case{"noTextStyle", kNoTextStyle, false, "Factory Setting", kBlackCColor, true, 0x000000u,
             false},
        Case{"noDrawStyle", kNoDrawStyle, false, "Factory Setting", kBlackCColor, false, 0, false},
        // The back colour is laid over white.
        Case{"translucentBack", 0, false, "", kHalfRed, true, 0xff7f7fu, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StaticText, DefaultsAreThoseOfTheParameterDisplay) {
    CStaticText text(kText);
    EXPECT_STREQ(text.getText(), "");
    EXPECT_EQ(text.getHoriAlign(), kCenterText);
    // Text transparency and view transparency are separate settings: the first is on by default,
    // the second off, and the latter is why a default label gets its black box.
    EXPECT_TRUE(text.getTextTransparency());
    EXPECT_FALSE(text.getTransparency());
    EXPECT_EQ(text.getFont(), kNormalFont);
    EXPECT_EQ(text.getTxtFace(), kNormalFace);
    EXPECT_EQ(text.getFontColor(), kWhiteCColor);
    EXPECT_EQ(text.getBackColor(), kBlackCColor);
}

TEST(StaticText, NeverDrawsBitmapEdgesOrShadowWhateverTheStyle) {
    // Solid green, so any part of the bitmap that was drawn would change the checksum.
    ScopedBitmapResource picture(6101,
                                 makeBmp24(460, 30, [](CCoord, CCoord) { return 0x00ff00u; }));
    std::uint64_t plain = 0;
    {
        // The block ends this frame before the next one is built, so only one of them has the skin
        // registered under 6100 at a time.
        StaticTextFrame t;
        t.add(new CStaticText(kText))->setText("Soft");
        t.f->idle();
        plain = t.f.window.checksum();
    }
    StaticTextFrame t;
    PngOnFailure png(t.f.window, "statictext_styles");
    CBitmap* bitmap = new CBitmap(6101);
    auto* text = new CStaticText(kText, bitmap, k3DIn | k3DOut | kShadowText);
    bitmap->forget();
    t.add(text)->setText("Soft");
    t.f->idle();
    EXPECT_EQ(t.f.window.checksum(), plain);
}

TEST(StaticText, ProgramNameInBoldCyanAndLeftAlignment) {
    StaticTextFrame t;
    PngOnFailure png(t.f.window, "statictext_program_name");
    auto* text = new CStaticText(kText);
    text->setFont(kSystemFont);
    text->setFontColor(kCyanCColor);
    text->setTxtFace(kBoldFace);
    text->setText("Untitled");
    t.add(text);
    EXPECT_TRUE(hasPixel(t.f.window.pixels(), 0x00ffffu));
    // 0 is the default black back colour, so everything else inside the box is text.
    const CRect centred = inkBox(t.f.window.pixels(), 0);
    EXPECT_NEAR((centred.left + centred.right) / 2.0, (kBox.left + kBox.right) / 2.0, 1.5);

    text->setHoriAlign(kLeftText);
    t.f->idle();
    const CRect left = inkBox(t.f.window.pixels(), 0);
    EXPECT_NEAR(left.left, kBox.left + 1, 2);
    // Alignment may only move the text; an equal width shows that nothing was cut off or left over
    // from the centred drawing.
    EXPECT_EQ(left.width(), centred.width());
}

TEST(StaticText, SetTextMarksDirtyEvenWhenUnchanged) {
    StaticTextFrame t;
    CStaticText* text = t.add(new CStaticText(kText));
    text->setText("Soft");
    // Clears the flag left by the first setText, so that the second one, with the same text, is
    // what sets it again.
    t.f->idle();
    EXPECT_FALSE(text->isDirty());
    text->setText("Soft");
    EXPECT_TRUE(text->isDirty());
    t.f.window.clearBlits();
    t.f->idle();
    // Only the control's own rectangle is copied to the window, although the box is painted one
    // pixel larger.
    EXPECT_EQ(t.f.window.blits(), std::vector<CRect>{kText});
}

TEST(StaticText, DrawClearsTheDirtyFlagExceptWithNoDrawStyle) {
    PixelBuffer target(460, 30);
    CDrawContext context(target);
    CStaticText text(kText, nullptr, kNoDrawStyle);
    text.setText("x");
    text.draw(&context);
    EXPECT_TRUE(text.isDirty());
    // Must come before the second label draws, since both share this target.
    for (std::uint32_t p : target.pixels) ASSERT_EQ(p, 0u);
    CStaticText shown(kText);
    shown.setText("x");
    shown.draw(&context);
    EXPECT_FALSE(shown.isDirty());
}

TEST(StaticText, TextIsCutAt255Characters) {
    CStaticText text(kText);
    const std::string longText(300, 'n');
    text.setText(longText.c_str());
    // 300 characters go in and 255 remain, without the terminator. A null pointer then empties the
    // text rather than keeping the old one.
    EXPECT_EQ(std::strlen(text.getText()), 255u);
    text.setText(nullptr);
    EXPECT_STREQ(text.getText(), "");
}

}  // namespace

/*
 * Checks how CParamDisplay turns a value into text and which parts its style lets it draw, and how
 * COptionMenu keeps its entries, its current entry and its popup. Plain state is tested on a bare
 * control; drawing and popups are tested with the control in an OffscreenFrame, where the window
 * supplies clicks and menu answers and hands back pixels and popup requests. The convert routines
 * provide known text, and one of them reports its arguments to the test through gLastConvert.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/gui/offscreen/headlesswindow.h"
#include "platform/gui/toolkit.h"
#include "support/pngonfailure.h"
#include "support/recorders.h"
#include "support/testbitmaps.h"
#include "textpixels.h"

using namespace qzgui;

namespace {

// Set away from the origin and smaller than the test windows, so that misplaced drawing can be
// seen around it.
const CRect kDisplay(10, 10, 110, 30);

// ---- CParamDisplay ----------------------------------------------------------------------------

struct ConvertCall {
    // Starts at a value that no test converts, so a routine that was not called fails the check
    // for 0.75.
    float value = -1;
    bool bufferWasEmpty = false;
    void* userData = nullptr;
};
// The convert routine is a free function without access to the test's locals, so it leaves its
// arguments here. Only the last call is kept.
ConvertCall gLastConvert;

void convertWithData(float value, char* text, void* userData) {
    gLastConvert.value = value;
    gLastConvert.userData = userData;
    gLastConvert.bufferWasEmpty = true;
    // This has to run before the copy below, which overwrites the buffer. It reads all kTextLength
    // characters, so the caller must supply at least that many.
    for (int i = 0; i < CParamDisplay::kTextLength; ++i)
        if (text[i]) gLastConvert.bufferWasEmpty = false;
    std::strcpy(text, "converted");
}

// Ignores the value, so drawing tests get the same text whatever the display holds. It also has
// the form without user data.
void convertPlain(float, char* text) {
    std::strcpy(text, "plain");
}

TEST(ParamDisplay, TextComesFromTheConvertRoutineWithItsUserData) {
    CParamDisplay display(kDisplay);
    char text[CParamDisplay::kTextLength];
    // With no convert routine set, the value is printed with three decimals.
    display.getDisplayText(0.25f, text);
    EXPECT_STREQ(text, "0.250");

    int userData = 42;
    // The buffer is filled with x so that bufferWasEmpty can be true only if the routine receives
    // zeroed memory and not these leftovers.
    std::memset(text, 'x', sizeof text);
    display.setStringConvert(convertWithData, &userData);
    display.getDisplayText(0.75f, text);
    EXPECT_STREQ(text, "converted");
    EXPECT_FLOAT_EQ(gLastConvert.value, 0.75f);
    EXPECT_EQ(gLastConvert.userData, &userData);
    EXPECT_TRUE(gLastConvert.bufferWasEmpty);

    // The routine without user data replaces the one set before; the two are not chained.
    display.setStringConvert(convertPlain);
    display.getDisplayText(0.75f, text);
    EXPECT_STREQ(text, "plain");
}

TEST(ParamDisplay, DefaultsAreCentredWhiteTransparentTextOnBlack) {
    CParamDisplay display(kDisplay);
    EXPECT_EQ(display.getHoriAlign(), kCenterText);
    // These two flags are separate: with both at their defaults, the display leaves its text's
    // line box unfilled but still paints its own background, as the "plain" drawing case below
    // shows.
    EXPECT_TRUE(display.getTextTransparency());
    EXPECT_FALSE(display.getTransparency());
    EXPECT_EQ(display.getFont(), kNormalFont);
    EXPECT_EQ(display.getTxtFace(), kNormalFace);
    EXPECT_EQ(display.getFontColor(), kWhiteCColor);
    EXPECT_EQ(display.getBackColor(), kBlackCColor);
    EXPECT_EQ(display.getListener(), nullptr);
    EXPECT_EQ(display.getTag(), 0);
}

struct DisplayCase {
    const char* name;
    std::int32_t style;
    bool withBitmap;
    // Not set together with expectBitmap: a background bitmap takes the place of the back colour.
    // The pixel check below tests the box first and relies on this.
    bool expectBox;  // the back colour fills the display
    bool expectText;
    bool expectBitmap;
};

void PrintTo(const DisplayCase& c, std::ostream* os) {
    *os << c.name;
}

class ParamDisplayDrawing : public ::testing::TestWithParam<DisplayCase> {};

TEST_P(ParamDisplayDrawing, DrawsWhatItsStyleAsks) {
    const DisplayCase& c = GetParam();
    // The skin has one colour left of x 100 and another right of it. With a back offset of 100 the
    // display must show 0x405060; 0x102030 would mean that the offset was ignored.
    ScopedBitmapResource skin(
        5100, makeBmp24(200, 60, [](CCoord x, CCoord) { return x < 100 ? 0x102030u : 0x405060u; }));
    OffscreenFrame f(200, 60);
    PngOnFailure png(f.window, std::string("paramdisplay_") + c.name);
    CBitmap* bitmap = c.withBitmap ? new CBitmap(5100) : nullptr;
    auto* display = new CParamDisplay(kDisplay, bitmap, c.style);
    // Gives up the test's own reference; the display goes on drawing with the bitmap.
    if (bitmap) bitmap->forget();
    display->setBackColor(kBlueCColor);
    display->setFontColor(kYellowCColor);
    display->setBackOffset(CPoint(100, 0));
    display->setStringConvert(convertPlain);
    f->addView(display);
    f->redraw();

    const CRect inside(kDisplay.left + 1, kDisplay.top + 1, kDisplay.right - 1,
                       kDisplay.bottom - 1);
    // This pixel is close to the corner, away from the centred text, so it shows the background
    // alone. In the noDraw case it stays black.
    EXPECT_EQ(f.window.pixel(kDisplay.left + 2, kDisplay.top + 2), c.expectBox      ? 0x0000ffu
                                                                   : c.expectBitmap ? 0x405060u
                                                                                    : 0u);
    // Glyph edges are blended with the background, so one pixel of pure yellow is enough to prove
    // that text was drawn.
    bool yellow = false;
    for (CCoord y = inside.top; y < inside.bottom; ++y)
        for (CCoord x = inside.left; x < inside.right; ++x)
            if (f.window.pixel(x, y) == 0xffff00u) yellow = true;
    EXPECT_EQ(yellow, c.expectText);
    // The right edge is exclusive, so x 110 is the first column outside the display.
    EXPECT_EQ(f.window.pixel(kDisplay.right, kDisplay.top), 0u);  // nothing outside
}

INSTANTIATE_TEST_SUITE_P(
    Styles, ParamDisplayDrawing,
    ::testing::Values(DisplayCase{"plain", 0, false, true, true, false},
                      DisplayCase{"noText", kNoTextStyle, false, true, false, false},
                      DisplayCase{"noDraw", kNoDrawStyle, false, false, false, false},
                      DisplayCase{"bitmapAtOffset", 0, true, false, true, true},
                      DisplayCase{"bitmapNoText", kNoTextStyle, true, false, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ParamDisplay, NoDrawStyleLeavesTheDirtyFlag) {
    PixelBuffer target(200, 60);
    CDrawContext context(target);
    CParamDisplay display(kDisplay, nullptr, kNoDrawStyle);
    display.setDirty(true);
    display.draw(&context);
    // Nothing was drawn, so the display must still count as dirty; otherwise its content would not
    // appear once the style allows drawing again.
    EXPECT_TRUE(display.isDirty());
    display.setStyle(0);
    display.draw(&context);
    EXPECT_FALSE(display.isDirty());
}

// ---- COptionMenu ------------------------------------------------------------------------------

TEST(OptionMenu, EntriesSeparatorsAndTheCurrentEntry) {
    RecordingListener listener;
    COptionMenu menu(kDisplay, &listener, 10);
    // The text "-" makes a separator, which still takes an index, here 1, and counts among the
    // four entries.
    for (const char* e : {"Factory Setting", "-", "Soft", "Hard"}) EXPECT_TRUE(menu.addEntry(e));
    EXPECT_FALSE(menu.addEntry(nullptr));
    EXPECT_EQ(menu.getNbEntries(), 4);
    EXPECT_TRUE(menu.isSeparator(1));

    char text[COptionMenu::kTextLength];
    // With nothing current the index is -1 and the buffer is set to an empty string, so the caller
    // does not read old text.
    EXPECT_EQ(menu.getCurrent(text), -1);
    EXPECT_STREQ(text, "");
    EXPECT_FALSE(menu.setCurrent(1));  // a separator
    EXPECT_TRUE(menu.setCurrent(3));
    EXPECT_EQ(menu.getCurrent(text), 3);
    EXPECT_STREQ(text, "Hard");
    // Passing false leaves separators out of the count: "Hard" is entry 3 in the full list but 2
    // without the one at index 1.
    EXPECT_EQ(menu.getCurrent(nullptr, false), 2);
    EXPECT_FLOAT_EQ(menu.getValue(), 3.0f);

    EXPECT_TRUE(menu.addEntry("First", 0));  // inserting before keeps the same entry current
    EXPECT_EQ(menu.getCurrent(text), 4);
    EXPECT_STREQ(text, "Hard");
    // Removing an entry ahead of the current one moves its index back from 4 to 3, so "Hard" stays
    // current.
    EXPECT_TRUE(menu.removeEntry(0));
    EXPECT_EQ(menu.getCurrent(), 3);
    EXPECT_TRUE(menu.setCurrent(1, false));  // the second entry that is not a separator
    // Without separators "Factory Setting" is 0 and "Soft" is 1; in the full list "Soft" has index
    // 2.
    EXPECT_EQ(menu.getCurrent(text), 2);
    EXPECT_STREQ(text, "Soft");

    EXPECT_TRUE(menu.removeAllEntry());
    EXPECT_EQ(menu.getNbEntries(), 0);
    EXPECT_EQ(menu.getCurrent(text), -1);
    EXPECT_FALSE(menu.getEntry(0, text));
}

TEST(OptionMenu, LongEntriesAreCutToTheTextLength) {
    COptionMenu menu(kDisplay, nullptr, 1);
    // Must be longer than kMaxEntryLength, or nothing would be cut.
    const std::string longText(400, 'a');
    menu.addEntry(longText.c_str());
    char text[COptionMenu::kTextLength];
    ASSERT_TRUE(menu.getEntry(0, text));
    EXPECT_EQ(std::strlen(text), static_cast<std::size_t>(COptionMenu::kMaxEntryLength));
}

struct PlacementCase {
    std::int32_t style;
    CPoint topLeft;
};

// Tells just two styles apart. A third style in the suite would also be called plainStyle and
// clash with the existing test name.
const char* caseName(const PlacementCase& c) {
    return c.style == kPopupStyle ? "popupStyle" : "plainStyle";
}

void PrintTo(const PlacementCase& c, std::ostream* os) {
    *os << caseName(c) << " opens at " << c.topLeft.h << "," << c.topLeft.v;
}

class MenuPlacement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(MenuPlacement, OpensAtTheTopEdgeOnlyWithPopupStyle) {
    OffscreenFrame f(200, 60);
    RecordingListener listener;
    auto* menu = new COptionMenu(kDisplay, &listener, 10, nullptr, nullptr, GetParam().style);
    menu->addEntry("A");
    menu->addEntry("B");
    f->addView(menu);
    // The answer has to be set before the click, because the click itself opens the menu and takes
    // the answer.
    f.window.answerPopup(std::string("B"));
    f.window.click(50, 20);
    ASSERT_EQ(f.window.popupsShown().size(), 1u);
    const PopupMenuRequest& shown = f.window.popupsShown()[0];
    // The control spans y 10 to 30: with kPopupStyle the menu opens over it at (10, 10), otherwise
    // below it at (10, 30).
    EXPECT_EQ(shown.topLeft, GetParam().topLeft);
    EXPECT_EQ(shown.controlRect, kDisplay);
    EXPECT_EQ(shown.entries, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(menu->getCurrent(), 1);
}

INSTANTIATE_TEST_SUITE_P(Styles, MenuPlacement,
                         ::testing::Values(PlacementCase{kPopupStyle, CPoint(10, 10)},
                                           PlacementCase{0, CPoint(10, 30)}),
                         [](const auto& info) { return std::string(caseName(info.param)); });

TEST(OptionMenu, ShowsTheCurrentEntryAndItsPressedBitmapWhileOpen) {
    ScopedBitmapResource pressed(5200,
                                 makeBmp24(100, 20, [](CCoord, CCoord) { return 0x00ff00u; }));
    OffscreenFrame f(200, 60);
    PngOnFailure png(f.window, "optionmenu_draw");
    CBitmap* bitmap = new CBitmap(5200);
    // The background is null and the bitmap goes in the next place, for the pressed look, so green
    // can appear only while the menu is open.
    auto* menu = new COptionMenu(kDisplay, nullptr, 10, nullptr, bitmap, 0);
    bitmap->forget();
    menu->setBackColor(kBlueCColor);
    menu->addEntry("Entry");
    f->addView(menu);
    f->redraw();
    CRect inside = kDisplay;
    inside.inset(1, 1);                                                   // within the frame line
    EXPECT_TRUE(inkBox(f.window.pixels(), inside, 0x0000ffu).isEmpty());  // no current entry

    menu->setCurrent(0);
    f->idle();
    // Any pixel that is not the blue back colour must come from the entry's text.
    EXPECT_FALSE(inkBox(f.window.pixels(), inside, 0x0000ffu).isEmpty());

    // The frame draws the pressed look before it asks the backend for the menu.
    struct Spy : CControlListener {
        // The test does not look at notifications, so this has nothing to do.
        void valueChanged(CDrawContext*, CControl*) override {}
    } spy;
    menu->setListener(&spy);
    f.window.click(50, 20);
    // The window keeps a copy of its pixels from the moment the popup was requested; by the time
    // click returns the menu has closed, so the live window could not show the pressed look.
    ASSERT_EQ(f.window.pixelsAtPopup().size(), 1u);
    EXPECT_EQ(f.window.pixelsAtPopup()[0].at(12, 12), 0x00ff00u);
    f->idle();
    EXPECT_EQ(f.window.pixel(12, 12), 0x0000ffu);  // closed again
    EXPECT_FALSE(menu->isPopupOpen());
}

}  // namespace

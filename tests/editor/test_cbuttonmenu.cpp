/*
 * Checks a menu button that shows at most its bitmap and never the chosen entry's text. Each test
 * places the menu on a patterned skin, queues an answer for the next popup and clicks; the choice
 * then arrives at the listener, bracketed by begin and end edit at the frame's owner. Drawing is
 * checked against the skin, either by comparing whole-window checksums or pixel by pixel. The
 * answer must be queued before the click, since the popup is run and answered within it.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "editor/cbuttonmenu.h"
#include "platform/gui/offscreen/headlesswindow.h"
#include "platform/gui/toolkit.h"
#include "support/pngonfailure.h"
#include "support/recorders.h"
#include "support/testbitmaps.h"

using namespace qzgui;

namespace {

const CRect kMenu(183, 6, 222, 23);

// The colour varies with the position, so a menu that painted over the skin, or shifted it, would
// show up. At (183, 6) it is red 183, green 18, blue 90.
std::uint32_t skinPixel(CCoord x, CCoord y) {
    return packRgb(x & 0xff, y * 3, 90);
}

// A frame on a patterned skin, the way the editor places its menus.
class ButtonMenuFrame : public ::testing::Test {
protected:
    ButtonMenuFrame()
        : skin(6000, makeBmp24(260, 40, skinPixel)),
          picture(6001, makeBmp24(80, 40,
                                  [](CCoord x, CCoord y) {
                                      // Every fifth diagonal holds magenta, the colour that
                                      // transparency leaves out. Elsewhere blue is the bitmap's
                                      // own column, so a wrong horizontal offset changes the
                                      // pixels.
                                      return (x + y) % 5 == 0 ? packRgb(kMagentaCColor)
                                                              : packRgb(0, 200, x);
                                  })),
          f(260, 40, &owner) {
        CBitmap* background = new CBitmap(6000);
        f->setBackground(background);
        // Drops the creator's reference; the frame holds its own from setBackground.
        background->forget();
    }

    CButtonMenu* addMenu(CBitmap* bitmap = nullptr) {
        auto* menu = new CButtonMenu(kMenu, &listener, 11, bitmap, nullptr, kPopupStyle);
        // The separator takes up an index too: the entries are 0, 1 for the line and 2 for the
        // last, which is why the tests expect 2 for "Save Current Preset".
        menu->addEntry("Save New Preset As...");
        menu->addEntry("-");
        menu->addEntry("Save Current Preset");
        f->addView(menu);
        return menu;
    }

    // Renders the same skin in a second frame without a menu, as the reference for "nothing
    // drawn". It relies on the fixture's skin resource still being registered under 6000.
    std::uint64_t skinOnlyChecksum() {
        OffscreenFrame bare(260, 40);
        CBitmap* background = new CBitmap(6000);
        bare->setBackground(background);
        background->forget();
        bare->idle();
        return bare.window.checksum();
    }

    // The order of these members matters: the bitmaps, owner and listener are built before the
    // frame that uses them and destroyed after it.
    ScopedBitmapResource skin;
    ScopedBitmapResource picture;
    RecordingOwner owner;
    RecordingListener listener;
    OffscreenFrame f;
};

TEST_F(ButtonMenuFrame, WithoutBitmapDrawsNothingYetItsClickReachesTheListener) {
    PngOnFailure png(f.window, "buttonmenu_plain");
    CButtonMenu* menu = addMenu();
    f->idle();
    EXPECT_EQ(f.window.checksum(), skinOnlyChecksum());

    f.window.answerPopup(std::string("Save Current Preset"));
    f.window.click(kMenu.left + 3, kMenu.top + 3);
    ASSERT_EQ(f.window.popupsShown().size(), 1u);
    // The popup opens at the menu's top left corner, not at the click three pixels inside it.
    EXPECT_EQ(f.window.popupsShown()[0].topLeft, CPoint(kMenu.left, kMenu.top));
    ASSERT_EQ(listener.changes.size(), 1u);
    EXPECT_EQ(listener.lastControl, menu);
    EXPECT_EQ(listener.changes[0].tag, 11);
    char text[COptionMenu::kTextLength];
    EXPECT_EQ(menu->getCurrent(text), 2);
    EXPECT_STREQ(text, "Save Current Preset");
    EXPECT_EQ(owner.edits, (std::vector<std::string>{"begin 11", "end 11"}));

    // The chosen entry's text is never shown.
    f->idle();
    EXPECT_EQ(f.window.checksum(), skinOnlyChecksum());
}

TEST_F(ButtonMenuFrame, RightButtonOpensItTooAndSeparatorsCannotBeChosen) {
    addMenu();
    // Index 1 is the separator, so the popup appears but no change is reported.
    f.window.answerPopup(1);
    f.window.click(kMenu.left + 3, kMenu.top + 3, kRButton);
    EXPECT_EQ(f.window.popupsShown().size(), 1u);
    EXPECT_TRUE(listener.changes.empty());
    f.window.answerPopup(0);
    f.window.click(kMenu.left + 3, kMenu.top + 3, kRButton);
    EXPECT_EQ(listener.values(), std::vector<float>{0.0f});
}

struct BitmapCase {
    const char* name;
    bool transparent;
};

// GoogleTest finds this by the argument's namespace and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const BitmapCase& c, std::ostream* os) {
    *os << c.name;
}

class ButtonMenuBitmap : public ButtonMenuFrame,
                         public ::testing::WithParamInterface<BitmapCase> {};

TEST_P(ButtonMenuBitmap, DrawsItsBitmapAtTheBackgroundOffset) {
    PngOnFailure png(f.window, std::string("buttonmenu_") + GetParam().name);
    CBitmap* bitmap = new CBitmap(6001);
    CButtonMenu* menu = addMenu(bitmap);
    bitmap->forget();
    menu->setBackOffset(CPoint(20, 10));
    menu->setTransparency(GetParam().transparent);
    // Makes an entry current, so its text would spoil the pixel comparison below if the menu drew
    // it.
    menu->setCurrent(0);
    f->idle();
    for (CCoord y = kMenu.top; y < kMenu.bottom; ++y)
        for (CCoord x = kMenu.left; x < kMenu.right; ++x) {
            // Maps a window pixel to the bitmap pixel expected there. The menu's corner (183, 6)
            // maps to (20, 10); 30 divides by 5, so it shows magenta when opaque and the skin when
            // transparent. Its right neighbour maps to (21, 10) and shows (0, 200, 21).
            const CCoord bx = x - kMenu.left + 20, by = y - kMenu.top + 10;
            const bool key = (bx + by) % 5 == 0;
            const std::uint32_t expected =
                key ? (GetParam().transparent ? skinPixel(x, y) : packRgb(kMagentaCColor))
                    : packRgb(0, 200, bx);
            ASSERT_EQ(f.window.pixel(x, y), expected) << x << "," << y;
        }
    EXPECT_EQ(f.window.pixel(kMenu.right, kMenu.top), skinPixel(kMenu.right, kMenu.top));
}

INSTANTIATE_TEST_SUITE_P(Modes, ButtonMenuBitmap,
                         ::testing::Values(BitmapCase{"opaque", false},
                                           BitmapCase{"transparent", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Calls draw directly, without a frame, so nothing else can touch the flag between setting and
// reading it.
TEST(ButtonMenu, DrawLeavesTheDirtyFlagAlone) {
    PixelBuffer target(260, 40);
    CDrawContext context(target);
    CButtonMenu menu(kMenu, nullptr, 11);
    menu.setDirty(true);
    menu.draw(&context);
    EXPECT_TRUE(menu.isDirty());
    menu.setDirty(false);
    menu.draw(&context);
    EXPECT_FALSE(menu.isDirty());
    for (std::uint32_t p : target.pixels) ASSERT_EQ(p, 0u);
}

}  // namespace

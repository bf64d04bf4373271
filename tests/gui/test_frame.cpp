/*
 * Drives a CFrame and its views on a headless window with mouse, key and wheel events, then reads
 * back pixels, blitted areas, listener changes and recorded edits. The OverlapFrame fixture
 * supplies two buttons that share part of their area, which exposes mistakes in hit testing and
 * drawing order. Changes to a view are drawn by the next idle, so tests call it before they look
 * at the window. Two further tests cover the frame's background and a frame that has no usable
 * window.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/gui/offscreen/headlesswindow.h"
#include "platform/gui/toolkit.h"
#include "support/pngonfailure.h"
#include "support/recorders.h"
#include "support/testbitmaps.h"

using namespace qzgui;

namespace {

// Two overlapping buttons: lower (tag 1) at 10..50, upper (tag 2) at 30..70.
class OverlapFrame : public ::testing::Test {
protected:
    // The second button added lies on top. The closing idle draws the first state, so tests start
    // with nothing dirty.
    OverlapFrame() : strip(5300, makeStripBmp(40, 20, 2)), f(100, 40, &owner) {
        CBitmap* bitmap = new CBitmap(5300);
        lower = new COnOffButton(CRect(10, 10, 50, 30), &listener, 1, bitmap);
        upper = new COnOffButton(CRect(30, 10, 70, 30), &listener, 2, bitmap);
        bitmap->forget();
        f->addView(lower);
        f->addView(upper);
        f->idle();
    }

    // Old changes are cleared first so that an earlier click cannot be reported again. 0 means
    // that no button changed, so a button's tag must not be 0.
    std::int32_t clickedTag(CCoord x, CCoord y) {
        listener.changes.clear();
        f.window.click(x, y);
        return listener.changes.empty() ? 0 : listener.changes.back().tag;
    }

    // Members are destroyed in reverse order: f goes first, while the listener, owner and strip it
    // was set up with still exist.
    ScopedBitmapResource strip;
    RecordingOwner owner;
    RecordingListener listener;
    OffscreenFrame f;
    COnOffButton* lower;
    COnOffButton* upper;
};

TEST_F(OverlapFrame, ClickGoesToTheTopmostViewUnderThePointer) {
    struct Case {
        CCoord x, y;
        std::int32_t tag;
    };
    // x 40 lies in both buttons and upper wins; x 29 is one pixel left of upper, so lower gets it.
    // x 80 and y 35 miss both.
    for (const Case& c : {Case{40, 20, 2}, Case{15, 20, 1}, Case{65, 20, 2}, Case{80, 20, 0},
                          Case{40, 35, 0}, Case{50, 20, 2}, Case{29, 20, 1}})
        EXPECT_EQ(clickedTag(c.x, c.y), c.tag) << c.x << "," << c.y;
    EXPECT_EQ(f->getViewAt(CPoint(40, 20)), upper);

    upper->setMouseEnabled(false);
    EXPECT_EQ(clickedTag(40, 20), 1);
    // Mouse input is restored first, so that hiding alone explains the second result.
    upper->setMouseEnabled(true);
    upper->setVisible(false);
    EXPECT_EQ(clickedTag(40, 20), 1);
}

TEST_F(OverlapFrame, IdleRedrawsOnlyWhatIsDirty) {
    f.window.clearBlits();
    f->idle();
    EXPECT_TRUE(f.window.blits().empty());

    lower->setValue(1);
    f->idle();
    EXPECT_EQ(f.window.blits(), std::vector<CRect>{CRect(10, 10, 50, 30)});

    // Overlapping dirty views are drawn once, as one area.
    f.window.clearBlits();
    lower->setValue(0);
    upper->setValue(1);
    f->idle();
    EXPECT_EQ(f.window.blits(), std::vector<CRect>{CRect(10, 10, 70, 30)});

    f.window.clearBlits();
    // The area reaches past the frame's right edge at 100, so the blit is cut from 90..200 to
    // 90..100.
    f->invalidRect(CRect(90, 0, 200, 5));
    f->idle();
    EXPECT_EQ(f.window.blits(), std::vector<CRect>{CRect(90, 0, 100, 5)});

    f.window.clearBlits();
    f->setDirty(true);
    EXPECT_TRUE(f->isDirty());
    f->idle();
    EXPECT_EQ(f.window.blits(), std::vector<CRect>{CRect(0, 0, 100, 40)});
    EXPECT_FALSE(f->isDirty());
}

TEST_F(OverlapFrame, PartialRedrawMatchesAFullRedraw) {
    PngOnFailure png(f.window, "partial_redraw");
    // Only the lower view changes; the upper one must still cover it where they overlap.
    lower->setValue(1);
    f->idle();
    // x 35 is in the overlap and shows upper, still off; x 15 belongs to lower alone and shows it
    // on.
    EXPECT_EQ(stripFrameOf(f.window.pixel(35, 15)), 0);
    EXPECT_EQ(stripFrameOf(f.window.pixel(15, 15)), 1);
    // Equal checksums before and after a full redraw show that the partial one left no stale
    // pixels.
    const std::uint64_t partial = f.window.checksum();
    f->redraw();
    EXPECT_EQ(f.window.checksum(), partial);

    f->removeView(upper);
    f->idle();
    EXPECT_EQ(stripFrameOf(f.window.pixel(35, 15)), 1);
    EXPECT_EQ(f.window.pixel(60, 15), 0u);
}

TEST_F(OverlapFrame, EndsAnOpenGestureWhenTheViewOrTheFrameGoes) {
    auto* knob = new CAnimKnob(CRect(70, 0, 100, 30), &listener, 3, 1, 30, nullptr);
    f->addView(knob);
    f.window.mouseDown(80, 10);
    f.window.mouseMove(90, 10);
    f.window.mouseMove(95, 10);
    EXPECT_EQ(owner.idlePumps, 2);  // the editor stays alive while the mouse is held
    // Removing the knob in mid-drag must end its edit, or the owner would be left with a begin
    // that has no end.
    f->removeView(knob);
    EXPECT_EQ(owner.edits, (std::vector<std::string>{"begin 3", "end 3"}));
    f.window.mouseUp(95, 10);  // nobody left to take it
    EXPECT_EQ(owner.edits.size(), 2u);

    auto* kick = new CKickButton(CRect(70, 0, 100, 30), &listener, 4, 30, nullptr);
    f->addView(kick);
    f.window.mouseDown(80, 10);
    delete f.frame;
    // The wrapper would otherwise keep the address of a deleted frame.
    f.frame = nullptr;
    EXPECT_EQ(owner.edits.back(), "end 4");
    EXPECT_FALSE(f.window.hasFrame());
}

TEST_F(OverlapFrame, KeysAndWheelGoToTheViewUnderThePointer) {
    const CKeyCode key{'a', 0, 0};
    // A key event carries no position, so the pointer is first moved over a button.
    f.window.mouseMove(40, 20, 0);
    EXPECT_FALSE(f.window.keyDown(key));  // buttons do not use keys
    EXPECT_FALSE(f.window.wheel(40, 20, 1.0f));
}

TEST(Frame, DrawsItsBackgroundUnderTheViewsInOrder) {
    // Each background pixel encodes its own x and y, so a shifted or scaled background would show
    // up as a wrong colour.
    ScopedBitmapResource skin(
        5400, makeBmp24(50, 20, [](CCoord x, CCoord y) { return packRgb(x, y, 7); }));
    ScopedBitmapResource strip(5401, makeStripBmp(10, 10, 2));
    OffscreenFrame f(60, 20);
    PngOnFailure png(f.window, "frame_background");
    CBitmap* background = new CBitmap(5400);
    f->setBackground(background);
    background->forget();
    CBitmap* bitmap = new CBitmap(5401);
    f->addView(new CMovieBitmap(CRect(5, 5, 15, 15), nullptr, 0, 2, 10, bitmap));
    bitmap->forget();
    f->idle();
    EXPECT_EQ(f.window.pixel(3, 4), packRgb(3, 4, 7));
    EXPECT_EQ(stripFrameOf(f.window.pixel(6, 6)), 0);
    EXPECT_EQ(f.window.pixel(55, 10), 0u);  // beyond the background: black
    EXPECT_EQ(f->getNbViews(), 1);
    // Null and a view that is already in the frame are both refused.
    EXPECT_FALSE(f->addView(nullptr));
    EXPECT_FALSE(f->addView(f->getView(0)));
}

TEST(Frame, WithoutAnyWindowItStillDrawsAndDismissesMenus) {
    int notAWindow = 0;
    CFrame frame(CRect(0, 0, 40, 20), &notAWindow, nullptr);
    auto* menu = new COptionMenu(CRect(0, 0, 40, 20), nullptr, 1);
    menu->addEntry("A");
    frame.addView(menu);
    frame.idle();
    // The pointer passed in refers to a plain int, so the frame reports no window. The click on
    // the menu is still handled, and with no popup to choose from, no entry becomes current.
    EXPECT_EQ(frame.getSystemWindow(), nullptr);
    EXPECT_EQ(frame.onMouseDown(CPoint(5, 5), kLButton),
              kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_EQ(menu->getCurrent(), -1);
}

}  // namespace

/*
 * Checks the offscreen window that the GUI tests draw into and click through: its pixels against
 * the PNG it writes, its behaviour with no frame attached, its idle pump and its queue of scripted
 * popup answers. Each test builds its own window, so no pixels or queued answers carry over.
 */
#include <gtest/gtest.h>

#include "platform/gui/offscreen/headlesswindow.h"
#include "platform/gui/offscreen/png.h"
#include "platform/gui/toolkit.h"
#include "support/testbitmaps.h"
#include "support/testoutput.h"

using namespace qzgui;

namespace {

TEST(Harness, WritesTheFrameAsAPngThatReadsBackTheSame) {
    if (!qzgui::pngAvailable()) GTEST_SKIP() << "built without a PNG library";
    // A row of 37 pixels is 111 bytes, which BMP pads to 112. Blue is masked because x * y reaches
    // 36 * 22 = 792.
    ScopedBitmapResource skin(5500, makeBmp24(37, 23, [](CCoord x, CCoord y) {
                                  return packRgb(x * 6, y * 11, (x * y) & 0xff);
                              }));
    OffscreenFrame f(37, 23);
    CBitmap* background = new CBitmap(5500);
    f->setBackground(background);
    background->forget();
    f->idle();

    const std::string path = testOutputPath("harness_frame.png");
    ASSERT_TRUE(f.window.writePng(path));
    PixelBuffer back;
    ASSERT_TRUE(readPng(path, back));
    EXPECT_EQ(back.width, 37);
    EXPECT_EQ(back.height, 23);
    EXPECT_EQ(back.pixels, f.window.pixels().pixels);
    EXPECT_EQ(checksum(back, back.bounds()), f.window.checksum());
}

TEST(Harness, WithoutAFrameThereIsNothingToShowOrSend) {
    HeadlessWindow window;
    EXPECT_FALSE(window.hasFrame());
    EXPECT_TRUE(window.pixels().pixels.empty());
    EXPECT_FALSE(window.writePng(testOutputPath("nothing.png")));
    window.click(1, 1);  // harmless
    EXPECT_FALSE(window.wheel(1, 1, 1.0f));
}

TEST(Harness, IdlePumpRunsTheHandlerWhenOneIsSet) {
    OffscreenFrame f(10, 10);
    int pumped = 0;
    f.window.setIdleHandler([&] { ++pumped; });
    f.window.idle(3);
    EXPECT_EQ(pumped, 3);
    EXPECT_TRUE(f->isDirty());  // the handler, not the frame, was pumped
}

TEST(Harness, AnswersMenusInOrderAndDismissesUnansweredOnes) {
    OffscreenFrame f(40, 20);
    auto* menu = new COptionMenu(CRect(0, 0, 40, 20), nullptr, 1);
    for (const char* e : {"A", "-", "B"}) menu->addEntry(e);
    f->addView(menu);
    // Each popup takes the next answer. "B" is entry 2 because the separator counts, "missing"
    // matches nothing and leaves 2, and index 0 picks "A". The fourth click finds the queue empty
    // and changes nothing, but still counts as a popup shown.
    f.window.answerPopup(std::string("B"));
    f.window.answerPopup(std::string("missing"));
    f.window.answerPopup(0);
    f.window.click(5, 5);
    EXPECT_EQ(menu->getCurrent(), 2);
    f.window.click(5, 5);
    EXPECT_EQ(menu->getCurrent(), 2);
    f.window.click(5, 5);
    EXPECT_EQ(menu->getCurrent(), 0);
    f.window.click(5, 5);
    EXPECT_EQ(menu->getCurrent(), 0);
    EXPECT_EQ(f.window.popupsShown().size(), 4u);
}

}  // namespace

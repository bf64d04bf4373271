// The layout of the menus and dialogs the toolkit draws for X11: what can be
// chosen where, and what keeps a menu on the screen.
#include <gtest/gtest.h>

#include "platform/gui/x11/drawnpopups.h"

namespace {

using namespace qzgui::drawn;

TEST(DrawnMenu, SeparatorsCannotBeChosenByPointerOrKeys) {
    const std::vector<std::string> entries = {"Factory Setting", "-", "Soft", "-"};
    const MenuLayout layout = layoutMenu(entries);
    ASSERT_EQ(layout.entries.size(), 4u);
    EXPECT_EQ(layout.entries[1].height(), kMenuSeparatorHeight);
    EXPECT_EQ(layout.height, 2 * kMenuBorder + 2 * kMenuEntryHeight + 2 * kMenuSeparatorHeight);
    const auto middle = [&](int i) {
        const CRect& r = layout.entries[static_cast<std::size_t>(i)];
        return CPoint(r.left + 5, (r.top + r.bottom) / 2);
    };
    EXPECT_EQ(entryAt(layout, entries, middle(0)), 0);
    EXPECT_EQ(entryAt(layout, entries, middle(1)), -1);
    EXPECT_EQ(entryAt(layout, entries, middle(2)), 2);
    EXPECT_EQ(entryAt(layout, entries, CPoint(-1, 2)), -1);
    EXPECT_EQ(entryAt(layout, entries, CPoint(2, layout.height)), -1);

    // Down from nothing starts at the top; both ways skip separators and wrap.
    EXPECT_EQ(nextEntry(entries, -1, +1), 0);
    EXPECT_EQ(nextEntry(entries, -1, -1), 2);
    EXPECT_EQ(nextEntry(entries, 0, +1), 2);
    EXPECT_EQ(nextEntry(entries, 2, +1), 0);
    EXPECT_EQ(nextEntry(entries, 0, -1), 2);
    EXPECT_EQ(nextEntry({"-", "-"}, -1, +1), -1);
}

// Whether any pixel of rect differs from the menu's background.
bool inked(const qzgui::PixelBuffer& pixels, const CRect& rect) {
    const std::uint32_t back = pixels.at(rect.left, rect.top);
    for (CCoord y = rect.top; y < rect.bottom; ++y)
        for (CCoord x = rect.left; x < rect.right; ++x)
            if (pixels.at(x, y) != back) return true;
    return false;
}

TEST(DrawnMenu, HighlightsTheEntryUnderThePointerAndMarksTheCurrentOne) {
    qzgui::PopupMenuRequest request;
    request.entries = {"One", "Two", "-", "Three"};
    request.current = 3;
    request.checkCurrent = true;
    const MenuLayout layout = layoutMenu(request.entries);
    qzgui::PixelBuffer pixels(layout.width, layout.height);
    CDrawContext context(pixels);
    drawMenu(context, layout, request, 1);

    const auto markArea = [&](int i) {
        const CRect& r = layout.entries[static_cast<std::size_t>(i)];
        return CRect(r.left + 2, r.top + 1, r.left + kMenuTextLeft - 2, r.bottom - 1);
    };
    const auto centre = [&](int i) {
        const CRect& r = layout.entries[static_cast<std::size_t>(i)];
        return pixels.at(r.right - 3, (r.top + r.bottom) / 2);
    };
    EXPECT_TRUE(inked(pixels, markArea(3)));
    EXPECT_FALSE(inked(pixels, markArea(0)));
    EXPECT_NE(centre(1), centre(0));  // the highlighted entry's fill
    EXPECT_EQ(centre(3), centre(0));

    // Without kCheckStyle no entry is marked.
    request.checkCurrent = false;
    drawMenu(context, layout, request, -1);
    EXPECT_FALSE(inked(pixels, markArea(3)));
}

TEST(DrawnMenu, KeptOnTheScreen) {
    struct Case {
        CPoint wanted;
        CPoint expected;
    };
    const Case cases[] = {
        {{100, 100}, {100, 100}},  // fits
        {{950, 100}, {900, 100}},  // past the right edge
        {{100, 750}, {100, 700}},  // past the bottom
        {{-20, -5}, {0, 0}},       // before the top-left corner
    };
    for (const Case& c : cases) {
        const CPoint p = keepOnScreen(c.wanted, 100, 68, 1000, 768);
        EXPECT_EQ(p, c.expected) << c.wanted.h << "," << c.wanted.v;
    }
    // Larger than the screen: its top-left corner stays visible.
    EXPECT_EQ(keepOnScreen(CPoint(10, 10), 1200, 68, 1000, 768), CPoint(0, 10));
}

TEST(DrawnTextDialog, FieldEditsAtTheCaretUpToItsLimit) {
    TextField field;
    for (int i = 0; i < 40; ++i) field.type(static_cast<unsigned char>('a' + i % 26));
    EXPECT_EQ(field.text.size(), 31u);
    EXPECT_EQ(field.caret, 31u);

    TextField name;
    EXPECT_FALSE(name.type('\t'));
    EXPECT_FALSE(name.type(0x7f));
    EXPECT_TRUE(name.type(0xe9));  // e acute
    EXPECT_FALSE(name.backspace() && name.backspace());
    EXPECT_EQ(name.text, "");

    // "Sft", back two, insert, Delete after it, End, Backspace.
    for (const char c : std::string("Sft")) name.type(static_cast<unsigned char>(c));
    EXPECT_TRUE(name.move(TextField::Move::Left));
    EXPECT_TRUE(name.move(TextField::Move::Left));
    name.type('o');
    EXPECT_EQ(name.text, "Soft");
    EXPECT_EQ(name.caret, 2u);
    EXPECT_TRUE(name.erase());
    EXPECT_EQ(name.text, "Sot");
    EXPECT_TRUE(name.move(TextField::Move::End));
    EXPECT_FALSE(name.move(TextField::Move::Right));
    EXPECT_FALSE(name.erase());
    EXPECT_TRUE(name.backspace());
    EXPECT_EQ(name.text, "So");
    EXPECT_TRUE(name.move(TextField::Move::Home));
    EXPECT_FALSE(name.move(TextField::Move::Left));
    EXPECT_FALSE(name.backspace());

    // The template's items stay inside the window, OK left of Cancel.
    const TextDialogLayout d = layoutTextDialog();
    const CRect window(0, 0, d.width, d.height);
    for (const CRect& r : {d.label, d.field, d.ok, d.cancel}) EXPECT_EQ(r.intersection(window), r);
    EXPECT_LT(d.ok.right, d.cancel.left);
}

}  // namespace

/*
 * Works out where the parts of menus, the text dialog and message boxes go, and paints them
 * through a drawing context. Each layout function returns rectangles relative to the popup's own
 * top-left corner; the matching draw function takes that same layout, so painting and hit-testing
 * agree on the geometry. Menu choice goes through entryAt for a point and nextEntry for stepping,
 * both of which pass over separators. TextField keeps the typed text and caret, which
 * drawTextDialog reads without changing. Nothing here opens a window or waits for input.
 */
#include "platform/gui/x11/drawnpopups.h"

#include <algorithm>

#include "platform/gui/pixelbuffer.h"

namespace qzgui {
namespace drawn {
namespace {

constexpr CColor kFace = {212, 208, 200, 255};
// Also the field's background, the highlighted entry's ink and the question mark, so a change here
// reaches beyond button edges.
constexpr CColor kLight = {255, 255, 255, 255};
constexpr CColor kShadow = {128, 128, 128, 255};
constexpr CColor kDark = {64, 64, 64, 255};
constexpr CColor kText = {0, 0, 0, 255};
constexpr CColor kMenuBack = {248, 248, 248, 255};
constexpr CColor kHighlight = {51, 102, 204, 255};
constexpr CColor kSeparatorLine = {180, 180, 180, 255};
constexpr CColor kIconBlue = {0, 84, 166, 255};
constexpr CFont kPopupFont = kNormalFont;
// layoutMessage sizes the text block with this and drawMessage steps its rows by it, so the two
// stay in line.
constexpr CCoord kLineHeight = 16;

// Only widths are measured: the buffer is never drawn into.
CCoord textWidth(const std::string& text, CFont font = kPopupFont) {
    // Static, so the buffer is built once and shared by later calls; the context is made anew each
    // time.
    static PixelBuffer none(1, 1);
    CDrawContext measure(none);
    measure.setFont(font);
    return measure.getStringWidth(text.c_str());
}

void fill(CDrawContext& c, const CRect& r, const CColor& colour) {
    c.setFillColor(colour);
    c.fillRect(r);
}

void line(CDrawContext& c, CCoord x0, CCoord y0, CCoord x1, CCoord y1, const CColor& colour) {
    c.setFrameColor(colour);
    c.moveTo(CPoint(x0, y0));
    c.lineTo(CPoint(x1, y1));
}

// Raised (or, pressed, sunken) edges inside r.
void edges(CDrawContext& c, const CRect& r, bool sunken) {
    const CColor& topLeft = sunken ? kShadow : kLight;
    const CColor& bottomRight = sunken ? kLight : kDark;
    // Right and bottom lie just outside the rectangle, hence the - 1 for its last column and row.
    // The bottom and right lines come last and so win the corners they share with the other two.
    line(c, r.left, r.top, r.right - 1, r.top, topLeft);
    line(c, r.left, r.top, r.left, r.bottom - 1, topLeft);
    line(c, r.left, r.bottom - 1, r.right, r.bottom - 1, bottomRight);
    line(c, r.right - 1, r.top, r.right - 1, r.bottom, bottomRight);
}

void text(CDrawContext& c, const std::string& s, const CRect& r, CHoriTxtAlign align,
          const CColor& colour = kText, CFont font = kPopupFont) {
    c.setFont(font);
    c.setFontColor(colour);
    c.drawString(s.c_str(), r, false, align);
}

void button(CDrawContext& c, const CRect& r, const std::string& label, bool pressed,
            bool isDefault) {
    fill(c, r, kFace);
    CRect inner = r;
    // The default button spends its outermost pixel on a black frame, and its edges move in by one
    // to stay visible.
    if (isDefault) {
        c.setFrameColor(kText);
        c.drawRect(r);
        inner.inset(1, 1);
    }
    edges(c, inner, pressed);
    CRect t = inner;
    if (pressed) t.offset(1, 1);
    text(c, label, t, kCenterText);
}

// Size is scaled apart from position, so equal unit widths give equal pixel widths wherever the
// item sits. For x 78 and w 50, left is 78 * 6 / 4 = 117 and right is 117 + 75 = 192.
CRect dialogRect(CCoord x, CCoord y, CCoord w, CCoord h) {
    // Dialog units: a quarter of the 6-pixel base width, an eighth of the 13-pixel height.
    const CCoord left = x * 6 / 4, top = y * 13 / 8;
    return CRect(left, top, left + w * 6 / 4, top + h * 13 / 8);
}

}  // namespace

bool isSeparator(const std::string& entry) {
    return entry == "-";
}

MenuLayout layoutMenu(const std::vector<std::string>& entries) {
    MenuLayout layout;
    CCoord widest = 0;
    for (const std::string& e : entries)
        if (!isSeparator(e)) widest = std::max(widest, textWidth(e));
    // A widest text of 100 gives 100 + 22 + 18 = 140; one of 30 gives 70, which is raised to the
    // minimum of 80.
    layout.width = std::max(kMenuMinWidth, widest + kMenuTextLeft + kMenuTextRight);
    CCoord y = kMenuBorder;
    for (const std::string& e : entries) {
        const CCoord h = isSeparator(e) ? kMenuSeparatorHeight : kMenuEntryHeight;
        // Separators get a rectangle too, so that index i means the same entry in the layout and
        // in the request. An entry, a separator and an entry span 1 to 19, 19 to 26 and 26 to 44,
        // for a menu height of 45.
        layout.entries.push_back(CRect(kMenuBorder, y, layout.width - kMenuBorder, y + h));
        y += h;
    }
    layout.height = y + kMenuBorder;
    return layout;
}

std::int32_t entryAt(const MenuLayout& layout, const std::vector<std::string>& entries,
                     const CPoint& where) {
    for (std::size_t i = 0; i < layout.entries.size() && i < entries.size(); ++i)
        if (layout.entries[i].pointInside(where))
            return isSeparator(entries[i]) ? -1 : static_cast<std::int32_t>(i);
    return -1;
}

std::int32_t nextEntry(const std::vector<std::string>& entries, std::int32_t index, int direction) {
    const auto n = static_cast<std::int32_t>(entries.size());
    if (n == 0) return -1;
    // With no entry current, start just outside the list: stepping down then lands first on 0,
    // stepping up on n - 1.
    std::int32_t i = index < 0 ? (direction > 0 ? -1 : n) : index;
    for (std::int32_t step = 0; step < n; ++step) {
        // The remainder of a negative number is negative in C++, hence the added n: from 0 upwards
        // with n = 3, -1 becomes 2. After n steps the walk is back at index, so a lone entry that
        // can be chosen finds itself.
        i = ((i + direction) % n + n) % n;
        if (!isSeparator(entries[static_cast<std::size_t>(i)])) return i;
    }
    return -1;
}

void drawMenu(CDrawContext& c, const MenuLayout& layout, const PopupMenuRequest& request,
              std::int32_t highlighted) {
    const CRect all(0, 0, layout.width, layout.height);
    fill(c, all, kMenuBack);
    c.setFrameColor(kShadow);
    c.drawRect(all);
    for (std::size_t i = 0; i < layout.entries.size() && i < request.entries.size(); ++i) {
        const CRect& r = layout.entries[i];
        const std::string& entry = request.entries[i];
        if (isSeparator(entry)) {
            const CCoord y = (r.top + r.bottom) / 2;
            line(c, r.left + 4, y, r.right - 4, y, kSeparatorLine);
            continue;
        }
        // A highlighted of -1 matches no index, so nothing is lit.
        const bool lit = static_cast<std::int32_t>(i) == highlighted;
        if (lit) fill(c, r, kHighlight);
        const CColor& ink = lit ? kLight : kText;
        if (request.checkCurrent && static_cast<std::int32_t>(i) == request.current) {
            // A tick left of the text.
            const CCoord x = r.left + 6, y = r.top + r.height() / 2;
            // The tick is drawn twice, the second time one pixel lower, to thicken it.
            for (CCoord d = 0; d < 2; ++d) {
                line(c, x, y + d, x + 3, y + 3 + d, ink);
                line(c, x + 3, y + 3 + d, x + 9, y - 3 + d, ink);
            }
        }
        text(c, entry, CRect(r.left + kMenuTextLeft, r.top, r.right - 4, r.bottom), kLeftText, ink);
    }
}

CPoint keepOnScreen(const CPoint& wanted, CCoord width, CCoord height, CCoord screenWidth,
                    CCoord screenHeight) {
    CPoint p = wanted;
    // The right and bottom limits come first and zero last, so a box larger than the screen keeps
    // its top-left corner visible. On a screen 1000 wide, a box of 140 wanted at 900 moves to 860;
    // one of 1100 gets -100 and then 0.
    if (p.h + width > screenWidth) p.h = screenWidth - width;
    if (p.v + height > screenHeight) p.v = screenHeight - height;
    if (p.h < 0) p.h = 0;
    if (p.v < 0) p.v = 0;
    return p;
}

TextDialogLayout layoutTextDialog() {
    TextDialogLayout layout;
    const CRect window = dialogRect(0, 0, 195, 94);
    layout.width = window.width();
    layout.height = window.height();
    layout.label = dialogRect(19, 14, 68, 9);
    // The label's text may be wider than the template's box in our font.
    layout.label.right = layout.width - layout.label.left;
    layout.field = dialogRect(18, 31, 135, 13);
    layout.ok = dialogRect(78, 62, 50, 14);
    layout.cancel = dialogRect(134, 62, 50, 14);
    return layout;
}

void drawTextDialog(CDrawContext& c, const TextDialogLayout& layout,
                    const TextDialogRequest& request, const TextField& field, std::int32_t pressed,
                    bool caretShown) {
    fill(c, CRect(0, 0, layout.width, layout.height), kFace);
    text(c, request.label, layout.label, kLeftText);

    const CRect& f = layout.field;
    fill(c, f, kLight);
    edges(c, f, true);
    // Scrolled so that the caret stays in view.
    const std::string& typed = field.text;
    const std::size_t caret = std::min(field.caret, typed.size());
    // The inner area is 6 narrower than the field; the other 2 leave room for the caret, which
    // stands 1 right of the text.
    const CCoord room = f.width() - 8;
    // No scroll position is kept: each drawing starts from 0 and drops leading characters until
    // the text up to the caret fits.
    std::size_t start = 0;
    while (start < caret && textWidth(typed.substr(start, caret - start)) > room) ++start;
    const std::string shown = typed.substr(start);
    const CRect inner(f.left + 3, f.top + 2, f.right - 3, f.bottom - 2);
    // Text after the caret may still be too wide, so it is cut off here. The clip must be reset
    // before the buttons are drawn, as they lie outside it.
    c.setClipRect(inner);
    text(c, shown, inner, kLeftText);
    if (caretShown) {
        const CCoord x = inner.left + 1 + textWidth(typed.substr(start, caret - start));
        line(c, x, inner.top + 1, x, inner.bottom - 1, kText);
    }
    c.resetClipRect();

    button(c, layout.ok, request.okText, pressed == request.okId, true);
    button(c, layout.cancel, request.cancelText, pressed == request.cancelId, false);
}

MessageLayout layoutMessage(const char* message) {
    MessageLayout layout;
    const std::string all = message ? message : "";
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = all.find('\n', start);
        // Without a further newline the count is npos, which takes the rest. An empty or null
        // message still gives one empty line, and a trailing newline adds one.
        layout.lines.push_back(all.substr(start, end == std::string::npos ? end : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    CCoord widest = 0;
    for (const std::string& l : layout.lines) widest = std::max(widest, textWidth(l));
    layout.icon = CRect(16, 16, 48, 48);
    const CCoord textHeight = static_cast<CCoord>(layout.lines.size()) * kLineHeight;
    layout.text = CRect(62, 16, 62 + widest + 2, 16 + textHeight);
    // Text shorter than the icon is centred beside it: one line is 16 high against 32, so it moves
    // down by 8.
    if (textHeight < layout.icon.height())
        layout.text.offset(0, (layout.icon.height() - textHeight) / 2);
    layout.width = std::max<CCoord>(220, layout.text.right + 20);
    // The button goes below whichever reaches lower, icon or text. With one line that is the icon
    // at 48, so OK spans 64 to 87 and the box is 99 high.
    const CCoord contentBottom = std::max(layout.icon.bottom, layout.text.bottom);
    layout.ok = CRect(0, 0, 75, 23);
    layout.ok.moveTo((layout.width - 75) / 2, contentBottom + 16);
    layout.height = layout.ok.bottom + 12;
    return layout;
}

void drawMessage(CDrawContext& c, const MessageLayout& layout, bool okPressed) {
    fill(c, CRect(0, 0, layout.width, layout.height), kFace);
    // The question-mark icon: a blue disc with a white mark.
    const CRect& i = layout.icon;
    const CCoord r = i.width() / 2, cx = i.left + r, cy = i.top + r;
    c.setFillColor(kIconBlue);
    // One strip per pixel row, widened while it stays within the radius. The product (y + 1) * y
    // is equal for rows y and -1 - y, which makes the halves mirror each other. With r = 16 the
    // top and bottom rows give 240, leaving 16 and so a half width of 4.
    for (CCoord y = -r; y < r; ++y) {
        CCoord half = 0;
        while ((half + 1) * (half + 1) + (y + 1) * y <= r * r) ++half;
        c.fillRect(CRect(cx - half, cy + y, cx + half, cy + y + 1));
    }
    text(c, "?", i, kCenterText, kLight, kNormalFontVeryBig);

    CRect row(layout.text.left, layout.text.top, layout.text.right, layout.text.top + kLineHeight);
    for (const std::string& l : layout.lines) {
        text(c, l, row, kLeftText);
        row.offset(0, kLineHeight);
    }
    button(c, layout.ok, "OK", okPressed, true);
}

bool TextField::type(unsigned char character) {
    // Leaves out the control ranges 0x00 to 0x1f and 0x7f to 0x9f. The upper test relies on the
    // character being unsigned.
    const bool printable = (character >= 0x20 && character < 0x7f) || character >= 0xa0;
    if (!printable || static_cast<std::int32_t>(text.size()) >= maxChars) return false;
    // Text and caret are public and can be set separately, so a caret past the end is pulled back
    // before use.
    caret = std::min(caret, text.size());
    text.insert(text.begin() + static_cast<std::ptrdiff_t>(caret), static_cast<char>(character));
    ++caret;
    return true;
}

bool TextField::backspace() {
    caret = std::min(caret, text.size());
    if (caret == 0) return false;
    // The caret steps back first and then names the character to remove: at 3 in "abcd" it becomes
    // 2 and "c" goes.
    text.erase(--caret, 1);
    return true;
}

bool TextField::erase() {
    if (caret >= text.size()) return false;
    text.erase(caret, 1);
    return true;
}

// Returns whether the caret changed. One left past the end is brought back in range: from 9 in a
// text of 4, Left gives 3 and Right gives 4.
bool TextField::move(Move where) {
    const std::size_t before = caret;
    switch (where) {
        case Move::Left: caret = caret > 0 ? std::min(caret, text.size()) - 1 : 0; break;
        case Move::Right: caret = std::min(caret + 1, text.size()); break;
        case Move::Home: caret = 0; break;
        case Move::End: caret = text.size(); break;
    }
    return caret != before;
}

}  // namespace drawn
}  // namespace qzgui

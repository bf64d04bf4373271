/*
 * Keeps a list of text entries with one current index, and lets the user choose from them in a
 * pop-up menu. A click opens an edit, runs the menu through the frame until it closes, stores the
 * choice and ends the edit. Code can choose through setCurrent or setValue instead, which do not
 * call notifyValueChanged. Adding and removing entries moves the index so that it stays on the
 * same entry.
 */
#include "platform/gui/coptionmenu.h"

#include <cmath>
#include <cstring>

#include "platform/gui/cbitmap.h"
#include "platform/gui/cframe.h"

namespace {
bool separatorText(const std::string& text) {
    return text == "-";
}

// The limit is tested before the character is read, so nothing at or past the limit is touched.
std::size_t boundedLength(const char* text, std::size_t limit) {
    std::size_t n = 0;
    while (n < limit && text[n]) ++n;
    return n;
}
}  // namespace

COptionMenu::COptionMenu(const CRect& size, CControlListener* listener, std::int32_t tag,
                         CBitmap* background, CBitmap* bgWhenClick, std::int32_t style)
    : CParamDisplay(size, background, style), bgWhenClick(bgWhenClick) {
    // The base constructor passes on no listener and a zero tag, so both are set here.
    this->listener = listener;
    this->tag = tag;
    if (bgWhenClick) bgWhenClick->remember();
}

COptionMenu::~COptionMenu() {
    if (bgWhenClick) bgWhenClick->forget();
}

bool COptionMenu::addEntry(const char* text, std::int32_t index) {
    if (!text) return false;
    // Cut to 255 characters, so that the entry and its terminator fit the kTextLength buffers that
    // getEntry fills.
    std::string entry(text, boundedLength(text, kMaxEntryLength));
    if (index < 0 || index >= getNbEntries()) {
        entries.push_back(std::move(entry));
    } else {
        entries.insert(entries.begin() + index, std::move(entry));
        // With entry 2 current, an insertion at 1 or 2 makes it 3; one at 3 leaves it alone.
        if (currentIndex >= index) ++currentIndex;
    }
    setDirty(true);
    return true;
}

bool COptionMenu::removeEntry(std::int32_t index) {
    if (index < 0 || index >= getNbEntries()) return false;
    entries.erase(entries.begin() + index);
    if (currentIndex == index)
        currentIndex = -1;
    else if (currentIndex > index)
        --currentIndex;
    setDirty(true);
    return true;
}

bool COptionMenu::removeAllEntry() {
    entries.clear();
    currentIndex = -1;
    setDirty(true);
    return true;
}

bool COptionMenu::getEntry(std::int32_t index, char* text) const {
    if (!text) return false;
    // Emptied before the range check, so a failed call still leaves a valid, empty string.
    text[0] = 0;
    if (index < 0 || index >= getNbEntries()) return false;
    const std::string& entry = entries[static_cast<std::size_t>(index)];
    std::memcpy(text, entry.c_str(), entry.size() + 1);
    return true;
}

bool COptionMenu::isSeparator(std::int32_t index) const {
    return index >= 0 && index < getNbEntries() &&
           separatorText(entries[static_cast<std::size_t>(index)]);
}

std::int32_t COptionMenu::getCurrent(char* text, bool countSeparator) const {
    if (text) getEntry(currentIndex, text);
    // For the entries A, -, B with B current, this returns 2 with separators counted and 1
    // without.
    if (currentIndex < 0 || countSeparator) return currentIndex;
    std::int32_t index = 0;
    for (std::int32_t i = 0; i < currentIndex; ++i)
        if (!isSeparator(i)) ++index;
    return index;
}

bool COptionMenu::setCurrent(std::int32_t index, bool countSeparator) {
    std::int32_t real = index;
    if (!countSeparator) {
        // Finds the index-th entry that is not a separator: in A, -, B, index 1 becomes 2. A
        // negative or too large index matches nothing, leaving -1 to be refused below.
        real = -1;
        for (std::int32_t i = 0, n = 0; i < getNbEntries(); ++i) {
            if (isSeparator(i)) continue;
            if (n++ == index) {
                real = i;
                break;
            }
        }
    }
    if (real < 0 || real >= getNbEntries() || isSeparator(real)) return false;
    currentIndex = real;
    // Calls the base version by name, because this class's setValue calls setCurrent and would
    // recurse without end.
    CControl::setValue(static_cast<float>(real));
    setDirty(true);
    return true;
}

void COptionMenu::setValue(float newValue) {
    // Negative, NaN and infinite values are ignored; a fraction is dropped, so 2.9 selects entry
    // 2.
    if (std::isfinite(newValue) && newValue >= 0.0f)
        setCurrent(static_cast<std::int32_t>(newValue));
}

void COptionMenu::draw(CDrawContext* context) {
    if (style & kNoDrawStyle) return;
    if (popupOpen && bgWhenClick) {
        if (transparencyEnabled)
            bgWhenClick->drawTransparent(context, size, backOffset);
        else
            bgWhenClick->draw(context, size, backOffset);
    } else {
        char text[kTextLength] = "";
        // With no current entry, getEntry leaves the text empty and only the background is drawn.
        if (!isSeparator(currentIndex)) getEntry(currentIndex, text);
        drawText(context, text);
    }
    setDirty(false);
}

CMouseEventResult COptionMenu::onMouseDown(const CPoint&, const CButtonState& buttons) {
    if (!(buttons & (kLButton | kRButton))) return kMouseEventNotHandled;
    if (modifierClickTaken(buttons)) return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    // The menu is modal, so the edit can begin and end within the press, and no moves or release
    // are needed.
    beginEdit();
    popup();
    endEdit();
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

void COptionMenu::popup() {
    if (!frame) return;
    qzgui::PopupMenuRequest request;
    request.controlRect = size;
    request.topLeft =
        (style & kPopupStyle) ? CPoint(size.left, size.top) : CPoint(size.left, size.bottom);
    request.entries = entries;
    request.current = currentIndex;
    request.checkCurrent = (style & kCheckStyle) != 0;

    // Set before the menu opens, because draw may run while it is open and reads this flag to pick
    // the picture.
    popupOpen = true;
    if (bgWhenClick) setDirty(true);
    const std::int32_t chosen = frame->popupMenu(request);
    popupOpen = false;
    if (bgWhenClick) setDirty(true);

    // A backend answer that is not an entry, or a separator, counts as dismissed.
    if (chosen < 0 || chosen >= getNbEntries() || isSeparator(chosen)) return;
    currentIndex = chosen;
    CControl::setValue(static_cast<float>(chosen));
    setDirty(true);
    notifyValueChanged();
}

// A control that pops up a menu of text entries on a left or right click. The
// value is the index of the current entry. "-" entries are separators: they
// are shown as lines and can never be chosen. Choosing an entry makes it
// current and tells the listener, also when it was current already.
#pragma once

#include <string>
#include <vector>

#include "platform/gui/cparamdisplay.h"

class COptionMenu : public CParamDisplay {
public:
    // Longest entry text kept; getEntry and getCurrent write at most this plus
    // the terminator.
    static constexpr int kMaxEntryLength = kTextLength - 1;

    // Style kPopupStyle opens the menu with its top-left corner at the
    // control's top-left corner, otherwise it opens below the control.
    // bgWhenClick is shown while the menu is open.
    COptionMenu(const CRect& size, CControlListener* listener, std::int32_t tag,
                CBitmap* background = nullptr, CBitmap* bgWhenClick = nullptr,
                std::int32_t style = 0);
    ~COptionMenu() override;

    // index -1 (or past the end) appends.
    virtual bool addEntry(const char* text, std::int32_t index = -1);
    virtual bool removeEntry(std::int32_t index);
    virtual bool removeAllEntry();
    virtual std::int32_t getNbEntries() const { return static_cast<std::int32_t>(entries.size()); }
    virtual bool getEntry(std::int32_t index, char* text) const;
    virtual bool isSeparator(std::int32_t index) const;
    // Index of the current entry, -1 when none; text receives its text.
    // Without countSeparator the index counts only the entries that are not separators.
    virtual std::int32_t getCurrent(char* text = nullptr, bool countSeparator = true) const;
    virtual bool setCurrent(std::int32_t index, bool countSeparator = true);

    void setValue(float newValue) override;
    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(const CPoint& where, const CButtonState& buttons) override;

    CBitmap* getBackgroundWhenClick() const { return bgWhenClick; }
    bool isPopupOpen() const { return popupOpen; }

protected:
    // Shows the menu and applies the choice.
    virtual void popup();

    std::vector<std::string> entries;
    std::int32_t currentIndex = -1;
    CBitmap* bgWhenClick;
    bool popupOpen = false;
};

// Pop-up menus, the text dialog and message boxes as the toolkit draws them
// for a window system without its own: the layout of each (also what tests
// aim their clicks at) and its drawing into a pixel buffer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gui/cdrawcontext.h"
#include "platform/gui/cgraphics.h"
#include "platform/gui/platformframe.h"

namespace qzgui {
namespace drawn {

constexpr CCoord kMenuEntryHeight = 18;
constexpr CCoord kMenuSeparatorHeight = 7;
constexpr CCoord kMenuBorder = 1;
constexpr CCoord kMenuTextLeft = 22;  // room for the mark of the current entry
constexpr CCoord kMenuTextRight = 18;
constexpr CCoord kMenuMinWidth = 80;

struct MenuLayout {
    CCoord width = 0;
    CCoord height = 0;
    std::vector<CRect> entries;  // one per entry, in menu coordinates
};

bool isSeparator(const std::string& entry);
MenuLayout layoutMenu(const std::vector<std::string>& entries);
// The entry that can be chosen at where (menu coordinates); -1 over a
// separator or outside.
std::int32_t entryAt(const MenuLayout& layout, const std::vector<std::string>& entries,
                     const CPoint& where);
// The next entry that can be chosen from index in direction (+1 or -1),
// wrapping around; -1 when there is none.
std::int32_t nextEntry(const std::vector<std::string>& entries, std::int32_t index, int direction);
void drawMenu(CDrawContext& context, const MenuLayout& layout, const PopupMenuRequest& request,
              std::int32_t highlighted);

// The top-left corner that keeps a width x height box on a screen, as near
// to wanted as it can be.
CPoint keepOnScreen(const CPoint& wanted, CCoord width, CCoord height, CCoord screenWidth,
                    CCoord screenHeight);

// The text dialog: the items of the name dialog's template in pixels (its
// dialog units at the template font's 6 x 13 base units).
struct TextDialogLayout {
    CCoord width = 0;
    CCoord height = 0;
    CRect label;
    CRect field;
    CRect ok;
    CRect cancel;
};
TextDialogLayout layoutTextDialog();
// The dialog's one-line field: 8-bit text with a caret, at most maxChars.
struct TextField {
    enum class Move { Left, Right, Home, End };

    // Inserts a printable Latin-1 character at the caret; false when it is
    // none or the field is full.
    bool type(unsigned char character);
    bool backspace();  // the character before the caret
    bool erase();      // the character after it
    bool move(Move where);

    std::string text;
    std::size_t caret = 0;  // characters before the caret
    std::int32_t maxChars = 31;
};

// pressed: the command whose button is held down, 0 for none.
void drawTextDialog(CDrawContext& context, const TextDialogLayout& layout,
                    const TextDialogRequest& request, const TextField& field, std::int32_t pressed,
                    bool caretShown);

// A message box: the question-mark icon, the text's lines, one OK button.
struct MessageLayout {
    CCoord width = 0;
    CCoord height = 0;
    CRect icon;
    CRect text;
    std::vector<std::string> lines;
    CRect ok;
};
MessageLayout layoutMessage(const char* text);
void drawMessage(CDrawContext& context, const MessageLayout& layout, bool okPressed);

}  // namespace drawn
}  // namespace qzgui

// An option menu that shows no text and no box of its own, at most its
// background bitmap: it sits over a menu button painted in the skin, which
// shows through, and a click opens its menu.
#pragma once

#include "platform/gui/coptionmenu.h"

class CButtonMenu : public COptionMenu {
public:
    CButtonMenu(const CRect& size, CControlListener* listener, std::int32_t tag,
                CBitmap* background = nullptr, CBitmap* bgWhenClick = nullptr,
                std::int32_t style = 0);

    // The background bitmap, if any, at the background offset; nothing else.
    // Leaves the dirty flag as it is.
    void draw(CDrawContext* context) override;
};

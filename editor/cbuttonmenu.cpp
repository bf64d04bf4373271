/*
 * Replaces the inherited menu drawing with its background bitmap, drawn transparently or opaquely
 * by the control's transparency flag; without a bitmap, draw returns before touching the context.
 */
#include "editor/cbuttonmenu.h"

#include "platform/gui/cbitmap.h"

CButtonMenu::CButtonMenu(const CRect& size, CControlListener* listener, std::int32_t tag,
                         CBitmap* background, CBitmap* bgWhenClick, std::int32_t style)
    : COptionMenu(size, listener, tag, background, bgWhenClick, style) {}

void CButtonMenu::draw(CDrawContext* context) {
    CBitmap* bitmap = getBackground();
    if (!bitmap) return;
    if (getTransparency())
        bitmap->drawTransparent(context, getViewSize(), getBackOffset());
    else
        bitmap->draw(context, getViewSize(), getBackOffset());
}

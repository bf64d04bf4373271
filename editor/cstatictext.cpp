/*
 * Keeps its own copy of a string and paints it as a filled box with text on top. setText marks the
 * control dirty, and draw clears that flag once it has painted; under kNoDrawStyle it returns
 * early and the flag stays set.
 */
#include "editor/cstatictext.h"

#include <cstddef>

#include "platform/gui/cdrawcontext.h"

CStaticText::CStaticText(const CRect& size, CBitmap* background, std::int32_t style)
    : CParamDisplay(size, background, style) {
    text[0] = 0;
}

CStaticText::~CStaticText() = default;

void CStaticText::setText(const char* newText) {
    // Null gives an empty string; stopping at 255 characters leaves room for the terminator
    // written at n.
    std::size_t n = 0;
    if (newText)
        for (; n < sizeof(text) - 1 && newText[n]; ++n) text[n] = newText[n];
    text[n] = 0;
    setDirty(true);
}

void CStaticText::draw(CDrawContext* context) {
    if (getStyle() & kNoDrawStyle) return;
    const CRect& size = getViewSize();
    const CRect box(size.left - 1, size.top - 1, size.right + 1, size.bottom + 1);

    // White first, so a back colour with alpha shows over white.
    context->setFillColor(kWhiteCColor);
    context->fillRect(box);
    if (!getTransparency()) {
        context->setFillColor(getBackColor());
        context->fillRect(box);
    }
    if (!(getStyle() & kNoTextStyle)) {
        context->setClipRect(box);
        context->setFont(getFont(), 0, getTxtFace());
        context->setFontColor(getFontColor());
        context->drawString(text, box, !getTextTransparency(), getHoriAlign());
    }
    setDirty(false);
}

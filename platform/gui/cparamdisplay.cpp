/*
 * Turns a control value into text and paints it in one line. draw gets the text from
 * getDisplayText and hands it to drawText, which paints background, edges and text in that order,
 * each over the last. drawText takes any string, so a derived class can show text that does not
 * come from the value.
 */
#include "platform/gui/cparamdisplay.h"

#include <cstdio>

#include "platform/gui/cbitmap.h"
#include "platform/gui/cdrawcontext.h"

CParamDisplay::CParamDisplay(const CRect& size, CBitmap* background, std::int32_t style)
    : CControl(size, nullptr, 0, background), style(style) {}

CParamDisplay::~CParamDisplay() = default;

// Setting one kind of routine clears the other, so at most one is set; passing null brings back
// the number format.
void CParamDisplay::setStringConvert(CParamDisplayConvert convert) {
    stringConvert = convert;
    stringConvertWithData = nullptr;
    userData = nullptr;
    setDirty(true);
}

void CParamDisplay::setStringConvert(CParamDisplayConvertWithData convert, void* data) {
    stringConvertWithData = convert;
    stringConvert = nullptr;
    userData = data;
    setDirty(true);
}

// text must have room for kTextLength characters, as all of them are cleared first. Without a
// routine, 0.5 becomes "0.500".
void CParamDisplay::getDisplayText(float forValue, char* text) const {
    for (int i = 0; i < kTextLength; ++i) text[i] = 0;
    if (stringConvertWithData)
        stringConvertWithData(forValue, text, userData);
    else if (stringConvert)
        stringConvert(forValue, text);
    else
        std::snprintf(text, kTextLength, "%2.3f", forValue);
    // Ends the string even if a routine filled the buffer to its last character.
    text[kTextLength - 1] = 0;
}

void CParamDisplay::draw(CDrawContext* context) {
    if (style & kNoDrawStyle) return;
    char text[kTextLength];
    getDisplayText(value, text);
    drawText(context, text);
    setDirty(false);
}

void CParamDisplay::drawText(CDrawContext* context, const char* string) {
    if (!context || (style & kNoDrawStyle)) return;

    if (background) {
        if (transparencyEnabled)
            background->drawTransparent(context, size, backOffset);
        else
            background->draw(context, size, backOffset);
    } else if (!transparencyEnabled) {
        context->setFillColor(backColor);
        context->fillRect(size);
        if (!(style & (k3DIn | k3DOut | kNoFrame))) {
            context->setFrameColor(frameColor);
            context->drawRect(size);
        }
    }

    // The light seems to come from the top left: a sunken display has dark top and left edges, a
    // raised one white. If both bits are set, k3DIn wins.
    if (style & (k3DIn | k3DOut)) {
        const CColor topLeft = (style & k3DIn) ? shadowColor : kWhiteCColor;
        const CColor bottomRight = (style & k3DIn) ? kWhiteCColor : shadowColor;
        context->setFrameColor(topLeft);
        context->moveTo(CPoint(size.left, size.bottom - 1));
        context->lineTo(CPoint(size.left, size.top));
        context->lineTo(CPoint(size.right, size.top));
        context->setFrameColor(bottomRight);
        // Right and bottom are exclusive, so the last column and row lie at minus 1.
        context->moveTo(CPoint(size.right - 1, size.top + 1));
        context->lineTo(CPoint(size.right - 1, size.bottom - 1));
        context->lineTo(CPoint(size.left, size.bottom - 1));
    }

    if ((style & kNoTextStyle) || !string || !*string) return;
    // The text stays inside the display.
    CRect clip;
    context->getClipRect(clip);
    // Intersecting keeps the caller's clip in force as well; the saved clip is put back at the
    // end.
    context->setClipRect(clip.intersection(size));
    context->setFont(font, 0, txtFace);
    if (style & kShadowText) {
        // Drawn first and one pixel down and right, so that the text itself lies on top.
        CRect shadow = size;
        shadow.offset(1, 1);
        context->setFontColor(shadowColor);
        context->drawString(string, shadow, false, horiTxtAlign);
    }
    context->setFillColor(backColor);
    context->setFontColor(fontColor);
    context->drawString(string, size, !textTransparencyEnabled, horiTxtAlign);
    context->setClipRect(clip);
}

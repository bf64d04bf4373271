// Drawing into a frame's RGB buffer. Coordinates are those of the frame; every
// operation stays inside the clip rectangle, which itself never leaves the
// region the frame is redrawing.
#pragma once

#include "platform/gui/cgraphics.h"
#include "platform/gui/pixelbuffer.h"

namespace qzgui {
enum class BlitMode { Opaque, ColourKey, Alpha };
}

class CDrawContext {
public:
    explicit CDrawContext(qzgui::PixelBuffer& target);

    qzgui::PixelBuffer& getTarget() { return target; }

    void setFillColor(const CColor& color) { fillColor = color; }
    CColor getFillColor() const { return fillColor; }
    void setFrameColor(const CColor& color) { frameColor = color; }
    CColor getFrameColor() const { return frameColor; }
    void setFontColor(const CColor& color) { fontColor = color; }
    CColor getFontColor() const { return fontColor; }

    // size 0 takes the font's standard size, face -1 its standard face.
    void setFont(CFont fontID, CCoord size = 0, CTxtFace face = -1);
    CFont getFont() const { return font; }
    CCoord getFontSize() const { return fontSize; }
    CTxtFace getFontFace() const { return fontFace; }

    void setClipRect(const CRect& clip);
    CRect& getClipRect(CRect& clip) const;
    void resetClipRect();
    // The frame's redraw area: the clip can never reach beyond it.
    void setUpdateRegion(const CRect& region);
    const CRect& getUpdateRegion() const { return updateRegion; }

    void moveTo(const CPoint& point) { penPosition = point; }
    // A one-pixel line in the frame colour, the end point excluded.
    void lineTo(const CPoint& point);
    // Outline of rect in the frame colour.
    void drawRect(const CRect& rect);
    // rect in the fill colour, blended by its alpha.
    void fillRect(const CRect& rect);

    // One line of text in the font colour; opaque fills the text's line box
    // with the fill colour first.
    void drawString(const char* string, const CRect& rect, bool opaque = false,
                    CHoriTxtAlign hAlign = kCenterText);
    CCoord getStringWidth(const char* string);

    // Copies source pixels so that srcOffset lands on dest's top-left corner.
    // ColourKey leaves out pixels equal to key; Alpha blends by alpha.
    void blit(const qzgui::PixelBuffer& source, const CRect& dest, const CPoint& srcOffset,
              qzgui::BlitMode mode, std::uint32_t key = 0, unsigned char alpha = 255);

private:
    void blendPixel(CCoord x, CCoord y, const CColor& color);

    qzgui::PixelBuffer& target;
    CRect updateRegion;
    CRect clipRect;
    CColor fillColor = kWhiteCColor;
    CColor frameColor = kBlackCColor;
    CColor fontColor = kWhiteCColor;
    CFont font = kNormalFont;
    CCoord fontSize = 12;
    CTxtFace fontFace = kNormalFace;
    CPoint penPosition;
};

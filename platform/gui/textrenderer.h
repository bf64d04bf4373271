// The one seam through which the draw context renders text. Each platform
// links one implementation (FreeType with fontconfig, GDI, or none).
#pragma once

#include "platform/gui/cgraphics.h"
#include "platform/gui/pixelbuffer.h"

namespace qzgui {

struct FontSpec {
    const char* family;  // the font's name in the standard table, e.g. "Arial"
    CCoord pixelSize;    // em height in pixels
    CTxtFace face;
};

struct TextPaint {
    CColor colour;  // alpha is the text's opacity
    bool opaque;    // fill the text's line box with background first
    CColor background;
};

class TextRenderer {
public:
    virtual ~TextRenderer() = default;

    // Width in pixels of one line of 8-bit (Latin-1) text; 0 without a font.
    virtual CCoord stringWidth(const char* text, const FontSpec& font) = 0;
    // One line into box: vertically centred, aligned horizontally (one pixel in
    // from the edge for left and right), nothing outside clip. Without a font it
    // draws nothing.
    virtual void drawString(PixelBuffer& target, const CRect& clip, const char* text,
                            const CRect& box, CHoriTxtAlign align, const FontSpec& font,
                            const TextPaint& paint) = 0;
    // Family of the font file found for a face; empty when none was found.
    virtual const char* familyName(const FontSpec& font) = 0;
};

// The process-wide renderer of this platform.
TextRenderer& textRenderer();

}  // namespace qzgui

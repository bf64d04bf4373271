/*
 * Draws lines, rectangles, text and bitmaps into a pixel buffer held by reference, which must
 * outlive the context. Two nested rectangles limit the output: the update region lies inside the
 * buffer and the clip inside the region, so a pixel that passes the clip needs no further bounds
 * check. Outlines and translucent colours go through blendPixel, while opaque fills and copies
 * intersect with the clip first and write directly. Colours, font and pen position persist between
 * calls.
 */
#include "platform/gui/cdrawcontext.h"

#include <cstdlib>

#include "platform/gui/textrenderer.h"

namespace {

struct StandardFont {
    const char* family;
    CCoord size;
    CTxtFace face;
};

// setFont and the text calls index this table by CFont value, so the rows must keep that order.
const StandardFont kStandardFonts[kNumStandardFonts] = {
    {"Arial", 12, kBoldFace},    // kSystemFont
    {"Arial", 18, kNormalFace},  // kNormalFontVeryBig
    {"Arial", 14, kNormalFace},  // kNormalFontBig
    {"Arial", 12, kNormalFace},  // kNormalFont
    {"Arial", 11, kNormalFace},  // kNormalFontSmall
    {"Arial", 10, kNormalFace},  // kNormalFontSmaller
    {"Arial", 9, kNormalFace},   // kNormalFontVerySmall
    {"Arial", 13, kNormalFace},  // kSymbolFont
};

unsigned char mix(unsigned char src, unsigned char dst, unsigned alpha) {
    // Weighted average, with 127 added to round to nearest: source 200 over 100 at alpha 128 gives
    // (25600 + 12700 + 127) / 255 = 150.
    return static_cast<unsigned char>((src * alpha + dst * (255u - alpha) + 127u) / 255u);
}

}  // namespace

CDrawContext::CDrawContext(qzgui::PixelBuffer& target)
    : target(target), updateRegion(target.bounds()), clipRect(target.bounds()) {}

void CDrawContext::setFont(CFont fontID, CCoord size, CTxtFace face) {
    // Replaced before the table lookups below, so that an unknown font cannot index outside the
    // table.
    if (fontID < 0 || fontID >= kNumStandardFonts) fontID = kNormalFont;
    font = fontID;
    fontSize = size > 0 ? size : kStandardFonts[fontID].size;
    fontFace = face >= 0 ? face : kStandardFonts[fontID].face;
}

void CDrawContext::setClipRect(const CRect& clip) {
    // Replaces the earlier clip rather than narrowing it: only the update region limits the new
    // one.
    clipRect = clip.intersection(updateRegion);
}

CRect& CDrawContext::getClipRect(CRect& clip) const {
    clip = clipRect;
    return clip;
}

void CDrawContext::resetClipRect() {
    clipRect = updateRegion;
}

void CDrawContext::setUpdateRegion(const CRect& region) {
    updateRegion = region.intersection(target.bounds());
    // A clip set for the previous region could reach outside the new one, so it is dropped.
    clipRect = updateRegion;
}

void CDrawContext::blendPixel(CCoord x, CCoord y, const CColor& color) {
    if (!clipRect.pointInside(CPoint(x, y)) || color.alpha == 0) return;
    std::uint32_t& p = target.at(x, y);
    if (color.alpha == 255) {
        p = qzgui::packRgb(color);
        return;
    }
    CColor old = qzgui::unpackRgb(p);
    p = qzgui::packRgb(mix(color.red, old.red, color.alpha),
                       mix(color.green, old.green, color.alpha),
                       mix(color.blue, old.blue, color.alpha));
}

void CDrawContext::lineTo(const CPoint& point) {
    CCoord x = penPosition.h, y = penPosition.v;
    const CCoord dx = std::abs(point.h - x), dy = -std::abs(point.v - y);
    const CCoord sx = x < point.h ? 1 : -1, sy = y < point.v ? 1 : -1;
    // err weighs the two axes, dy being negative, and one pass may step both. From (0,0) to (3,1)
    // it starts at 2 and the pixels drawn are (0,0), (1,0) and (2,1).
    CCoord err = dx + dy;
    while (x != point.h || y != point.v) {
        blendPixel(x, y, frameColor);
        const CCoord e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
    // The end pixel was not drawn, so a joined line starting here does not blend it twice.
    penPosition = point;
}

void CDrawContext::drawRect(const CRect& rect) {
    if (rect.isEmpty()) return;
    for (CCoord x = rect.left; x < rect.right; ++x) {
        blendPixel(x, rect.top, frameColor);
        // In a rectangle one pixel high, top and bottom are the same row, and a translucent colour
        // would be blended into it twice.
        if (rect.bottom - 1 != rect.top) blendPixel(x, rect.bottom - 1, frameColor);
    }
    // The corners belong to the rows above, so the sides leave them out.
    for (CCoord y = rect.top + 1; y < rect.bottom - 1; ++y) {
        blendPixel(rect.left, y, frameColor);
        if (rect.right - 1 != rect.left) blendPixel(rect.right - 1, y, frameColor);
    }
}

void CDrawContext::fillRect(const CRect& rect) {
    // Clipping once here lets the opaque loop write without testing each pixel.
    const CRect r = rect.intersection(clipRect);
    if (r.isEmpty() || fillColor.alpha == 0) return;
    if (fillColor.alpha == 255) {
        const std::uint32_t p = qzgui::packRgb(fillColor);
        for (CCoord y = r.top; y < r.bottom; ++y)
            for (CCoord x = r.left; x < r.right; ++x) target.at(x, y) = p;
        return;
    }
    for (CCoord y = r.top; y < r.bottom; ++y)
        for (CCoord x = r.left; x < r.right; ++x) blendPixel(x, y, fillColor);
}

void CDrawContext::drawString(const char* string, const CRect& rect, bool opaque,
                              CHoriTxtAlign hAlign) {
    if (!string || !*string || clipRect.isEmpty()) return;
    const qzgui::FontSpec fontSpec{kStandardFonts[font].family, fontSize, fontFace};
    const qzgui::TextPaint paint{fontColor, opaque, fillColor};
    qzgui::textRenderer().drawString(target, clipRect, string, rect, hAlign, fontSpec, paint);
}

CCoord CDrawContext::getStringWidth(const char* string) {
    if (!string || !*string) return 0;
    const qzgui::FontSpec fontSpec{kStandardFonts[font].family, fontSize, fontFace};
    return qzgui::textRenderer().stringWidth(string, fontSpec);
}

void CDrawContext::blit(const qzgui::PixelBuffer& source, const CRect& dest,
                        const CPoint& srcOffset, qzgui::BlitMode mode, std::uint32_t key,
                        unsigned char alpha) {
    // Only where both the destination and the source exist.
    CRect sourceInDest = source.bounds();
    // Places the source in frame coordinates: dest.left 10 and srcOffset.h 4 shift it by 6, and x
    // 10 later reads source column 10 - 6 = 4.
    sourceInDest.offset(dest.left - srcOffset.h, dest.top - srcOffset.v);
    const CRect r = dest.intersection(clipRect).intersection(sourceInDest);
    if (r.isEmpty()) return;
    const CCoord dx = srcOffset.h - dest.left, dy = srcOffset.v - dest.top;
    for (CCoord y = r.top; y < r.bottom; ++y) {
        for (CCoord x = r.left; x < r.right; ++x) {
            const std::uint32_t s = source.at(x + dx, y + dy);
            switch (mode) {
                case qzgui::BlitMode::Opaque: target.at(x, y) = s; break;
                case qzgui::BlitMode::ColourKey:
                    if (s != key) target.at(x, y) = s;
                    break;
                case qzgui::BlitMode::Alpha: {
                    CColor c = qzgui::unpackRgb(s);
                    c.alpha = alpha;
                    blendPixel(x, y, c);
                    break;
                }
            }
        }
    }
}

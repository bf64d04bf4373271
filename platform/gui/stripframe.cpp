/*
 * Turns a control's 0..1 value into a frame number, then draws that frame by moving the source
 * offset down the strip.
 */
#include "platform/gui/stripframe.h"

#include <cmath>

#include "platform/gui/cbitmap.h"

namespace qzgui {

std::int32_t stripFrame(float normalized, std::int32_t frameCount, FrameRounding rounding) {
    // Written as a negated test so that NaN, which fails every comparison, also gives frame 0.
    if (frameCount <= 1 || !(normalized > 0.0f)) return 0;
    if (normalized >= 1.0f) return frameCount - 1;
    const double scaled = double(normalized) * (frameCount - 1);
    // With 4 frames, 0.5 scales to 1.5: Down gives frame 1, Nearest gives 2.
    const double frame =
        rounding == FrameRounding::Down ? std::floor(scaled) : std::floor(scaled + 0.5);
    return frame >= frameCount - 1 ? frameCount - 1 : static_cast<std::int32_t>(frame);
}

void drawStripFrame(CDrawContext* context, CBitmap* strip, const CRect& size, const CPoint& offset,
                    std::int32_t frame, CCoord frameHeight, bool transparent) {
    if (!strip) return;
    // Frame 3 of 40-pixel frames starts 120 pixels below offset.v.
    const CPoint where(offset.h, offset.v + frame * frameHeight);
    if (transparent)
        strip->drawTransparent(context, size, where);
    else
        strip->draw(context, size, where);
}

}  // namespace qzgui

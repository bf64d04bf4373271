// The one mapping from a control's value to the frame of its bitmap strip,
// shared by the knob, the switch and the movie bitmap. A strip holds its frames
// one below the other, frame 0 at the top, each as wide as the control.
#pragma once

#include <cstdint>

#include "platform/gui/cgraphics.h"

class CBitmap;
class CDrawContext;

namespace qzgui {

enum class FrameRounding {
    Down,    // whole part of value x (count - 1)
    Nearest  // value x (count - 1) rounded to nearest
};

// normalized is the value mapped to 0..1; outside it (or not finite) it is held
// at the ends.
std::int32_t stripFrame(float normalized, std::int32_t frameCount, FrameRounding rounding);

void drawStripFrame(CDrawContext* context, CBitmap* strip, const CRect& size, const CPoint& offset,
                    std::int32_t frame, CCoord frameHeight, bool transparent);

}  // namespace qzgui

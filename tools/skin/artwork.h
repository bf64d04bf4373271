// The editor's ten skin bitmaps: the panel and the frame strips of its
// controls, drawn from code alone.
#pragma once

#include <vector>

#include "tools/skin/canvas.h"

namespace qzskin {

struct SkinBitmap {
    int id;
    int frames;   // stacked top to bottom, each as wide as the bitmap
    Image image;  // the whole strip
};

// All ten, in resource-number order. Every strip's frames are drawn over the
// panel's own pixels at its control's place, so frame 0 equals the panel
// there; the knob and LED strips serve several places, under which the panel
// is the same.
std::vector<SkinBitmap> renderSkin();

}  // namespace qzskin

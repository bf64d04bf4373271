// Finding where text was drawn in a frame buffer.
#pragma once

#include "platform/gui/pixelbuffer.h"

namespace qzgui {

// The bounding box of the pixels in area that differ from ground; empty when none.
inline CRect inkBox(const PixelBuffer& p, const CRect& area, std::uint32_t ground) {
    CRect box;
    bool any = false;
    const CRect r = area.intersection(p.bounds());
    for (CCoord y = r.top; y < r.bottom; ++y)
        for (CCoord x = r.left; x < r.right; ++x) {
            if (p.at(x, y) == ground) continue;
            const CRect dot(x, y, x + 1, y + 1);
            box = any ? box.unionWith(dot) : dot;
            any = true;
        }
    return box;
}

}  // namespace qzgui

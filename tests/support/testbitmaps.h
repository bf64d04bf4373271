// Bitmaps made on the spot for tests.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/gui/cgraphics.h"

namespace qzgui {

// A 24-bit BMP image; rgb(x, y) gives 0x00RRGGBB with y from the top.
std::vector<unsigned char> makeBmp24(CCoord width, CCoord height,
                                     const std::function<std::uint32_t(CCoord, CCoord)>& rgb,
                                     bool topDown = false, bool fileHeader = true);

// The colour every pixel of frame k of a test strip has, and back.
std::uint32_t stripColour(std::int32_t frame);
std::int32_t stripFrameOf(std::uint32_t colour);  // -1 for any other colour
// A strip of frames one below the other, frame k all stripColour(k).
std::vector<unsigned char> makeStripBmp(CCoord width, CCoord frameHeight, std::int32_t frames);

// Registers bytes as bitmap resource id for the object's lifetime.
class ScopedBitmapResource {
public:
    ScopedBitmapResource(std::int32_t id, std::vector<unsigned char> bytes);
    ~ScopedBitmapResource();
    ScopedBitmapResource(const ScopedBitmapResource&) = delete;
    ScopedBitmapResource& operator=(const ScopedBitmapResource&) = delete;

private:
    std::int32_t id;
    std::vector<unsigned char> bytes;
};

}  // namespace qzgui

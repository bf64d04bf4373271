// The RGB pixels a frame draws into and a bitmap holds: one 32-bit word per
// pixel (0x00RRGGBB), rows from the top. Backends blit it as it is.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gui/cgraphics.h"

namespace qzgui {

inline std::uint32_t packRgb(unsigned char r, unsigned char g, unsigned char b) {
    return (std::uint32_t(r) << 16) | (std::uint32_t(g) << 8) | std::uint32_t(b);
}
inline std::uint32_t packRgb(const CColor& c) {
    return packRgb(c.red, c.green, c.blue);
}
inline CColor unpackRgb(std::uint32_t p) {
    return CColor{static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 8),
                  static_cast<unsigned char>(p), 255};
}

struct PixelBuffer {
    PixelBuffer() = default;
    PixelBuffer(CCoord w, CCoord h, std::uint32_t fill = 0) { resize(w, h, fill); }

    void resize(CCoord w, CCoord h, std::uint32_t fill = 0) {
        width = w > 0 ? w : 0;
        height = h > 0 ? h : 0;
        pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), fill);
    }
    CRect bounds() const { return CRect(0, 0, width, height); }
    std::uint32_t at(CCoord x, CCoord y) const {
        return pixels[static_cast<std::size_t>(y) * width + x];
    }
    std::uint32_t& at(CCoord x, CCoord y) {
        return pixels[static_cast<std::size_t>(y) * width + x];
    }

    CCoord width = 0;
    CCoord height = 0;
    std::vector<std::uint32_t> pixels;
};

}  // namespace qzgui

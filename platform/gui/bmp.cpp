/*
 * Turns an uncompressed 24-bit BMP in memory into a PixelBuffer. decodeBmp24 first works out where
 * the info header and the pixels start, then checks format, dimensions and extent against the
 * data, and only then resizes the output and copies. Because each check comes before that resize,
 * a rejected image leaves the 0 x 0 buffer set at the start.
 */
#include "platform/gui/bmp.h"

#include <cstdint>

namespace qzgui {
namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::size_t kInfoHeaderSize = 40;
// Generous for any skin strip, small enough that width * height * 4 cannot overflow.
constexpr std::int64_t kMaxSide = 1 << 15;

std::uint32_t u32(const unsigned char* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}
std::uint16_t u16(const unsigned char* p) {
    return std::uint16_t(p[0] | p[1] << 8);
}

}  // namespace

bool decodeBmp24(const unsigned char* data, std::size_t size, PixelBuffer& out) {
    out.resize(0, 0);
    if (!data || size < kInfoHeaderSize) return false;

    std::size_t infoAt = 0;
    std::uint64_t pixelsAt = 0;
    if (data[0] == 'B' && data[1] == 'M') {
        if (size < kFileHeaderSize + kInfoHeaderSize) return false;
        infoAt = kFileHeaderSize;
        pixelsAt = u32(data + 10);
    }
    const unsigned char* info = data + infoAt;
    const std::uint32_t infoSize = u32(info);
    if (infoSize < kInfoHeaderSize || infoAt + std::uint64_t(infoSize) > size) return false;
    if (infoAt == 0) pixelsAt = infoSize;  // bare form: no palette at 24 bits

    // Both sides are signed 32-bit fields widened to 64 bits, so negating the lowest height cannot
    // overflow.
    const std::int64_t width = static_cast<std::int32_t>(u32(info + 4));
    const std::int64_t rawHeight = static_cast<std::int32_t>(u32(info + 8));
    const std::uint16_t planes = u16(info + 12);
    const std::uint16_t bits = u16(info + 14);
    const std::uint32_t compression = u32(info + 16);
    if (planes != 1 || bits != 24 || compression != 0) return false;
    const bool topDown = rawHeight < 0;
    const std::int64_t height = topDown ? -rawHeight : rawHeight;
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return false;

    // Rows are padded to a multiple of four bytes: width 5 needs 15 bytes, and (15 + 3) & ~3 gives
    // 16.
    const std::uint64_t stride = (static_cast<std::uint64_t>(width) * 3 + 3) & ~std::uint64_t(3);
    // The pixels may not begin inside the headers, and all rows, padding included, must fit in the
    // data.
    if (pixelsAt < infoAt + infoSize || pixelsAt + stride * height > size) return false;

    out.resize(static_cast<CCoord>(width), static_cast<CCoord>(height));
    for (std::int64_t row = 0; row < height; ++row) {
        const unsigned char* src = data + pixelsAt + stride * row;
        // Rows are stored bottom up unless the height is negative: with height 10, stored row 0
        // goes to y 9.
        const CCoord y = static_cast<CCoord>(topDown ? row : height - 1 - row);
        for (std::int64_t x = 0; x < width; ++x, src += 3)
            out.at(static_cast<CCoord>(x), y) = packRgb(src[2], src[1], src[0]);
    }
    return true;
}

}  // namespace qzgui

/*
 * Builds 24-bit BMP images in memory from a colour function and registers such bytes as a bitmap
 * resource for the length of a scope. Strip images give each frame its own colour, so a test can
 * read a drawn pixel back into a frame number.
 */
#include "support/testbitmaps.h"

#include "platform/gui/resources.h"

namespace qzgui {
namespace {

// Lowest byte first, as BMP headers require: 40 becomes 28 00 00 00 in hex.
void put32(std::vector<unsigned char>& out, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

}  // namespace

std::vector<unsigned char> makeBmp24(CCoord width, CCoord height,
                                     const std::function<std::uint32_t(CCoord, CCoord)>& rgb,
                                     bool topDown, bool fileHeader) {
    // Rows are padded to a multiple of four bytes: a width of 5 needs 15 and gets 16.
    const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t(3);
    const std::size_t headers = (fileHeader ? 14 : 0) + 40;
    std::vector<unsigned char> out(headers + stride * height, 0);
    const std::size_t info = fileHeader ? 14 : 0;
    if (fileHeader) {
        out[0] = 'B';
        out[1] = 'M';
        put32(out, 2, static_cast<std::uint32_t>(out.size()));
        put32(out, 10, static_cast<std::uint32_t>(headers));
    }
    put32(out, info, 40);
    put32(out, info + 4, static_cast<std::uint32_t>(width));
    // A negative height marks rows stored from the top down.
    put32(out, info + 8, static_cast<std::uint32_t>(topDown ? -height : height));
    out[info + 12] = 1;
    out[info + 14] = 24;
    put32(out, info + 20, static_cast<std::uint32_t>(stride * height));
    for (CCoord y = 0; y < height; ++y) {
        // Stored bottom-up, a picture of height 4 has its top line, y = 0, in row 3.
        const CCoord row = topDown ? y : height - 1 - y;
        unsigned char* p = out.data() + headers + stride * row;
        for (CCoord x = 0; x < width; ++x, p += 3) {
            const std::uint32_t c = rgb(x, y);
            p[0] = static_cast<unsigned char>(c);
            p[1] = static_cast<unsigned char>(c >> 8);
            p[2] = static_cast<unsigned char>(c >> 16);
        }
    }
    return out;
}

// Frame 5 gives 0x400540. Only the low eight bits count, so frame 256 looks like frame 0.
std::uint32_t stripColour(std::int32_t frame) {
    return 0x400000u | (static_cast<std::uint32_t>(frame) & 0xffu) << 8 | 0x40u;
}

std::int32_t stripFrameOf(std::uint32_t colour) {
    if ((colour & 0xff00ffu) != 0x400040u) return -1;
    return static_cast<std::int32_t>((colour >> 8) & 0xffu);
}

std::vector<unsigned char> makeStripBmp(CCoord width, CCoord frameHeight, std::int32_t frames) {
    return makeBmp24(width, frameHeight * frames,
                     [frameHeight](CCoord, CCoord y) { return stripColour(y / frameHeight); });
}

// The registration uses the member's bytes, since data has been moved from; the destructor
// unregisters them before the member is freed.
ScopedBitmapResource::ScopedBitmapResource(std::int32_t id, std::vector<unsigned char> data)
    : id(id), bytes(std::move(data)) {
    registerBitmapResource(id, bytes.data(), bytes.size());
}

ScopedBitmapResource::~ScopedBitmapResource() {
    unregisterBitmapResource(id);
}

}  // namespace qzgui

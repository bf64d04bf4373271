// Decoding of uncompressed 24-bit BMP images.
#pragma once

#include <cstddef>

#include "platform/gui/pixelbuffer.h"

namespace qzgui {

// Accepts the file form ("BM" header first) and the bare form that starts at
// the info header. Anything else, or data too short for its own header, fails
// and leaves out empty.
bool decodeBmp24(const unsigned char* data, std::size_t size, PixelBuffer& out);

}  // namespace qzgui

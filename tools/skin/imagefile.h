// File forms of the artwork: the 24-bit BMP the editor loads, and PNG for
// looking at it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/skin/canvas.h"

namespace qzskin {

// Uncompressed 24-bit BMP: file header, BITMAPINFOHEADER, rows bottom-up,
// each padded to a multiple of four bytes.
std::vector<std::uint8_t> encodeBmp(const Image& img);
// RGB PNG with stored (uncompressed) deflate blocks.
std::vector<std::uint8_t> encodePng(const Image& img);

bool writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace qzskin

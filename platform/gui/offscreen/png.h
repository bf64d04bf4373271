// PNG files of frame buffers.
#pragma once

#include <string>

#include "platform/gui/pixelbuffer.h"

namespace qzgui {

// False in a build without a PNG library, where both calls below fail.
bool pngAvailable();
// An RGB PNG of buffer; false when it cannot be written.
bool writePng(const PixelBuffer& buffer, const std::string& path);
// Reads an RGB or RGBA PNG back (alpha dropped); false on any failure.
bool readPng(const std::string& path, PixelBuffer& out);

}  // namespace qzgui

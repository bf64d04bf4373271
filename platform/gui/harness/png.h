// PNG files of frame buffers, and where tests put them.
#pragma once

#include <string>

#include "platform/gui/pixelbuffer.h"

namespace qzgui {

// An RGB PNG of buffer; false when it cannot be written.
bool writePng(const PixelBuffer& buffer, const std::string& path);
// Reads an RGB or RGBA PNG back (alpha dropped); false on any failure.
bool readPng(const std::string& path, PixelBuffer& out);

// A file path for test output: under $QZ_TEST_TMP when set, else under a
// folder of the system's temporary directory. The folder is created.
std::string testOutputPath(const std::string& fileName);

}  // namespace qzgui

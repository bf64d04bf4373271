// Without a PNG library (the Windows cross build): frames are still drawn
// offscreen, only not written or read as files.
#include "platform/gui/offscreen/png.h"

namespace qzgui {

bool pngAvailable() {
    return false;
}

bool writePng(const PixelBuffer&, const std::string&) {
    return false;
}

bool readPng(const std::string&, PixelBuffer&) {
    return false;
}

}  // namespace qzgui

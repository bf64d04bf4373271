/*
 * Converts between the buffer's 32-bit pixels and the packed three-byte rows of libpng's
 * simplified API. Both directions go through a temporary RGB array and report failure as false.
 */
#include "platform/gui/offscreen/png.h"

#include <png.h>

#include <vector>

namespace qzgui {

bool pngAvailable() {
    return true;
}

bool writePng(const PixelBuffer& buffer, const std::string& path) {
    if (buffer.width <= 0 || buffer.height <= 0) return false;
    std::vector<unsigned char> rgb(static_cast<std::size_t>(buffer.width) * buffer.height * 3);
    // Relies on pixels holding width x height entries, as resize leaves it. The top byte of each
    // word is dropped: 0x00123456 becomes 0x12, 0x34, 0x56.
    for (std::size_t i = 0; i < buffer.pixels.size(); ++i) {
        const std::uint32_t p = buffer.pixels[i];
        rgb[i * 3] = static_cast<unsigned char>(p >> 16);
        rgb[i * 3 + 1] = static_cast<unsigned char>(p >> 8);
        rgb[i * 3 + 2] = static_cast<unsigned char>(p);
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(buffer.width);
    image.height = static_cast<png_uint_32>(buffer.height);
    image.format = PNG_FORMAT_RGB;
    // A row stride of 0 tells libpng that the rows are packed without padding.
    const int ok = png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr);
    png_image_free(&image);
    return ok != 0;
}

bool readPng(const std::string& path, PixelBuffer& out) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    // Set after the header is read and before the size is computed, so libpng converts to three
    // bytes per pixel and the array fits.
    image.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    // Resized only after a complete read, so a failure leaves out as it was.
    out.resize(static_cast<CCoord>(image.width), static_cast<CCoord>(image.height));
    for (std::size_t i = 0; i < out.pixels.size(); ++i)
        out.pixels[i] = packRgb(rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2]);
    return true;
}

}  // namespace qzgui

// Bitmap resources by number. On Linux the BMP files are compiled into the
// binary (qz_embed_resources in CMake) and register themselves here before
// main runs; tests may register their own.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qzgui {

struct ResourceData {
    const unsigned char* data = nullptr;
    std::size_t size = 0;
};

// The bytes are not copied: they must outlive the registration. A later
// registration of the same id replaces the earlier one.
void registerBitmapResource(std::int32_t id, const unsigned char* data, std::size_t size);
void unregisterBitmapResource(std::int32_t id);

// A BMP image, with or without its 14-byte file header.
bool findBitmapResource(std::int32_t id, ResourceData& out);

// Lets a generated source register its files from a static initialiser.
struct BitmapResourceRegistration {
    BitmapResourceRegistration(std::int32_t id, const unsigned char* data, std::size_t size) {
        registerBitmapResource(id, data, size);
    }
};

}  // namespace qzgui

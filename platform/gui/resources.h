// Bitmap resources by number. On Linux the BMP files are compiled into the
// binary (qz_embed_resources in CMake) and register themselves here before
// main runs; on Windows they are the module's BITMAP resources. Tests may
// register their own.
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

// A BMP image, with or without its 14-byte file header: a registered one,
// else one of the module's own resources.
bool findBitmapResource(std::int32_t id, ResourceData& out);

// The platform's module resources (Windows: BITMAP resources of the loaded
// module); false where there are none. Provided by the source CMake links.
bool findModuleBitmapResource(std::int32_t id, ResourceData& out);

// Lets a generated source register its files from a static initialiser.
struct BitmapResourceRegistration {
    BitmapResourceRegistration(std::int32_t id, const unsigned char* data, std::size_t size) {
        registerBitmapResource(id, data, size);
    }
};

}  // namespace qzgui

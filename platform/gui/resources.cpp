#include "platform/gui/resources.h"

#include <map>

namespace qzgui {
namespace {

// Written before main (generated registrations) or by single-threaded tests;
// afterwards only read, so instances made on several threads can share it.
std::map<std::int32_t, ResourceData>& registry() {
    static std::map<std::int32_t, ResourceData> entries;
    return entries;
}

}  // namespace

void registerBitmapResource(std::int32_t id, const unsigned char* data, std::size_t size) {
    registry()[id] = ResourceData{data, size};
}

void unregisterBitmapResource(std::int32_t id) {
    registry().erase(id);
}

bool findBitmapResource(std::int32_t id, ResourceData& out) {
    const auto& entries = registry();
    auto it = entries.find(id);
    if (it == entries.end() || !it->second.data) return findModuleBitmapResource(id, out);
    out = it->second;
    return true;
}

}  // namespace qzgui

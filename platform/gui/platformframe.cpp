#include "platform/gui/platformframe.h"

#include <map>

namespace qzgui {
namespace {

// Only the offscreen backend registers, on the user-interface thread.
std::map<void*, VirtualParent*>& virtualParents() {
    static std::map<void*, VirtualParent*> entries;
    return entries;
}

}  // namespace

void registerVirtualParent(void* parent, VirtualParent* factory) {
    virtualParents()[parent] = factory;
}

void unregisterVirtualParent(void* parent) {
    virtualParents().erase(parent);
}

PlatformFrame* createPlatformFrame(void* parent, const CRect& size,
                                   PlatformFrameCallback* callback) {
    // The parent is only compared, never dereferenced: it may be an X11 window id.
    const auto& parents = virtualParents();
    auto it = parents.find(parent);
    if (it != parents.end()) return it->second->createPlatformFrame(size, callback);
    return createNativePlatformFrame(parent, size, callback);
}

}  // namespace qzgui

// No window backend on this platform yet: frames draw offscreen only.
#include "platform/gui/platformframe.h"

namespace qzgui {

PlatformFrame* createNativePlatformFrame(void*, const CRect&, PlatformFrameCallback*) {
    return nullptr;
}

}  // namespace qzgui

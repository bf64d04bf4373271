// No resources in the module's file format here: bitmaps are registered.
#include "platform/gui/resources.h"

namespace qzgui {

bool findModuleBitmapResource(std::int32_t, ResourceData&) {
    return false;
}

}  // namespace qzgui

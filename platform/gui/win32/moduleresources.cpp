// BITMAP resources of the module the toolkit is linked into. A BITMAP
// resource is a BMP without its file header, mapped for the module's life.
#include <windows.h>

#include "platform/gui/resources.h"
#include "platform/gui/win32/win32module.h"

namespace qzgui {

bool findModuleBitmapResource(std::int32_t id, ResourceData& out) {
    if (id <= 0 || id > 0xFFFF) return false;
    HMODULE module = toolkitModule();
    HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(id), RT_BITMAP);
    if (!found) return false;
    HGLOBAL loaded = LoadResource(module, found);
    const DWORD size = SizeofResource(module, found);
    const void* data = loaded ? LockResource(loaded) : nullptr;
    if (!data || size == 0) return false;
    out.data = static_cast<const unsigned char*>(data);
    out.size = size;
    return true;
}

}  // namespace qzgui

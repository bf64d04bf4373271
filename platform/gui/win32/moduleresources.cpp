// BITMAP resources of the plug-in module (or of the program, for a test
// that links the toolkit into an executable). A BITMAP resource is a BMP
// without its file header, mapped for the module's lifetime.
#include <windows.h>

#include "platform/gui/resources.h"
#include "platform/vst/module.h"

namespace qzgui {

bool findModuleBitmapResource(std::int32_t id, ResourceData& out) {
    if (id <= 0 || id > 0xFFFF) return false;
    HMODULE module = static_cast<HMODULE>(moduleHandle());
    if (!module) module = GetModuleHandleA(nullptr);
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

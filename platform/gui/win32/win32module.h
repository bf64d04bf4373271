// The module the toolkit is linked into: the plug-in DLL (the handle its
// load hook records), or the program for a test that links the toolkit in.
// Its resources hold the bitmaps and dialogs; its window class is ours.
#pragma once

#include <windows.h>

namespace qzgui {

inline HINSTANCE toolkitModule() {
    HMODULE module = nullptr;
    GetModuleHandleExA(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCSTR>(&toolkitModule), &module);
    return module ? module : GetModuleHandleA(nullptr);
}

}  // namespace qzgui

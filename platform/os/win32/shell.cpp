// Message box and web pages through the Windows shell.
#include <windows.h>
// After windows.h, which it builds on.
#include <shellapi.h>

#include "platform/os/os.h"

namespace os {

void showMessageBox(const char* caption, const char* text) {
    MessageBoxA(nullptr, text ? text : "", caption ? caption : "", MB_OK | MB_ICONQUESTION);
}

bool openWebPage(const char* address) {
    if (!address || !*address) return false;
    const HINSTANCE result =
        ShellExecuteA(nullptr, "open", address, nullptr, nullptr, SW_SHOWNORMAL);
    // Values above 32 mean the shell took it.
    return reinterpret_cast<INT_PTR>(result) > 32;
}

}  // namespace os

#include <windows.h>

#include <cstdio>

#include "support/moduleloader.h"

void* openModule(const char* path) {
    // The tests run under Wine, whose drive Z: is the Unix root the build
    // tree names its files from.
    char windowsPath[MAX_PATH];
    if (path[0] == '/') {
        const int n = std::snprintf(windowsPath, sizeof(windowsPath), "Z:%s", path);
        if (n < 0 || n >= static_cast<int>(sizeof(windowsPath))) return nullptr;
        for (char* c = windowsPath; *c; ++c)
            if (*c == '/') *c = '\\';
        path = windowsPath;
    }
    HMODULE module = LoadLibraryA(path);
    if (!module) std::fprintf(stderr, "LoadLibrary failed: error %lu\n", GetLastError());
    return reinterpret_cast<void*>(module);
}

void* moduleSymbol(void* module, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}

void closeModule(void* module) {
    FreeLibrary(static_cast<HMODULE>(module));
}

/*
 * Wraps dlopen, dlsym and dlclose, with RTLD_NOW so that an unresolved function fails openModule
 * instead of a later call.
 */
#include <dlfcn.h>

#include <cstdio>

#include "support/moduleloader.h"

void* openModule(const char* path) {
    void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!module) std::fprintf(stderr, "dlopen failed: %s\n", dlerror());
    return module;
}

void* moduleSymbol(void* module, const char* name) {
    return dlsym(module, name);
}

void closeModule(void* module) {
    dlclose(module);
}

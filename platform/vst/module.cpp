/*
 * Keeps one handle for the module, null until setModuleHandle runs.
 */
#include "platform/vst/module.h"

namespace {
void* gModuleHandle = nullptr;
}

void setModuleHandle(void* handle) {
    gModuleHandle = handle;
}
void* moduleHandle() {
    return gModuleHandle;
}

// The module's only exported symbol, and the load hook that records the
// module handle.
#include <dlfcn.h>

#include "platform/vst/aeffect.h"
#include "platform/vst/module.h"

extern "C" AEffect* pluginEntry(audioMasterCallback audioMaster);

extern "C" __attribute__((visibility("default"))) AEffect* vstModuleMain(
    audioMasterCallback audioMaster) __asm__("main");

AEffect* vstModuleMain(audioMasterCallback audioMaster) {
    return pluginEntry(audioMaster);
}

namespace {
__attribute__((constructor)) void onModuleLoad() {
    Dl_info info;
    if (dladdr(reinterpret_cast<void*>(&onModuleLoad), &info) != 0) setModuleHandle(info.dli_fbase);
}
}  // namespace

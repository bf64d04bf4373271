// The module's only exported symbol (the .def file keeps it the only one),
// and the load hook that records the module handle.
#include <windows.h>

#include "platform/vst/aeffect.h"
#include "platform/vst/module.h"

extern "C" AEffect* pluginEntry(audioMasterCallback audioMaster);

extern "C" AEffect* vstModuleMain(audioMasterCallback audioMaster) {
    return pluginEntry(audioMaster);
}

// Every notification records the handle; none can fail.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD /*reason*/, LPVOID /*reserved*/) {
    setModuleHandle(instance);
    return TRUE;
}

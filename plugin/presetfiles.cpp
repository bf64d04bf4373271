/*
 * Forwards preset saving, loading and folder scanning to the program bank.
 */
#include "plugin/varekvst.h"
#include "presets/presetfile.h"

static_assert(kPathSize == kPresetPathSize, "preset paths share one buffer size");

void CVarekVST::savePreset(char* path) {
    // Each save overwrites the flag, so a success clears an earlier failure.
    saveFailed = !programs.savePreset(path);
}

bool CVarekVST::loadPreset(VstInt32 index, const char* path) {
    return programs.loadPreset(index, path);
}

VstInt32 CVarekVST::scanPresets(const char* folder) {
    return programs.scanPresets(folder);
}

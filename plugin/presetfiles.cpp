#include <cstring>

#include "plugin/varekvst.h"
#include "presets/presetfile.h"

static_assert(kPathSize == kPresetPathSize, "preset paths share one buffer size");

void CVarekVST::savePreset(char* path) {
    saveFailed = true;
    if (!path || !bank) return;
    // Whatever the caller composed, the file name keeps to this folder's
    // characters, and the program takes the same cleaned text.
    char* const fileName = lastPathComponent(path);
    cleanPresetName(fileName);

    char name[kProgramNameSize];
    presetNameFromPath(path, name);
    setCurrentPresetName(name);
    setProgramName(name);
    // The program keeps the name as typed; its file never starts hidden.
    makeVisibleFileName(fileName);

    const std::size_t length = std::strlen(path);
    const std::size_t extension = sizeof(kPresetExtension) - 1;
    // A name that would have to be cut off is never written.
    if (length + extension > static_cast<std::size_t>(kPathSize - 1)) return;
    std::memcpy(path + length, kPresetExtension, extension + 1);

    // The record takes the live values only once they are safely on disk.
    ProgramRecord live = bank->records[currentPreset];
    for (VstInt32 i = 0; i < kNumParameters; ++i) live.values[i] = getParameter(i);
    if (!writePresetFile(path, live)) return;
    std::memcpy(bank->records[currentPreset].values, live.values, sizeof(live.values));
    saveFailed = false;
}

bool CVarekVST::loadPreset(VstInt32 index, const char* path) {
    if (!bank || index < 0 || index >= kBankSize) return false;
    return readPresetFile(path, bank->records[index]);
}

VstInt32 CVarekVST::scanPresets(const char* folder) {
    if (!bank) return 0;
    VstInt32 next = kFirstPresetRecord;
    forEachPresetCandidate(folder, [&](const char* path) {
        if (loadPreset(next, path)) ++next;  // a failed load uses no record
        return next < kBankSize;
    });
    return next == kFirstPresetRecord ? 0 : next;
}

#include "presets/presetbank.h"

#include <cstring>
#include <new>

#include "presets/presetfolder.h"

const char kFactoryProgramName[] = "Factory Setting";
const char kUntitledPresetName[] = "Untitled";

namespace {

constexpr std::int32_t kFactoryRecord = 1;

}  // namespace

// Default-initialised: only the two reserved records are written, so the
// pages of the others stay untouched until a scan fills them.
CPresetBank::CPresetBank(CProgramTarget& target, std::int32_t identifier)
    : target(target), identifier(identifier), bank(new (std::nothrow) ProgramBank) {
    if (!bank) return;
    for (std::int32_t i = 0; i < kFirstPresetRecord; ++i) {
        ProgramRecord& r = bank->records[i];
        std::memset(&r, 0, sizeof(r));
        std::strcpy(r.name, kUntitledPresetName);
    }
}

void CPresetBank::setFactoryValue(std::int32_t index, float value) {
    if (index < 0 || index >= kNumProgramValues) return;
    factoryValues[index] = value;
    if (bank) bank->records[0].values[index] = value;
}

void CPresetBank::selectFactoryProgram() {
    target.applyProgram(factoryValues, kFactoryProgramName);
    currentPreset = kFactoryRecord;
}

void CPresetBank::selectPreset(std::int32_t index) {
    if (!bank || index < kFirstPresetRecord || index >= presetCount || index >= kBankSize) return;
    currentPreset = index;
    ProgramRecord& r = bank->records[index];
    r.identifier = identifier;
    target.applyProgram(r.values, r.name);
}

bool CPresetBank::nextPreset() {
    if (presetCount <= kFirstPresetRecord) return false;
    ++currentPreset;
    if (currentPreset >= presetCount) currentPreset = kFirstPresetRecord;
    selectPreset(currentPreset);
    return true;
}

bool CPresetBank::previousPreset() {
    if (presetCount <= kFirstPresetRecord) return false;
    --currentPreset;
    if (currentPreset < kFirstPresetRecord) currentPreset = presetCount - 1;
    selectPreset(currentPreset);
    return true;
}

void CPresetBank::setCurrentPresetName(const char* name) {
    if (name && bank) copyProgramName(bank->records[currentPreset].name, name);
}

void CPresetBank::getCurrentPresetName(char* name) const {
    copyProgramName(name, bank ? bank->records[currentPreset].name : "");
}

bool CPresetBank::getPresetName(std::int32_t index, char* name) const {
    if (!bank || index < 0 || index >= presetCount) return false;
    copyProgramName(name, bank->records[index].name);
    return true;
}

void CPresetBank::setPresetCount(std::int32_t count) {
    presetCount = count < 0 ? 0 : count > kBankSize ? kBankSize : count;
}

bool CPresetBank::loadPreset(std::int32_t index, const char* path) {
    if (!bank || index < 0 || index >= kBankSize) return false;
    return readPresetFile(path, bank->records[index]);
}

std::int32_t CPresetBank::scanPresets(const char* folderPath) {
    if (!bank) return 0;
    std::int32_t next = kFirstPresetRecord;
    forEachPresetCandidate(folderPath, [&](const char* path) {
        if (loadPreset(next, path)) ++next;  // a failed load uses no record
        return next < kBankSize;
    });
    return next == kFirstPresetRecord ? 0 : next;
}

void CPresetBank::scanPresetFolder(const char* productName) {
    // A failed lookup empties the folder, so the scan then lists nothing.
    findPresetFolder(productName, folder);
    setPresetCount(scanPresets(folder));
}

bool CPresetBank::savePreset(char* path) {
    if (!path || !bank) return false;
    // Whatever the caller composed, the file name keeps to this folder's
    // characters, and the program takes the same cleaned text.
    char* const fileName = lastPathComponent(path);
    cleanPresetName(fileName);

    char name[kProgramNameSize];
    presetNameFromPath(path, name);
    setCurrentPresetName(name);
    target.setProgramName(name);
    // The program keeps the name as typed; its file never starts hidden.
    makeVisibleFileName(fileName);

    const std::size_t length = std::strlen(path);
    const std::size_t extension = sizeof(kPresetExtension) - 1;
    // A name that would have to be cut off is never written.
    if (length + extension > static_cast<std::size_t>(kPresetPathSize - 1)) return false;
    std::memcpy(path + length, kPresetExtension, extension + 1);

    // The record takes the live values only once they are safely on disk.
    ProgramRecord live = bank->records[currentPreset];
    for (std::int32_t i = 0; i < kNumProgramValues; ++i) live.values[i] = target.liveValue(i);
    if (!writePresetFile(path, live)) return false;
    std::memcpy(bank->records[currentPreset].values, live.values, sizeof(live.values));
    return true;
}

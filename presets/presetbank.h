// The program bank and the switching between its programs: the factory
// program, the presets a scan of the preset folder loaded, the current
// record, stepping with wrap-around, naming and saving. Every plug-in format
// shares it; what a program does to the plug-in goes through CProgramTarget.
#pragma once

#include <cstdint>
#include <memory>

#include "presets/presetfile.h"
#include "presets/programrecord.h"

extern const char kFactoryProgramName[];
// The name of the two reserved records until a save names one.
extern const char kUntitledPresetName[];

// The plug-in a bank's programs are applied to.
class CProgramTarget {
public:
    // Pushes the nine normalised values through the plug-in's parameter path
    // in index order and gives the program the name.
    virtual void applyProgram(const float* values, const char* name) = 0;
    // The live normalised value of parameter 0 to 8, as a save stores it.
    virtual float liveValue(std::int32_t index) = 0;
    // Renames the program without applying anything (a save's name).
    virtual void setProgramName(const char* name) = 0;

protected:
    ~CProgramTarget() = default;
};

class CPresetBank {
public:
    // identifier: what selectPreset stamps on the record it applies.
    CPresetBank(CProgramTarget& target, std::int32_t identifier);
    // False when the records could not be allocated; every operation is
    // then harmless and finds nothing.
    bool isValid() const { return bank != nullptr; }

    // The factory program's value of a parameter; record 0 keeps it too.
    void setFactoryValue(std::int32_t index, float value);
    // Applies the factory program; its working record, 1, becomes current.
    void selectFactoryProgram();
    // Applies a loaded preset (2 to presetCount - 1); other indices do nothing.
    void selectPreset(std::int32_t index);
    // The next or previous loaded preset, wrapping around; false, with
    // nothing done, while none is loaded.
    bool nextPreset();
    bool previousPreset();

    void setCurrentPresetName(const char* name);
    void getCurrentPresetName(char* name) const;
    // False outside 0 to presetCount - 1.
    bool getPresetName(std::int32_t index, char* name) const;
    std::int32_t getCurrentPreset() const { return currentPreset; }
    std::int32_t getPresetCount() const { return presetCount; }
    // Held to 0 .. kBankSize.
    void setPresetCount(std::int32_t count);

    // Reads one preset file into record index (0 to 511); true when filled.
    bool loadPreset(std::int32_t index, const char* path);
    // Loads every preset of the folder into records 2 onward; 0 when none
    // was loaded, otherwise 2 plus the number loaded.
    std::int32_t scanPresets(const char* folder);
    // Looks up the product's preset folder into presetFolder() and scans it
    // into the bank; a failed lookup lists nothing.
    void scanPresetFolder(const char* productName);
    // The folder of the last lookup, with its trailing separator
    // (kPresetPathSize bytes).
    char* presetFolder() { return folder; }

    // Names the current program after the path's last component, writes the
    // live values to the path with ".prg" appended (the caller's buffer,
    // kPresetPathSize bytes, ends up holding the file name) and keeps them in
    // the current record. False when no file was written; the renaming stands.
    bool savePreset(char* path);

    const ProgramRecord& record(std::int32_t index) const { return bank->records[index]; }
    ProgramRecord& record(std::int32_t index) { return bank->records[index]; }

private:
    CProgramTarget& target;
    const std::int32_t identifier;
    std::unique_ptr<ProgramBank> bank;
    float factoryValues[kNumProgramValues] = {};
    std::int32_t presetCount = 0;
    std::int32_t currentPreset = 1;
    char folder[kPresetPathSize] = "";
};

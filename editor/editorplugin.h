// What the editor needs of the plug-in it edits: parameter values and the
// meters, the gestures around a change, the program name and the presets.
// The VST instance implements it directly; a plug-in format whose editor has
// no instance to call (an LV2 UI) implements it over its port protocol. The
// editor never knows which one it talks to.
#pragma once

#include <cstdint>

class CEditorPlugin {
public:
    virtual ~CEditorPlugin() = default;

    // Normalised 0..1 for the parameters 0 to 8, meter positions for 15 to 17.
    virtual float getParameter(std::int32_t index) = 0;
    // A change made by the user: the plug-in takes it and the host records it.
    virtual void setParameterAutomated(std::int32_t index, float value) = 0;
    // Around each mouse gesture on a control; tag is the control's tag.
    virtual void beginEdit(std::int32_t tag) = 0;
    virtual void endEdit(std::int32_t tag) = 0;

    // The whole program name (at most 31 characters) into name (32 bytes).
    virtual void getProgramName(char* name) = 0;

    // The bank: record 0 the factory program, records 2 onward the presets
    // found by the last scan. Choosing one applies its values and name.
    virtual void selectFactoryProgram(std::int32_t index) = 0;
    virtual void selectPreset(std::int32_t index) = 0;
    virtual void nextPreset() = 0;
    virtual void previousPreset() = 0;
    virtual void getCurrentPresetName(char* name) = 0;
    virtual bool getPresetName(std::int32_t index, char* name) = 0;
    // Records in use after the last scan (0 when none was found).
    virtual std::int32_t getPresetCount() = 0;
    // Looks up the preset folder of productName and scans it into the bank.
    virtual void scanPresetFolder(const char* productName) = 0;
    // Writes the current values to path (a folder and a name, ".prg" is
    // appended) and renames the program; false when no file was written.
    virtual bool savePreset(char* path) = 0;
    // Tells the host that the program changed.
    virtual void updateDisplay() = 0;
};

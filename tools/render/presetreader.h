// A .prg preset file, read by the preset layer's own reader, so the tool
// accepts exactly the files the plug-in loads; on refusal it says why.
#pragma once

#include <string>
#include <vector>

#include "tools/render/settings.h"

struct PresetFile {
    std::string name;
    float values[kNumParameters] = {};
};

bool loadPresetFile(const std::string& path, PresetFile& preset, std::string& error);

// --preset's value as a file: a path as given, or else NAME (or NAME.prg)
// in the preset folder the editor uses. False with `error` when neither is.
bool resolvePresetPath(const std::string& value, std::string& path, std::string& error);

struct PresetEntry {
    std::string name, path;
};
// The presets in the editor's folder, by name; `folder` says where it is.
bool listPresets(std::vector<PresetEntry>& presets, std::string& folder, std::string& error);

// A .prg preset file, read by the preset layer's own reader, so the tool
// accepts exactly the files the plug-in loads; on refusal it says why.
#pragma once

#include <string>

#include "tools/render/settings.h"

struct PresetFile {
    std::string name;
    float values[kNumParameters] = {};
};

bool loadPresetFile(const std::string& path, PresetFile& preset, std::string& error);

// Shared by the preset tests: a temporary home with a documents folder,
// small file helpers and an instance with its bank in reach.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/os/os.h"
#include "plugin/varekvst.h"
#include "presets/presetfile.h"
#include "support/bytes.h"
#include "support/temphome.h"

namespace fs = std::filesystem;

class PresetVST : public CVarekVST {
public:
    PresetVST() : CVarekVST(&callback) {}
    ProgramRecord& record(int i) { return programs.record(i); }

private:
    static VstIntPtr callback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
        return opcode == audioMasterVersion ? 2400 : 0;
    }
};

// A temporary home with a documents folder for each test.
using TempHome = qztest::TempHomeTest;

using qztest::bitsOf;
using qztest::fromBits;
using qztest::readBytes;
using qztest::writeBytes;

inline ProgramRecord makeRecord(const char* name, float firstValue) {
    ProgramRecord r;
    std::memset(&r, 0, sizeof(r));
    std::snprintf(r.name, sizeof(r.name), "%s", name);
    for (int i = 0; i < kNumProgramValues; ++i) r.values[i] = firstValue + 0.01f * i;
    return r;
}

// A valid preset file holding record r.
inline void writePreset(const std::string& path, const ProgramRecord& r) {
    std::vector<unsigned char> image(kPresetFileSize);
    encodePresetFile(r, image.data());
    writeBytes(path, image);
}

// Entry names in the listing's own order, '.' entries left out.
inline std::vector<std::string> listedNames(const std::string& folder) {
    std::vector<std::string> names;
    os::listFolder(folder.c_str(), [&](const char* name, bool) {
        if (name[0] != '.') names.push_back(name);
        return true;
    });
    return names;
}

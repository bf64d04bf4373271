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

namespace fs = std::filesystem;

class PresetVST : public CVarekVST {
public:
    PresetVST() : CVarekVST(&callback) {}
    ProgramRecord& record(int i) { return bank->records[i]; }

private:
    static VstIntPtr callback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
        return opcode == audioMasterVersion ? 2400 : 0;
    }
};

// HOME points at a fresh folder holding Documents; no user-dirs file, so
// the documents folder is $HOME/Documents.
class TempHome : public testing::Test {
protected:
    void SetUp() override {
        const char* base = std::getenv("QZ_TEST_TMP");
        fs::path root = base && *base ? fs::path(base) : fs::temp_directory_path() / "qz-test-tmp";
        fs::create_directories(root);
        std::string pattern = (root / "presets-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        home = pattern;
        documents = home + "/Documents";
        fs::create_directories(documents);
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(home, ignored);
    }

    // A folder of its own for one test's files, with a trailing separator.
    std::string makeFolder(const std::string& name) {
        fs::create_directories(home + "/" + name);
        return home + "/" + name + "/";
    }

    std::string home;
    std::string documents;
};

inline void writeBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

inline std::vector<unsigned char> readBytes(const std::string& path) {
    std::vector<unsigned char> bytes;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        int c;
        while ((c = std::fgetc(f)) != EOF) bytes.push_back(static_cast<unsigned char>(c));
        std::fclose(f);
    }
    return bytes;
}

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

inline std::uint32_t bitsOf(float v) {
    std::uint32_t b;
    std::memcpy(&b, &v, sizeof(b));
    return b;
}

inline float fromBits(std::uint32_t b) {
    float v;
    std::memcpy(&v, &b, sizeof(v));
    return v;
}

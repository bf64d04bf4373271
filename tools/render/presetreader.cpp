/*
 * Turns a preset name or path into a file to open, loads one preset through the preset layer, and
 * lists those in the editor's folder. A name goes through resolvePresetPath first, which settles
 * only where the file is; loadPresetFile then judges its contents. The reason for a refusal is
 * worked out afterwards, by looking at the file again. Failures come back as false with a message
 * in `error`.
 */
#include "tools/render/presetreader.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "plugin/varekvst.h"
#include "presets/presetfile.h"
#include "presets/presetfolder.h"

namespace {
// Why the preset layer refused a file, for the one-line message.
std::string refusal(const std::string& path) {
    // The first test that fails gives the message, from the name to the file's type and size. The
    // extension must match in case too, so "voice.PRG" is refused.
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || path.compare(dot, std::string::npos, kPresetExtension) != 0)
        return "not a preset file (the name must end in \".prg\")";
    struct stat st {};
    // stat follows links, so a link is judged by the file it points to.
    if (::stat(path.c_str(), &st) != 0)
        return std::string("cannot open preset: ") + std::strerror(errno);
    if (S_ISDIR(st.st_mode)) return "is a folder, not a preset file";
    if (!S_ISREG(st.st_mode)) return "not a preset file (not a regular file)";
    if (S_ISREG(st.st_mode) && st.st_size != kPresetFileSize)
        return "not a preset file (" + std::to_string(st.st_size) +
               " bytes; a preset is exactly 72)";
    return "cannot read preset";
}
}  // namespace

bool loadPresetFile(const std::string& path, PresetFile& preset, std::string& error) {
    ProgramRecord record{};
    if (!readPresetFile(path.c_str(), record)) {
        error = path + ": " + refusal(path);
        return false;
    }
    // The name may fill its whole field with no terminating zero, so the length is bounded by the
    // field.
    preset.name.assign(record.name, strnlen(record.name, sizeof record.name));
    static_assert(kNumProgramValues == kNumParameters, "a preset holds one value per parameter");
    for (int i = 0; i < kNumParameters; ++i) preset.values[i] = record.values[i];
    return true;
}

namespace {
bool presetFolder(std::string& folder, std::string& error) {
    char path[256] = {};
    if (!findPresetFolder(kEffectName, path)) {
        error = "the preset folder cannot be found or made (is HOME set?)";
        return false;
    }
    folder = path;
    return true;
}

bool endsWithPrg(const std::string& s) {
    // The size test must come first: for a shorter string the subtraction would wrap round.
    const std::size_t n = std::strlen(kPresetExtension);
    return s.size() >= n && s.compare(s.size() - n, n, kPresetExtension) == 0;
}
}  // namespace

bool resolvePresetPath(const std::string& value, std::string& path, std::string& error) {
    struct stat st {};
    // A path, or a file here by that name: as given, so the loader says
    // what is wrong with it.
    if (value.find('/') != std::string::npos || ::stat(value.c_str(), &st) == 0) {
        path = value;
        return true;
    }
    std::string folder;
    if (!presetFolder(folder, error)) {
        error = value + ": no such preset file, and " + error;
        return false;
    }
    // No slash is added, so the folder must already end in one. Both "voice" and "voice.prg" lead
    // to "voice.prg" there.
    const std::string candidate = folder + value + (endsWithPrg(value) ? "" : kPresetExtension);
    if (::stat(candidate.c_str(), &st) != 0) {
        error = value + ": no such preset file here nor in the preset folder " + folder +
                " (--list-presets shows the presets there)";
        return false;
    }
    path = candidate;
    return true;
}

bool listPresets(std::vector<PresetEntry>& presets, std::string& folder, std::string& error) {
    if (!presetFolder(folder, error)) return false;
    // Entries are appended, so a caller wanting just this folder passes an empty vector.
    // Candidates the reader refuses are left out without an error.
    forEachPresetCandidate(folder.c_str(), [&](const char* path) {
        ProgramRecord record{};
        if (readPresetFile(path, record)) {
            std::string name = lastPathComponent(path);
            name.resize(name.size() - std::strlen(kPresetExtension));
            presets.push_back({name, path});
        }
        return true;
    });
    // Names sort by byte value, so capitals come before small letters: "Zed" before "alto".
    std::sort(presets.begin(), presets.end(),
              [](const PresetEntry& a, const PresetEntry& b) { return a.name < b.name; });
    return true;
}

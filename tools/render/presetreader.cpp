/*
 * Loads a preset with readPresetFile and copies its name and values out of the record. When that
 * reader refuses the file, refusal looks at the path again and checks name, existence, kind and
 * size in turn for a reason to report. These checks explain a failure and do not decide it.
 */
#include "tools/render/presetreader.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "presets/presetfile.h"

namespace {
// Why the preset layer refused a file, for the one-line message.
std::string refusal(const std::string& path) {
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || path.compare(dot, std::string::npos, kPresetExtension) != 0)
        return "not a preset file (the name must end in \".prg\")";
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return std::string("cannot open preset: ") + std::strerror(errno);
    if (S_ISDIR(st.st_mode)) return "is a folder, not a preset file";
    if (!S_ISREG(st.st_mode)) return "not a preset file (not a regular file)";
    if (S_ISREG(st.st_mode) && st.st_size != kPresetFileSize)
        return "not a preset file (" + std::to_string(st.st_size) +
               " bytes; a preset is exactly 72)";
    // Name, kind and size fit, so no closer reason can be given.
    return "cannot read preset";
}
}  // namespace

bool loadPresetFile(const std::string& path, PresetFile& preset, std::string& error) {
    ProgramRecord record{};
    if (!readPresetFile(path.c_str(), record)) {
        error = path + ": " + refusal(path);
        return false;
    }
    // The length is bounded because a name that fills its field may have no terminating zero.
    preset.name.assign(record.name, strnlen(record.name, sizeof record.name));
    static_assert(kNumProgramValues == kNumParameters, "a preset holds one value per parameter");
    for (int i = 0; i < kNumParameters; ++i) preset.values[i] = record.values[i];
    return true;
}

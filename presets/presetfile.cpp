/*
 * Turns a program record into its fixed-size file image and back, and does the path and name work
 * around loading and saving. On a save the bank cleans the last path component, takes the program
 * name from it, and passes the finished path to writePresetFile, which encodes the record before
 * any file is touched. On a scan forEachPresetCandidate offers paths that end up in
 * readPresetFile, which decodes only after a complete read. Nothing is kept between calls; the
 * name functions edit the caller's buffer in place.
 */
#include "presets/presetfile.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/os/os.h"

static_assert(sizeof(ProgramRecord) == kPresetFileSize, "a record is the image of a file");

namespace {

constexpr int kNameOffset = 4;
// The name fills bytes 4 to 35, so the nine values start at 36 and end at 71, the last byte of the
// image.
constexpr int kValuesOffset = kNameOffset + kProgramNameSize;
constexpr std::size_t kMaxPathLength = kPresetPathSize - 1;

// For example 1.0f, the pattern 0x3f800000, becomes 0x0000803f; a second call restores it.
std::uint32_t reverseBytes(std::uint32_t v) {
    return (v >> 24) | ((v >> 8) & 0x0000ff00u) | ((v << 8) & 0x00ff0000u) | (v << 24);
}

// ".prg" exactly, or on a file system that ignores case also ".PRG", ".Prg".
bool isPresetExtension(const char* extension) {
    if (!os::namesIgnoreCase()) return std::strcmp(extension, kPresetExtension) == 0;
    std::size_t i = 0;
    for (; extension[i] && kPresetExtension[i]; ++i) {
        char c = extension[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != kPresetExtension[i]) return false;
    }
    // Both strings must end together: ".pr" and ".prgx" each fail here.
    return extension[i] == kPresetExtension[i];
}

// The unsigned type keeps bytes from 0x80 up, as in UTF-8 names, out of the control character
// range.
bool isUnsafeNameCharacter(unsigned char c) {
    return c < 0x20 || c == 0x7f || std::strchr("/\\<>:\"|?*", c) != nullptr;
}

}  // namespace

float swapFloatBytes(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    bits = reverseBytes(bits);
    float swapped;
    std::memcpy(&swapped, &bits, sizeof(swapped));
    return swapped;
}

// The values are reversed as bit patterns, never as floats in a register: on
// x87 a float return would quieten a pattern that reads as a signalling NaN.
void encodePresetFile(const ProgramRecord& record, unsigned char* image) {
    std::memcpy(image, &record.identifier, sizeof(record.identifier));
    char* name = reinterpret_cast<char*>(image + kNameOffset);
    // Clears the field first, so bytes left behind the record's terminator never reach the file
    // and byte 31 stays zero.
    std::memset(name, 0, kProgramNameSize);
    for (int i = 0; i < kProgramNameSize - 1 && record.name[i] != 0; ++i) name[i] = record.name[i];
    for (int i = 0; i < kNumProgramValues; ++i) {
        std::uint32_t bits;
        std::memcpy(&bits, &record.values[i], sizeof(bits));
        bits = reverseBytes(bits);
        std::memcpy(image + kValuesOffset + 4 * i, &bits, sizeof(bits));
    }
}

void decodePresetFile(const unsigned char* image, ProgramRecord& record) {
    std::memcpy(&record.identifier, image, sizeof(record.identifier));
    std::memcpy(record.name, image + kNameOffset, kProgramNameSize);
    record.name[kProgramNameSize - 1] = 0;
    for (int i = 0; i < kNumProgramValues; ++i) {
        std::uint32_t bits;
        std::memcpy(&bits, image + kValuesOffset + 4 * i, sizeof(bits));
        bits = reverseBytes(bits);
        std::memcpy(&record.values[i], &bits, sizeof(bits));
    }
}

void cleanPresetName(char* name) {
    if (!name) return;
    for (; *name; ++name)
        if (isUnsafeNameCharacter(static_cast<unsigned char>(*name))) *name = '_';
}

bool appendPresetName(char* path, const char* typedName) {
    if (!path || !typedName) return false;
    const std::size_t length = std::strlen(path);
    std::size_t n = 0;
    while (n < kProgramNameSize - 1 && typedName[n] != 0) ++n;
    // Checked before the first write: a 240-character folder takes 15 more characters, not 16.
    if (length + n > kMaxPathLength) return false;
    std::memcpy(path + length, typedName, n);
    path[length + n] = 0;
    // Cleans only the appended part; the folder's own separators must survive.
    cleanPresetName(path + length);
    return true;
}

void makeVisibleFileName(char* name) {
    if (!name) return;
    std::size_t skip = 0;
    while (name[skip] == '.' || name[skip] == ' ') ++skip;
    // The ranges overlap, hence memmove; the extra byte carries the terminator along.
    if (skip) std::memmove(name, name + skip, std::strlen(name + skip) + 1);
}

const char* lastPathComponent(const char* path) {
    const char* component = path;
    for (const char* p = path; *p; ++p)
        if (os::isPathSeparator(*p)) component = p + 1;
    return component;
}

char* lastPathComponent(char* path) {
    return const_cast<char*>(lastPathComponent(static_cast<const char*>(path)));
}

void presetNameFromPath(const char* path, char* name) {
    const char* component = lastPathComponent(path);
    int n = 0;
    // "Soft.v2" names the program "Soft", while the path itself is left alone.
    while (n < kProgramNameSize - 1 && component[n] != 0 && component[n] != '.') {
        name[n] = component[n];
        ++n;
    }
    name[n] = 0;
}

bool writePresetFile(const char* path, const ProgramRecord& record) {
    if (!path) return false;
    const std::size_t length = std::strlen(path);
    if (length == 0 || length > kMaxPathLength || *lastPathComponent(path) == 0) return false;
    unsigned char image[kPresetFileSize];
    encodePresetFile(record, image);
    return os::writeFileReplacing(path, image, sizeof(image));
}

bool readPresetFile(const char* path, ProgramRecord& record) {
    if (!path) return false;
    // A dot in a folder name may be the last one, but the text after it then holds a separator and
    // cannot match.
    const char* extension = std::strrchr(path, '.');
    if (!extension || !isPresetExtension(extension)) return false;

    // Only a regular file of the record's size: a FIFO or device named like a
    // preset must never hold up the editor's opening or a render.
    unsigned char image[kPresetFileSize];
    // Reading into a local image leaves the record intact on failure, so a scan can offer the same
    // record to the next file.
    if (!os::readRegularFile(path, image, sizeof(image))) return false;
    decodePresetFile(image, record);
    return true;
}

void forEachPresetCandidate(const char* folder,
                            const std::function<bool(const char* path)>& visit) {
    // No folder is no folder: never the current one.
    if (!folder || !*folder) return;
    std::string base = folder;
    if (!os::isPathSeparator(base.back())) base += os::pathSeparator();
    std::string path;
    // Returning true moves on to the next entry. The path string is reused, so visit must copy
    // what it wants to keep.
    os::listFolder(folder, [&](const char* name, bool isDirectory) {
        if (name[0] == '.' || isDirectory) return true;
        path = base;
        path += name;
        if (path.size() > kMaxPathLength) return true;  // never open a cut-off name
        return visit(path.c_str());
    });
}

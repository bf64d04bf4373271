// Preset files: one program per file, exactly 72 bytes: the identifier in
// the machine's order, the 32-byte name, nine big-endian values.
#pragma once

#include <functional>

#include "presets/programrecord.h"

constexpr int kPresetFileSize = 72;
// Paths are held in 256-byte buffers: at most 255 characters and the terminator.
constexpr int kPresetPathSize = 256;
inline constexpr char kPresetExtension[] = ".prg";

// Reverses the four bytes of the 32-bit pattern: machine order to big-endian and back.
float swapFloatBytes(float value);

// The file image of a record; the name field is zero after its terminator.
void encodePresetFile(const ProgramRecord& record, unsigned char* image);
// A name field without a terminator is cut at 31 characters.
void decodePresetFile(const unsigned char* image, ProgramRecord& record);

// Replaces every character that could lead a file elsewhere or that a
// file system refuses (separators, <>:"|?*, control characters) with '_'.
void cleanPresetName(char* name);
// Appends a typed name, cleaned and cut to 31 characters, to a folder path
// ending in a separator. False, with the path untouched, when the result
// would not fit in kPresetPathSize.
bool appendPresetName(char* path, const char* typedName);
// Drops the dots and spaces a name begins with, so that the file it names
// is never one that a scan passes over as hidden.
void makeVisibleFileName(char* name);
// The text after the path's last separator.
const char* lastPathComponent(const char* path);
char* lastPathComponent(char* path);
// The program name a save path gives: the last component up to its first
// '.', at most 31 characters.
void presetNameFromPath(const char* path, char* name);

// Writes the record to a new file of its own beside the target (a unique
// name beginning with '.', made exclusively) and moves it over the target
// only when all 72 bytes were written: the target is never truncated, a
// failed save leaves an existing file as it was and no temporary behind.
bool writePresetFile(const char* path, const ProgramRecord& record);
// Fills the record only when the path ends in ".prg" (in any case where the
// file system ignores case) and the file is exactly 72 bytes; otherwise
// false and the record is untouched.
bool readPresetFile(const char* path, ProgramRecord& record);

// Calls visit with the path of each folder entry that may hold a preset
// (not a folder, name not beginning with '.'), in the listing's order,
// until visit returns false. An empty folder path lists nothing.
void forEachPresetCandidate(const char* folder, const std::function<bool(const char* path)>& visit);

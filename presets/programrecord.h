// One program: a name and the nine normalised parameter values. The same
// 72 bytes, values big-endian, are a preset file on disk.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int kNumProgramValues = 9;
constexpr int kProgramNameSize = 32;  // at most 31 characters and the terminator
constexpr int kBankSize = 512;
constexpr int kFirstPresetRecord = 2;

// A program name as a record holds it: at most 31 characters of from (none
// where from is null), then the terminator.
inline void copyProgramName(char* to, const char* from) {
    std::size_t n = 0;
    if (from)
        for (; n < kProgramNameSize - 1 && from[n]; ++n) to[n] = from[n];
    to[n] = 0;
}

struct ProgramRecord {
    std::int32_t identifier;
    char name[kProgramNameSize];
    float values[kNumProgramValues];
};
static_assert(sizeof(ProgramRecord) == 72,
              "a program record is exactly the 72 bytes of a preset file");

struct ProgramBank {
    ProgramRecord records[kBankSize];
};
static_assert(sizeof(ProgramBank) == 36864, "the bank is one contiguous block of 512 records");

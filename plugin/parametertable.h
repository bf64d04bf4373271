// The parameter table: each parameter's plain value in its own unit, the
// curve that maps it to and from the host's normalised 0..1, and its texts.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

enum CurveKind : std::int32_t {
    kCurveNone = 0,
    kCurveLinear = 1,
    kCurveStepped = 2,
    kCurveSqrt = 3,
    kCurveSquare = 4,
    kCurveCube = 5,
    kCurvePower = 6,
    kCurveExponential = 7,
    kCurveLogarithmic = 8,
};

enum UnitKind : std::int32_t {
    kUnitGeneric = 1,
    kUnitSwitch = 2,
    kUnitPercent = 3,
    kUnitSeconds = 4,
    kUnitSamples = 5,
    kUnitHertz = 8,
    kUnitCents = 9,
    kUnitSemitones = 10,
    kUnitMidi = 11,
    kUnitMidiNote = 12,
    kUnitDecibel = 13,
    kUnitBpm = 22,
    kUnitMilliseconds = 24,
    kUnitRatio = 25,
};

struct ParameterSlot {
    char name[24];
    char label[12];
    // Written by whichever thread sets the parameter, read by the others.
    std::atomic<float> value;
    std::int32_t unitKind;
    std::int32_t curveKind;
    float minValue;
    float maxValue;
    float defaultValue;
    float exponent;

    void clear();
    float plain() const { return value.load(std::memory_order_relaxed); }
};
static_assert(sizeof(ParameterSlot) == 64, "a table entry is 64 bytes");
static_assert(std::atomic<float>::is_always_lock_free, "parameter values must be lock-free");

constexpr int kNumParameters = 9;

// Forward curve: plain value for normalised v. `stored` is what curve kind 0
// (and unknown kinds) keep; `returned` tells whether the caller wants the
// returned form (0 for those kinds) instead.
float curveToPlain(const ParameterSlot& slot, float v, float stored, bool returned);
// Inverse curve: normalised value for plain p.
float curveToNormalised(const ParameterSlot& slot, float p);

// Unit label selected by a unit kind.
const char* unitLabel(std::int32_t unitKind);

// Display text of a slot as the host sees it; writes nothing for an unknown
// meter mode. `normalised` is the slot's current normalised value.
void formatDisplay(int index, const ParameterSlot& slot, float normalised, char* text,
                   std::size_t size);

// printf-style fixed-point formatting that always uses '.' whatever the
// host process's locale.
void formatFixed(char* text, std::size_t size, const char* format, double value);

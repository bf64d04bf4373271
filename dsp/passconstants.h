// The fused pass's vector constants, as many lanes as the widest register
// takes. They are defined apart from the pass (fusedpair.cpp), so that the
// compiler cannot see their values where it builds the pass: short of
// registers, it then reads them straight from memory as operands instead of
// building each one anew from an immediate or keeping a copy on the stack.
#pragma once

#include <array>
#include <cstdint>

namespace dsp {

// The guard's range ends at 2^-30.
constexpr float kUnguarded = 0x1p-30f;
// Plain inputs: +0 or from 2^-30 up to below 2^16. Neither guarded nor
// huge, their gained outputs are normal floats for any plain window sum,
// and their outputs times the master gain (at most 10) finite.
constexpr float kPlainInputLimit = 0x1p16f;
// Plain window sums: +0 or from 2^-30 up to below 57000: the guard leaves
// them, and exp(t) (|t| < 65.7) is within 2^+-94.8, so a plain input times
// it is a normal float below the top binade.
constexpr float kPlainSumLimit = 57000.0f;

struct alignas(32) PassConstants {
    using Floats = std::array<float, 8>;
    using Words = std::array<std::uint32_t, 8>;
    using Doubles = std::array<double, 4>;
    using Quads = std::array<std::uint64_t, 4>;

    Floats one, ten, meterScale;
    Floats unguarded, plainInputLimit, plainSumLimit, fastSumLimit;
    Words sign, magnitude, exponent, guardedExponent;
    Words marginOffset, droppedBits, marginWidth, decadesFrom, deeperDecadesFrom;
    Doubles flushBelow, guard, normalLow, normalHigh;
    Doubles roundShifter, sumToSteps, sumToExponent, ln2Step, unit, half, sixth;
    Doubles indexOffset, thousand, twenty;
    Quads signDouble, magnitudeDouble, tableIndex, lowWords;
};

// Hidden where the format has it: then the pass reaches the constants at a
// fixed distance from its code, not through the table of exported symbols.
#if defined(__ELF__)
#define QZ_PASS_CONSTANTS_LINKAGE __attribute__((visibility("hidden")))
#else
#define QZ_PASS_CONSTANTS_LINKAGE
#endif
extern const PassConstants kPass QZ_PASS_CONSTANTS_LINKAGE;

}  // namespace dsp

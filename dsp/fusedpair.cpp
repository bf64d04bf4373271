#include "dsp/fusedpair.h"

#include <cstring>

#include "dsp/numerics.h"
#include "dsp/orvideesser.h"
#include "dsp/passconstants.h"
#include "dsp/simdpath.h"

namespace dsp {

namespace {

template <typename T, std::size_t kLanes>
constexpr std::array<T, kLanes> filledWith(T v) {
    std::array<T, kLanes> a{};
    for (T& lane : a) lane = v;
    return a;
}

constexpr PassConstants::Floats floats(float v) {
    return filledWith<float, 8>(v);
}
constexpr PassConstants::Words words(std::uint32_t v) {
    return filledWith<std::uint32_t, 8>(v);
}
constexpr PassConstants::Doubles doubles(double v) {
    return filledWith<double, 4>(v);
}
constexpr PassConstants::Quads quads(std::uint64_t v) {
    return filledWith<std::uint64_t, 4>(v);
}

constexpr std::uint32_t kMargin = static_cast<std::uint32_t>(numerics::kMidpointMargin);

// Field by field, by name.
constexpr PassConstants passConstants() {
    PassConstants k{};
    k.one = floats(1.0f);
    k.ten = floats(10.0f);
    k.meterScale = floats(numerics::kMeterScale);
    k.unguarded = floats(kUnguarded);
    k.plainInputLimit = floats(kPlainInputLimit);
    k.plainSumLimit = floats(kPlainSumLimit);
    k.fastSumLimit = floats(numerics::kFastSumLimit);
    k.sign = words(0x80000000u);
    k.magnitude = words(0x7fffffffu);
    k.exponent = words(0x7f800000u);
    k.guardedExponent = words(97u << 23);
    k.marginOffset = words(0x10000000u - kMargin);
    k.droppedBits = words(0x1fffffffu);
    k.marginWidth = words(2 * kMargin - 1);
    // The decade of a magnitude before its first three decades up (and
    // three more).
    k.decadesFrom = words(static_cast<std::uint32_t>(-3));
    k.deeperDecadesFrom = words(static_cast<std::uint32_t>(-6));
    k.flushBelow = doubles(0x1p-126 - 0x1p-150);
    k.guard = doubles(static_cast<double>(1e-18f));
    k.normalLow = doubles(0x1p-126);
    k.normalHigh = doubles(0x1p127);
    k.roundShifter = doubles(numerics::kRoundShifter);
    k.sumToSteps = doubles(numerics::kSumToSteps);
    k.sumToExponent = doubles(numerics::kSumToExponent);
    k.ln2Step = doubles(numerics::kLn2Step);
    k.unit = doubles(1.0);
    k.half = doubles(0.5);
    k.sixth = doubles(1.0 / 6.0);
    k.indexOffset = doubles(static_cast<double>(numerics::kIndexOffset));
    k.thousand = doubles(1000.0);
    k.twenty = doubles(20.0);
    k.signDouble = quads(0x8000000000000000u);
    k.magnitudeDouble = quads(0x7fffffffffffffffu);
    k.tableIndex = quads(255);
    k.lowWords = quads(0xffffffffu);
    return k;
}

}  // namespace

// Constant-initialised: ready before anything runs.
constexpr PassConstants kPass = passConstants();

int fusedPairRun(FusedChannel& left, FusedChannel& right, bool bandPass, const FusedFrames& frames,
                 FusedPeaks* peaks, const FusedControls* controls) {
    if (activePath() == SimdPath::kAvx2) {
        return fusedPairAvx2(left, right, bandPass, frames, peaks, controls);
    }
    return fusedPairSse2(left, right, bandPass, frames, peaks, controls);
}

// The level is non-decreasing in the magnitude over the finite floats, but
// for the pass-through point 100000000, whose level is itself. So "level
// above the threshold" is "magnitude above the largest magnitude whose
// level is not", found by bisection over the floats' bit patterns (ordered
// as the magnitudes are). Where the pass-through point could be the only
// level above, or zero's level is already above, every magnitude counts.
float overMagnitude(const COrviDeEsser& channel, double thresholdDb) {
    auto above = [&](std::uint32_t bits) {
        float s;
        std::memcpy(&s, &bits, sizeof(s));
        return static_cast<double>(channel.levelToDb(s)) > thresholdDb;
    };
    if (above(0)) return -1.0f;
    if (!(thresholdDb < 100.0)) return 0.0f;    // NaN included
    std::uint32_t low = 0, high = 0x7f7fffffu;  // above(low) is false
    if (!above(high)) return 3.4028235e38f;
    while (high - low > 1) {
        const std::uint32_t mid = low + (high - low) / 2;
        if (above(mid)) {
            high = mid;
        } else {
            low = mid;
        }
    }
    float s;
    std::memcpy(&s, &low, sizeof(s));
    return s;
}

}  // namespace dsp

#include "dsp/fusedpair.h"

#include <cstring>

#include "dsp/orvideesser.h"
#include "dsp/simdpath.h"

namespace dsp {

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

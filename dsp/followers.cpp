#include "dsp/followers.h"

#include <emmintrin.h>

#include <algorithm>
#include <type_traits>

#include "dsp/channelkernel.h"
#include "dsp/lanes.h"
#include "dsp/numerics.h"

using namespace numerics;

namespace {

constexpr int kUnguardedRun = 64;

}  // namespace

// Reading in pairs: the tail of an odd run is read alone.
void guardInputs(const float* in, float* out, int n) {
    int k = 0;
    for (; k + 2 <= n; k += 2) lanes::store2(out + k, kernel::inputGuard(lanes::load2(in + k)));
    if (k < n) out[k] = kernel::inputGuard(in[k]);
}

CPeakFollowers::CPeakFollowers()
    : inPeak(0.0f),
      inPeakRight(0.0f),
      outPeak(0.0f),
      outPeakRight(0.0f),
      reductionPeak(0.0f),
      peakDecay(0.0) {}

void CPeakFollowers::follow(const float* inLeft, const float* inRight, const float* resultsLeft,
                            const float* resultsRight, const float* outLeft, const float* outRight,
                            int n) {
    const __m128d decayPair = _mm_set1_pd(peakDecay);
    const __m128 one = _mm_set1_ps(1.0f);
    // The input and output followers of the two sides in the two lanes; the
    // reduction follower in lane 0 of its own.
    const __m128 inStart = lanes::pair(getInPeak(), getInPeakRight());
    const __m128 outStart = lanes::pair(getOutPeak(), getOutPeakRight());
    const __m128 reductionStart = _mm_set_ss(getReductionPeak());
    __m128 in, out, reduction;
    auto run = [&](auto guarded, auto checked) {
        in = inStart;
        out = outStart;
        reduction = reductionStart;
        for (int k = 0; k < n; ++k) {
            in = kernel::follow<false>(in, lanes::pair(inLeft[k], inRight[k]), decayPair);
            // max(1 - a, 1 - b), both in 0..1
            const __m128 ab = _mm_sub_ps(one, lanes::pair(resultsLeft[k], resultsRight[k]));
            const __m128 b = _mm_shuffle_ps(ab, ab, _MM_SHUFFLE(1, 1, 1, 1));
            reduction = kernel::follow<false>(reduction, _mm_max_ss(b, ab), decayPair);
            out = kernel::follow<false>(out, lanes::pair(outLeft[k], outRight[k]), decayPair);
            // Merged: the left followers show the louder side.
            in = kernel::raiseLeft(in);
            out = kernel::raiseLeft(out);
            if (decltype(guarded)::value) {
                in = kernel::guardCarried(in);
                reduction = kernel::guardCarried(reduction);
                out = kernel::guardCarried(out);
            }
            if (decltype(checked)::value) {
                // An overflowed output would hold its meter at infinity.
                in = lanes::finiteOrZero(in);
                reduction = lanes::finiteOrZero(reduction);
                out = lanes::finiteOrZero(out);
            }
        }
    };
    // A follower only ever shrinks by the decay (above 0.9999 per sample at
    // every rate), by a factor above 0.99 in a run of 64: from 2^-29 up it
    // cannot reach the guard's range within the run, so the guards would
    // change nothing.
    const float smallest =
        std::min(std::min(std::min(lanes::left(inStart), lanes::right(inStart)),
                          std::min(lanes::left(outStart), lanes::right(outStart))),
                 lanes::left(reductionStart));
    if (smallest >= 0x1p-29f && n <= kUnguardedRun) {
        run(std::false_type(), std::false_type());
    } else {
        run(std::true_type(), std::false_type());
    }
    // An infinite follower stays infinite to the end of the run: only then is
    // the run done again, clearing it at the sample it overflowed.
    if ((lanes::nonFinite(in) | lanes::nonFinite(out) | (lanes::nonFinite(reduction) & 1)) != 0) {
        run(std::true_type(), std::true_type());
    }
    inPeak.store(lanes::left(in), std::memory_order_relaxed);
    inPeakRight.store(lanes::right(in), std::memory_order_relaxed);
    outPeak.store(lanes::left(out), std::memory_order_relaxed);
    outPeakRight.store(lanes::right(out), std::memory_order_relaxed);
    reductionPeak.store(lanes::left(reduction), std::memory_order_relaxed);
}

void CPeakFollowers::fall(int n) {
    const double decay = peakDecay;
    float inL = getInPeak(), inR = getInPeakRight(), outL = getOutPeak(), outR = getOutPeakRight(),
          red = getReductionPeak();
    // Followers that have fallen to +0 stay there.
    if ((floatBits(inL) | floatBits(inR) | floatBits(outL) | floatBits(outR) | floatBits(red)) == 0)
        return;
    auto fallen = [decay](float v) { return kernel::fallen(v, decay); };
    // Nor does a follower move once the guard brings it back to where it
    // was: it settles there, near 1e-21, some 20 s after audio, and never
    // reaches +0.
    auto settled = [&](float v) { return floatBits(fallen(v)) == floatBits(v); };
    if (settled(inL) && settled(inR) && settled(outL) && settled(outR) && settled(red)) return;
    // In runs of kUnguardedRun samples. From 2^-29 up a follower cannot
    // reach the guard's range within a run (it keeps 0.999 or more of itself
    // a sample), and +0 stays +0: there the guard is left out. Elsewhere it is
    // float(v + g) - g in float arithmetic, which is exactly the guard (the
    // sum and the difference of two floats, formed in double and rounded,
    // are the float operations).
    const bool slowFall = decay >= 0.999;
    auto unguarded = [slowFall](float v) {
        return slowFall && (floatBits(v) == 0 || v >= 0x1p-29f);
    };
    for (int k = 0; k < n;) {
        const int m = std::min(kUnguardedRun, n - k);
        if (unguarded(inL) && unguarded(inR) && unguarded(outL) && unguarded(outR) &&
            unguarded(red)) {
            for (int j = 0; j < m; ++j) {
                inL = static_cast<float>(widen(inL) * decay);
                inR = static_cast<float>(widen(inR) * decay);
                red = static_cast<float>(widen(red) * decay);
                outL = static_cast<float>(widen(outL) * decay);
                outR = static_cast<float>(widen(outR) * decay);
            }
        } else {
            auto step = [decay](float v) {
                return (static_cast<float>(widen(v) * decay) + kGuard) - kGuard;
            };
            for (int j = 0; j < m; ++j) {
                inL = step(inL);
                inR = step(inR);
                red = step(red);
                outL = step(outL);
                outR = step(outR);
            }
        }
        k += m;
    }
    inPeak.store(inL, std::memory_order_relaxed);
    inPeakRight.store(inR, std::memory_order_relaxed);
    outPeak.store(outL, std::memory_order_relaxed);
    outPeakRight.store(outR, std::memory_order_relaxed);
    reductionPeak.store(red, std::memory_order_relaxed);
}

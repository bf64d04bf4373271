// The channel, step by step: the input guard, the two filter sections, the
// level, the reduction, the window, the meter, the gain, the output and the
// peak followers, in the order a frame takes them. Each step is written for
// a lane type:
// - One: one channel, float values held in double where the arithmetic is
//   double. COrviDeEsser::process runs these, and every fast path falls
//   back to them.
// - Two: both channels of a stereo frame in the low two lanes of an SSE2
//   register (lane 0 left, lane 1 right), doubles filling an __m128d.
// The fused pass (fusedpair_impl.h) runs the Two forms and its wide AVX2
// forms of the same steps. The arithmetic is double and every rounding to
// float is a deliberate one (numerics.h); why a lane gives exactly the One
// result:
// - float(a + b), float(a - b) and float(a * b) of two floats, formed in
//   double and rounded, are the float operations (53 >= 2 * 24 + 2, so the
//   double rounding never shows): addps, subps and mulps serve.
// - In a filter sum each product is a float times a float, exact in double,
//   so a fused multiply-add rounds exactly where the separate add does.
// Every function is compiled into each instruction set's own namespace
// (dsp/isa.h).
#pragma once

#include <immintrin.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "dsp/detmath.h"
#include "dsp/isa.h"
#include "dsp/lanes.h"
#include "dsp/numerics.h"
#include "dsp/orvideesser.h"
#include "dsp/passconstants.h"

namespace kernel {
inline namespace QZ_ISA_NAMESPACE {

using namespace numerics;
using dsp::kPass;

// ------------------------------------------------------------- the lanes
// The constants of the Two forms as a register's worth of lanes, read from
// kPass where they are used (see passconstants.h).
QZ_STEP __m128 ps(const dsp::PassConstants::Floats& a) {
    return _mm_load_ps(a.data());
}
QZ_STEP __m128i si(const dsp::PassConstants::Words& a) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(a.data()));
}
QZ_STEP __m128i si(const dsp::PassConstants::Quads& a) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(a.data()));
}
QZ_STEP __m128 ps(const dsp::PassConstants::Words& a) {
    return _mm_castsi128_ps(si(a));
}
QZ_STEP __m128d pd(const dsp::PassConstants::Doubles& a) {
    return _mm_load_pd(a.data());
}
QZ_STEP __m128d pd(const dsp::PassConstants::Quads& a) {
    return _mm_castsi128_pd(si(a));
}

// Bits 0 and 1 of a mask: which of the two channels it holds.
QZ_STEP int lanesOf(__m128 mask) {
    return _mm_movemask_ps(mask) & 3;
}

// a where mask is set, else b; one blend where the build has it (kFma: the
// AVX2 build).
template <bool kFma>
QZ_STEP __m128 selectLanes(__m128 mask, __m128 a, __m128 b) {
    if constexpr (kFma) {
        return _mm_blendv_ps(b, a, mask);
    } else {
        return lanes::select(mask, a, b);
    }
}

// Lanes whose exponent bits are all ones: infinite or NaN.
QZ_STEP __m128 notFinite(__m128 v) {
    const __m128i exponentMask = si(kPass.exponent);
    return _mm_castsi128_ps(
        _mm_cmpeq_epi32(_mm_and_si128(_mm_castps_si128(v), exponentMask), exponentMask));
}

// Lanes that are +0.
QZ_STEP __m128 positiveZeros(__m128 v) {
    return _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_castps_si128(v), _mm_setzero_si128()));
}

// sum + a b; with kFma one rounding, which is the add's where a b is exact.
template <bool kFma>
QZ_STEP double addProduct(double sum, double a, double b) {
    return sum + a * b;
}
template <bool kFma>
QZ_STEP __m128d addProduct(__m128d sum, __m128d a, __m128d b) {
    if constexpr (kFma) {
        return _mm_fmadd_pd(a, b, sum);
    } else {
        return _mm_add_pd(sum, _mm_mul_pd(a, b));
    }
}

// ------------------------------------------------------ 1. the input guard
// A NaN or infinite sample is taken as silence, then guarded: one bad sample
// would otherwise poison the filters and the window sum for ever.
QZ_STEP float inputGuard(float x) {
    return isFinite(x) ? guard(x) : 0.0f;
}

// Whether the guard would change a lane: neither +0 nor from 2^-30 up.
QZ_STEP bool guardMatters(__m128 v) {
    const __m128i bits = _mm_castps_si128(v);
    const __m128i exponent = _mm_and_si128(bits, si(kPass.exponent));
    const __m128i small = _mm_cmplt_epi32(exponent, si(kPass.guardedExponent));
    const __m128i positiveZero = _mm_cmpeq_epi32(bits, _mm_setzero_si128());
    return lanesOf(_mm_castsi128_ps(_mm_andnot_si128(positiveZero, small))) != 0;
}

// The guard of both lanes, its sum formed only where a lane needs it: the
// guard leaves +0 and everything from 2^-30 up as it is.
QZ_STEP __m128 guardCarried(__m128 v) {
    return guardMatters(v) ? lanes::guard(v) : v;
}

// guardCarried on four lanes.
QZ_STEP __m128 guardCarried4(__m128 v) {
    const __m128i bits = _mm_castps_si128(v);
    const __m128i exponent = _mm_and_si128(bits, si(kPass.exponent));
    const __m128i small = _mm_cmplt_epi32(exponent, si(kPass.guardedExponent));
    const __m128i positiveZero = _mm_cmpeq_epi32(bits, _mm_setzero_si128());
    if (_mm_movemask_ps(_mm_castsi128_ps(_mm_andnot_si128(positiveZero, small))) == 0) return v;
    return _mm_movelh_ps(lanes::guard(v), lanes::guard(_mm_movehl_ps(v, v)));
}

QZ_STEP __m128 inputGuard(__m128 x) {
    return guardCarried(_mm_andnot_ps(notFinite(x), x));
}
// inputGuard on four lanes (two frames).
QZ_STEP __m128 inputGuard4(__m128 x) {
    return guardCarried4(_mm_andnot_ps(notFinite(x), x));
}

// ------------------------------------------------- 2. the filter sections
// One second-order section per lane: coefficients and state as doubles (the
// state values are floats, held widened). fb1 and fb2 are the negated
// normalised denominator coefficients, so they are added in the sum.
struct SectionOne {
    double b0, b1, b2, fb1, fb2, x1, x2, y1, y2;
};
struct SectionTwo {
    __m128d b0, b1, b2, fb1, fb2, x1, x2, y1, y2;
};
// The AVX2 build's four lanes: both sections of both channels at once.
struct SectionFour {
    __m256d b0, b1, b2, fb1, fb2, x1, x2, y1, y2;
};

// One channel's section as the channel holds it, and its state back.
QZ_STEP SectionOne sectionOf(const Biquad& q) {
    return {widen(q.b0), widen(q.b1), widen(q.b2), widen(q.fb1), widen(q.fb2),
            widen(q.x1), widen(q.x2), widen(q.y1), widen(q.y2)};
}
QZ_STEP void keepState(Biquad& q, const SectionOne& s) {
    q.x1 = static_cast<float>(s.x1);
    q.x2 = static_cast<float>(s.x2);
    q.y1 = static_cast<float>(s.y1);
    q.y2 = static_cast<float>(s.y2);
}

// A filter result rounds to a float with a zero exponent exactly when its
// magnitude is below 2^-126 - 2^-150 (the midpoint below 2^-126 rounds to
// the even 2^-126): that result is +0, decided on the double sum, beside the
// rounding rather than after it.
// overflowed: a bit for each lane whose result is not finite.
QZ_STEP double flushedResult(double v, int& overflowed) {
    const float rounded = static_cast<float>(v);
    overflowed = !isFinite(rounded);
    return std::fabs(v) < 0x1p-126 - 0x1p-150 ? 0.0 : widen(rounded);
}
QZ_STEP __m128d flushedResult(__m128d v, int& overflowed) {
    // Not below the bound (NaN included): the float keeps its exponent.
    const __m128d size = _mm_andnot_pd(pd(kPass.signDouble), v);
    const __m128d keep = _mm_cmpnlt_pd(size, pd(kPass.flushBelow));
    const __m128 rounded = lanes::round(v);
    overflowed = lanesOf(notFinite(rounded));
    return _mm_and_pd(lanes::widen(rounded), keep);
}

// An overflow (finite but huge input) would stay in the recursion for ever:
// the section starts again from rest, its output silent.
QZ_STEP double restAfterOverflow(SectionOne& s, double y, int overflowed) {
    if (!overflowed) return y;
    s.x1 = s.x2 = s.y1 = s.y2 = 0.0;
    return 0.0;
}
QZ_STEP __m128d restAfterOverflow(SectionTwo& s, __m128d y, int overflowed) {
    if (overflowed == 0) return y;
    const __m128d rest =
        _mm_castsi128_pd(_mm_set_epi64x(overflowed & 2 ? 0 : -1, overflowed & 1 ? 0 : -1));
    s.x2 = _mm_and_pd(s.x2, rest);
    s.x1 = _mm_and_pd(s.x1, rest);
    s.y2 = _mm_and_pd(s.y2, rest);
    s.y1 = _mm_and_pd(s.y1, rest);
    return _mm_and_pd(y, rest);
}

// The same on four lanes; AVX2 build only (templates, so that the build
// without AVX never forms them).
template <bool kAvx2 = true>
QZ_STEP __m256d flushedResult(__m256d v, int& overflowed) {
    const __m256d size = _mm256_and_pd(
        v, _mm256_castsi256_pd(
               _mm256_load_si256(reinterpret_cast<const __m256i*>(kPass.magnitudeDouble.data()))));
    const __m256d keep = _mm256_cmp_pd(size, _mm256_load_pd(kPass.flushBelow.data()), _CMP_NLT_UQ);
    const __m128 rounded = _mm256_cvtpd_ps(v);
    overflowed = _mm_movemask_ps(notFinite(rounded));
    return _mm256_and_pd(_mm256_cvtps_pd(rounded), keep);
}
template <bool kAvx2 = true>
QZ_STEP __m256d restAfterOverflow(SectionFour& s, __m256d y, int overflowed) {
    if (overflowed == 0) return y;
    const __m256d rest =
        _mm256_castsi256_pd(_mm256_set_epi64x(overflowed & 8 ? 0 : -1, overflowed & 4 ? 0 : -1,
                                              overflowed & 2 ? 0 : -1, overflowed & 1 ? 0 : -1));
    s.x2 = _mm256_and_pd(s.x2, rest);
    s.x1 = _mm256_and_pd(s.x1, rest);
    s.y2 = _mm256_and_pd(s.y2, rest);
    s.y1 = _mm256_and_pd(s.y1, rest);
    return _mm256_and_pd(y, rest);
}
template <bool kFma, bool kAvx2 = true>
QZ_STEP __m256d addProduct(__m256d sum, __m256d a, __m256d b) {
    return _mm256_fmadd_pd(a, b, sum);
}

// float(b0 x + b1 x1 + b2 x2 + fb1 y1 + fb2 y2) in that order, a zero
// exponent flushed to +0; x and the result widened. Unchecked (kChecked
// false), an overflow is left in the recursion, where it stays: every later
// result is infinite or NaN, and the caller runs the frames again checked
// from the state before them.
template <bool kFma, bool kChecked = true, typename S, typename D = decltype(S::b0)>
QZ_STEP D sectionStep(S& s, D x) {
    const D acc = (s.b0 * x + s.b1 * s.x1) + s.b2 * s.x2;
    const D v = addProduct<kFma>(addProduct<kFma>(acc, s.fb1, s.y1), s.fb2, s.y2);
    int overflowed;
    const D y = flushedResult(v, overflowed);
    s.x2 = s.x1;
    s.x1 = x;
    s.y2 = s.y1;
    s.y1 = y;
    if constexpr (!kChecked) return y;
    return restAfterOverflow(s, y, overflowed);
}

// The one channel's step on its own section.
QZ_STEP float sectionStep(Biquad& q, float x) {
    SectionOne s = sectionOf(q);
    const double y = sectionStep<false>(s, widen(x));
    keepState(q, s);
    return static_cast<float>(y);
}

// ------------------------------------------------------------- 3. the level
// The side-chain's level in dB through the channel's table of log10 of
// 1 + i/1000: the magnitude brought into 1 <= a < 10 by decades, rounding to
// float at every step, i = floor((a - 0.999999f) * 1000), and
// 20 (table[i] + decades). Zero is kSilenceDb; infinity and NaN pass
// through, as does the pass-through point 100000000.
QZ_STEP float levelDb(const float* logTable, float s) {
    const std::uint32_t magnitude = floatBits(s) & kMagnitudeBits;
    if (magnitude - 1u >= 0x7f7fffffu) {
        // Zero; or infinity and NaN, which pass through: the decade loops
        // would not end on them and the index would leave the table.
        return magnitude == 0 ? kSilenceDb : fromFloatBits(magnitude);
    }
    float a = std::fabs(s);
    // Decade normalisation to 1 <= a < 10, rounding to float at every step.
    int e = 0;
    if (magnitude < kOneBits) {
        // The first three decades without data-dependent branches: the same
        // chain of roundings, the first product that reaches 1 is kept.
        const float a1 = static_cast<float>(widen(a) * 10.0);
        const float a2 = static_cast<float>(widen(a1) * 10.0);
        const float a3 = static_cast<float>(widen(a2) * 10.0);
        const std::uint32_t b1 = floatBits(a1), b2 = floatBits(a2), b3 = floatBits(a3);
        if (b3 >= kOneBits) {
            // Masks, not branches: which product comes first is random for
            // noisy material.
            const std::uint32_t s1 = b1 >= kOneBits;
            const std::uint32_t s2 = b2 >= kOneBits;  // s1 implies s2
            const std::uint32_t m1 = 0u - s1;
            const std::uint32_t m2 = (0u - s2) & ~m1;
            const std::uint32_t m3 = ~(m1 | m2);
            a = fromFloatBits((b1 & m1) | (b2 & m2) | (b3 & m3));
            e = static_cast<int>(s1 + s2) - 3;
        } else {
            a = a3;
            e = -3;
            do {
                a = static_cast<float>(widen(a) * 10.0);
                --e;
            } while (a < 1.0f);
        }
    } else if (magnitude >= kTenBits) {
        if (magnitude == kPassLevelBits) {
            return a;
        }
        do {
            a = static_cast<float>(widen(a) / 10.0);
            ++e;
        } while (a >= 10.0f);
    }
    // i = floor((a - offset) * 1000), exactly, in integers: a = m 2^(k - 23)
    // with 0 <= k <= 3, and the offset is 16777199 2^-24.
    const std::uint32_t bits = floatBits(a);
    const std::int64_t m = static_cast<std::int64_t>((bits & 0x7fffffu) | 0x800000u);
    const std::int64_t scaled = (m << ((bits >> 23) - 126u)) - kIndexOffsetTimes2To24;
    const int i = static_cast<int>((scaled * 1000) >> 24);
    return static_cast<float>((widen(logTable[i]) + e) * 20.0);
}

// The lanes the Two forms leave to the one-lane steps are rare: called out
// of line, they keep the pass's loop small.
[[gnu::noinline]] inline float levelDbOutOfLine(const float* logTable, float s) {
    return levelDb(logTable, s);
}

// |s| split into decades on every lane: the first of |s|, 10|s|, 100|s| and
// 1000|s| that reaches 1, its decade (less kDecadesBelow), and the lanes whose
// magnitude lies from 10^-3 up to 10, where the table serves without a loop.
struct DecadeSplit {
    __m128 mantissa;
    __m128i exponent;
    __m128 inside;
};

template <bool kFma, int kDecadesBelow>
QZ_STEP DecadeSplit splitDecades(__m128 s) {
    const __m128 one = ps(kPass.one);
    const __m128 ten = ps(kPass.ten);
    const __m128 a = _mm_and_ps(s, ps(kPass.magnitude));
    // A float product of two floats is float(double(a) * 10): one rounding.
    const __m128 a1 = _mm_mul_ps(a, ten);
    const __m128 a2 = _mm_mul_ps(a1, ten);
    const __m128 a3 = _mm_mul_ps(a2, ten);
    const __m128 m0 = _mm_cmpge_ps(a, one);
    const __m128 m1 = _mm_cmpge_ps(a1, one);
    const __m128 m2 = _mm_cmpge_ps(a2, one);
    DecadeSplit d;
    // Zero, NaN, infinity and magnitudes from 10 or below 10^-3 fail this.
    d.inside = _mm_and_ps(_mm_cmpge_ps(a3, one), _mm_cmplt_ps(a, ten));
    // m0 implies m1 implies m2.
    d.mantissa = selectLanes<kFma>(m0, a, selectLanes<kFma>(m1, a1, selectLanes<kFma>(m2, a2, a3)));
    d.exponent = _mm_sub_epi32(
        _mm_sub_epi32(
            _mm_sub_epi32(si(kDecadesBelow == 0 ? kPass.decadesFrom : kPass.deeperDecadesFrom),
                          _mm_castps_si128(m0)),
            _mm_castps_si128(m1)),
        _mm_castps_si128(m2));
    return d;
}

// The level for side-chain magnitudes from 10^-3 up to 10 on both lanes
// (their magnitudes times 10^kDecadesBelow); bit k of outside is set where
// lane k needs more. The index in double: a - 0.999999f and the product
// with 1000 are exact there, so truncation gives the floor.
template <bool kFma, int kDecadesBelow = 0>
QZ_STEP __m128 tableLevels(const float* tableLeft, const float* tableRight, __m128 s,
                           int& outside) {
    const DecadeSplit d = splitDecades<kFma, kDecadesBelow>(s);
    outside = 3 & ~lanesOf(d.inside);
    const __m128d offset = pd(kPass.indexOffset);
    __m128i index = _mm_cvttpd_epi32(
        _mm_mul_pd(_mm_sub_pd(lanes::widen(d.mantissa), offset), pd(kPass.thousand)));
    index = _mm_and_si128(index, _mm_castps_si128(d.inside));  // a lane outside reads entry 0
    const int iLeft = _mm_cvtsi128_si32(index);
    const int iRight = _mm_cvtsi128_si32(_mm_srli_si128(index, 4));
    const __m128 logs = lanes::pair(tableLeft[iLeft], tableRight[iRight]);
    return lanes::round(
        _mm_mul_pd(_mm_add_pd(lanes::widen(logs), _mm_cvtepi32_pd(d.exponent)), pd(kPass.twenty)));
}

// The levels of the wanted lanes (bit k for lane k), whatever their
// magnitude; the other lanes' are left as they come.
template <bool kFma>
inline __m128 levels(const float* tableLeft, const float* tableRight, __m128 side, int wanted) {
    int outside;
    const __m128 level = tableLevels<kFma>(tableLeft, tableRight, side, outside);
    outside &= wanted;
    if (outside == 0) return level;
    // Quiet side-chains, from 10^-6 up to 10^-3: three decades more, from the
    // magnitude times 1000 rounded as the chain rounds it.
    const __m128 ten = ps(kPass.ten);
    const __m128 a = _mm_and_ps(side, ps(kPass.magnitude));
    const __m128 a3 = _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(a, ten), ten), ten);
    int stillOutside;
    const __m128 deeper = tableLevels<kFma, 3>(tableLeft, tableRight, a3, stillOutside);
    const __m128 wasOutside =
        _mm_castsi128_ps(_mm_set_epi32(0, 0, outside & 2 ? -1 : 0, outside & 1 ? -1 : 0));
    const __m128 result = selectLanes<kFma>(wasOutside, deeper, level);
    outside &= stillOutside;
    if (outside == 0) return result;
    const float left =
        outside & 1 ? levelDbOutOfLine(tableLeft, lanes::left(side)) : lanes::left(result);
    const float right =
        outside & 2 ? levelDbOutOfLine(tableRight, lanes::right(side)) : lanes::right(result);
    return lanes::pair(left, right);
}

// --------------------------------------------------------- 4. the reduction
// The excess of the level over the threshold times the range (dB per dB, at
// most 0), guarded; in process the reduction is held at 1 at most.
QZ_STEP float reduction(float levelDb, double threshold, double range) {
    float r = 0.0f;
    if (widen(levelDb) > threshold) r = static_cast<float>((widen(levelDb) - threshold) * range);
    return guard(r);
}

// Shortcut: only the lanes over the channel's overMagnitude have a level
// above the threshold. The level does not fall as the magnitude rises (but
// for the pass-through point, whose level is itself); overMagnitude is the
// largest magnitude whose level is not above (dsp::overMagnitude), so a lane
// at or below it has the reduction +0 and needs no level.
QZ_STEP __m128 overThreshold(__m128 side, __m128 overMagnitude) {
    return _mm_cmpgt_ps(_mm_and_ps(side, ps(kPass.magnitude)), overMagnitude);
}

// The reductions of both lanes from their levels, for the lanes in over
// (+0 elsewhere), held at 1.
QZ_STEP __m128 reductions(__m128 level, __m128 over, __m128d threshold, __m128d range) {
    const __m128d wide = lanes::widen(level);
    const __m128 above = _mm_and_ps(over, lanes::narrowMask(_mm_cmpgt_pd(wide, threshold)));
    const __m128 red =
        _mm_and_ps(above, lanes::round(_mm_mul_pd(_mm_sub_pd(wide, threshold), range)));
    return _mm_min_ps(ps(kPass.one), guardCarried(red));
}

// ------------------------------------------------------------ 5. the window
// The window is a ring of the last N reductions and their running sum:
// the newest value in, then the oldest out, each a float operation.
struct Window {
    float* ring;
    std::uint32_t pos, length;

    // A sum that is not finite would never leave the window again: the
    // window starts empty, and this frame sees a sum of 0.
    void empty() {
        std::memset(ring, 0, sizeof(float) * COrviDeEsser::kRingCapacity);
        pos = 0;
    }

    // The value leaving the window, with r in its place.
    QZ_STEP float exchange(float r) {
        const float old = ring[pos];
        ring[pos] = r;
        ++pos;
        pos = pos >= length ? 0 : pos;
        return old;
    }

    // exchange for four frames; pos + 4 is at most length.
    QZ_STEP __m128 exchange4(__m128 r) {
        const __m128 old = _mm_loadu_ps(ring + pos);
        _mm_storeu_ps(ring + pos, r);
        pos += 4;
        pos = pos >= length ? 0 : pos;
        return old;
    }

    // The same for eight frames; pos + 8 is at most length. AVX2 build only
    // (a template, so that the build without AVX never forms it).
    template <bool kAvx2 = true>
    QZ_STEP __m256 exchange8(__m256 r) {
        const __m256 old = _mm256_loadu_ps(ring + pos);
        _mm256_storeu_ps(ring + pos, r);
        pos += 8;
        pos = pos >= length ? 0 : pos;
        return old;
    }
};

QZ_STEP float windowSum(float sum, float in, float out) {
    return static_cast<float>(widen(static_cast<float>(widen(sum) + widen(in))) - widen(out));
}
QZ_STEP __m128 windowSum(__m128 sum, __m128 in, __m128 out) {
    return _mm_sub_ps(_mm_add_ps(sum, in), out);
}

// ------------------------------------------------------------- 6. the meter
// The meter follows the sum (times -0.001: 1 at 10 dB of reduction) only
// while the sum's magnitude exceeds it; it is shown held within 0..1, as
// 1 - meter.
QZ_STEP float meterFollow(float meter, float sum) {
    return meter < -sum ? static_cast<float>(widen(sum) * widen(kMeterScale)) : meter;
}
template <bool kFma>
QZ_STEP __m128 meterFollow(__m128 meter, __m128 sum) {
    const __m128 grows = _mm_cmplt_ps(meter, _mm_xor_ps(sum, ps(kPass.sign)));
    return selectLanes<kFma>(grows, _mm_mul_ps(sum, ps(kPass.meterScale)), meter);
}

// The meter held within 0..1; returns 1 - meter.
QZ_STEP float meterResult(float& meter) {
    if (meter < 0.0f) {
        meter = 0.0f;
        return 1.0f;
    }
    if (meter > 1.0f) {
        meter = 1.0f;
        return 0.0f;
    }
    return static_cast<float>(1.0 - widen(meter));
}
QZ_STEP __m128 meterResult(__m128& meter) {
    meter = _mm_min_ps(ps(kPass.one), _mm_max_ps(_mm_setzero_ps(), meter));
    return _mm_sub_ps(ps(kPass.one), meter);
}

// -------------------------------------------------------------- 7. the gain
// x scaled by the gain of a window sum, float(exp(sum / 100 * ln(10) / 20) x),
// bit for bit, mostly without calling exp: a table and a cubic give the
// exponential, and their product is used only where it lies so far from a
// float rounding midpoint that the product with the exact exponential
// rounds to the same float (the midpoint fallback, kMidpointMargin).
QZ_STEP bool farFromMidpoint(double product) {
    const std::uint64_t low = bitsOf(product) & 0x1fffffffu;  // the 29 bits a float drops
    return low - (0x10000000u - kMidpointMargin) >= 2 * kMidpointMargin;
}

inline float gainTimes(float sum, float x) {
    if (sum == 0.0f) {
        return x;  // exp(0) * x
    }
    const double xd = widen(x);
    if (std::fabs(sum) < kFastSumLimit) {
        const double sd = widen(sum);
        const double shifted = sd * kSumToSteps + kRoundShifter;
        const std::uint64_t ki = bitsOf(shifted);  // low bits: n = round(t * 256 / ln 2)
        const double n = shifted - kRoundShifter;
        const double r = sd * kSumToExponent - n * kLn2Step;  // |r| <= ln 2 / 512
        const double p = (1.0 + r) + (r * r) * (0.5 + r * (1.0 / 6.0));
        // 2^(n / 256): the table entry for n mod 256 with n div 256 added to its exponent.
        const std::uint64_t j = ki & 255u;
        const double scale = fromBits(bitsOf(kExp2Table[j]) + ((ki - j) << 44));
        const double product = scale * p * xd;
        // Floats are normal from 2^-126; the top binade is left to the library.
        const std::uint64_t exponent = (bitsOf(product) >> 52) & 0x7ffu;
        if (exponent - (1023u - 126u) < 253u) {
            if (farFromMidpoint(product)) return static_cast<float>(product);
        } else if (xd == 0.0) {
            return x;
        }
    }
    // The one exponential of every build: the C libraries' differ in the last
    // place, and here the product lies close to a rounding midpoint.
    const double gainDb = widen(sum) / 100.0;
    return static_cast<float>(detmath::exp(gainDb * kDbToExponent) * xd);
}

// gainTimes for the rare lanes of the Two forms, out of line (see levelDbOutOfLine).
[[gnu::noinline]] inline float gainTimesOutOfLine(float sum, float x) {
    return gainTimes(sum, x);
}

// The factor of exp(sum / 100 * ln(10) / 20) from the table and the cubic,
// as gainTimes forms it, on both lanes; valid where |sum| < kFastSumLimit.
QZ_STEP __m128d gainFactors(__m128 sum) {
    const __m128d sd = lanes::widen(sum);
    const __m128d shifter = pd(kPass.roundShifter);
    const __m128d shifted = _mm_add_pd(_mm_mul_pd(sd, pd(kPass.sumToSteps)), shifter);
    const __m128i ki = _mm_castpd_si128(shifted);  // low bits: n = round(t * 256 / ln 2)
    const __m128d steps = _mm_sub_pd(shifted, shifter);
    const __m128d r =
        _mm_sub_pd(_mm_mul_pd(sd, pd(kPass.sumToExponent)), _mm_mul_pd(steps, pd(kPass.ln2Step)));
    // (1 + r) + r^2 (1/2 + r/6)
    const __m128d p = _mm_add_pd(
        _mm_add_pd(pd(kPass.unit), r),
        _mm_mul_pd(_mm_mul_pd(r, r), _mm_add_pd(pd(kPass.half), _mm_mul_pd(r, pd(kPass.sixth)))));
    const int jLeft = _mm_cvtsi128_si32(ki) & 255;
    const int jRight = _mm_cvtsi128_si32(_mm_srli_si128(ki, 8)) & 255;
    const __m128d entries = _mm_loadh_pd(_mm_load_sd(&kExp2Table[jLeft]), &kExp2Table[jRight]);
    const __m128i whole = _mm_andnot_si128(si(kPass.tableIndex), ki);
    const __m128d scale =
        _mm_castsi128_pd(_mm_add_epi64(_mm_castpd_si128(entries), _mm_slli_epi64(whole, 44)));
    return _mm_mul_pd(scale, p);
}

// gainTimes on both lanes from the factors; bit k of fallback is set where
// lane k must take gainTimes itself (near a midpoint, off the fast range).
template <bool kFma>
QZ_STEP __m128 gainTimesPair(__m128 sum, __m128 x, __m128d factors, int& fallback) {
    const __m128d product = _mm_mul_pd(factors, lanes::widen(x));
    // A normal float below the top binade, and the 29 bits a float drops not
    // within kMidpointMargin of half a float unit.
    const __m128d size = _mm_andnot_pd(pd(kPass.signDouble), product);
    const __m128d normal = _mm_and_pd(_mm_cmpge_pd(size, pd(kPass.normalLow)),
                                      _mm_cmplt_pd(size, pd(kPass.normalHigh)));
    const __m128i fromMargin = _mm_and_si128(
        _mm_sub_epi32(_mm_castpd_si128(product), si(kPass.marginOffset)), si(kPass.droppedBits));
    const __m128i far = _mm_cmpgt_epi32(fromMargin, si(kPass.marginWidth));
    const __m128i safe = _mm_and_si128(far, _mm_castpd_si128(normal));
    const __m128 safeLanes = _mm_castsi128_ps(_mm_shuffle_epi32(safe, _MM_SHUFFLE(3, 3, 2, 0)));
    // exp(0) x is x; a zero x stays itself times a finite positive factor.
    const __m128 magnitude = _mm_and_ps(sum, ps(kPass.magnitude));
    const __m128 fast = _mm_cmplt_ps(magnitude, ps(kPass.fastSumLimit));
    const __m128 unchanged = _mm_cmpeq_ps(sum, _mm_setzero_ps());
    const __m128 silent = _mm_cmpeq_ps(x, _mm_setzero_ps());
    fallback = 3 & ~lanesOf(_mm_or_ps(unchanged, _mm_and_ps(fast, _mm_or_ps(safeLanes, silent))));
    return selectLanes<kFma>(unchanged, x, lanes::round(product));
}

// Shortcut: the gain factor depends on the window sum alone. The factors of
// the last sums are kept and reused while both sums keep their bits (the
// start, a NaN pattern, matches no sum).
struct GainFactors {
    __m128i sums = _mm_set1_epi32(-1);
    __m128d factors = _mm_setzero_pd();
};

QZ_STEP __m128d reusedFactors(GainFactors& cache, __m128 sum) {
    const __m128i sumBits = _mm_castps_si128(sum);
    if ((_mm_movemask_epi8(_mm_cmpeq_epi32(sumBits, cache.sums)) & 0xff) != 0xff) {
        cache.factors = gainFactors(sum);
        cache.sums = sumBits;
    }
    return cache.factors;
}

// gainTimes on both lanes: the fast products, and gainTimes itself in the
// lanes of wanted (bit k for lane k) that fall back.
template <bool kFma>
QZ_STEP __m128 gainTimesPair(__m128 sum, __m128 x, GainFactors& cache, int wanted) {
    int fallback;
    const __m128 y = gainTimesPair<kFma>(sum, x, reusedFactors(cache, sum), fallback);
    fallback &= wanted;
    if (fallback == 0) return y;
    const float left =
        fallback & 1 ? gainTimesOutOfLine(lanes::left(sum), lanes::left(x)) : lanes::left(y);
    const float right =
        fallback & 2 ? gainTimesOutOfLine(lanes::right(sum), lanes::right(x)) : lanes::right(y);
    return lanes::pair(left, right);
}

// The lanes of y whose bit is set in lanes (bit k for lane k, up to four)
// formed by gainTimes itself.
inline __m128 gainTimesLanes(__m128 sums, __m128 x, __m128 y, int lanes) {
    alignas(16) float sumLanes[4], xLanes[4], yLanes[4];
    _mm_store_ps(sumLanes, sums);
    _mm_store_ps(xLanes, x);
    _mm_store_ps(yLanes, y);
    for (int lane = 0; lane < 4; ++lane) {
        if (lanes >> lane & 1) yLanes[lane] = gainTimesOutOfLine(sumLanes[lane], xLanes[lane]);
    }
    return _mm_load_ps(yLanes);
}

// ----------------------------------------------------------- 8. the output
// The side-chain when listening, else the gained input (one lane forms the
// gain only when not listening); in the instance's loop, times the master
// gain (a float product).
template <bool kFma>
QZ_STEP __m128 output(__m128 listening, __m128 side, __m128 gained) {
    return selectLanes<kFma>(listening, side, gained);
}

// ----------------------------------------------------------- 9. the followers
// Input and output peaks of both sides and the peak of the linked reduction:
// each falls by float(peak * decay) unless v is above it, then is guarded,
// and an overflowed one (only an output can be) is cleared to +0. The left
// followers show the louder side (raised to the right one). A select by
// mask: whether a sample sets a new peak is random for most material.
QZ_STEP float follow(float peak, float v, double decay) {
    return peak < v ? v : static_cast<float>(widen(peak) * decay);
}
// A follower's fall in a frame of silence or bypass, guarded.
QZ_STEP float fallen(float peak, double decay) {
    return guardFormed(static_cast<float>(widen(peak) * decay));
}
template <bool kFma>
QZ_STEP __m128 follow(__m128 peak, __m128 v, __m128d decay) {
    const __m128 decayed = lanes::round(_mm_mul_pd(lanes::widen(peak), decay));
    return selectLanes<kFma>(_mm_cmplt_ps(peak, v), v, decayed);
}

// follow on four lanes at once: the input and output followers side by side.
template <bool kFma>
QZ_STEP __m128 follow4(__m128 peaks, __m128 v, double decay) {
    __m128 decayed;
    if constexpr (kFma) {
        decayed = _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_cvtps_pd(peaks), _mm256_set1_pd(decay)));
    } else {
        const __m128d d = _mm_set1_pd(decay);
        const __m128 low = lanes::round(_mm_mul_pd(lanes::widen(peaks), d));
        const __m128 high = lanes::round(_mm_mul_pd(lanes::widen(_mm_movehl_ps(peaks, peaks)), d));
        decayed = _mm_movelh_ps(low, high);
    }
    return selectLanes<kFma>(_mm_cmplt_ps(peaks, v), v, decayed);
}

// The left lane raised to the right one where that is larger. A follower
// is never -0 or NaN (it starts at +0 and only takes values above itself or
// its own decay), so where the two are equal either is the same bits: a max.
QZ_STEP __m128 raiseLeft(__m128 peaks) {
    return _mm_max_ss(peaks, _mm_shuffle_ps(peaks, peaks, _MM_SHUFFLE(1, 1, 1, 1)));
}
// raiseLeft on the input followers (lanes 0 and 1) and the output
// followers (lanes 2 and 3) at once: lanes 0 and 2 raised, 1 and 3 kept.
QZ_STEP __m128 raiseLeft4(__m128 peaks) {
    return _mm_max_ps(peaks, _mm_shuffle_ps(peaks, peaks, _MM_SHUFFLE(3, 3, 1, 1)));
}

}  // namespace QZ_ISA_NAMESPACE
}  // namespace kernel

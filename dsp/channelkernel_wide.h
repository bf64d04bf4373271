// The channel's level and gain steps (dsp/channelkernel.h) two frames at a
// time: four lanes, left and right of one frame and of the next, and eight
// lanes where the AVX2 build splits four frames into decades at once. The
// AVX2 forms are templates, so that the build without AVX never forms them.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "dsp/channelkernel.h"

namespace kernel {
inline namespace QZ_ISA_NAMESPACE {

// The same as wide registers; templates, so that the build without AVX never
// forms them.
template <bool kAvx = true>
QZ_STEP __m256i si8(const dsp::PassConstants::Words& a) {
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(a.data()));
}
template <bool kAvx = true>
QZ_STEP __m256i si8(const dsp::PassConstants::Quads& a) {
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(a.data()));
}
template <bool kAvx = true>
QZ_STEP __m256 ps8(const dsp::PassConstants::Floats& a) {
    return _mm256_load_ps(a.data());
}
template <bool kAvx = true>
QZ_STEP __m256d pd4(const dsp::PassConstants::Doubles& a) {
    return _mm256_load_pd(a.data());
}
template <bool kAvx = true>
QZ_STEP __m256d pd4(const dsp::PassConstants::Quads& a) {
    return _mm256_castsi256_pd(si8(a));
}

// The table's levels of four lanes (two frames, left and right) from their
// decades, read whole from the decades' table (the same for both sides).
// AVX2 build only (a template, so that the build without AVX never forms it).
template <bool kAvx2 = true>
QZ_STEP __m128 levelsFromSplit4(const float* decadeLevels, __m128 mantissa, __m128i e,
                                __m128 inside) {
    // The entry, then its decade's row: e - decadesFrom is 0 to 3 on every lane.
    const __m128i entry = _mm256_cvttpd_epi32(_mm256_mul_pd(
        _mm256_sub_pd(_mm256_cvtps_pd(mantissa), pd4(kPass.indexOffset)), pd4(kPass.thousand)));
    const __m128i row = _mm_mullo_epi32(_mm_sub_epi32(e, si(kPass.decadesFrom)),
                                        _mm_set1_epi32(COrviDeEsser::kLogTableSize));
    const __m128i index = _mm_and_si128(_mm_add_epi32(entry, row), _mm_castps_si128(inside));
    // Unsigned indices (entries 0 to 4 * 9001 - 1) need no widening.
    const auto i0 = static_cast<std::uint32_t>(_mm_cvtsi128_si32(index));
    const auto i1 = static_cast<std::uint32_t>(_mm_extract_epi32(index, 1));
    const auto i2 = static_cast<std::uint32_t>(_mm_extract_epi32(index, 2));
    const auto i3 = static_cast<std::uint32_t>(_mm_extract_epi32(index, 3));
    return _mm_setr_ps(decadeLevels[i0], decadeLevels[i1], decadeLevels[i2], decadeLevels[i3]);
}

// splitDecades (kDecadesBelow 0) on eight lanes: the mantissas, their
// decades and the lanes the table serves. AVX2 build only (a template, as
// levelsFromSplit4).
template <bool kAvx2 = true>
QZ_STEP void splitDecades8(__m256 s, __m256& mantissa, __m256i& exponent, __m256& inside) {
    const __m256 one = ps8(kPass.one);
    const __m256 ten = ps8(kPass.ten);
    const __m256 a = _mm256_and_ps(s, _mm256_castsi256_ps(si8(kPass.magnitude)));
    const __m256 a1 = _mm256_mul_ps(a, ten);
    const __m256 a2 = _mm256_mul_ps(a1, ten);
    const __m256 a3 = _mm256_mul_ps(a2, ten);
    const __m256 m0 = _mm256_cmp_ps(a, one, _CMP_GE_OS);
    const __m256 m1 = _mm256_cmp_ps(a1, one, _CMP_GE_OS);
    const __m256 m2 = _mm256_cmp_ps(a2, one, _CMP_GE_OS);
    inside = _mm256_and_ps(_mm256_cmp_ps(a3, one, _CMP_GE_OS), _mm256_cmp_ps(a, ten, _CMP_LT_OS));
    mantissa = _mm256_blendv_ps(_mm256_blendv_ps(_mm256_blendv_ps(a3, a2, m2), a1, m1), a, m0);
    exponent = _mm256_sub_epi32(
        _mm256_sub_epi32(_mm256_sub_epi32(si8(kPass.decadesFrom), _mm256_castps_si256(m0)),
                         _mm256_castps_si256(m1)),
        _mm256_castps_si256(m2));
}

// tableLevels for two frames at once (lanes 0 and 1 one frame's left and
// right, 2 and 3 the next frame's); bit k of outside for lane k.
template <bool kFma>
QZ_STEP __m128 tableLevels4(const float* tableLeft, const float* tableRight,
                            const float* decadeLevels, __m128 s, int& outside) {
    const DecadeSplit d = splitDecades<kFma, 0>(s);
    const __m128 inside = d.inside;
    const __m128 mantissa = d.mantissa;
    const __m128i e = d.exponent;
    outside = 15 & ~_mm_movemask_ps(inside);
    if constexpr (kFma) {
        return levelsFromSplit4(decadeLevels, mantissa, e, inside);
    }
    const __m128d offset = pd(kPass.indexOffset);
    const __m128d thousand = pd(kPass.thousand);
    const __m128i low =
        _mm_cvttpd_epi32(_mm_mul_pd(_mm_sub_pd(lanes::widen(mantissa), offset), thousand));
    const __m128i high = _mm_cvttpd_epi32(
        _mm_mul_pd(_mm_sub_pd(lanes::widen(_mm_movehl_ps(mantissa, mantissa)), offset), thousand));
    const __m128i index = _mm_and_si128(_mm_unpacklo_epi64(low, high), _mm_castps_si128(inside));
    const __m128 logs =
        _mm_movelh_ps(lanes::pair(tableLeft[_mm_cvtsi128_si32(index)],
                                  tableRight[_mm_cvtsi128_si32(_mm_srli_si128(index, 4))]),
                      lanes::pair(tableLeft[_mm_cvtsi128_si32(_mm_srli_si128(index, 8))],
                                  tableRight[_mm_cvtsi128_si32(_mm_srli_si128(index, 12))]));
    const __m128d twenty = pd(kPass.twenty);
    const __m128 lowLevels =
        lanes::round(_mm_mul_pd(_mm_add_pd(lanes::widen(logs), _mm_cvtepi32_pd(e)), twenty));
    const __m128 highLevels = lanes::round(_mm_mul_pd(
        _mm_add_pd(lanes::widen(_mm_movehl_ps(logs, logs)), _mm_cvtepi32_pd(_mm_srli_si128(e, 8))),
        twenty));
    return _mm_movelh_ps(lowLevels, highLevels);
}

// overThreshold on eight lanes (four frames); over4 holds both channels'
// magnitudes twice. AVX2 build only (a template, as si8).
template <bool kAvx2 = true>
QZ_STEP __m256 overThreshold8(__m256 side, __m128 over4) {
    return _mm256_cmp_ps(_mm256_and_ps(side, _mm256_castsi256_ps(si8(kPass.magnitude))),
                         _mm256_set_m128(over4, over4), _CMP_GT_OS);
}

// kernel::reductions on four lanes (two frames) from their levels, the
// guard left out where the caller knows it changes no reduction.
template <bool kFma>
QZ_STEP __m128 reductions4(__m128 level, __m128 over, __m128d threshold, __m128d range,
                           bool guarded) {
    __m128 red;
    if constexpr (kFma) {
        // Both frames in one register of doubles; a lane not above rounds +0
        // to +0.
        const __m256d threshold4 = _mm256_set_m128d(threshold, threshold);
        const __m256d range4 = _mm256_set_m128d(range, range);
        const __m256d wide = _mm256_cvtps_pd(level);
        const __m256d scaled = _mm256_mul_pd(_mm256_sub_pd(wide, threshold4), range4);
        red = _mm_and_ps(over, _mm256_cvtpd_ps(_mm256_and_pd(
                                   _mm256_cmp_pd(wide, threshold4, _CMP_GT_OS), scaled)));
    } else {
        const __m128d lowLevel = lanes::widen(level);
        const __m128d highLevel = lanes::widen(_mm_movehl_ps(level, level));
        const __m128 above =
            _mm_and_ps(over, _mm_movelh_ps(lanes::narrowMask(_mm_cmpgt_pd(lowLevel, threshold)),
                                           lanes::narrowMask(_mm_cmpgt_pd(highLevel, threshold))));
        red = _mm_and_ps(
            above,
            _mm_movelh_ps(lanes::round(_mm_mul_pd(_mm_sub_pd(lowLevel, threshold), range)),
                          lanes::round(_mm_mul_pd(_mm_sub_pd(highLevel, threshold), range))));
    }
    if (guarded) red = guardCarried4(red);
    return _mm_min_ps(ps(kPass.one), red);
}

// The last sums of two frames whose factors were formed (a NaN pattern
// matches no sum), and those factors. AVX2 build only.
struct WideFactors {
    __m128i sums = _mm_set1_epi32(-1);
    __m256d factors = _mm256_setzero_pd();
};

// gainFactors of four sums (two frames) in one register, kept with the
// sums. AVX2 build only (a template, so that the build without AVX never
// forms it). Its steps are gainFactors' with some of their roundings left
// out by fused multiply-adds: n the integer nearest t 256 / ln 2 itself,
// n ln 2 / 256 subtracted exactly, and the cubic with two roundings fewer.
// Each rounding left is one gainFactors makes on the same value, so the
// factor stays within the bound kMidpointMargin allows for; where a
// product is accepted, it rounds to the same float.
template <bool kAvx2 = true>
QZ_STEP void formFactors4(WideFactors& cache, __m128 sum) {
    cache.sums = _mm_castps_si128(sum);
    const __m256d sd = _mm256_cvtps_pd(sum);
    const __m256d shifter = pd4(kPass.roundShifter);
    const __m256d shifted = _mm256_fmadd_pd(sd, pd4(kPass.sumToSteps), shifter);
    const __m256i ki = _mm256_castpd_si256(shifted);  // low bits: n
    const __m256d steps = _mm256_sub_pd(shifted, shifter);
    const __m256d r =
        _mm256_fnmadd_pd(steps, pd4(kPass.ln2Step), _mm256_mul_pd(sd, pd4(kPass.sumToExponent)));
    // (1 + r) + r^2 (1/2 + r/6)
    const __m256d p =
        _mm256_fmadd_pd(_mm256_mul_pd(r, r), _mm256_fmadd_pd(r, pd4(kPass.sixth), pd4(kPass.half)),
                        _mm256_add_pd(pd4(kPass.unit), r));
    const __m256i index = _mm256_and_si256(ki, si8(kPass.tableIndex));
    const __m256d entries =
        _mm256_i64gather_pd(kExp2Table, index, static_cast<int>(sizeof(double)));
    const __m256i whole = _mm256_andnot_si256(si8(kPass.tableIndex), ki);
    const __m256d scale = _mm256_castsi256_pd(
        _mm256_add_epi64(_mm256_castpd_si256(entries), _mm256_slli_epi64(whole, 44)));
    cache.factors = _mm256_mul_pd(scale, p);
}

// The low word of each of four doubles all ones where the product's dropped
// bits are not within kMidpointMargin of half a float unit (the high words
// mean nothing). AVX2 only (a template, so that the build without AVX never
// forms it).
template <bool kAvx2 = true>
QZ_STEP __m256i farFromMidpointsMask(__m256d product) {
    const __m256i fromMargin =
        _mm256_and_si256(_mm256_sub_epi32(_mm256_castpd_si256(product), si8(kPass.marginOffset)),
                         si8(kPass.droppedBits));
    return _mm256_cmpgt_epi32(fromMargin, si8(kPass.marginWidth));
}

// The same for two doubles: bits 0 and 2.
QZ_STEP int farFromMidpoints(__m128d product) {
    const __m128i fromMargin = _mm_and_si128(
        _mm_sub_epi32(_mm_castpd_si128(product), si(kPass.marginOffset)), si(kPass.droppedBits));
    return _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(fromMargin, si(kPass.marginWidth))));
}

// The last sums of two frames whose factors were formed, and those factors,
// in the build without AVX.
struct PairFactors {
    __m128i sums = _mm_set1_epi32(-1);
    __m128d first = _mm_setzero_pd(), second = _mm_setzero_pd();
};

// gainTimesPair for two frames at once (lanes 0 and 1 the first, 2 and 3 the
// second), the factors formed only where the four sums changed. AVX2 build
// only (a template, as formFactors4).
template <bool kAvx2 = true>
QZ_STEP __m128 gainTimesFour(__m128 sum, __m128 x, WideFactors& cache, int& fallback) {
    const __m128i sumBits = _mm_castps_si128(sum);
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(sumBits, cache.sums)) != 0xffff) formFactors4(cache, sum);
    const __m256d product = _mm256_mul_pd(cache.factors, _mm256_cvtps_pd(x));
    const __m256d size = _mm256_andnot_pd(pd4(kPass.signDouble), product);
    const __m256d normal = _mm256_and_pd(_mm256_cmp_pd(size, pd4(kPass.normalLow), _CMP_GE_OQ),
                                         _mm256_cmp_pd(size, pd4(kPass.normalHigh), _CMP_LT_OQ));
    const __m256i fromMargin =
        _mm256_and_si256(_mm256_sub_epi32(_mm256_castpd_si256(product), si8(kPass.marginOffset)),
                         si8(kPass.droppedBits));
    // The low half of each double holds the dropped bits that matter.
    const __m256i far = _mm256_shuffle_epi32(_mm256_cmpgt_epi32(fromMargin, si8(kPass.marginWidth)),
                                             _MM_SHUFFLE(2, 2, 0, 0));
    const int safe = _mm256_movemask_pd(_mm256_and_pd(_mm256_castsi256_pd(far), normal));
    const __m128 magnitude = _mm_and_ps(sum, ps(kPass.magnitude));
    const int fast = _mm_movemask_ps(_mm_cmplt_ps(magnitude, ps(kPass.fastSumLimit)));
    const __m128 unchanged = _mm_cmpeq_ps(sum, _mm_setzero_ps());
    const int silent = _mm_movemask_ps(_mm_cmpeq_ps(x, _mm_setzero_ps()));
    fallback = 15 & ~(_mm_movemask_ps(unchanged) | (fast & (safe | silent)));
    return _mm_blendv_ps(_mm256_cvtpd_ps(product), x, unchanged);
}

// Shortcut (plain gains): gainTimesFour on four plain sums (+0, or of a
// magnitude from the guard's range up to below kPass.plainSumLimit) and
// plain inputs, where no product can leave the normal range, so only the
// midpoint test is left. False where a lane lies near a midpoint: that lane
// needs the channel's own conversion (the midpoint fallback). AVX2 build
// only (a template, as formFactors4).
template <bool kAvx2 = true>
QZ_STEP bool plainGainTimesFour(__m128 sum, __m128 x, WideFactors& cache, __m128& y) {
    const __m128i changed = _mm_xor_si128(_mm_castps_si128(sum), cache.sums);
    if (!_mm_testz_si128(changed, changed)) formFactors4(cache, sum);
    const __m256d product = _mm256_mul_pd(cache.factors, _mm256_cvtps_pd(x));
    y = _mm256_cvtpd_ps(product);
    // Every lane far from a midpoint: one test, the lanes only where not.
    const __m256i farLanes = farFromMidpointsMask(product);
    const int far = _mm256_testc_si256(farLanes, si8(kPass.lowWords))
                        ? 0x55
                        : _mm256_movemask_ps(_mm256_castsi256_ps(farLanes));
    return (far & 0x55) == 0x55;
}

// The same in the build without AVX, the factors of each frame formed
// where its sums changed.
QZ_STEP bool plainGainTimesFour(__m128 sum, __m128 x, PairFactors& cache, __m128& y) {
    const __m128i sumBits = _mm_castps_si128(sum);
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(sumBits, cache.sums)) != 0xffff) {
        cache.sums = sumBits;
        cache.first = gainFactors(sum);
        cache.second = gainFactors(_mm_movehl_ps(sum, sum));
    }
    const __m128d low = _mm_mul_pd(cache.first, lanes::widen(x));
    const __m128d high = _mm_mul_pd(cache.second, lanes::widen(_mm_movehl_ps(x, x)));
    y = _mm_movelh_ps(lanes::round(low), lanes::round(high));
    return ((farFromMidpoints(low) | farFromMidpoints(high) << 4) & 0x55) == 0x55;
}

}  // namespace QZ_ISA_NAMESPACE
}  // namespace kernel

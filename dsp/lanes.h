// Two channels side by side in SSE2 registers: lane 0 left, lane 1 right.
// Packed IEEE add, sub, mul and conversions give each lane exactly the
// scalar result, so a lane computes what the one-channel code computes.
#pragma once

#include <emmintrin.h>

#include "dsp/numerics.h"

namespace lanes {
inline namespace QZ_ISA_NAMESPACE {

// Float pairs live in the low two lanes of an __m128, double pairs fill an __m128d.
QZ_STEP __m128 pair(float left, float right) {
    return _mm_unpacklo_ps(_mm_set_ss(left), _mm_set_ss(right));
}

QZ_STEP __m128 load2(const float* p) {
    return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}

QZ_STEP void store2(float* p, __m128 v) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_castps_si128(v));
}

QZ_STEP float left(__m128 v) {
    return _mm_cvtss_f32(v);
}

QZ_STEP float right(__m128 v) {
    return _mm_cvtss_f32(_mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1)));
}

QZ_STEP __m128d widen(__m128 v) {
    return _mm_cvtps_pd(v);
}

// float(v) per lane, rounding to nearest as static_cast<float> does.
QZ_STEP __m128 round(__m128d v) {
    return _mm_cvtpd_ps(v);
}

// Lanes that are NaN or infinite: a mask, then its bits for lanes 0 and 1.
QZ_STEP __m128 nonFiniteMask(__m128 v) {
    const __m128i exponentMask = _mm_set1_epi32(static_cast<int>(numerics::kExponentBits));
    const __m128i exponent = _mm_and_si128(_mm_castps_si128(v), exponentMask);
    return _mm_castsi128_ps(_mm_cmpeq_epi32(exponent, exponentMask));
}

QZ_STEP int nonFinite(__m128 v) {
    return _mm_movemask_ps(nonFiniteMask(v)) & 3;
}

// NaN and infinite lanes become +0.
QZ_STEP __m128 finiteOrZero(__m128 v) {
    return _mm_andnot_ps(nonFiniteMask(v), v);
}

QZ_STEP __m128 select(__m128 mask, __m128 a, __m128 b) {
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}

// A double compare mask (64-bit lanes) as a float lane mask.
QZ_STEP __m128 narrowMask(__m128d mask) {
    const __m128 m = _mm_castpd_ps(mask);
    return _mm_shuffle_ps(m, m, _MM_SHUFFLE(2, 0, 2, 0));
}

// float(float(v + g) - g) with g = 1e-18f. It is v itself for +0 and from
// 2^-30 up, which the one-lane guard skips; here every lane takes the sum.
QZ_STEP __m128 guard(__m128 v) {
    const __m128d g = _mm_set1_pd(numerics::widen(numerics::kGuard));
    return round(_mm_sub_pd(widen(round(_mm_add_pd(widen(v), g))), g));
}

}  // namespace QZ_ISA_NAMESPACE
}  // namespace lanes

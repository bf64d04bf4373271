// Two channels side by side in SSE2 registers: lane 0 left, lane 1 right.
// Packed IEEE add, sub, mul and conversions give each lane exactly the
// scalar result, so a lane computes what the one-channel code computes.
#pragma once

#include <emmintrin.h>

#include "dsp/numerics.h"

namespace lanes {

// Float pairs live in the low two lanes of an __m128, double pairs fill an __m128d.
inline __m128 pair(float left, float right) {
    return _mm_unpacklo_ps(_mm_set_ss(left), _mm_set_ss(right));
}

inline __m128 load2(const float* p) {
    return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}

inline void store2(float* p, __m128 v) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_castps_si128(v));
}

inline float left(__m128 v) {
    return _mm_cvtss_f32(v);
}

inline float right(__m128 v) {
    return _mm_cvtss_f32(_mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1)));
}

inline void storeSplit(float* l, float* r, __m128 v) {
    _mm_store_ss(l, v);
    _mm_store_ss(r, _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1)));
}

inline __m128d widen(__m128 v) {
    return _mm_cvtps_pd(v);
}

// float(v) per lane, rounding to nearest as static_cast<float> does.
inline __m128 round(__m128d v) {
    return _mm_cvtpd_ps(v);
}

// Lanes that are NaN or infinite: a mask, then its bits for lanes 0 and 1.
inline __m128 nonFiniteMask(__m128 v) {
    const __m128i exponentMask = _mm_set1_epi32(static_cast<int>(numerics::kExponentBits));
    const __m128i exponent = _mm_and_si128(_mm_castps_si128(v), exponentMask);
    return _mm_castsi128_ps(_mm_cmpeq_epi32(exponent, exponentMask));
}

inline int nonFinite(__m128 v) {
    return _mm_movemask_ps(nonFiniteMask(v)) & 3;
}

// NaN and infinite lanes become +0.
inline __m128 finiteOrZero(__m128 v) {
    return _mm_andnot_ps(nonFiniteMask(v), v);
}

inline __m128 select(__m128 mask, __m128 a, __m128 b) {
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}

// v < bound ? bound : v, and v > bound ? bound : v: a NaN v stays.
inline __m128 atLeast(__m128 bound, __m128 v) {
    return _mm_max_ps(bound, v);
}

inline __m128 atMost(__m128 bound, __m128 v) {
    return _mm_min_ps(bound, v);
}

// A double compare mask (64-bit lanes) as a float lane mask.
inline __m128 narrowMask(__m128d mask) {
    const __m128 m = _mm_castpd_ps(mask);
    return _mm_shuffle_ps(m, m, _MM_SHUFFLE(2, 0, 2, 0));
}

inline int bitsOf(__m128 mask) {
    return _mm_movemask_ps(mask) & 3;
}

// float(float(v + g) - g) with g = 1e-18f. It is v itself for +0 and from
// 2^-30 up, which the one-lane guard skips; here every lane takes the sum.
inline __m128 guard(__m128 v) {
    const __m128d g = _mm_set1_pd(numerics::widen(numerics::kGuard));
    return round(_mm_sub_pd(widen(round(_mm_add_pd(widen(v), g))), g));
}

// guard for a value the next step depends on (lanes 0 and 1): the sum runs
// only when a lane is neither +0 nor from 2^-30 up, which keeps its latency
// off the recurrence.
inline __m128 guardCarried(__m128 v) {
    const __m128i bits = _mm_castps_si128(v);
    const __m128i exponent =
        _mm_and_si128(bits, _mm_set1_epi32(static_cast<int>(numerics::kExponentBits)));
    const __m128i small =
        _mm_cmplt_epi32(exponent, _mm_set1_epi32(static_cast<int>(numerics::kGuardIdentityBits)));
    const __m128i positiveZero = _mm_cmpeq_epi32(bits, _mm_setzero_si128());
    if ((_mm_movemask_ps(_mm_castsi128_ps(_mm_andnot_si128(positiveZero, small))) & 3) == 0) {
        return v;
    }
    return guard(v);
}

// A peak that decays by float(peak * decay) unless v is above it; a select by
// mask, as whether a sample sets a new peak is random for most material.
inline __m128 follow(__m128 peak, __m128 v, __m128d decay) {
    const __m128 decayed = round(_mm_mul_pd(widen(peak), decay));
    return select(_mm_cmplt_ps(peak, v), v, decayed);
}

}  // namespace lanes

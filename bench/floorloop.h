// The floor: per frame, both channels in the two lanes, only the recursions
// the product has to run in order, each in the cheapest exact form:
// - both sections summed in double in the prescribed order, the feedback
//   terms fused where FMA exists (a float times a float is exact in double,
//   so one rounding of product plus sum is the separate add's rounding), the
//   flush of results below the smallest normal float decided before rounding;
// - the window sum and the meter in float arithmetic (float(a + b),
//   float(a - b) and float(a * b) of floats are the float operations);
// - the five followers, merged by max, the guards taken by branch only, and
//   looked at only in blocks where a follower starts low enough to need one.
// The reductions entering the window come ready made (the level is not a
// recursion), and the output takes no gain.
// Included by one file per instruction set, which are built for it.
#pragma once

#include <immintrin.h>

#include <cmath>
#include <vector>

#include "bench/benchsignal.h"

namespace bench {

struct FloorInputs {
    double coefficients[2][5];      // high-pass then low-pass: b0 b1 b2 fb1 fb2
    std::vector<float> reductions;  // the band-pass setting's, left and right interleaved
    int windowLength;
};

const FloorInputs& floorInputs();

namespace floorpass {

struct Section {
    __m128d b0, b1, b2, fb1, fb2, x1, x2, y1, y2;
};

template <bool kFma>
inline __m128d feedback(__m128d acc, __m128d c, __m128d y) {
    if constexpr (kFma) {
        return _mm_fmadd_pd(c, y, acc);
    } else {
        return _mm_add_pd(acc, _mm_mul_pd(c, y));
    }
}

template <bool kFma>
inline __m128d step(Section& s, __m128d x) {
    const __m128d acc =
        _mm_add_pd(_mm_add_pd(_mm_mul_pd(s.b0, x), _mm_mul_pd(s.b1, s.x1)), _mm_mul_pd(s.b2, s.x2));
    __m128d v = feedback<kFma>(feedback<kFma>(acc, s.fb1, s.y1), s.fb2, s.y2);
    // |v| below 2^-126 - 2^-150 rounds to a float with a zero exponent.
    const __m128d size = _mm_andnot_pd(_mm_set1_pd(-0.0), v);
    v = _mm_and_pd(v, _mm_cmpge_pd(size, _mm_set1_pd(0x1p-126 - 0x1p-150)));
    const __m128d y = _mm_cvtps_pd(_mm_cvtpd_ps(v));
    s.x2 = s.x1;
    s.x1 = x;
    s.y2 = s.y1;
    s.y1 = y;
    return y;
}

template <bool kFma>
inline __m128 select(__m128 mask, __m128 a, __m128 b) {
    if constexpr (kFma) {
        return _mm_blendv_ps(b, a, mask);
    } else {
        return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
    }
}

// Neither +0 nor from 2^-30 up, in either lane: the guard would change it.
inline bool needsGuard(__m128 v) {
    const __m128i bits = _mm_castps_si128(v);
    const __m128i exponent = _mm_and_si128(bits, _mm_set1_epi32(0x7f800000));
    const __m128i small = _mm_cmplt_epi32(exponent, _mm_set1_epi32(97 << 23));
    const __m128i zero = _mm_cmpeq_epi32(bits, _mm_setzero_si128());
    return (_mm_movemask_ps(_mm_castsi128_ps(_mm_andnot_si128(zero, small))) & 3) != 0;
}

inline __m128 guard(__m128 v) {
    const __m128d g = _mm_set1_pd(static_cast<double>(1e-18f));
    return _mm_cvtpd_ps(_mm_sub_pd(_mm_cvtps_pd(_mm_cvtpd_ps(_mm_add_pd(_mm_cvtps_pd(v), g))), g));
}

template <bool kFma>
void loop(benchmark::State& state) {
    const FloorInputs& f = floorInputs();
    const Stereo& in = testSignal();
    std::vector<float> ring(2 * static_cast<std::size_t>(f.windowLength)), outL(kBlock),
        outR(kBlock);
    Section sections[2];
    for (int k = 0; k < 2; ++k) {
        const double* c = f.coefficients[k];
        const __m128d z = _mm_setzero_pd();
        sections[k] = {_mm_set1_pd(c[0]),
                       _mm_set1_pd(c[1]),
                       _mm_set1_pd(c[2]),
                       _mm_set1_pd(c[3]),
                       _mm_set1_pd(c[4]),
                       z,
                       z,
                       z,
                       z};
    }
    const __m128d decay = _mm_set1_pd(1.0 / std::pow(10.0, 1.0 / 48000.0));
    const __m128 meterScale = _mm_set1_ps(-0.001f), one = _mm_set1_ps(1.0f);
    const __m128 zero = _mm_setzero_ps(), sign = _mm_set1_ps(-0.0f);
    const __m128 master = _mm_set1_ps(1.0f);
    __m128 sum = zero, meter = zero, inPeaks = zero, outPeaks = zero, reductionPeak = zero;
    int pos = 0;
    auto follow = [&](__m128 peak, __m128 v) {
        const __m128 decayed = _mm_cvtpd_ps(_mm_mul_pd(_mm_cvtps_pd(peak), decay));
        return select<kFma>(_mm_cmplt_ps(peak, v), v, decayed);
    };
    auto louder = [](__m128 p) { return _mm_max_ss(p, _mm_shuffle_ps(p, p, 0x55)); };
    for (auto _ : state) {
        for (int block = 0; block + kBlock <= kFrames; block += kBlock) {
            const float* l = in.left.data() + block;
            const float* r = in.right.data() + block;
            const float* reductions = f.reductions.data() + 2 * block;
            // From 2^-29 up a follower cannot fall into the guard's range
            // within a block (at least 0.999 per frame for 512 frames), so
            // the guards are only looked at in blocks that start lower.
            const __m128 lowest = _mm_min_ss(_mm_min_ps(inPeaks, outPeaks), reductionPeak);
            const bool guarded =
                _mm_cvtss_f32(_mm_min_ss(lowest, _mm_shuffle_ps(lowest, lowest, 0x55))) < 0x1p-29f;
            for (int i = 0; i < kBlock; ++i) {
                const __m128 x = _mm_unpacklo_ps(_mm_set_ss(l[i]), _mm_set_ss(r[i]));
                const __m128d side =
                    step<kFma>(sections[1], step<kFma>(sections[0], _mm_cvtps_pd(x)));
                const __m128 red = _mm_castsi128_ps(
                    _mm_loadl_epi64(reinterpret_cast<const __m128i*>(reductions + 2 * i)));
                float* slot = ring.data() + 2 * pos;
                const __m128 old =
                    _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<__m128i*>(slot)));
                _mm_storel_epi64(reinterpret_cast<__m128i*>(slot), _mm_castps_si128(red));
                if (++pos == f.windowLength) pos = 0;
                const __m128 s = _mm_sub_ps(_mm_add_ps(sum, red), old);
                const __m128 grows = _mm_cmplt_ps(meter, _mm_xor_ps(s, sign));
                meter = select<kFma>(grows, _mm_mul_ps(s, meterScale), meter);
                sum = needsGuard(s) ? guard(s) : s;
                meter = _mm_min_ps(one, _mm_max_ps(zero, meter));
                const __m128 result = _mm_sub_ps(one, meter);
                // The side-chain stands in for the gain, which is no recursion.
                const __m128 o = _mm_mul_ps(master, _mm_add_ps(x, _mm_cvtpd_ps(side)));
                _mm_store_ss(outL.data() + i, o);
                _mm_store_ss(outR.data() + i, _mm_shuffle_ps(o, o, 0x55));
                const __m128 a = _mm_sub_ps(one, result);
                inPeaks = louder(follow(inPeaks, x));
                reductionPeak = follow(reductionPeak, louder(a));
                outPeaks = louder(follow(outPeaks, o));
                if (guarded &&
                    (needsGuard(inPeaks) || needsGuard(outPeaks) || needsGuard(reductionPeak))) {
                    inPeaks = guard(inPeaks);
                    outPeaks = guard(outPeaks);
                    reductionPeak = guard(reductionPeak);
                }
            }
            benchmark::DoNotOptimize(outL.data());
            benchmark::ClobberMemory();
        }
    }
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(inPeaks);
    benchmark::DoNotOptimize(outPeaks);
    benchmark::DoNotOptimize(reductionPeak);
    setFrameCounters(state);
}

}  // namespace floorpass
}  // namespace bench

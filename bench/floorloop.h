// The floor: per frame, both channels in the two lanes, only the recursions
// the product has to run in order, each in the cheapest exact form:
// - both sections as the kernel steps them (kernel::sectionStep, unchecked):
//   summed in double in the prescribed order, the feedback terms fused where
//   FMA exists, the flush of results below the smallest normal float decided
//   beside the rounding;
// - the window sum, the meter and the five followers as the kernel steps
//   them, the followers merged by max, their guards taken by branch only and
//   looked at only in blocks where a follower starts low enough to need one.
// The reductions entering the window come ready made (the level is not a
// recursion), and the output takes no gain.
// Included by one file per instruction set, which are built for it.
#pragma once

#include <immintrin.h>

#include <cmath>
#include <vector>

#include "bench/benchsignal.h"
#include "dsp/channelkernel.h"

namespace bench {

struct FloorInputs {
    double coefficients[2][5];      // high-pass then low-pass: b0 b1 b2 fb1 fb2
    std::vector<float> reductions;  // the band-pass setting's, left and right interleaved
    int windowLength;
};

const FloorInputs& floorInputs();

namespace floorpass {

// The kernel's own filter step, unchecked (the test signal cannot overflow).
using Section = kernel::SectionTwo;

template <bool kFma>
inline __m128d step(Section& s, __m128d x) {
    return kernel::sectionStep<kFma, false>(s, x);
}

using kernel::guardMatters;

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
    const __m128 one = _mm_set1_ps(1.0f), zero = _mm_setzero_ps();
    const __m128 master = _mm_set1_ps(1.0f);
    __m128 sum = zero, meter = zero, inPeaks = zero, outPeaks = zero, reductionPeak = zero;
    int pos = 0;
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
                const __m128 s = kernel::windowSum(sum, red, old);
                meter = kernel::meterFollow<kFma>(meter, s);
                sum = kernel::guardCarried(s);
                const __m128 result = kernel::meterResult(meter);
                // The side-chain stands in for the gain, which is no recursion.
                const __m128 o = _mm_mul_ps(master, _mm_add_ps(x, _mm_cvtpd_ps(side)));
                _mm_store_ss(outL.data() + i, o);
                _mm_store_ss(outR.data() + i, _mm_shuffle_ps(o, o, 0x55));
                const __m128 a = _mm_sub_ps(one, result);
                inPeaks = kernel::raiseLeft(kernel::follow<kFma>(inPeaks, x, decay));
                reductionPeak = kernel::follow<kFma>(reductionPeak, kernel::raiseLeft(a), decay);
                outPeaks = kernel::raiseLeft(kernel::follow<kFma>(outPeaks, o, decay));
                if (guarded && (guardMatters(inPeaks) || guardMatters(outPeaks) ||
                                guardMatters(reductionPeak))) {
                    inPeaks = lanes::guard(inPeaks);
                    outPeaks = lanes::guard(outPeaks);
                    reductionPeak = lanes::guard(reductionPeak);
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

// The fused stereo pass: the channel's steps (dsp/channelkernel.h) on both
// channels at once, frame after frame with every recursion held in
// registers, and the exact shortcuts that make it fast. Included once per
// instruction set by a file built for it (fusedpair_sse2.cpp,
// fusedpair_avx2.cpp); everything here has internal linkage, and the shared
// helpers it calls are that instruction set's own copies (dsp/isa.h).
//
// Lane 0 is the left channel, lane 1 the right. The shortcuts, each exact:
// - Level only above the threshold's magnitude (kernel::overThreshold).
// - Gain factors reused while the window sum is unchanged
//   (kernel::reusedFactors; two frames at once: gainTimesFour).
// - Plain pairs (plainPair): inputs, sums and master gain in ranges where no
//   guard or overflow can show; a lane near a rounding midpoint leaves them.
// - The midpoint fallback (kernel::gainTimesPair, gainTimesLanes).
// - Overflow resets: filters run unchecked and again checked where a group
//   ends non-finite (measureGroup); a window sum that overflows empties that
//   window and re-exchanges the group's later frames (windowStep).
// - Resting frames (restingFrames) and their follower alternation
//   (reductionResting), silence groups (silentGroup) and known-quiet windows
//   (quietWindows).
// - Followers unguarded from kPeakFloor within a chunk.
#pragma once

#include <immintrin.h>

#include <atomic>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "dsp/channelkernel.h"
#include "dsp/channelkernel_wide.h"
#include "dsp/fusedpair.h"
#include "dsp/numerics.h"
#include "dsp/orvideesser.h"
#include "dsp/passconstants.h"

// The pass is one loop body: every step in it is inlined (dsp/isa.h).
#define QZ_HOT_INLINE QZ_STEP
#define QZ_HOT_LAMBDA __attribute__((always_inline))

namespace {

using dsp::kPass;
using kernel::DecadeSplit;
using kernel::farFromMidpoints;
using kernel::farFromMidpointsMask;
using kernel::follow;
using kernel::follow4;
using kernel::formFactors4;
using kernel::gainFactors;
using kernel::gainTimesFour;
using kernel::gainTimesPair;
using kernel::guardCarried;
using kernel::guardCarried4;
using kernel::lanesOf;
using kernel::levelsFromSplit4;
using kernel::notFinite;
using kernel::PairFactors;
using kernel::pd;
using kernel::pd4;
using kernel::positiveZeros;
using kernel::ps;
using kernel::ps8;
using kernel::raiseLeft;
using kernel::selectLanes;
using kernel::si;
using kernel::si8;
using kernel::splitDecades;
using kernel::splitDecades8;
using kernel::tableLevels;
using kernel::tableLevels4;
using kernel::WideFactors;
using kernel::Window;

// Lanes whose magnitude lies from low up to below high.
QZ_HOT_INLINE __m128 magnitudesWithin(__m128 v, __m128 low, __m128 high) {
    const __m128 magnitude = _mm_and_ps(v, ps(kPass.magnitude));
    return _mm_and_ps(_mm_cmpge_ps(magnitude, low), _mm_cmplt_ps(magnitude, high));
}

// Lanes that are +0 or whose magnitude lies from low up to below high.
QZ_HOT_INLINE __m128 zeroOrWithin(__m128 v, __m128 low, __m128 high) {
    return _mm_or_ps(positiveZeros(v), magnitudesWithin(v, low, high));
}

// zeroOrWithin on eight lanes. AVX2 build only (a template, as si8).
template <bool kAvx2 = true>
QZ_HOT_INLINE __m256 zeroOrWithin8(__m256 v, __m256 low, __m256 high) {
    const __m256 zeros =
        _mm256_castsi256_ps(_mm256_cmpeq_epi32(_mm256_castps_si256(v), _mm256_setzero_si256()));
    const __m256 magnitude = _mm256_and_ps(v, _mm256_castsi256_ps(si8(kPass.magnitude)));
    return _mm256_or_ps(zeros, _mm256_and_ps(_mm256_cmp_ps(magnitude, low, _CMP_GE_OQ),
                                             _mm256_cmp_ps(magnitude, high, _CMP_LT_OQ)));
}

// The largest master gain a plain pair takes, as bits (2^16; the plug-in's
// is at most 10).
constexpr std::uint32_t kPlainMasterBits = 143u << 23;

// Both channels' section of one kind; the states are floats held widened.
struct Sections : kernel::SectionTwo {
    void load(const Biquad& l, const Biquad& r) {
        b0 = _mm_set_pd(r.b0, l.b0);
        b1 = _mm_set_pd(r.b1, l.b1);
        b2 = _mm_set_pd(r.b2, l.b2);
        fb1 = _mm_set_pd(r.fb1, l.fb1);
        fb2 = _mm_set_pd(r.fb2, l.fb2);
        x1 = _mm_set_pd(r.x1, l.x1);
        x2 = _mm_set_pd(r.x2, l.x2);
        y1 = _mm_set_pd(r.y1, l.y1);
        y2 = _mm_set_pd(r.y2, l.y2);
    }

    void store(Biquad& l, Biquad& r) const {
        double v[4][2];
        _mm_storeu_pd(v[0], x1);
        _mm_storeu_pd(v[1], x2);
        _mm_storeu_pd(v[2], y1);
        _mm_storeu_pd(v[3], y2);
        Biquad* q[2] = {&l, &r};
        for (int k = 0; k < 2; ++k) {
            q[k]->x1 = static_cast<float>(v[0][k]);
            q[k]->x2 = static_cast<float>(v[1][k]);
            q[k]->y1 = static_cast<float>(v[2][k]);
            q[k]->y2 = static_cast<float>(v[3][k]);
        }
    }

    // kernel::sectionStep on both channels.
    template <bool kFma, bool kChecked = true>
    QZ_HOT_INLINE __m128d step(__m128d x) {
        return kernel::sectionStep<kFma, kChecked>(*this, x);
    }
};

// The recursion's state of both channels' section, kept to run frames again.
struct SectionState {
    __m128d x1, x2, y1, y2;
};

QZ_HOT_INLINE SectionState stateOf(const Sections& s) {
    return {s.x1, s.x2, s.y1, s.y2};
}

QZ_HOT_INLINE void restore(Sections& s, const SectionState& k) {
    s.x1 = k.x1, s.x2 = k.x2, s.y1 = k.y1, s.y2 = k.y2;
}

// The AVX2 build's band-pass filters: both sections of both channels in the
// four lanes of one register (high-pass left, right, low-pass left, right),
// the low-pass two frames behind the high-pass, so one step runs frame
// k + 2's high-pass beside frame k's low-pass. Two frames behind, the
// low-pass's input comes from the step before last, and the chain from a
// high-pass output through the low-pass no longer holds up the next step.
// Only instantiated with AVX2.
template <bool kAvx2>
struct PackedSections : kernel::SectionFour {
    void load(const Sections& high, const Sections& low) {
        b0 = _mm256_set_m128d(low.b0, high.b0);
        b1 = _mm256_set_m128d(low.b1, high.b1);
        b2 = _mm256_set_m128d(low.b2, high.b2);
        fb1 = _mm256_set_m128d(low.fb1, high.fb1);
        fb2 = _mm256_set_m128d(low.fb2, high.fb2);
        x1 = _mm256_set_m128d(low.x1, high.x1);
        x2 = _mm256_set_m128d(low.x2, high.x2);
        y1 = _mm256_set_m128d(low.y1, high.y1);
        y2 = _mm256_set_m128d(low.y2, high.y2);
        older = newer = _mm_setzero_pd();
    }

    void store(Sections& high, Sections& low) const {
        high.x1 = _mm256_castpd256_pd128(x1);
        high.x2 = _mm256_castpd256_pd128(x2);
        high.y1 = _mm256_castpd256_pd128(y1);
        high.y2 = _mm256_castpd256_pd128(y2);
        low.x1 = _mm256_extractf128_pd(x1, 1);
        low.x2 = _mm256_extractf128_pd(x2, 1);
        low.y1 = _mm256_extractf128_pd(y1, 1);
        low.y2 = _mm256_extractf128_pd(y2, 1);
    }

    // Sections::step on four lanes.
    template <bool kChecked = true>
    QZ_HOT_INLINE __m256d step(__m256d x) {
        return kernel::sectionStep<true, kChecked>(*this, x);
    }

    // Frame k's high-pass alone (the low-pass lanes keep their state).
    QZ_HOT_INLINE void highOnly(__m128 x) {
        const __m256d keptX1 = x1, keptX2 = x2, keptY1 = y1, keptY2 = y2;
        const __m256d y = step(_mm256_castpd128_pd256(lanes::widen(x)));
        older = newer;
        newer = _mm256_castpd256_pd128(y);
        x1 = _mm256_blend_pd(x1, keptX1, 0xc);
        x2 = _mm256_blend_pd(x2, keptX2, 0xc);
        y1 = _mm256_blend_pd(y1, keptY1, 0xc);
        y2 = _mm256_blend_pd(y2, keptY2, 0xc);
    }

    // Frame k + 2's high-pass and frame k's low-pass; returns frame k's
    // side-chain, widened.
    template <bool kChecked = true>
    QZ_HOT_INLINE __m128d both(__m128 x) {
        const __m256d y =
            step<kChecked>(_mm256_insertf128_pd(_mm256_castpd128_pd256(lanes::widen(x)), older, 1));
        older = newer;
        newer = _mm256_castpd256_pd128(y);
        return _mm256_extractf128_pd(y, 1);
    }

    // The low-pass alone on a high-pass output (the high-pass lanes keep
    // their state); returns that frame's side-chain, widened.
    QZ_HOT_INLINE __m128d lowOnly(__m128d input) {
        const __m256d keptX1 = x1, keptX2 = x2, keptY1 = y1, keptY2 = y2;
        const __m256d y = step(_mm256_insertf128_pd(_mm256_setzero_pd(), input, 1));
        x1 = _mm256_blend_pd(x1, keptX1, 0x3);
        x2 = _mm256_blend_pd(x2, keptX2, 0x3);
        y1 = _mm256_blend_pd(y1, keptY1, 0x3);
        y2 = _mm256_blend_pd(y2, keptY2, 0x3);
        return _mm256_extractf128_pd(y, 1);
    }

    // The last two high-pass outputs: the low-pass's next inputs.
    __m128d older, newer;

    struct State {
        __m256d x1, x2, y1, y2;
    };
    QZ_HOT_INLINE State state() const { return {x1, x2, y1, y2}; }
    QZ_HOT_INLINE void restore(const State& k) { x1 = k.x1, x2 = k.x2, y1 = k.y1, y2 = k.y2; }
};

// Whether the guard leaves every reduction of the channel as it is. A
// reduction is float((level - threshold) * range) for a float level above
// the threshold, else +0; its magnitude does not fall as the level rises, so
// the least comes from the least float above the threshold: where that
// reduction is +0 or of magnitude 2^-30 or more, so is every other.
inline bool reductionsUnguarded(const dsp::FusedChannel& c) {
    float least = static_cast<float>(c.threshold);
    if (!(static_cast<double>(least) > c.threshold)) {
        std::uint32_t b = numerics::floatBits(least);
        if ((b & 0x7fffffffu) == 0) {
            b = 1;  // +0 or -0: the least subnormal
        } else if (b >> 31) {
            --b;  // a negative float: toward zero
        } else {
            ++b;
        }
        std::memcpy(&least, &b, sizeof(least));
    }
    const float reduction =
        static_cast<float>((static_cast<double>(least) - c.threshold) * c.range);
    const std::uint32_t b = numerics::floatBits(reduction);
    return b == 0 || (b & 0x7fffffffu) >= numerics::floatBits(dsp::kUnguarded);
}

inline std::uint32_t readingBits(const std::atomic<float>* bypass) {
    return numerics::floatBits(bypass->load(std::memory_order_relaxed));
}

// No peak follower can reach the guard's range within a chunk from
// kPeakFloor up: 2^-29 decayed by at least 0.999 per frame stays above 2^-30
// for 256 frames, by at least 0.9999 (every rate from 23 kHz) for 4096.
constexpr int kChunk = 256;
constexpr int kLongChunk = 4096;
constexpr double kLongChunkDecay = 0.9999;
constexpr float kPeakFloor = 0x1p-29f;

// What a pass carries from frame to frame, in registers.
struct PassState {
    Sections high, low;
    __m128 sum, meter;
    __m128 peaksIn, peaksOut, peakReduction;
    __m128 lastSide, lastReduction;
};

// kLoop: the instance's stereo loop (input guard, bypass, master gain,
// followers); otherwise the channels alone, with 1 - meter per frame.
// Frame q of a group's array (frames side by side), and frames j and j + 1
// (j even).
QZ_HOT_INLINE __m128 frameAt(const float* a, int q) {
    return _mm_loadu_ps(a + 2 * q);
}
QZ_HOT_INLINE __m128 pairAt(const float* a, int j) {
    return _mm_load_ps(a + 2 * j);
}
QZ_HOT_INLINE void storeFrame(float* a, int q, __m128 v) {
    _mm_storel_pi(reinterpret_cast<__m64*>(a + 2 * q), v);
}
QZ_HOT_INLINE void storePair(float* a, int j, __m128 v) {
    _mm_store_ps(a + 2 * j, v);
}
// Frames j to j + 7 from the eight left and eight right values. AVX2 build
// only (a template, as si8).
template <bool kAvx2 = true>
QZ_HOT_INLINE void storeFrames8(float* a, int j, __m256 left, __m256 right) {
    // Frames 0, 1, 4 and 5, then 2, 3, 6 and 7.
    const __m256 low = _mm256_unpacklo_ps(left, right);
    const __m256 high = _mm256_unpackhi_ps(left, right);
    _mm256_storeu_ps(a + 2 * j, _mm256_permute2f128_ps(low, high, 0x20));
    _mm256_storeu_ps(a + 2 * j + 8, _mm256_permute2f128_ps(low, high, 0x31));
}

template <bool kFma, bool kBandPass, bool kLoop, bool kGuardPeaks, bool kListen>
int chunk(dsp::FusedChannel& l, dsp::FusedChannel& r, const dsp::FusedFrames& frames, int from,
          int n, const dsp::FusedControls* controls, PassState& st) {
    // A copy: an output store may alias the caller's pointers, which would
    // then be read again after every one.
    const dsp::FusedFrames f = frames;
    constexpr bool kPacked = kFma && kBandPass;
    const __m128 over = lanes::pair(l.overMagnitude, r.overMagnitude);
    const __m128 over4 = _mm_movelh_ps(over, over);
    const bool unguardedReductions = reductionsUnguarded(l) && reductionsUnguarded(r);
    const __m128d threshold = _mm_set_pd(r.threshold, l.threshold);
    const __m128d range = _mm_set_pd(r.range, l.range);
    const __m128 listen =
        _mm_castsi128_ps(_mm_set_epi32(0, 0, r.listening ? -1 : 0, l.listening ? -1 : 0));
    const int listenLanes = lanesOf(listen);
    // Constants are read where they are used (kPass): kept in locals, they
    // would be held on the stack and copied about.
    const __m128 zero = _mm_setzero_ps();
    __m128d decay = _mm_setzero_pd();
    // The controls' fields in locals: the compiler keeps them in registers.
    const std::atomic<float>* bypassValue = nullptr;
    const std::atomic<float>* masterGain = nullptr;
    double peakDecay = 0.0;
    if constexpr (kLoop) {
        bypassValue = controls->bypass;
        masterGain = controls->masterGain;
        peakDecay = controls->peakDecay;
        decay = _mm_set1_pd(peakDecay);
    }
    Window wl{l.ring, l.ringPos, l.windowLength};
    Window wr{r.ring, r.ringPos, r.windowLength};
    // Held in locals: a float stored through an output pointer may alias
    // any __m128 in memory, so state left in st would be reloaded each frame.
    Sections high = st.high, low = st.low;
    __m128 sum = st.sum, meter = st.meter;
    // The input followers in lanes 0 and 1, the output followers in 2 and 3.
    __m128 peaks = _mm_movelh_ps(st.peaksIn, st.peaksOut), peakReduction = st.peakReduction;
    __m128 lastSide = st.lastSide, lastRed = st.lastReduction;
    kernel::GainFactors factors;
    // The same for two frames at once.
    std::conditional_t<kFma, WideFactors, PairFactors> wideFactors;
    const __m128 listen4 = _mm_movelh_ps(listen, listen);
    const int listenLanes4 = _mm_movemask_ps(listen4);
    const int end = from + n;
    int i = from;
    auto bypassed = [&]() QZ_HOT_LAMBDA {
        if constexpr (kLoop) {
            return bypassValue->load(std::memory_order_relaxed) >= 0.5f;
        } else {
            return false;
        }
    };
    // A NaN or infinite sample is taken as silence, then guarded.
    auto input = [&](int k) QZ_HOT_LAMBDA {
        __m128 v = lanes::pair(f.inLeft[k], f.inRight[k]);
        if constexpr (kLoop) v = kernel::inputGuard(v);
        return v;
    };
    // input for four frames from k, as two pairs of frames.
    auto inputs4 = [&](int k, float* x) QZ_HOT_LAMBDA {
        const __m128 left = _mm_loadu_ps(f.inLeft + k), right = _mm_loadu_ps(f.inRight + k);
        __m128 low = _mm_unpacklo_ps(left, right), high = _mm_unpackhi_ps(left, right);
        if constexpr (kLoop) {
            low = guardCarried4(_mm_andnot_ps(notFinite(low), low));
            high = guardCarried4(_mm_andnot_ps(notFinite(high), high));
        }
        storePair(x, 0, low);
        storePair(x, 2, high);
    };
    auto filtered = [&](__m128 v, auto checked) QZ_HOT_LAMBDA {
        constexpr bool kChecked = decltype(checked)::value;
        __m128d sideWide = high.template step<kFma, kChecked>(lanes::widen(v));
        if constexpr (kBandPass) sideWide = low.template step<kFma, kChecked>(sideWide);
        return lanes::round(sideWide);
    };
    struct Unpacked {
        struct State {};
    };
    using Packed = std::conditional_t<kPacked, PackedSections<kPacked>, Unpacked>;
    Packed packed;
    if constexpr (kPacked) packed.load(high, low);
    // The filter state before a group's frames, to run them again checked
    // where an unchecked step may have overflowed.
    typename Packed::State packedBefore;
    SectionState highBefore{}, lowBefore{};
    auto beginFilters = [&]() QZ_HOT_LAMBDA {
        if constexpr (kPacked) {
            packedBefore = packed.state();
        } else {
            highBefore = stateOf(high);
            if constexpr (kBandPass) lowBefore = stateOf(low);
        }
    };
    // In groups of frames, software-pipelined: while one group's window, gain
    // and followers run frame by frame, the next group's filters run beside
    // them, so the recursions of both stages overlap; a group's levels and
    // reductions come between. Bypass is read for every frame, before that
    // frame's filters run.
    constexpr int kGroup = 32;
    // Both sides of each frame side by side, frame q at floats 2q and 2q + 1,
    // so that two frames fill a register. Read as a register from frame q,
    // lanes 2 and 3 hold frame q + 1 (past the last frame, +0), which nothing
    // reads.
    struct Group {
        alignas(16) float x[2 * kGroup + 2], side[kPacked ? 2 : 2 * kGroup + 2];
        alignas(16) float red[2 * kGroup + 2], old[2 * kGroup + 2];
        // The AVX2 build's band-pass side-chains as it gives them, widened,
        // in place of side; rounded where they are read.
        alignas(32) double sideWide[kPacked ? 2 * kGroup : 2];
        int m;
        bool plain;  // every input plain
    };
    Group groups[2] = {};
    // Frame q's side-chains, and those of frames j and j + 1 (j even).
    auto sideOf = [&](const Group& g, int q) QZ_HOT_LAMBDA {
        if constexpr (kPacked) {
            return lanes::round(_mm_load_pd(g.sideWide + 2 * q));
        } else {
            return frameAt(g.side, q);
        }
    };
    auto sidePair = [&](const Group& g, int j) QZ_HOT_LAMBDA {
        if constexpr (kPacked) {
            return _mm256_cvtpd_ps(_mm256_load_pd(g.sideWide + 2 * j));
        } else {
            return pairAt(g.side, j);
        }
    };
    // The inputs of up to count frames from k, read ahead of their bypass
    // readings (reading a frame that turns out bypassed changes nothing).
    auto loadInputs = [&](Group& g, int k, int count) QZ_HOT_LAMBDA {
        int q = 0;
        bool plain = kLoop && count % 4 == 0;
        if constexpr (kLoop && kFma) {
            // Eight frames at a time: the same test, the same frames.
            for (; q + 8 <= count; q += 8) {
                const __m256 left = _mm256_loadu_ps(f.inLeft + k + q);
                const __m256 right = _mm256_loadu_ps(f.inRight + k + q);
                const __m256 low = ps8(kPass.unguarded), high = ps8(kPass.plainInputLimit);
                if (_mm256_movemask_ps(_mm256_and_ps(zeroOrWithin8(left, low, high),
                                                     zeroOrWithin8(right, low, high))) == 255) {
                    storeFrames8(g.x, q, left, right);
                    continue;
                }
                plain = false;
                inputs4(k + q, g.x + 2 * q);
                inputs4(k + q + 4, g.x + 2 * q + 8);
            }
        }
        for (; q + 4 <= count; q += 4) {
            if constexpr (kLoop) {
                // Plain inputs need neither the test for a non-finite nor the guard.
                const __m128 left = _mm_loadu_ps(f.inLeft + k + q);
                const __m128 right = _mm_loadu_ps(f.inRight + k + q);
                if (_mm_movemask_ps(_mm_and_ps(
                        zeroOrWithin(left, ps(kPass.unguarded), ps(kPass.plainInputLimit)),
                        zeroOrWithin(right, ps(kPass.unguarded), ps(kPass.plainInputLimit)))) ==
                    15) {
                    storePair(g.x, q, _mm_unpacklo_ps(left, right));
                    storePair(g.x, q + 2, _mm_unpackhi_ps(left, right));
                    continue;
                }
                plain = false;
            }
            inputs4(k + q, g.x + 2 * q);
        }
        for (; q < count; ++q) storeFrame(g.x, q, input(k + q));
        g.plain = plain;
    };
    // The filters of slot m of g.
    auto filterSlot = [&](Group& g, int m, auto checked) QZ_HOT_LAMBDA {
        constexpr bool kChecked = decltype(checked)::value;
        const __m128 v = frameAt(g.x, m);
        if constexpr (kPacked) {
            if (m < 2) {
                packed.highOnly(v);
            } else {
                _mm_store_pd(g.sideWide + 2 * (m - 2), packed.template both<kChecked>(v));
            }
        } else {
            storeFrame(g.side, m, filtered(v, checked));
        }
    };
    // filterSlot, unchecked; false where bypass is asked for.
    auto filterFrame = [&](Group& g, int m) QZ_HOT_LAMBDA {
        if (bypassed()) return false;
        filterSlot(g, m, std::false_type());
        return true;
    };
    // Two readings of bypass, both plainly not asking for it: their bits
    // ORed below those of 0.5 (each then a float from +0 below 0.5). Where
    // the test fails the frames read it again one by one.
    auto twoReadingsClear = [&]() QZ_HOT_LAMBDA {
        if constexpr (kLoop) {
            return (readingBits(bypassValue) | readingBits(bypassValue)) < 0x3f000000u;
        } else {
            return true;
        }
    };
    // Only the lanes over the magnitude need their exact level; the
    // others have no reduction.
    auto reductionOf = [&](__m128 side) {
        const __m128 overLanes = kernel::overThreshold(side, over);
        const int measured = lanesOf(overLanes);
        if (measured == 0) return zero;
        const __m128 level = kernel::levels<kFma>(l.logTable, r.logTable, side, measured);
        return kernel::reductions(level, overLanes, threshold, range);
    };
    // The filters of g done: the reductions of its frames.
    auto measureGroup = [&](Group& g) QZ_HOT_LAMBDA {
        // A step overflowed (the group started finite, so a last result
        // that is not finite says so): the group's filters again, checked.
        bool again;
        if constexpr (kPacked) {
            again = _mm256_movemask_pd(_mm256_cmp_pd(_mm256_sub_pd(packed.y1, packed.y1),
                                                     _mm256_setzero_pd(), _CMP_NEQ_UQ)) != 0;
        } else {
            __m128d last = high.y1;
            if constexpr (kBandPass) last = _mm_add_pd(last, low.y1);
            again = _mm_movemask_pd(_mm_cmpneq_pd(_mm_sub_pd(last, last), _mm_setzero_pd())) != 0;
        }
        if (again) {
            if constexpr (kPacked) {
                packed.restore(packedBefore);
            } else {
                restore(high, highBefore);
                if constexpr (kBandPass) restore(low, lowBefore);
            }
            for (int q = 0; q < g.m; ++q) filterSlot(g, q, std::true_type());
        }
        // In a local: a store to the arrays may alias g.m.
        const int frames = g.m;
        if constexpr (kPacked) {
            // The low-pass of the last two frames.
            if (frames >= 2) {
                _mm_store_pd(g.sideWide + 2 * (frames - 2), packed.lowOnly(packed.older));
            }
            if (frames >= 1) {
                _mm_store_pd(g.sideWide + 2 * (frames - 1), packed.lowOnly(packed.newer));
            }
        }
        // The reductions of four lanes (two frames) from their levels.
        auto reductions4 = [&](__m128 level, __m128 overLanes) QZ_HOT_LAMBDA {
            __m128 red;
            if constexpr (kFma) {
                // Both frames in one register of doubles; a lane not above
                // rounds +0 to +0.
                const __m256d threshold4 = _mm256_set_m128d(threshold, threshold);
                const __m256d range4 = _mm256_set_m128d(range, range);
                const __m256d wide = _mm256_cvtps_pd(level);
                const __m256d scaled = _mm256_mul_pd(_mm256_sub_pd(wide, threshold4), range4);
                red = _mm_and_ps(overLanes,
                                 _mm256_cvtpd_ps(_mm256_and_pd(
                                     _mm256_cmp_pd(wide, threshold4, _CMP_GT_OS), scaled)));
            } else {
                const __m128d lowLevel = lanes::widen(level);
                const __m128d highLevel = lanes::widen(_mm_movehl_ps(level, level));
                const __m128 above = _mm_and_ps(
                    overLanes,
                    _mm_movelh_ps(lanes::narrowMask(_mm_cmpgt_pd(lowLevel, threshold)),
                                  lanes::narrowMask(_mm_cmpgt_pd(highLevel, threshold))));
                red = _mm_and_ps(
                    above, _mm_movelh_ps(
                               lanes::round(_mm_mul_pd(_mm_sub_pd(lowLevel, threshold), range)),
                               lanes::round(_mm_mul_pd(_mm_sub_pd(highLevel, threshold), range))));
            }
            if (!unguardedReductions) red = guardCarried4(red);
            return _mm_min_ps(ps(kPass.one), red);
        };
        int j = 0;
        if constexpr (kFma) {
            // Four frames at a time: one decade split for eight lanes.
            for (; j + 4 <= frames; j += 4) {
                __m256 side;
                if constexpr (kPacked) {
                    side = _mm256_set_m128(_mm256_cvtpd_ps(_mm256_load_pd(g.sideWide + 2 * j + 4)),
                                           _mm256_cvtpd_ps(_mm256_load_pd(g.sideWide + 2 * j)));
                } else {
                    side = _mm256_loadu_ps(g.side + 2 * j);
                }
                const __m256 overLanes =
                    _mm256_cmp_ps(_mm256_and_ps(side, _mm256_castsi256_ps(si8(kPass.magnitude))),
                                  _mm256_set_m128(over4, over4), _CMP_GT_OS);
                const int measured = _mm256_movemask_ps(overLanes);
                if (measured == 0) {
                    _mm256_storeu_ps(g.red + 2 * j, _mm256_setzero_ps());
                    continue;
                }
                __m256 mantissa, inside;
                __m256i e;
                splitDecades8(side, mantissa, e, inside);
                if ((measured & ~_mm256_movemask_ps(inside)) != 0) {
                    // A lane over the magnitude but off the table: rare, so
                    // the four frames as levels does them.
                    for (int q = j; q < j + 4; ++q) storeFrame(g.red, q, reductionOf(sideOf(g, q)));
                    continue;
                }
                const __m128 low =
                    levelsFromSplit4(l.decadeLevels, _mm256_castps256_ps128(mantissa),
                                     _mm256_castsi256_si128(e), _mm256_castps256_ps128(inside));
                const __m128 high = levelsFromSplit4(
                    l.decadeLevels, _mm256_extractf128_ps(mantissa, 1),
                    _mm256_extracti128_si256(e, 1), _mm256_extractf128_ps(inside, 1));
                storePair(g.red, j, reductions4(low, _mm256_castps256_ps128(overLanes)));
                storePair(g.red, j + 2, reductions4(high, _mm256_extractf128_ps(overLanes, 1)));
            }
        }
        // Two frames at a time, where the table serves every lane that is over.
        for (; j + 2 <= frames; j += 2) {
            const __m128 side = sidePair(g, j);
            const __m128 overLanes = kernel::overThreshold(side, over4);
            const int measured = _mm_movemask_ps(overLanes);
            if (measured == 0) {
                storePair(g.red, j, zero);
                continue;
            }
            int outside;
            const __m128 level =
                tableLevels4<kFma>(l.logTable, r.logTable, l.decadeLevels, side, outside);
            if ((outside & measured) != 0) {
                // A lane over the magnitude but off the table (a quiet one just
                // under 10^-3): rare, so both frames as levels does them.
                storeFrame(g.red, j, reductionOf(sideOf(g, j)));
                storeFrame(g.red, j + 1, reductionOf(sideOf(g, j + 1)));
                continue;
            }
            storePair(g.red, j, reductions4(level, overLanes));
        }
        if (j < frames) storeFrame(g.red, j, reductionOf(sideOf(g, j)));
        // The values leaving the windows, four frames at a time where
        // neither window wraps within them.
        j = 0;
        if constexpr (kFma) {
            for (; j + 8 <= frames; j += 8) {
                if (wl.pos + 8 > wl.length || wr.pos + 8 > wr.length) break;
                const __m256 first = _mm256_loadu_ps(g.red + 2 * j);
                const __m256 second = _mm256_loadu_ps(g.red + 2 * j + 8);
                // One side's values of frames 0, 1, 4, 5, then 2, 3, 6, 7, put in order.
                auto inOrder = [](__m256 mixed) QZ_HOT_LAMBDA {
                    return _mm256_castpd_ps(
                        _mm256_permute4x64_pd(_mm256_castps_pd(mixed), _MM_SHUFFLE(3, 1, 2, 0)));
                };
                const __m256 oldLeft = wl.exchange8(
                    inOrder(_mm256_shuffle_ps(first, second, _MM_SHUFFLE(2, 0, 2, 0))));
                const __m256 oldRight = wr.exchange8(
                    inOrder(_mm256_shuffle_ps(first, second, _MM_SHUFFLE(3, 1, 3, 1))));
                storeFrames8(g.old, j, oldLeft, oldRight);
            }
        }
        for (; j + 4 <= frames; j += 4) {
            if (wl.pos + 4 > wl.length || wr.pos + 4 > wr.length) break;
            const __m128 first = pairAt(g.red, j);
            const __m128 second = pairAt(g.red, j + 2);
            const __m128 oldLeft =
                wl.exchange4(_mm_shuffle_ps(first, second, _MM_SHUFFLE(2, 0, 2, 0)));
            const __m128 oldRight =
                wr.exchange4(_mm_shuffle_ps(first, second, _MM_SHUFFLE(3, 1, 3, 1)));
            storePair(g.old, j, _mm_unpacklo_ps(oldLeft, oldRight));
            storePair(g.old, j + 2, _mm_unpackhi_ps(oldLeft, oldRight));
        }
        for (; j < frames; ++j) {
            g.old[2 * j] = wl.exchange(g.red[2 * j]);
            g.old[2 * j + 1] = wr.exchange(g.red[2 * j + 1]);
        }
    };
    // Window, meter, gain, output and followers of frame k, slot j of g.
    // The window and meter of slot j of g: the sum the gain takes, and
    // 1 - meter.
    struct WindowStep {
        __m128 sum, result;
    };
    auto windowStep = [&](Group& g, int j) QZ_HOT_LAMBDA {
        __m128 s = kernel::windowSum(sum, frameAt(g.red, j), frameAt(g.old, j));
        if (const int overflowed = lanesOf(notFinite(s))) {
            // A sum that is not finite would never leave the window again:
            // that side's window starts empty, and this frame sees a sum of 0.
            // The group's later frames, already exchanged, go into it anew.
            if (overflowed & 1) {
                wl.empty();
                for (int q = j + 1; q < g.m; ++q) g.old[2 * q] = wl.exchange(g.red[2 * q]);
            }
            if (overflowed & 2) {
                wr.empty();
                for (int q = j + 1; q < g.m; ++q) g.old[2 * q + 1] = wr.exchange(g.red[2 * q + 1]);
            }
            s = _mm_andnot_ps(notFinite(s), s);
        }
        meter = kernel::meterFollow<kFma>(meter, s);
        sum = guardCarried(s);
        return WindowStep{s, kernel::meterResult(meter)};
    };
    // The gain of one frame: its output before the master gain.
    auto gainOne = [&](__m128 s, __m128 bx, __m128 bside) QZ_HOT_LAMBDA {
        __m128 y;
        if constexpr (kListen) {
            y = bside;  // both sides listening: no gain at all
        } else if (lanesOf(_mm_cmpeq_ps(s, zero)) == 3) {
            y = listenLanes != 0 ? kernel::output<kFma>(listen, bside, bx) : bx;  // exp(0) bx is bx
        } else {
            y = kernel::gainTimesPair<kFma>(s, bx, factors, 3 & ~listenLanes);
            if (listenLanes != 0) y = kernel::output<kFma>(listen, bside, y);
        }
        return y;
    };
    // A follower cleared in this chunk: from then on the guards are needed.
    bool cleared = false;
    // Output and followers of frame k from its output before the master gain.
    auto emit = [&](int k, __m128 bx, __m128 y, __m128 result) QZ_HOT_LAMBDA {
        if constexpr (kLoop) {
            const __m128 o =
                _mm_mul_ps(_mm_set1_ps(masterGain->load(std::memory_order_relaxed)), y);
            _mm_store_ss(f.outLeft + k, o);
            _mm_store_ss(f.outRight + k, _mm_shuffle_ps(o, o, _MM_SHUFFLE(1, 1, 1, 1)));
            // max(1 - result left, 1 - result right), both in 0..1
            const __m128 ab = _mm_sub_ps(ps(kPass.one), result);
            const __m128 b = _mm_shuffle_ps(ab, ab, _MM_SHUFFLE(1, 1, 1, 1));
            peakReduction = follow<kFma>(peakReduction, _mm_max_ss(b, ab), decay);
            peaks = follow4<kFma>(peaks, _mm_movelh_ps(bx, o), peakDecay);
            // Merged: the left followers show the louder side (lanes 0 and 2
            // raised to 1 and 3; lanes 1 and 3 stay).
            peaks = _mm_max_ps(peaks, _mm_shuffle_ps(peaks, peaks, _MM_SHUFFLE(3, 3, 1, 1)));
            if (kGuardPeaks || cleared) {
                peaks = guardCarried4(peaks);
                peakReduction = guardCarried(peakReduction);
            }
            // An overflowed output would hold its meter at infinity. The
            // input followers only take finite values. Cleared to +0, an
            // output follower can take values the guard changes.
            if (_mm_movemask_ps(notFinite(peaks)) != 0) {
                peaks = _mm_andnot_ps(notFinite(peaks), peaks);
                cleared = true;
            }
        } else {
            _mm_store_ss(f.outLeft + k, y);
            _mm_store_ss(f.outRight + k, _mm_shuffle_ps(y, y, _MM_SHUFFLE(1, 1, 1, 1)));
            _mm_store_ss(f.resultsLeft + k, result);
            _mm_store_ss(f.resultsRight + k,
                         _mm_shuffle_ps(result, result, _MM_SHUFFLE(1, 1, 1, 1)));
        }
    };
    // Window, meter, gain, output and followers of frame k, slot j of g.
    auto outputFrame = [&](Group& g, int j, int k) QZ_HOT_LAMBDA {
        const __m128 bx = frameAt(g.x, j), bside = sideOf(g, j);
        const WindowStep w = windowStep(g, j);
        emit(k, bx, gainOne(w.sum, bx, bside), w.result);
    };
    // outputFrame on slots j and j + 1 where g's inputs are plain, no side
    // listens and both frames' window sums come out plain: then no guard or
    // overflow can show, and the gains need no range tests. False, with
    // nothing changed, where a sum is not plain, a gain lies near a midpoint
    // or the master gain is over 2^16 (the plug-in's is at most 10). It calls
    // no function.
    auto plainPair = [&](Group& g, int j, int k) QZ_HOT_LAMBDA {
        const float master = masterGain->load(std::memory_order_relaxed);
        // Above 2^16, negative or NaN: not plain.
        const bool plainMaster = numerics::floatBits(master) <= kPlainMasterBits;
        const __m128 first = kernel::windowSum(sum, frameAt(g.red, j), frameAt(g.old, j));
        const __m128 second =
            kernel::windowSum(first, frameAt(g.red, j + 1), frameAt(g.old, j + 1));
        const __m128 sums = _mm_movelh_ps(first, second);
        const __m128i sumBits = _mm_castps_si128(sums);
        const __m128 zeroSums = positiveZeros(sums);
        const __m128 within = magnitudesWithin(sums, ps(kPass.unguarded), ps(kPass.plainSumLimit));
        if (_mm_movemask_ps(_mm_or_ps(within, zeroSums)) != 15 || !plainMaster) return false;
        const __m128 x = pairAt(g.x, j);
        __m128 y = x;  // exp(0) x is x
        if (_mm_movemask_ps(zeroSums) != 15) {
            // The factor of a sum of +0 is 1, and its product exact.
            int far;
            if constexpr (kFma) {
                const __m128i changed = _mm_xor_si128(sumBits, wideFactors.sums);
                if (!_mm_testz_si128(changed, changed)) formFactors4(wideFactors, sums);
                const __m256d product = _mm256_mul_pd(wideFactors.factors, _mm256_cvtps_pd(x));
                y = _mm256_cvtpd_ps(product);
                // Every lane far from a midpoint: one test, the lanes only where not.
                const __m256i farLanes = farFromMidpointsMask(product);
                far = _mm256_testc_si256(farLanes, si8(kPass.lowWords))
                          ? 0x55
                          : _mm256_movemask_ps(_mm256_castsi256_ps(farLanes));
            } else {
                const bool same =
                    _mm_movemask_epi8(_mm_cmpeq_epi32(sumBits, wideFactors.sums)) == 0xffff;
                if (!same) {
                    wideFactors.sums = sumBits;
                    wideFactors.first = gainFactors(sums);
                    wideFactors.second = gainFactors(_mm_movehl_ps(sums, sums));
                }
                const __m128d low = _mm_mul_pd(wideFactors.first, lanes::widen(x));
                const __m128d high =
                    _mm_mul_pd(wideFactors.second, lanes::widen(_mm_movehl_ps(x, x)));
                far = farFromMidpoints(low) | farFromMidpoints(high) << 4;
                y = _mm_movelh_ps(lanes::round(low), lanes::round(high));
            }
            // A lane near a midpoint (rare) needs the channel's own
            // conversion: the pair goes the general way, which calls it.
            if ((far & 0x55) != 0x55) return false;
        }
        sum = second;
        // The meter is never below +0, and where it grows to a plain sum's
        // s * -0.001, that is above +0: only the bound at 1 can apply.
        auto meterStep = [&](__m128 s) QZ_HOT_LAMBDA {
            meter = _mm_min_ps(ps(kPass.one), kernel::meterFollow<kFma>(meter, s));
            return _mm_sub_ps(ps(kPass.one), meter);
        };
        const __m128 firstResult = meterStep(first);
        const __m128 results = _mm_movelh_ps(firstResult, meterStep(second));
        // Outputs: left of both frames, then right.
        const __m128 o = _mm_mul_ps(_mm_set1_ps(master), y);
        const __m128 sides = _mm_shuffle_ps(o, o, _MM_SHUFFLE(3, 1, 2, 0));
        _mm_storel_pi(reinterpret_cast<__m64*>(f.outLeft + k), sides);
        _mm_storeh_pi(reinterpret_cast<__m64*>(f.outRight + k), sides);
        // Each frame's max(1 - result left, 1 - result right) in lanes 0 and 2.
        const __m128 ab = _mm_sub_ps(ps(kPass.one), results);
        const __m128 louder = _mm_max_ps(_mm_shuffle_ps(ab, ab, _MM_SHUFFLE(3, 3, 1, 1)), ab);
        auto followers = [&](__m128 reductionLevel, __m128 levels) QZ_HOT_LAMBDA {
            peakReduction = follow<kFma>(peakReduction, reductionLevel, decay);
            peaks = follow4<kFma>(peaks, levels, peakDecay);
            peaks = _mm_max_ps(peaks, _mm_shuffle_ps(peaks, peaks, _MM_SHUFFLE(3, 3, 1, 1)));
            if constexpr (kGuardPeaks) {
                peaks = guardCarried4(peaks);
                peakReduction = guardCarried(peakReduction);
            }
        };
        // Plain inputs: every output finite.
        followers(louder, _mm_movelh_ps(x, o));
        followers(_mm_movehl_ps(louder, louder), _mm_shuffle_ps(x, o, _MM_SHUFFLE(3, 2, 3, 2)));
        return true;
    };
    // Whether the pairs of g may take plainPair: plain inputs, no side
    // listening, and no follower cleared in this chunk.
    auto plainGroup = [&](const Group& g) QZ_HOT_LAMBDA {
        if constexpr (kLoop && !kListen) {
            return g.plain && listenLanes == 0 && !cleared;
        } else {
            (void)g;
            return false;
        }
    };
    // outputFrame on slots j and j + 1, their gains formed together.
    auto generalPair = [&](Group& g, int j, int k) QZ_HOT_LAMBDA {
        if constexpr (kFma && !kListen) {
            const WindowStep first = windowStep(g, j);
            const WindowStep second = windowStep(g, j + 1);
            const __m128 sums = _mm_movelh_ps(first.sum, second.sum);
            const __m128 x = pairAt(g.x, j);
            __m128 y;
            if (_mm_movemask_ps(_mm_cmpeq_ps(sums, zero)) == 15) {
                y = x;  // exp(0) x is x
            } else {
                int fallback;
                y = gainTimesFour(sums, x, wideFactors, fallback);
                fallback &= ~listenLanes4;
                if (fallback != 0) y = kernel::gainTimesLanes(sums, x, y, fallback);
            }
            if (listenLanes != 0) {
                y = kernel::output<kFma>(listen4, sidePair(g, j), y);
            }
            emit(k, x, y, first.result);
            emit(k + 1, _mm_movehl_ps(x, x), _mm_movehl_ps(y, y), second.result);
        } else {
            outputFrame(g, j, k);
            outputFrame(g, j + 1, k + 1);
        }
    };
    auto outputPair = [&](Group& g, int j, int k) QZ_HOT_LAMBDA {
        if (plainGroup(g) && plainPair(g, j, k)) return;
        generalPair(g, j, k);
    };
    // outputPair with what plainGroup said of g, kept up to date.
    auto pairOut = [&](Group& g, int j, int k, bool& plain) QZ_HOT_LAMBDA {
        if (plain && plainPair(g, j, k)) return;
        generalPair(g, j, k);
        plain = plainGroup(g);
    };
    Group* cur = &groups[0];
    Group* next = &groups[1];
    const int first = end - i < kGroup ? end - i : kGroup;
    loadInputs(*cur, i, first);
    int m = 0;
    beginFilters();
    while (m < first && filterFrame(*cur, m)) ++m;
    bool stopped = m < first;
    cur->m = m;
    measureGroup(*cur);
    while (cur->m > 0) {
        // Only a full group can have a next one, so it fits beside.
        const int start = i + cur->m;
        const int room = stopped ? 0 : end - start < kGroup ? end - start : kGroup;
        loadInputs(*next, start, room);
        m = 0;
        beginFilters();
        // Two frames of each at a time: the gains of a pair go together.
        int j = 0;
        // Full groups with bypass plainly off, the common case, without
        // the bookkeeping for short ones.
        if (cur->m == kGroup && room == kGroup && twoReadingsClear()) {
            filterSlot(*next, 0, std::false_type());
            filterSlot(*next, 1, std::false_type());
            bool plain = plainGroup(*cur);
            pairOut(*cur, 0, i, plain);
            // A copy for the loop, which the compiler keeps in registers
            // (the filters' own fields go back to memory at every step).
            Packed local = packed;
            auto filterPair = [&](int q) QZ_HOT_LAMBDA {
                if constexpr (kPacked) {
                    _mm_store_pd(next->sideWide + 2 * (q - 2),
                                 local.template both<false>(frameAt(next->x, q)));
                    _mm_store_pd(next->sideWide + 2 * (q - 1),
                                 local.template both<false>(frameAt(next->x, q + 1)));
                } else {
                    storeFrame(next->side, q, filtered(frameAt(next->x, q), std::false_type()));
                    storeFrame(next->side, q + 1,
                               filtered(frameAt(next->x, q + 1), std::false_type()));
                }
            };
            // Bypass not plainly off: the frames from j go one by one.
            bool asked = false;
            j = 2;
            // While the pairs come out plain, a loop that calls nothing, so
            // that all registers serve it; a pair that is not plain steps
            // out of it for the general way.
            while (plain && j < kGroup) {
                for (; j < kGroup; j += 2) {
                    if (!twoReadingsClear()) {
                        asked = true;
                        break;
                    }
                    filterPair(j);
                    if (!plainPair(*cur, j, i + j)) break;
                }
                if (asked || j == kGroup) break;
                generalPair(*cur, j, i + j);
                plain = plainGroup(*cur);
                j += 2;
            }
            for (; j < kGroup && !asked; j += 2) {
                if (!twoReadingsClear()) break;
                filterPair(j);
                pairOut(*cur, j, i + j, plain);
            }
            packed = local;
            m = j;
        }
        for (; j + 2 <= cur->m; j += 2) {
            // The next group's slots j and j + 1, as far as room goes.
            if (j < room && !stopped) {
                if (!filterFrame(*next, j)) {
                    stopped = true;
                } else if (j + 1 == room) {
                    m = j + 1;
                } else if (!filterFrame(*next, j + 1)) {
                    m = j + 1;
                    stopped = true;
                } else {
                    m = j + 2;
                }
            }
            outputPair(*cur, j, i + j);
        }
        // An odd group is a short one, the last: it has no next group.
        if (j < cur->m) outputFrame(*cur, j, i + j);
        // The last frame's side-chain and reduction, which the channels keep.
        lastSide = sideOf(*cur, cur->m - 1);
        lastRed = frameAt(cur->red, cur->m - 1);
        next->m = m;
        measureGroup(*next);
        i = start;
        std::swap(cur, next);
    }
    if constexpr (kPacked) packed.store(high, low);
    l.ringPos = wl.pos;
    r.ringPos = wr.pos;
    st.high = high;
    st.low = low;
    st.sum = sum;
    st.meter = meter;
    st.peaksIn = peaks;
    st.peaksOut = _mm_movehl_ps(peaks, peaks);
    st.peakReduction = peakReduction;
    st.lastSide = lastSide;
    st.lastReduction = lastRed;
    return i - from;
}

// A follower that frames of silence leave as it is: +0, or settled where
// the guard brings it back after its fall (after audio the followers settle
// near 1e-21 and never reach +0).
inline bool settledPeak(float v, double decay) {
    const std::uint32_t b = numerics::floatBits(v);
    return b == 0 || numerics::floatBits(kernel::fallen(v, decay)) == b;
}

// The reduction follower in silence, the meters held: each frame it follows
// v, the larger of 1 - (1 - meter) of the two sides. With v = +0 it must be
// settled. Otherwise it falls from v and is raised back the next frame, so
// it rests where it is v or v's fall; after an odd number of frames it is
// the other one, which *other receives.
inline bool reductionResting(float meterLeft, float meterRight, float peak, double decay,
                             float* other) {
    auto shown = [](float meter) {
        const float result = static_cast<float>(1.0 - static_cast<double>(meter));
        return static_cast<float>(1.0 - static_cast<double>(result));
    };
    const float a = shown(meterLeft), b = shown(meterRight);
    const float v = b > a ? b : a;
    *other = peak;
    if (numerics::floatBits(v) == 0) return settledPeak(peak, decay);
    const float fallen = kernel::fallen(v, decay);
    if (!(fallen < v) || numerics::floatBits(numerics::guardFormed(v)) != numerics::floatBits(v))
        return false;
    if (numerics::floatBits(peak) == numerics::floatBits(v)) {
        *other = fallen;
        return true;
    }
    if (numerics::floatBits(peak) == numerics::floatBits(fallen)) {
        *other = v;
        return true;
    }
    return false;
}

// A window sum and meter that a silent frame, its leaving value +0, leaves
// as they are: the sum (sum + 0) - 0 as guarded, and the meter already where
// the sum sends it.
inline bool windowHeld(float sum, float meter) {
    const std::uint32_t bits = numerics::floatBits(sum);
    // A sum is never -0 (which +0 in would turn into +0): it starts at +0, a
    // reduction is never -0 (the guard turns -0 into +0), x - x is +0, and
    // the guard never gives -0.
    assert(bits != 0x80000000u);
    const bool guarded = bits != 0 && (bits & 0x7f800000u) < (97u << 23);
    if (guarded && numerics::floatBits(numerics::guardFormed(sum)) != bits) return false;
    float next = meter;
    if (meter < -sum) next = static_cast<float>(static_cast<double>(sum) * numerics::kMeterScale);
    next = 0.0f > next ? 0.0f : next;
    next = 1.0f < next ? 1.0f : next;
    return numerics::floatBits(next) == numerics::floatBits(meter);
}

// The five followers as silence leaves them: each settled (the reduction
// follower as reductionResting says), and the merged ones at least the
// right side's, so that the merge changes nothing.
inline bool peaksSettled(float in, float inRight, float out, float outRight, float reduction,
                         float meterLeft, float meterRight, double decay,
                         float* reductionAfterOdd) {
    return settledPeak(in, decay) && settledPeak(inRight, decay) && settledPeak(out, decay) &&
           settledPeak(outRight, decay) && in >= inRight && out >= outRight &&
           reductionResting(meterLeft, meterRight, reduction, decay, reductionAfterOdd);
}

// Every filter state of the pass is +0, the window sums and meters hold,
// and the followers are settled.
template <bool kBandPass>
bool atRest(const PassState& st, double decay, float* reductionAfterOdd) {
    __m128i bits =
        _mm_or_si128(_mm_or_si128(_mm_castpd_si128(st.high.x1), _mm_castpd_si128(st.high.x2)),
                     _mm_or_si128(_mm_castpd_si128(st.high.y1), _mm_castpd_si128(st.high.y2)));
    if constexpr (kBandPass) {
        bits = _mm_or_si128(
            bits,
            _mm_or_si128(_mm_or_si128(_mm_castpd_si128(st.low.x1), _mm_castpd_si128(st.low.x2)),
                         _mm_or_si128(_mm_castpd_si128(st.low.y1), _mm_castpd_si128(st.low.y2))));
    }
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(bits, _mm_setzero_si128())) != 0xffff) return false;
    const float meterLeft = _mm_cvtss_f32(st.meter), meterRight = lanes::right(st.meter);
    return windowHeld(_mm_cvtss_f32(st.sum), meterLeft) &&
           windowHeld(lanes::right(st.sum), meterRight) &&
           peaksSettled(_mm_cvtss_f32(st.peaksIn), lanes::right(st.peaksIn),
                        _mm_cvtss_f32(st.peaksOut), lanes::right(st.peaksOut),
                        _mm_cvtss_f32(st.peakReduction), meterLeft, meterRight, decay,
                        reductionAfterOdd);
}

// atRest before the state is loaded: the channels' and followers' own fields.
template <bool kBandPass>
bool channelsAtRest(const dsp::FusedChannel& l, const dsp::FusedChannel& r,
                    const dsp::FusedPeaks& peaks, double decay, float* reductionAfterOdd) {
    std::uint32_t bits = 0;
    auto add = [&bits](float v) { bits |= numerics::floatBits(v); };
    auto state = [&add](const Biquad& q) { add(q.x1), add(q.x2), add(q.y1), add(q.y2); };
    state(*l.highPass), state(*r.highPass);
    if constexpr (kBandPass) state(*l.lowPass), state(*r.lowPass);
    return bits == 0 && windowHeld(l.windowSum, l.meter) && windowHeld(r.windowSum, r.meter) &&
           peaksSettled(peaks.in, peaks.inRight, peaks.out, peaks.outRight, peaks.reduction,
                        l.meter, r.meter, decay, reductionAfterOdd);
}

// The cached bypass value is never NaN, so ">= 0.5" is one signed compare of
// its bits; -0 and negative values stay below.
inline bool bypassAsked(const std::atomic<float>* bypass) {
    const float v = bypass->load(std::memory_order_relaxed);
    std::int32_t bits;
    std::memcpy(&bits, &v, sizeof(bits));
    return bits >= 0x3f000000;
}

// Eight readings of bypass, one after another, their bits ORed: 0 when each
// is +0.
inline std::uint32_t eightReadings(const std::atomic<float>* bypass) {
    std::uint32_t bits = readingBits(bypass);
    bits |= readingBits(bypass);
    bits |= readingBits(bypass);
    bits |= readingBits(bypass);
    bits |= readingBits(bypass);
    bits |= readingBits(bypass);
    bits |= readingBits(bypass);
    bits |= readingBits(bypass);
    return bits;
}

// kFrames (8 or 16) frames of both sides silent (+0 or -0); with rings,
// the eight window values leaving on each side +0 as well (eight frames).
template <bool kFma, bool kRings, int kFrames, bool kAligned = false>
inline bool silentGroup(const float* inL, const float* inR, const float* ringL,
                        const float* ringR) {
    static_assert(kFrames == 8 || (kFrames == 16 && !kRings), "eight frames, or sixteen");
    if constexpr (kFma) {
        auto load = [](const float* p) {
            return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        };
        __m256i samples = _mm256_or_si256(load(inL), load(inR));
        if constexpr (kFrames == 16) {
            samples = _mm256_or_si256(samples, _mm256_or_si256(load(inL + 8), load(inR + 8)));
        }
        if constexpr (kRings) {
            const __m256i leaving = _mm256_or_si256(load(ringL), load(ringR));
            if (!_mm256_testz_si256(leaving, leaving)) return false;
        }
        return _mm256_testz_si256(samples, _mm256_set1_epi32(0x7fffffff));
    } else {
        // Aligned samples are ORed straight from memory.
        auto load = [](const float* p) {
            if constexpr (kAligned) {
                return _mm_load_si128(reinterpret_cast<const __m128i*>(p));
            } else {
                return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            }
        };
        // The samples' bits ORed are +0 or -0 exactly when each sample is;
        // as a float that compares equal to 0 (a NaN pattern does not).
        __m128i samples = _mm_or_si128(_mm_or_si128(load(inL), load(inL + 4)),
                                       _mm_or_si128(load(inR), load(inR + 4)));
        if constexpr (kFrames == 16) {
            samples =
                _mm_or_si128(samples, _mm_or_si128(_mm_or_si128(load(inL + 8), load(inL + 12)),
                                                   _mm_or_si128(load(inR + 8), load(inR + 12))));
        }
        int notZero = _mm_movemask_ps(_mm_cmpneq_ps(_mm_castsi128_ps(samples), _mm_setzero_ps()));
        if constexpr (kRings) {
            const __m128i leaving = _mm_or_si128(_mm_or_si128(load(ringL), load(ringL + 4)),
                                                 _mm_or_si128(load(ringR), load(ringR + 4)));
            notZero |= _mm_movemask_epi8(_mm_cmpeq_epi32(leaving, _mm_setzero_si128())) ^ 0xffff;
        }
        return notZero == 0;
    }
}

template <bool kFma>
inline void storeZeros8(float* p) {
    if constexpr (kFma) {
        _mm256_storeu_ps(p, _mm256_setzero_ps());
    } else {
        _mm_storeu_ps(p, _mm_setzero_ps());
        _mm_storeu_ps(p + 4, _mm_setzero_ps());
    }
}

// Every value of the window is +0.
inline bool windowAllZero(const float* ring, std::uint32_t length) {
    __m128i bits = _mm_setzero_si128();
    std::uint32_t k = 0;
    for (; k + 4 <= length; k += 4)
        bits = _mm_or_si128(bits, _mm_loadu_si128(reinterpret_cast<const __m128i*>(ring + k)));
    std::uint32_t rest = 0;
    for (; k < length; ++k) {
        std::uint32_t b;
        std::memcpy(&b, ring + k, sizeof(b));
        rest |= b;
    }
    return rest == 0 && _mm_movemask_epi8(_mm_cmpeq_epi32(bits, _mm_setzero_si128())) == 0xffff;
}

// Whether both windows hold only +0: what the caller knows of them, else a
// scan, which it then knows.
inline bool quietWindows(const dsp::FusedChannel& l, const dsp::FusedChannel& r,
                         dsp::QuietWindows* quiet) {
    if (!quiet) return false;
    if (!quiet->known || quiet->left != l.ring || quiet->right != r.ring ||
        quiet->lengthLeft != l.windowLength || quiet->lengthRight != r.windowLength) {
        quiet->left = l.ring;
        quiet->right = r.ring;
        quiet->lengthLeft = l.windowLength;
        quiet->lengthRight = r.windowLength;
        quiet->allZero =
            windowAllZero(l.ring, l.windowLength) && windowAllZero(r.ring, r.windowLength);
        quiet->known = true;
    }
    return quiet->allZero;
}

// From rest, frames of silence (+0 or -0 on both sides, +0 once guarded)
// whose leaving window values are +0 change nothing but the ring positions
// and the reduction follower's alternation, which the caller keeps: each
// side-chain is 0, each reduction 0 in place of a 0, each sum and meter
// holds, each other follower falls back to itself, and the output is +0
// times a finite gain times the master gain, which is +0 (the master gain is
// exp of a finite dB: positive and finite), so neither gain is formed.
// Returns how many such frames there are from frame from on, up to n or a
// frame where bypass is asked for (stopped is then set).
template <bool kFma>
inline int restingFrames(dsp::FusedChannel& l, dsp::FusedChannel& r, const dsp::FusedFrames& f,
                         int from, int n, const dsp::FusedControls& controls, bool& stopped) {
    // In locals: a vector store may alias any of these in memory.
    const float* const inL = f.inLeft + from;
    const float* const inR = f.inRight + from;
    float* const outL = f.outLeft + from;
    float* const outR = f.outRight + from;
    const float* const ringL = l.ring;
    const float* const ringR = r.ring;
    const std::uint32_t lengthL = l.windowLength, lengthR = r.windowLength;
    const std::atomic<float>* const bypass = controls.bypass;
    std::uint32_t pl = l.ringPos, pr = r.ringPos;
    auto silentFrame = [&](int k) {
        std::uint32_t bits[2];
        std::memcpy(bits, inL + k, sizeof(float));
        std::memcpy(bits + 1, inR + k, sizeof(float));
        return ((bits[0] | bits[1]) & 0x7fffffffu) == 0;
    };
    assert(n > 0);  // the pass asks only for frames it has
    if (!silentFrame(0)) return 0;
    const bool quiet = quietWindows(l, r, controls.quiet);
    auto advance = [](std::uint32_t pos, std::uint32_t by, std::uint32_t length) {
        pos += by;
        while (pos >= length) pos -= length;
        return pos;
    };
    // Groups of frames (eight where the leaving values are looked at, up to
    // where a window wraps; else sixteen): a reading of bypass for each
    // frame, then the group's outputs. Where a reading is not +0 (bypass is
    // +0 or 1 as the instance holds it) or a frame is not silent, the frames
    // go one by one. Returns the frame it stopped before.
    auto groups = [&](auto rings, auto aligned, int k) {
        constexpr bool kRings = decltype(rings)::value;
        constexpr bool kAligned = decltype(aligned)::value;
        // Sixteen frames a group where the windows need no look.
        constexpr int kFrames = kRings ? 8 : 16;
        int count = (n - k) / kFrames;
        if constexpr (kRings) {
            const std::uint32_t room = (lengthL - pl < lengthR - pr ? lengthL - pl : lengthR - pr);
            if (static_cast<std::uint32_t>(count) > room / 8) count = static_cast<int>(room / 8);
        }
        const float* leavingL = ringL + pl;
        const float* leavingR = ringR + pr;
        for (const int end = k + kFrames * count; k < end;
             k += kFrames, leavingL += kFrames, leavingR += kFrames) {
            if (!silentGroup<kFma, kRings, kFrames, kAligned>(inL + k, inR + k, leavingL, leavingR))
                break;
            // A test for each eight readings (one for sixteen would hold them
            // all in registers at once).
            if (eightReadings(bypass) != 0) break;
            if (kFrames == 16 && eightReadings(bypass) != 0) break;
            for (int j = 0; j < kFrames; j += 8) {
                storeZeros8<kFma>(outL + k + j);
                storeZeros8<kFma>(outR + k + j);
            }
        }
        return k;
    };
    int k = 0;
    while (k < n) {
        const int before = k;
        if (!quiet) {
            k = groups(std::true_type(), std::false_type(), k);
        } else if (!kFma && ((reinterpret_cast<std::uintptr_t>(inL + k) |
                              reinterpret_cast<std::uintptr_t>(inR + k)) &
                             15) == 0) {
            k = groups(std::false_type(), std::true_type(), k);
        } else {
            k = groups(std::false_type(), std::false_type(), k);
        }
        pl = advance(pl, static_cast<std::uint32_t>(k - before), lengthL);
        pr = advance(pr, static_cast<std::uint32_t>(k - before), lengthR);
        if (k == n) break;
        if (bypassAsked(bypass)) {
            stopped = true;
            break;
        }
        if (!silentFrame(k)) break;
        if (!quiet) {
            std::uint32_t leaving[2];
            std::memcpy(leaving, ringL + pl, sizeof(float));
            std::memcpy(leaving + 1, ringR + pr, sizeof(float));
            if ((leaving[0] | leaving[1]) != 0) break;
        }
        outL[k] = 0.0f;
        outR[k] = 0.0f;
        ++k;
        pl = advance(pl, 1, lengthL);
        pr = advance(pr, 1, lengthR);
    }
    l.ringPos = pl;
    r.ringPos = pr;
    return k;
}

template <bool kFma, bool kBandPass, bool kLoop>
int pass(dsp::FusedChannel& l, dsp::FusedChannel& r, const dsp::FusedFrames& f,
         dsp::FusedPeaks* peaks, const dsp::FusedControls* controls) {
    int done = 0;
    // Resting frames take a silent side-chain to reduce by nothing: a
    // threshold below the level of silence (-100000000 dB, out of the
    // controls' range) leaves them out.
    const bool silenceRests = l.overMagnitude >= 0.0f && r.overMagnitude >= 0.0f;
    if constexpr (kLoop) {
        // Resting frames from rest need none of the state in registers.
        float reductionAfterOdd;
        if (silenceRests &&
            channelsAtRest<kBandPass>(l, r, *peaks, controls->peakDecay, &reductionAfterOdd)) {
            bool stopped = false;
            done = restingFrames<kFma>(l, r, f, 0, f.n, *controls, stopped);
            if (done & 1) peaks->reduction = reductionAfterOdd;
            if (done > 0) {
                l.sideChain = r.sideChain = l.reduction = r.reduction = 0.0f;
                l.levelDb = r.levelDb = numerics::kSilenceDb;  // the level of 0
            }
            if (stopped || done == f.n) return done;
        }
    }
    PassState st;
    st.high.load(*l.highPass, *r.highPass);
    if constexpr (kBandPass) st.low.load(*l.lowPass, *r.lowPass);
    st.sum = lanes::pair(l.windowSum, r.windowSum);
    st.meter = lanes::pair(l.meter, r.meter);
    st.lastSide = lanes::pair(l.sideChain, r.sideChain);
    st.lastReduction = lanes::pair(l.reduction, r.reduction);
    st.peaksIn = st.peaksOut = st.peakReduction = _mm_setzero_ps();
    if constexpr (kLoop) {
        st.peaksIn = lanes::pair(peaks->in, peaks->inRight);
        st.peaksOut = lanes::pair(peaks->out, peaks->outRight);
        st.peakReduction = _mm_set_ss(peaks->reduction);
    }
    const bool listenBoth = l.listening && r.listening;
    while (done < f.n) {
        if constexpr (kLoop) {
            float reductionAfterOdd;
            if (silenceRests && atRest<kBandPass>(st, controls->peakDecay, &reductionAfterOdd)) {
                bool stopped = false;
                const int quiet =
                    restingFrames<kFma>(l, r, f, done, f.n - done, *controls, stopped);
                if (quiet & 1) st.peakReduction = _mm_set_ss(reductionAfterOdd);
                if (quiet > 0) {
                    st.lastSide = st.lastReduction = _mm_setzero_ps();
                    done += quiet;
                }
                if (stopped) break;
                if (done == f.n) break;
            }
            // The frames below may write the windows.
            if (controls->quiet) controls->quiet->known = false;
        }
        int length = kLongChunk;
        if constexpr (kLoop) length = controls->peakDecay >= kLongChunkDecay ? kLongChunk : kChunk;
        const int want = f.n - done < length ? f.n - done : length;
        bool guardPeaks = false;
        if constexpr (kLoop) {
            const __m128 in = st.peaksIn, out = st.peaksOut;
            const float smallest = _mm_cvtss_f32(_mm_min_ss(
                _mm_min_ps(_mm_min_ps(in, _mm_shuffle_ps(in, in, _MM_SHUFFLE(1, 1, 1, 1))),
                           _mm_min_ps(out, _mm_shuffle_ps(out, out, _MM_SHUFFLE(1, 1, 1, 1)))),
                st.peakReduction));
            guardPeaks = !(smallest >= kPeakFloor && controls->peakDecay >= 0.999);
        }
        int got;
        if (guardPeaks) {
            got =
                listenBoth
                    ? chunk<kFma, kBandPass, kLoop, true, true>(l, r, f, done, want, controls, st)
                    : chunk<kFma, kBandPass, kLoop, true, false>(l, r, f, done, want, controls, st);
        } else {
            got = listenBoth ? chunk<kFma, kBandPass, kLoop, false, true>(l, r, f, done, want,
                                                                          controls, st)
                             : chunk<kFma, kBandPass, kLoop, false, false>(l, r, f, done, want,
                                                                           controls, st);
        }
        done += got;
        if (got < want) break;
    }
    st.high.store(*l.highPass, *r.highPass);
    if constexpr (kBandPass) st.low.store(*l.lowPass, *r.lowPass);
    l.windowSum = _mm_cvtss_f32(st.sum);
    r.windowSum = lanes::right(st.sum);
    l.meter = _mm_cvtss_f32(st.meter);
    r.meter = lanes::right(st.meter);
    if (done > 0) {
        l.sideChain = _mm_cvtss_f32(st.lastSide);
        r.sideChain = lanes::right(st.lastSide);
        l.reduction = _mm_cvtss_f32(st.lastReduction);
        r.reduction = lanes::right(st.lastReduction);
        // Only the last frame's level is kept.
        l.levelDb = l.channel->levelToDb(l.sideChain);
        r.levelDb = r.channel->levelToDb(r.sideChain);
    }
    if constexpr (kLoop) {
        peaks->in = _mm_cvtss_f32(st.peaksIn);
        peaks->inRight = lanes::right(st.peaksIn);
        peaks->out = _mm_cvtss_f32(st.peaksOut);
        peaks->outRight = lanes::right(st.peaksOut);
        peaks->reduction = _mm_cvtss_f32(st.peakReduction);
    }
    return done;
}

template <bool kFma>
int passFor(dsp::FusedChannel& l, dsp::FusedChannel& r, bool bandPass, const dsp::FusedFrames& f,
            dsp::FusedPeaks* peaks, const dsp::FusedControls* controls) {
    if (f.n <= 0) return 0;
    if (peaks) {
        return bandPass ? pass<kFma, true, true>(l, r, f, peaks, controls)
                        : pass<kFma, false, true>(l, r, f, peaks, controls);
    }
    return bandPass ? pass<kFma, true, false>(l, r, f, nullptr, nullptr)
                    : pass<kFma, false, false>(l, r, f, nullptr, nullptr);
}

}  // namespace

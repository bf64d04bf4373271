// The fused stereo pass: the channel's steps (dsp/channelkernel.h) on both
// channels at once, frame after frame with every recursion held in
// registers, and the exact shortcuts that make it fast. Included once per
// instruction set by a file built for it (fusedpair_sse2.cpp,
// fusedpair_avx2.cpp); everything here has internal linkage, and the shared
// helpers it calls are that instruction set's own copies (dsp/isa.h).
//
// Read from the bottom up: pass splits a block into chunks and rests where
// it can (fusedpair_resting.h); a Chunk runs the steps in groups of frames,
// its member functions in the order a frame takes them, then the pipeline
// that overlaps one group's filters with the previous group's outputs.
//
// Lane 0 is the left channel, lane 1 the right. The shortcuts, each exact:
// - Level only above the threshold's magnitude (kernel::overThreshold).
// - Gain factors reused while the window sum is unchanged
//   (kernel::reusedFactors; two frames at once: gainTimesFour).
// - Plain inputs (Chunk::loadInputs) and plain pairs (Chunk::plainPair):
//   inputs, sums and master gain in ranges where no guard or overflow can
//   show; a lane near a rounding midpoint leaves them.
// - The midpoint fallback (kernel::gainTimesPair, gainTimesLanes).
// - Overflow resets: filters run unchecked and again checked where a group
//   ends non-finite (Chunk::filterAgainIfOverflowed); a window sum that
//   overflows empties that window and re-exchanges the group's later frames
//   (Chunk::windowOverflowed).
// - Reductions unguarded where the guard changes none (reductionsUnguarded).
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
#include "dsp/fusedpair_resting.h"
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

// No peak follower can reach the guard's range within a chunk from
// kPeakFloor up: 2^-29 decayed by at least 0.999 per frame stays above 2^-30
// for 256 frames, by at least 0.9999 (every rate from 23 kHz) for 4096.
constexpr int kChunk = 256;
constexpr int kLongChunk = 4096;
constexpr double kLongChunkDecay = 0.9999;
constexpr float kPeakFloor = 0x1p-29f;

// What a pass carries from chunk to chunk.
struct PassState {
    Sections high, low;
    __m128 sum, meter;
    __m128 peaksIn, peaksOut, peakReduction;
    __m128 lastSide, lastReduction;
};

// What a chunk is compiled for:
// - kFma: the AVX2 + FMA build (eight lanes at a time where it pays; with
//   kBandPass the filters run packed, PackedSections).
// - kBandPass: both filter sections.
// - kLoop: the instance's stereo loop (input guard, bypass, master gain,
//   followers); otherwise the channels alone, with 1 - meter per frame.
// - kGuardPeaks: a follower may reach the guard's range within the chunk.
// - kListen: both sides listen, so no gain is formed.
template <bool Fma, bool BandPass, bool Loop, bool GuardPeaks, bool Listen>
struct Mode {
    static constexpr bool kFma = Fma, kBandPass = BandPass, kLoop = Loop;
    static constexpr bool kGuardPeaks = GuardPeaks, kListen = Listen;
};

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

// A chunk runs in groups of frames, software-pipelined: while one group's
// window, gain and followers run frame by frame, the next group's filters
// run beside them, so the recursions of both stages overlap; a group's
// levels and reductions come between. Bypass is read for every frame,
// before that frame's filters run.
constexpr int kGroup = 32;

// One group's frames. Both sides of each frame side by side, frame q at
// floats 2q and 2q + 1, so that two frames fill a register. Read as a
// register from frame q, lanes 2 and 3 hold frame q + 1 (past the last
// frame, +0), which nothing reads.
template <bool kPacked>
struct Group {
    alignas(16) float x[2 * kGroup + 2], side[kPacked ? 2 : 2 * kGroup + 2];
    alignas(16) float red[2 * kGroup + 2], old[2 * kGroup + 2];
    // The packed filters' side-chains as they give them, widened, in place
    // of side; rounded where they are read.
    alignas(32) double sideWide[kPacked ? 2 * kGroup : 2];
    int m;
    bool plain;  // every input plain
};

// Up to kLongChunk frames of both channels: the channel's steps in the
// order a frame takes them, each on a group at a time, then the pipeline
// that runs them (run). Every member function is inlined into one loop
// body, and the object lives in registers: a float stored through an
// output pointer may alias any __m128 in memory, so state left in the
// PassState would be reloaded each frame.
template <class M>
class Chunk {
    static constexpr bool kFma = M::kFma, kBandPass = M::kBandPass, kLoop = M::kLoop;
    static constexpr bool kGuardPeaks = M::kGuardPeaks, kListen = M::kListen;
    static constexpr bool kPacked = kFma && kBandPass;
    using G = Group<kPacked>;
    struct Unpacked {
        struct State {};
    };
    using Packed = std::conditional_t<kPacked, PackedSections<kPacked>, Unpacked>;

public:
    QZ_HOT_INLINE Chunk(dsp::FusedChannel& left, dsp::FusedChannel& right,
                        const dsp::FusedFrames& frames, const dsp::FusedControls* controls,
                        const PassState& st)
        : f(frames),
          l(left),
          r(right),
          over(lanes::pair(l.overMagnitude, r.overMagnitude)),
          over4(_mm_movelh_ps(over, over)),
          guardedReductions(!(reductionsUnguarded(l) && reductionsUnguarded(r))),
          threshold(_mm_set_pd(r.threshold, l.threshold)),
          range(_mm_set_pd(r.range, l.range)),
          listen(_mm_castsi128_ps(_mm_set_epi32(0, 0, r.listening ? -1 : 0, l.listening ? -1 : 0))),
          listen4(_mm_movelh_ps(listen, listen)),
          listenLanes(lanesOf(listen)),
          listenLanes4(_mm_movemask_ps(listen4)),
          wl{l.ring, l.ringPos, l.windowLength},
          wr{r.ring, r.ringPos, r.windowLength},
          high(st.high),
          low(st.low),
          sum(st.sum),
          meter(st.meter),
          peaks(_mm_movelh_ps(st.peaksIn, st.peaksOut)),
          peakReduction(st.peakReduction),
          lastSide(st.lastSide),
          lastRed(st.lastReduction) {
        if constexpr (kLoop) {
            bypassValue = controls->bypass;
            masterGain = controls->masterGain;
            peakDecay = controls->peakDecay;
            decay = _mm_set1_pd(peakDecay);
        }
        if constexpr (kPacked) packed.load(high, low);
    }

    // The frames from `from` on, up to n or a frame where bypass is asked
    // for; returns how many.
    QZ_HOT_INLINE int run(int from, int n);

    // What the next chunk carries on from.
    QZ_HOT_INLINE void keep(PassState& st) {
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
    }

private:
    // ------------------------------------------------------------ bypass
    QZ_HOT_INLINE bool bypassed() const {
        if constexpr (kLoop) {
            return bypassValue->load(std::memory_order_relaxed) >= 0.5f;
        } else {
            return false;
        }
    }

    // Two readings of bypass, both plainly not asking for it: their bits
    // ORed below those of 0.5 (each then a float from +0 below 0.5). Where
    // the test fails the frames read it again one by one.
    QZ_HOT_INLINE bool twoReadingsClear() const {
        if constexpr (kLoop) {
            return (readingBits(bypassValue) | readingBits(bypassValue)) < 0x3f000000u;
        } else {
            return true;
        }
    }

    // ---------------------------------------------------- 1. the input guard
    // A NaN or infinite sample is taken as silence, then guarded.
    QZ_HOT_INLINE __m128 input(int k) const {
        __m128 v = lanes::pair(f.inLeft[k], f.inRight[k]);
        if constexpr (kLoop) v = kernel::inputGuard(v);
        return v;
    }

    // input for four frames from k, as two pairs of frames.
    QZ_HOT_INLINE void inputs4(int k, float* x) const {
        const __m128 left = _mm_loadu_ps(f.inLeft + k), right = _mm_loadu_ps(f.inRight + k);
        __m128 lo = _mm_unpacklo_ps(left, right), hi = _mm_unpackhi_ps(left, right);
        if constexpr (kLoop) {
            lo = kernel::inputGuard4(lo);
            hi = kernel::inputGuard4(hi);
        }
        storePair(x, 0, lo);
        storePair(x, 2, hi);
    }

    // The inputs of up to count frames from k, read ahead of their bypass
    // readings (reading a frame that turns out bypassed changes nothing).
    // Shortcut: plain inputs (+0, or of a magnitude from the guard's range
    // up to kPass.plainInputLimit) need neither the test for a non-finite
    // nor the guard, and mark the group plain.
    QZ_HOT_INLINE void loadInputs(G& g, int k, int count) const {
        int q = 0;
        bool plain = kLoop && count % 4 == 0;
        if constexpr (kLoop && kFma) {
            // Eight frames at a time: the same test, the same frames.
            for (; q + 8 <= count; q += 8) {
                const __m256 left = _mm256_loadu_ps(f.inLeft + k + q);
                const __m256 right = _mm256_loadu_ps(f.inRight + k + q);
                const __m256 lowest = ps8(kPass.unguarded), limit = ps8(kPass.plainInputLimit);
                if (_mm256_movemask_ps(_mm256_and_ps(zeroOrWithin8(left, lowest, limit),
                                                     zeroOrWithin8(right, lowest, limit))) == 255) {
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
    }

    // -------------------------------------------------- 2. the filter sections
    template <bool kChecked>
    QZ_HOT_INLINE __m128 filtered(__m128 v) {
        __m128d sideWide = high.template step<kFma, kChecked>(lanes::widen(v));
        if constexpr (kBandPass) sideWide = low.template step<kFma, kChecked>(sideWide);
        return lanes::round(sideWide);
    }

    // Shortcut: the filters run unchecked; the state before a group's
    // frames is kept to run them again checked where a step may have
    // overflowed (filterAgainIfOverflowed).
    QZ_HOT_INLINE void beginFilters() {
        if constexpr (kPacked) {
            packedBefore = packed.state();
        } else {
            highBefore = stateOf(high);
            if constexpr (kBandPass) lowBefore = stateOf(low);
        }
    }

    // The filters of slot m of g.
    template <bool kChecked>
    QZ_HOT_INLINE void filterSlot(G& g, int m) {
        const __m128 v = frameAt(g.x, m);
        if constexpr (kPacked) {
            if (m < 2) {
                packed.highOnly(v);
            } else {
                _mm_store_pd(g.sideWide + 2 * (m - 2), packed.template both<kChecked>(v));
            }
        } else {
            storeFrame(g.side, m, filtered<kChecked>(v));
        }
    }

    // filterSlot, unchecked; false where bypass is asked for.
    QZ_HOT_INLINE bool filterFrame(G& g, int m) {
        if (bypassed()) return false;
        filterSlot<false>(g, m);
        return true;
    }

    // Slots q and q + 1 of g, unchecked, on sections the caller holds in a
    // local (the packed ones; the others are the members).
    QZ_HOT_INLINE void filterPair(G& g, int q, Packed& sections) {
        if constexpr (kPacked) {
            _mm_store_pd(g.sideWide + 2 * (q - 2), sections.template both<false>(frameAt(g.x, q)));
            _mm_store_pd(g.sideWide + 2 * (q - 1),
                         sections.template both<false>(frameAt(g.x, q + 1)));
        } else {
            (void)sections;
            storeFrame(g.side, q, filtered<false>(frameAt(g.x, q)));
            storeFrame(g.side, q + 1, filtered<false>(frameAt(g.x, q + 1)));
        }
    }

    // A step overflowed (the group started finite, so a last result that is
    // not finite says so): the group's filters again, checked.
    QZ_HOT_INLINE void filterAgainIfOverflowed(G& g) {
        bool again;
        if constexpr (kPacked) {
            again = _mm256_movemask_pd(_mm256_cmp_pd(_mm256_sub_pd(packed.y1, packed.y1),
                                                     _mm256_setzero_pd(), _CMP_NEQ_UQ)) != 0;
        } else {
            __m128d last = high.y1;
            if constexpr (kBandPass) last = _mm_add_pd(last, low.y1);
            again = _mm_movemask_pd(_mm_cmpneq_pd(_mm_sub_pd(last, last), _mm_setzero_pd())) != 0;
        }
        if (!again) return;
        if constexpr (kPacked) {
            packed.restore(packedBefore);
        } else {
            restore(high, highBefore);
            if constexpr (kBandPass) restore(low, lowBefore);
        }
        for (int q = 0; q < g.m; ++q) filterSlot<true>(g, q);
    }

    // The packed low-pass runs two frames behind: the last two frames' own.
    QZ_HOT_INLINE void lastLowPass(G& g, int frames) {
        if constexpr (kPacked) {
            if (frames >= 2) {
                _mm_store_pd(g.sideWide + 2 * (frames - 2), packed.lowOnly(packed.older));
            }
            if (frames >= 1) {
                _mm_store_pd(g.sideWide + 2 * (frames - 1), packed.lowOnly(packed.newer));
            }
        } else {
            (void)g, (void)frames;
        }
    }

    // Frame q's side-chains, and those of frames j and j + 1 (j even).
    QZ_HOT_INLINE __m128 sideOf(const G& g, int q) const {
        if constexpr (kPacked) {
            return lanes::round(_mm_load_pd(g.sideWide + 2 * q));
        } else {
            return frameAt(g.side, q);
        }
    }
    QZ_HOT_INLINE __m128 sidePair(const G& g, int j) const {
        if constexpr (kPacked) {
            return _mm256_cvtpd_ps(_mm256_load_pd(g.sideWide + 2 * j));
        } else {
            return pairAt(g.side, j);
        }
    }

    // --------------------------------------------- 3, 4. level and reduction
    // One frame's reductions. Only the lanes over the magnitude need their
    // exact level; the others have no reduction.
    QZ_HOT_INLINE __m128 reductionOf(__m128 side) const {
        const __m128 overLanes = kernel::overThreshold(side, over);
        const int measured = lanesOf(overLanes);
        if (measured == 0) return _mm_setzero_ps();
        const __m128 level = kernel::levels<kFma>(l.logTable, r.logTable, side, measured);
        return kernel::reductions(level, overLanes, threshold, range);
    }

    // The reductions of g's frames (its filters done), four frames at a time
    // in the AVX2 build, then two, then one. Frames with no lane over the
    // magnitude need no level; a lane over it but off the table (a quiet one
    // just under 10^-3) is rare and goes the one-frame way.
    QZ_HOT_INLINE void groupReductions(G& g, int frames) const {
        int j = 0;
        if constexpr (kFma) {
            // One decade split for eight lanes.
            for (; j + 4 <= frames; j += 4) {
                __m256 side;
                if constexpr (kPacked) {
                    side = _mm256_set_m128(_mm256_cvtpd_ps(_mm256_load_pd(g.sideWide + 2 * j + 4)),
                                           _mm256_cvtpd_ps(_mm256_load_pd(g.sideWide + 2 * j)));
                } else {
                    side = _mm256_loadu_ps(g.side + 2 * j);
                }
                const __m256 overLanes = kernel::overThreshold8(side, over4);
                const int measured = _mm256_movemask_ps(overLanes);
                if (measured == 0) {
                    _mm256_storeu_ps(g.red + 2 * j, _mm256_setzero_ps());
                    continue;
                }
                __m256 mantissa, inside;
                __m256i e;
                splitDecades8(side, mantissa, e, inside);
                if ((measured & ~_mm256_movemask_ps(inside)) != 0) {
                    for (int q = j; q < j + 4; ++q) storeFrame(g.red, q, reductionOf(sideOf(g, q)));
                    continue;
                }
                const __m128 first =
                    levelsFromSplit4(l.decadeLevels, _mm256_castps256_ps128(mantissa),
                                     _mm256_castsi256_si128(e), _mm256_castps256_ps128(inside));
                const __m128 second = levelsFromSplit4(
                    l.decadeLevels, _mm256_extractf128_ps(mantissa, 1),
                    _mm256_extracti128_si256(e, 1), _mm256_extractf128_ps(inside, 1));
                storePair(g.red, j,
                          kernel::reductions4<kFma>(first, _mm256_castps256_ps128(overLanes),
                                                    threshold, range, guardedReductions));
                storePair(g.red, j + 2,
                          kernel::reductions4<kFma>(second, _mm256_extractf128_ps(overLanes, 1),
                                                    threshold, range, guardedReductions));
            }
        }
        for (; j + 2 <= frames; j += 2) {
            const __m128 side = sidePair(g, j);
            const __m128 overLanes = kernel::overThreshold(side, over4);
            const int measured = _mm_movemask_ps(overLanes);
            if (measured == 0) {
                storePair(g.red, j, _mm_setzero_ps());
                continue;
            }
            int outside;
            const __m128 level =
                tableLevels4<kFma>(l.logTable, r.logTable, l.decadeLevels, side, outside);
            if ((outside & measured) != 0) {
                storeFrame(g.red, j, reductionOf(sideOf(g, j)));
                storeFrame(g.red, j + 1, reductionOf(sideOf(g, j + 1)));
                continue;
            }
            storePair(
                g.red, j,
                kernel::reductions4<kFma>(level, overLanes, threshold, range, guardedReductions));
        }
        if (j < frames) storeFrame(g.red, j, reductionOf(sideOf(g, j)));
    }

    // ------------------------------------------------------------ 5. the window
    // The values leaving the windows for g's reductions, four frames at a
    // time (eight in the AVX2 build) where neither window wraps within them.
    QZ_HOT_INLINE void exchangeGroup(G& g, int frames) {
        int j = 0;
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
    }

    // g's filters done (they ran beside the group before): its side-chains,
    // reductions and the values leaving the windows.
    QZ_HOT_INLINE void measureGroup(G& g) {
        filterAgainIfOverflowed(g);
        // In a local: a store to the arrays may alias g.m.
        const int frames = g.m;
        lastLowPass(g, frames);
        groupReductions(g, frames);
        exchangeGroup(g, frames);
    }

    // The window sum of slot j of g and its meter; returns the sum the gain
    // takes, and 1 - meter.
    struct WindowStep {
        __m128 sum, result;
    };
    QZ_HOT_INLINE WindowStep windowStep(G& g, int j) {
        __m128 s = kernel::windowSum(sum, frameAt(g.red, j), frameAt(g.old, j));
        if (const int overflowed = lanesOf(notFinite(s))) windowOverflowed(g, j, overflowed, s);
        // ------------------------------------------------------ 6. the meter
        meter = kernel::meterFollow<kFma>(meter, s);
        sum = guardCarried(s);
        return WindowStep{s, kernel::meterResult(meter)};
    }

    // Shortcut (overflow reset): a sum that is not finite would never leave
    // the window again, so that side's window starts empty and this frame
    // sees a sum of 0. The group's later frames, already exchanged, go into
    // it anew.
    QZ_HOT_INLINE void windowOverflowed(G& g, int j, int overflowed, __m128& s) {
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

    // -------------------------------------------------------------- 7. the gain
    // One frame's output before the master gain.
    QZ_HOT_INLINE __m128 gainOne(__m128 s, __m128 bx, __m128 bside) {
        __m128 y;
        if constexpr (kListen) {
            y = bside;  // both sides listening: no gain at all
        } else if (lanesOf(_mm_cmpeq_ps(s, _mm_setzero_ps())) == 3) {
            y = listenLanes != 0 ? kernel::output<kFma>(listen, bside, bx) : bx;  // exp(0) bx is bx
        } else {
            y = kernel::gainTimesPair<kFma>(s, bx, factors, 3 & ~listenLanes);
            if (listenLanes != 0) y = kernel::output<kFma>(listen, bside, y);
        }
        return y;
    }

    // ------------------------------------------------ 8. output and followers
    // Output and followers of frame k from its output before the master gain.
    QZ_HOT_INLINE void emit(int k, __m128 bx, __m128 y, __m128 result) {
        if constexpr (kLoop) {
            const __m128 o =
                _mm_mul_ps(_mm_set1_ps(masterGain->load(std::memory_order_relaxed)), y);
            _mm_store_ss(f.outLeft + k, o);
            _mm_store_ss(f.outRight + k, _mm_shuffle_ps(o, o, _MM_SHUFFLE(1, 1, 1, 1)));
            // max(1 - result left, 1 - result right), both in 0..1
            const __m128 ab = _mm_sub_ps(ps(kPass.one), result);
            const __m128 b = _mm_shuffle_ps(ab, ab, _MM_SHUFFLE(1, 1, 1, 1));
            followers(_mm_max_ss(b, ab), _mm_movelh_ps(bx, o), kGuardPeaks || cleared);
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
    }

    // The five followers of one frame: the linked reduction's from
    // reductionLevel, the input and output followers from levels (inputs in
    // lanes 0 and 1, outputs in 2 and 3), the left ones raised to show the
    // louder side. Shortcut: unguarded where guard is false (followers from
    // kPeakFloor up within a chunk, and none cleared).
    QZ_HOT_INLINE void followers(__m128 reductionLevel, __m128 levels, bool guard) {
        peakReduction = follow<kFma>(peakReduction, reductionLevel, decay);
        peaks = kernel::raiseLeft4(follow4<kFma>(peaks, levels, peakDecay));
        if (guard) {
            peaks = guardCarried4(peaks);
            peakReduction = guardCarried(peakReduction);
        }
    }

    // ------------------------------------------------------ a frame, a pair
    // Steps 5 to 8 of frame k, slot j of g.
    QZ_HOT_INLINE void outputFrame(G& g, int j, int k) {
        const __m128 bx = frameAt(g.x, j), bside = sideOf(g, j);
        const WindowStep w = windowStep(g, j);
        emit(k, bx, gainOne(w.sum, bx, bside), w.result);
    }

    // outputFrame on slots j and j + 1, their gains formed together in the
    // AVX2 build (the midpoint fallback for the lanes gainTimesFour leaves).
    QZ_HOT_INLINE void generalPair(G& g, int j, int k) {
        if constexpr (kFma && !kListen) {
            const WindowStep first = windowStep(g, j);
            const WindowStep second = windowStep(g, j + 1);
            const __m128 sums = _mm_movelh_ps(first.sum, second.sum);
            const __m128 x = pairAt(g.x, j);
            __m128 y;
            if (_mm_movemask_ps(_mm_cmpeq_ps(sums, _mm_setzero_ps())) == 15) {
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
    }

    // Whether the pairs of g may take plainPair: plain inputs, no side
    // listening, and no follower cleared in this chunk.
    QZ_HOT_INLINE bool plainGroup(const G& g) const {
        if constexpr (kLoop && !kListen) {
            return g.plain && listenLanes == 0 && !cleared;
        } else {
            (void)g;
            return false;
        }
    }

    // Shortcut (plain pairs): steps 5 to 8 of slots j and j + 1 where g's
    // inputs are plain, no side listens and both frames' window sums come
    // out plain: then no guard or overflow can show, and the gains need no
    // range tests. False, with nothing changed, where a sum is not plain, a
    // gain lies near a midpoint (the pair then goes the general way, which
    // has the midpoint fallback) or the master gain is over 2^16 (the
    // plug-in's is at most 10). It calls no function.
    QZ_HOT_INLINE bool plainPair(G& g, int j, int k) {
        const float master = masterGain->load(std::memory_order_relaxed);
        // Above 2^16, negative or NaN: not plain.
        const bool plainMaster = numerics::floatBits(master) <= kPlainMasterBits;
        const __m128 first = kernel::windowSum(sum, frameAt(g.red, j), frameAt(g.old, j));
        const __m128 second =
            kernel::windowSum(first, frameAt(g.red, j + 1), frameAt(g.old, j + 1));
        const __m128 sums = _mm_movelh_ps(first, second);
        const __m128 zeroSums = positiveZeros(sums);
        const __m128 within = magnitudesWithin(sums, ps(kPass.unguarded), ps(kPass.plainSumLimit));
        if (_mm_movemask_ps(_mm_or_ps(within, zeroSums)) != 15 || !plainMaster) return false;
        const __m128 x = pairAt(g.x, j);
        __m128 y = x;  // exp(0) x is x
        // The factor of a sum of +0 is 1, and its product exact.
        if (_mm_movemask_ps(zeroSums) != 15 && !kernel::plainGainTimesFour(sums, x, wideFactors, y))
            return false;
        sum = second;
        const __m128 firstResult = plainMeter(first);
        const __m128 results = _mm_movelh_ps(firstResult, plainMeter(second));
        // Outputs: left of both frames, then right.
        const __m128 o = _mm_mul_ps(_mm_set1_ps(master), y);
        const __m128 sides = _mm_shuffle_ps(o, o, _MM_SHUFFLE(3, 1, 2, 0));
        _mm_storel_pi(reinterpret_cast<__m64*>(f.outLeft + k), sides);
        _mm_storeh_pi(reinterpret_cast<__m64*>(f.outRight + k), sides);
        // Each frame's max(1 - result left, 1 - result right) in lanes 0 and 2.
        const __m128 ab = _mm_sub_ps(ps(kPass.one), results);
        const __m128 louder = _mm_max_ps(_mm_shuffle_ps(ab, ab, _MM_SHUFFLE(3, 3, 1, 1)), ab);
        // Plain inputs: every output finite.
        followers(louder, _mm_movelh_ps(x, o), kGuardPeaks);
        followers(_mm_movehl_ps(louder, louder), _mm_shuffle_ps(x, o, _MM_SHUFFLE(3, 2, 3, 2)),
                  kGuardPeaks);
        return true;
    }

    // The meter of a plain sum s; returns 1 - meter. The meter is never below
    // +0, and where it grows to a plain sum's s * -0.001, that is above +0:
    // only the bound at 1 can apply.
    QZ_HOT_INLINE __m128 plainMeter(__m128 s) {
        meter = _mm_min_ps(ps(kPass.one), kernel::meterFollow<kFma>(meter, s));
        return _mm_sub_ps(ps(kPass.one), meter);
    }

    // Slots j and j + 1: the plain way where g may take it, else the general.
    QZ_HOT_INLINE void outputPair(G& g, int j, int k) {
        if (plainGroup(g) && plainPair(g, j, k)) return;
        generalPair(g, j, k);
    }

    // outputPair with what plainGroup said of g, kept up to date.
    QZ_HOT_INLINE void pairOut(G& g, int j, int k, bool& plain) {
        if (plain && plainPair(g, j, k)) return;
        generalPair(g, j, k);
        plain = plainGroup(g);
    }

    // ------------------------------------------------------------ the pipeline
    // Full groups with bypass plainly off, the common case, without the
    // bookkeeping for short ones: cur's pairs (frames from i) beside next's
    // filters. Returns the slot it stopped before: kGroup, or the first of a
    // pair whose bypass readings were not plainly clear.
    QZ_HOT_INLINE int fullGroup(G& cur, G& next, int i) {
        filterSlot<false>(next, 0);
        filterSlot<false>(next, 1);
        bool plain = plainGroup(cur);
        pairOut(cur, 0, i, plain);
        // A copy for the loop, which the compiler keeps in registers (the
        // filters' own fields go back to memory at every step).
        Packed local = packed;
        bool asked = false;
        int j = 2;
        // While the pairs come out plain, a loop that calls nothing, so that
        // all registers serve it; a pair that is not plain steps out of it
        // for the general way.
        while (plain && j < kGroup) {
            for (; j < kGroup; j += 2) {
                if (!twoReadingsClear()) {
                    asked = true;
                    break;
                }
                filterPair(next, j, local);
                if (!plainPair(cur, j, i + j)) break;
            }
            if (asked || j == kGroup) break;
            generalPair(cur, j, i + j);
            plain = plainGroup(cur);
            j += 2;
        }
        for (; j < kGroup && !asked; j += 2) {
            if (!twoReadingsClear()) break;
            filterPair(next, j, local);
            pairOut(cur, j, i + j, plain);
        }
        packed = local;
        return j;
    }

    // cur's frames from slot j on (frames from i), beside next's filters
    // from slot m as far as room goes and bypass allows (stopped is set
    // where it is asked for). Returns how many of next's slots are filtered.
    QZ_HOT_INLINE int restOfGroup(G& cur, G& next, int i, int j, int m, int room, bool& stopped) {
        for (; j + 2 <= cur.m; j += 2) {
            // The next group's slots j and j + 1, as far as room goes.
            if (j < room && !stopped) {
                if (!filterFrame(next, j)) {
                    stopped = true;
                } else if (j + 1 == room) {
                    m = j + 1;
                } else if (!filterFrame(next, j + 1)) {
                    m = j + 1;
                    stopped = true;
                } else {
                    m = j + 2;
                }
            }
            outputPair(cur, j, i + j);
        }
        // An odd group is a short one, the last: it has no next group.
        if (j < cur.m) outputFrame(cur, j, i + j);
        return m;
    }

    const dsp::FusedFrames f;  // a copy: an output store may alias the caller's
    dsp::FusedChannel& l;
    dsp::FusedChannel& r;
    // The channels' settings.
    const __m128 over, over4;
    const bool guardedReductions;
    const __m128d threshold, range;
    const __m128 listen, listen4;
    const int listenLanes, listenLanes4;
    // The controls' fields, kept in registers. Constants are read where they
    // are used (kPass): held here, they would be kept on the stack and
    // copied about.
    const std::atomic<float>* bypassValue = nullptr;
    const std::atomic<float>* masterGain = nullptr;
    double peakDecay = 0.0;
    __m128d decay = _mm_setzero_pd();
    // What the frames carry.
    Window wl, wr;
    Sections high, low;
    __m128 sum, meter;
    // The input followers in lanes 0 and 1, the output followers in 2 and 3.
    __m128 peaks, peakReduction;
    __m128 lastSide, lastRed;
    kernel::GainFactors factors;
    // The same for two frames at once.
    std::conditional_t<kFma, WideFactors, PairFactors> wideFactors;
    Packed packed;
    // The filter state before a group's frames (beginFilters).
    typename Packed::State packedBefore;
    SectionState highBefore{}, lowBefore{};
    // A follower cleared in this chunk: from then on the guards are needed.
    bool cleared = false;
};

template <class M>
int Chunk<M>::run(int from, int n) {
    const int end = from + n;
    int i = from;
    G groups[2] = {};
    G* cur = &groups[0];
    G* next = &groups[1];
    // The first group's filters alone, then each group's outputs beside the
    // next one's filters.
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
        beginFilters();
        // Two frames of each at a time: the gains of a pair go together.
        int j = 0;
        m = 0;
        if (cur->m == kGroup && room == kGroup && twoReadingsClear())
            j = m = fullGroup(*cur, *next, i);
        m = restOfGroup(*cur, *next, i, j, m, room, stopped);
        // The last frame's side-chain and reduction, which the channels keep.
        lastSide = sideOf(*cur, cur->m - 1);
        lastRed = frameAt(cur->red, cur->m - 1);
        next->m = m;
        measureGroup(*next);
        i = start;
        std::swap(cur, next);
    }
    return i - from;
}

template <class M>
int chunk(dsp::FusedChannel& l, dsp::FusedChannel& r, const dsp::FusedFrames& frames, int from,
          int n, const dsp::FusedControls* controls, PassState& st) {
    Chunk<M> c(l, r, frames, controls, st);
    const int done = c.run(from, n);
    c.keep(st);
    return done;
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
            got = listenBoth ? chunk<Mode<kFma, kBandPass, kLoop, true, true>>(l, r, f, done, want,
                                                                               controls, st)
                             : chunk<Mode<kFma, kBandPass, kLoop, true, false>>(l, r, f, done, want,
                                                                                controls, st);
        } else {
            got = listenBoth ? chunk<Mode<kFma, kBandPass, kLoop, false, true>>(l, r, f, done, want,
                                                                                controls, st)
                             : chunk<Mode<kFma, kBandPass, kLoop, false, false>>(
                                   l, r, f, done, want, controls, st);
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

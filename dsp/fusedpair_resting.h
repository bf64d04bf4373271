// The fused pass's shortcuts for frames at rest: from a state that silence
// leaves as it is (atRest, channelsAtRest), frames of silence change nothing
// but the ring positions and the reduction follower's alternation
// (reductionResting), so restingFrames writes their outputs (+0) in groups
// (silentGroup) and moves the rings on, with bypass read for every frame.
// Included by fusedpair_impl.h only; everything here has internal linkage.
#pragma once

#include <immintrin.h>

#include <atomic>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "dsp/channelkernel.h"
#include "dsp/fusedpair.h"
#include "dsp/numerics.h"
#include "dsp/orvideesser.h"

namespace {

inline std::uint32_t readingBits(const std::atomic<float>* bypass) {
    return numerics::floatBits(bypass->load(std::memory_order_relaxed));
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
template <bool kBandPass, class PassState>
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

}  // namespace

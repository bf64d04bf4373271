#include "dsp/orvideesser.h"

#include <emmintrin.h>

#include <cmath>
#include <cstring>
#include <new>
#include <type_traits>

#include "dsp/detmath.h"
#include "dsp/lanes.h"
#include "dsp/numerics.h"

static_assert(sizeof(Biquad) == 9 * sizeof(float), "nine floats");

using namespace numerics;

namespace {

// Shared by both designs: writes fb1 and fb2, hands back cs and h.
inline void designCommon(Biquad& q, float frequencyHz, float bandwidthOctaves, float rate,
                         float& cs, float& h) {
    const float w0 = static_cast<float>(widen(frequencyHz) * kTwoPi / widen(rate));
    const float sn = static_cast<float>(std::sin(widen(w0)));
    cs = static_cast<float>(std::cos(widen(w0)));
    const float alpha = static_cast<float>(
        std::sin(std::log(2.0) * 0.5 * widen(bandwidthOctaves) * widen(w0) / widen(sn)) *
        widen(sn));
    h = static_cast<float>(1.0 / (widen(alpha) + 1.0));
    q.fb1 = static_cast<float>((widen(cs) + widen(cs)) * widen(h));
    q.fb2 = static_cast<float>(widen(h) * (widen(alpha) - 1.0));
}

// levelToDb: the decade loops and the table index, exactly, without the
// divisions where they can be avoided.
inline float tableLevelDb(const float* logTable, float s) {
    const std::uint32_t magnitude = floatBits(s) & 0x7fffffffu;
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

// float(exp(sum / 100 * ln(10) / 20) * x), bit for bit, mostly without
// calling exp: a table and a cubic give the exponential, and their product is
// used only when it lies so far from a float rounding midpoint that the
// product with the library's exp rounds to the same float.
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
        const std::uint64_t bits = bitsOf(product);
        // Floats are normal from 2^-126; the top binade is left to the library.
        const std::uint64_t exponent = (bits >> 52) & 0x7ffu;
        if (exponent - (1023u - 126u) < 253u) {
            const std::uint64_t low = bits & 0x1fffffffu;  // the 29 bits a float drops
            if (low - (0x10000000u - kMidpointMargin) >= 2 * kMidpointMargin) {
                return static_cast<float>(product);
            }
        } else if (xd == 0.0) {
            return x;
        }
    }
    // The one exponential of every build: the C libraries' differ in the last
    // place, and here the product lies close to a rounding midpoint.
    const double gainDb = widen(sum) / 100.0;
    return static_cast<float>(detmath::exp(gainDb * kDbToExponent) * xd);
}

}  // namespace

float COrviDeEsser::applyGain(float sum, float x) {
    return gainTimes(sum, x);
}

COrviDeEsser::COrviDeEsser(double rate) {
    sampleRate = rate < kLowestRate ? kLowestRate : rate;
    // Bounded by the ring; also keeps a non-finite rate from reaching the conversion.
    const double n = sampleRate / kWindowDivisor;
    windowLength = n < kRingCapacity ? static_cast<std::int32_t>(n) : kRingCapacity;
    ring = new (std::nothrow) float[kRingCapacity]();
    // Until the first frequency setting the side-chain is silent.
    std::memset(&lowPass, 0, sizeof(lowPass));
    std::memset(&highPass, 0, sizeof(highPass));
    for (int i = 0; i < kLogTableSize; ++i) {
        logTable[i] = static_cast<float>(
            std::log10(widen(static_cast<float>(1.0 + static_cast<double>(i) / 1000.0))));
    }
    threshold = 0.0;
    frequency = 0.0;
    listen = 0.0;
    filterMode = 0.0;
    range = 0.0;
    ringPos = 0;
    sideChain = 0.0f;
    levelDb = 0.0f;
    reduction = 0.0f;
    meter = 0.0f;
    windowSum = 0.0f;
    COrviDeEsser::reset();
}

COrviDeEsser::~COrviDeEsser() {
    delete[] ring;
}

void COrviDeEsser::reset() {
    if (ring) {
        std::memset(ring, 0, sizeof(float) * kRingCapacity);
    }
    windowSum = 0.0f;
    ringPos = 0;
}

void COrviDeEsser::setRate(double rate) {
    sampleRate = rate < kLowestRate ? kLowestRate : rate;
}

void COrviDeEsser::setControl(std::int32_t kind, double value) {
    switch (kind) {
        case kThreshold:
            threshold = value * kThresholdScaleDb + 0.0;  // + 0 turns -0 into +0
            break;
        case kListen: listen = value; break;
        case kFrequency: {
            // 800 Hz * 20^v, as 2^(v log2 20) with single-precision logarithms.
            const float e = static_cast<float>(widen(static_cast<float>(std::log(20.0))) * value /
                                               widen(static_cast<float>(std::log(2.0))));
            frequency = widen(static_cast<float>(std::pow(2.0, widen(e)))) * kLowestFrequencyHz;
            const float f = static_cast<float>(frequency);
            const float fs = static_cast<float>(sampleRate);
            designLowPass(lowPass, f, 1.0f, fs);
            designHighPass(highPass, f, 1.0f, fs);
            break;
        }
        case kFilterMode: filterMode = value; break;
        case kRange: {
            // 20 log10(1 - 0.995 v^3) / 100 dB per dB of excess.
            const float c = static_cast<float>(std::pow(widen(static_cast<float>(value)), 3.0));
            // Kept in double, so the logarithm's last place reaches every
            // reduction: the one logarithm of every build.
            range = detmath::log(1.0 + widen(c) * widen(kRangeFactor)) * kNeperToDb / 100.0;
            break;
        }
        default: break;
    }
}

void COrviDeEsser::designLowPass(Biquad& q, float frequencyHz, float bandwidthOctaves, float rate) {
    float cs, h;
    designCommon(q, frequencyHz, bandwidthOctaves, rate, cs, h);
    q.b1 = static_cast<float>((1.0 - widen(cs)) * widen(h));
    q.b0 = static_cast<float>((1.0 - widen(cs)) * widen(h) * 0.5);
    q.b2 = q.b0;
}

void COrviDeEsser::designHighPass(Biquad& q, float frequencyHz, float bandwidthOctaves,
                                  float rate) {
    float cs, h;
    designCommon(q, frequencyHz, bandwidthOctaves, rate, cs, h);
    q.b1 = static_cast<float>(-((1.0 + widen(cs)) * widen(h)));
    q.b0 = static_cast<float>((1.0 + widen(cs)) * widen(h) * 0.5);
    q.b2 = q.b0;
}

float COrviDeEsser::runBiquad(Biquad& q, float x) {
    const float y = flushTiny(static_cast<float>(
        widen(q.b0) * widen(x) + widen(q.b1) * widen(q.x1) + widen(q.b2) * widen(q.x2) +
        widen(q.fb1) * widen(q.y1) + widen(q.fb2) * widen(q.y2)));
    if (!isFinite(y)) {
        // An overflow (finite but huge input) would stay in the recursion
        // for ever: the section starts again from rest, its output silent.
        q.x1 = q.x2 = q.y1 = q.y2 = 0.0f;
        return 0.0f;
    }
    q.x2 = q.x1;
    q.x1 = x;
    q.y2 = q.y1;
    q.y1 = y;
    return y;
}

float COrviDeEsser::levelToDb(float s) const {
    return tableLevelDb(logTable, s);
}

// ------------------------------------------------------ one sample at a time
// The channel's arithmetic in its plain order. It also serves every case the
// paired path leaves (no ring, unlike filter modes).

float COrviDeEsser::process(float x, float* out) {
    if (!ring) {
        // Without a window there is nothing to measure: the signal passes.
        *out = x;
        return 1.0f;
    }
    // The side-chain: high-pass, or band-pass.
    sideChain = runBiquad(highPass, x);
    if (filterMode > kBandPassPoint) {
        sideChain = runBiquad(lowPass, sideChain);
    }
    const float sum = measure(sideChain, true);
    // The side-chain when listening, else x times 10^(sum / 100 / 20).
    *out = listen > widen(kListenPoint) ? sideChain : gainTimes(sum, x);
    return meterResult();
}

float COrviDeEsser::processLinked(float left, float right, float* outLeft, float* outRight) {
    if (!ring) {
        *outLeft = left;
        *outRight = right;
        return 1.0f;
    }
    sideChain = runBiquad(highPass, right > left ? right : left);
    if (filterMode > kBandPassPoint) {
        sideChain = runBiquad(lowPass, sideChain);
    }
    // The reduction is not held at 1 here.
    const float sum = measure(sideChain, false);
    if (listen > widen(kListenPoint)) {
        *outLeft = sideChain;
        *outRight = sideChain;
    } else {
        *outLeft = gainTimes(sum, left);
        *outRight = gainTimes(sum, right);
    }
    return meterResult();
}

// Level, reduction, window and meter for one side-chain sample; returns the
// window sum before its guard, which sets the gain (gain in dB = sum / 100).
inline float COrviDeEsser::measure(float side, bool limitReduction) {
    levelDb = levelToDb(side);
    // The excess over the threshold times the range, guarded.
    reduction = 0.0f;
    if (widen(levelDb) > threshold) {
        reduction = static_cast<float>((widen(levelDb) - threshold) * range);
    }
    reduction = guard(reduction);
    if (limitReduction && reduction > 1.0f) {
        reduction = 1.0f;
    }
    // The newest value in, the oldest out.
    windowSum = static_cast<float>(widen(windowSum) + widen(reduction));
    const float old = ring[ringPos];
    ring[ringPos] = reduction;
    ringPos = ringPos + 1;
    if (static_cast<std::uint32_t>(ringPos) >= static_cast<std::uint32_t>(windowLength)) {
        ringPos = 0;
    }
    windowSum = static_cast<float>(widen(windowSum) - widen(old));
    if (!isFinite(windowSum)) {
        // A sum that is not finite would never leave the window again: the
        // window starts empty, and this sample sees a sum of 0.
        COrviDeEsser::reset();
    }
    // The meter follows the sum only while the sum's magnitude exceeds it.
    if (meter < -windowSum) {
        meter = static_cast<float>(widen(windowSum) * widen(kMeterScale));
    }
    const float sum = windowSum;
    windowSum = guard(windowSum);
    return sum;
}

inline float COrviDeEsser::meterResult() {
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

bool COrviDeEsser::stateIsFinite() const {
    const float values[] = {highPass.x1, highPass.x2, highPass.y1, highPass.y2, lowPass.x1,
                            lowPass.x2,  lowPass.y1,  lowPass.y2,  windowSum};
    bool finite = true;
    for (float v : values) finite = finite & isFinite(v);
    return finite;
}

// ------------------------------------------------------------- paired path
// Both channels in the two lanes of SSE2 registers, a run at a time. It
// gives exactly what process gives, sample by sample, on each side.

// Both channels' section of one kind, lane 0 left and lane 1 right.
struct COrviDeEsser::SectionPair {
    // Floats widen exactly, so the sums are those of runBiquad.
    SectionPair(const Biquad& l, const Biquad& r)
        : b0(widenPair(l.b0, r.b0)),
          b1(widenPair(l.b1, r.b1)),
          b2(widenPair(l.b2, r.b2)),
          fb1(widenPair(l.fb1, r.fb1)),
          fb2(widenPair(l.fb2, r.fb2)),
          x1(widenPair(l.x1, r.x1)),
          x2(widenPair(l.x2, r.x2)),
          y1(widenPair(l.y1, r.y1)),
          y2(widenPair(l.y2, r.y2)) {}

    static __m128d widenPair(float l, float r) { return _mm_set_pd(widen(r), widen(l)); }

    // x and the result are floats widened to double.
    __m128d step(__m128d x) {
        const __m128d sum = _mm_add_pd(
            _mm_add_pd(
                _mm_add_pd(_mm_add_pd(_mm_mul_pd(b0, x), _mm_mul_pd(b1, x1)), _mm_mul_pd(b2, x2)),
                _mm_mul_pd(fb1, y1)),
            _mm_mul_pd(fb2, y2));
        const __m128 y = lanes::round(sum);
        // Results with a zero exponent (denormals, -0) become +0.
        const __m128i exponent =
            _mm_and_si128(_mm_castps_si128(y), _mm_set1_epi32(static_cast<int>(kExponentBits)));
        const __m128 tiny = _mm_castsi128_ps(_mm_cmpeq_epi32(exponent, _mm_setzero_si128()));
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = lanes::widen(_mm_andnot_ps(tiny, y));
        return y1;
    }

    // The states are floats widened, so narrowing them is exact.
    void store(Biquad& ql, Biquad& qr) const {
        storeLane(ql, 0);
        storeLane(qr, 1);
    }

    void storeLane(Biquad& q, int lane) const {
        double v[4][2];
        _mm_storeu_pd(v[0], x1);
        _mm_storeu_pd(v[1], x2);
        _mm_storeu_pd(v[2], y1);
        _mm_storeu_pd(v[3], y2);
        q.x1 = static_cast<float>(v[0][lane]);
        q.x2 = static_cast<float>(v[1][lane]);
        q.y1 = static_cast<float>(v[2][lane]);
        q.y2 = static_cast<float>(v[3][lane]);
    }

    __m128d b0, b1, b2, fb1, fb2, x1, x2, y1, y2;
};

namespace {

// tableLevelDb on both lanes for side-chain magnitudes from 10^-3 up to 10;
// bit k of the returned mask is set where lane k is outside, and its level
// must come from tableLevelDb.
// The level of a * 1000 with 3 decades less is the level of a: the same
// chain of roundings by 10 goes on from a * 1000; decadesBelow counts them.
inline __m128 tableLevelPair(const float* tableLeft, const float* tableRight, __m128 s,
                             int& outside, int decadesBelow = 0) {
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 ten = _mm_set1_ps(10.0f);
    const __m128 a = _mm_and_ps(s, _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff)));
    // A float product of two floats is float(double(a) * 10): one rounding.
    const __m128 a1 = _mm_mul_ps(a, ten);
    const __m128 a2 = _mm_mul_ps(a1, ten);
    const __m128 a3 = _mm_mul_ps(a2, ten);
    const __m128 m0 = _mm_cmpge_ps(a, one);
    const __m128 m1 = _mm_cmpge_ps(a1, one);
    const __m128 m2 = _mm_cmpge_ps(a2, one);
    // Zero, NaN, infinity and magnitudes from 10 or below 10^-3 fail this.
    const __m128 inside = _mm_and_ps(_mm_cmpge_ps(a3, one), _mm_cmplt_ps(a, ten));
    outside = 3 & ~lanes::bitsOf(inside);
    // The first of a, a1, a2, a3 that reaches 1; m0 implies m1 implies m2.
    const __m128 mantissa = lanes::select(m0, a, lanes::select(m1, a1, lanes::select(m2, a2, a3)));
    // e = -3 + [a >= 1] + [a1 >= 1] + [a2 >= 1]; the masks are -1 where set.
    const __m128i e = _mm_sub_epi32(
        _mm_sub_epi32(_mm_sub_epi32(_mm_set1_epi32(-3 - decadesBelow), _mm_castps_si128(m0)),
                      _mm_castps_si128(m1)),
        _mm_castps_si128(m2));
    // i = floor((a - 0.999999f) * 1000): the difference (multiples of 2^-24
    // below 10) and its product with 1000 are exact in double.
    const __m128d offset = _mm_set1_pd(static_cast<double>(kIndexOffset));
    __m128i index = _mm_cvttpd_epi32(
        _mm_mul_pd(_mm_sub_pd(lanes::widen(mantissa), offset), _mm_set1_pd(1000.0)));
    index = _mm_and_si128(index, _mm_castps_si128(inside));  // a lane outside reads entry 0
    const int iLeft = _mm_cvtsi128_si32(index);
    const int iRight = _mm_cvtsi128_si32(_mm_srli_si128(index, 4));
    const __m128 logs = lanes::pair(tableLeft[iLeft], tableRight[iRight]);
    // float((log10 table + e) * 20)
    return lanes::round(
        _mm_mul_pd(_mm_add_pd(lanes::widen(logs), _mm_cvtepi32_pd(e)), _mm_set1_pd(20.0)));
}

}  // namespace

// The reduction of a pair of side-chain samples: r = level > threshold ?
// float((level - threshold) * range) : 0, guarded, at most 1.
struct COrviDeEsser::ReductionPair {
    ReductionPair(const COrviDeEsser& l, const COrviDeEsser& r)
        : tableLeft(l.logTable),
          tableRight(r.logTable),
          threshold(_mm_set_pd(r.threshold, l.threshold)),
          range(_mm_set_pd(r.range, l.range)),
          level(_mm_setzero_ps()) {}

    __m128 step(__m128 side) {
        if (lanes::bitsOf(_mm_cmpeq_ps(side, _mm_setzero_ps())) == 3) {
            level = _mm_set1_ps(kSilenceDb);  // both sides silent
        } else {
            int outside;
            level = tableLevelPair(tableLeft, tableRight, side, outside);
            if (outside != 0) level = outsideLevels(side, level, outside);
        }
        const __m128d levelWide = lanes::widen(level);
        const __m128 over = lanes::narrowMask(_mm_cmpgt_pd(levelWide, threshold));
        const __m128 r =
            _mm_and_ps(over, lanes::round(_mm_mul_pd(_mm_sub_pd(levelWide, threshold), range)));
        return lanes::atMost(_mm_set1_ps(1.0f), lanes::guard(r));
    }

    // The lanes tableLevelPair does not serve; silence, common, first.
    __m128 outsideLevels(__m128 side, __m128 level, int outside) const {
        const __m128 silent = _mm_cmpeq_ps(side, _mm_setzero_ps());
        if ((outside & ~lanes::bitsOf(silent)) == 0)
            return lanes::select(silent, _mm_set1_ps(kSilenceDb), level);
        // From 10^-6 up to 10^-3 (quiet side-chains): three decades more,
        // from the magnitude times 1000 rounded as the chain rounds it.
        const __m128 ten = _mm_set1_ps(10.0f);
        const __m128 a = _mm_and_ps(side, _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff)));
        const __m128 a3 = _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(a, ten), ten), ten);
        int stillOutside;
        const __m128 deeper = tableLevelPair(tableLeft, tableRight, a3, stillOutside, 3);
        const __m128 wasOutside =
            _mm_castsi128_ps(_mm_set_epi32(0, 0, outside & 2 ? -1 : 0, outside & 1 ? -1 : 0));
        level = lanes::select(wasOutside, deeper, level);
        outside &= stillOutside;
        if (outside == 0) return level;
        const float l =
            outside & 1 ? tableLevelDb(tableLeft, lanes::left(side)) : lanes::left(level);
        const float r =
            outside & 2 ? tableLevelDb(tableRight, lanes::right(side)) : lanes::right(level);
        return lanes::pair(l, r);
    }

    const float* tableLeft;
    const float* tableRight;
    __m128d threshold, range;
    __m128 level;  // of the last step
};

// Filters, levels and reductions, sample by sample in one loop.
void COrviDeEsser::sideChainPair(COrviDeEsser& left, COrviDeEsser& right, const float* inLeft,
                                 const float* inRight, float* sides, float* reductions, int n) {
    SectionPair high(left.highPass, right.highPass);
    ReductionPair reduce(left, right);
    if (left.filterMode > kBandPassPoint) {
        SectionPair low(left.lowPass, right.lowPass);
        for (int i = 0; i < n; ++i) {
            const __m128d x = lanes::widen(lanes::pair(inLeft[i], inRight[i]));
            const __m128 side = lanes::round(low.step(high.step(x)));
            lanes::store2(sides + 2 * i, side);
            lanes::store2(reductions + 2 * i, reduce.step(side));
        }
        low.store(left.lowPass, right.lowPass);
    } else {
        for (int i = 0; i < n; ++i) {
            const __m128d x = lanes::widen(lanes::pair(inLeft[i], inRight[i]));
            const __m128 side = lanes::round(high.step(x));
            lanes::store2(sides + 2 * i, side);
            lanes::store2(reductions + 2 * i, reduce.step(side));
        }
    }
    high.store(left.highPass, right.highPass);
    left.sideChain = sides[2 * n - 2];
    right.sideChain = sides[2 * n - 1];
    left.levelDb = lanes::left(reduce.level);
    right.levelDb = lanes::right(reduce.level);
    left.reduction = reductions[2 * n - 2];
    right.reduction = reductions[2 * n - 1];
}

// Swaps the run's reductions (every other value) into the ring, in order,
// collecting the values they replace in olds; returns the bitwise or of all
// the values, which has no bit but the sign's when all are zero.
std::uint32_t COrviDeEsser::exchangeRing(const float* reductions, float* olds, int n) {
    std::uint32_t bits = 0;
    std::uint32_t pos = static_cast<std::uint32_t>(ringPos);
    const std::uint32_t length = static_cast<std::uint32_t>(windowLength);
    for (std::uint32_t i = 0, count = static_cast<std::uint32_t>(n); i < count;) {
        // Up to the end of the ring with no test for the wrap.
        const std::uint32_t room = pos < length ? length - pos : 1u;
        const std::uint32_t stretch = count - i < room ? count - i : room;
        float* slot = ring + pos;
        for (std::uint32_t k = 0; k < stretch; ++k) {
            olds[i + k] = slot[k];
            slot[k] = reductions[2 * (i + k)];
            bits |= floatBits(olds[i + k]) | floatBits(slot[k]);
        }
        i += stretch;
        pos += stretch;
        if (pos >= length) pos = 0;
    }
    ringPos = static_cast<std::int32_t>(pos);
    return bits;
}

namespace {

// gainTimes on both lanes: the table-and-cubic product where it is safely
// away from a float rounding midpoint, x where the sum is zero; bit k of
// fallback is set where lane k needs gainTimes.
inline __m128 gainTimesPair(__m128 sum, __m128 x, int& fallback) {
    const __m128d sd = lanes::widen(sum);
    const __m128d shifter = _mm_set1_pd(kRoundShifter);
    const __m128d shifted = _mm_add_pd(_mm_mul_pd(sd, _mm_set1_pd(kSumToSteps)), shifter);
    const __m128i ki = _mm_castpd_si128(shifted);  // low bits: n = round(t * 256 / ln 2)
    const __m128d steps = _mm_sub_pd(shifted, shifter);
    const __m128d r = _mm_sub_pd(_mm_mul_pd(sd, _mm_set1_pd(kSumToExponent)),
                                 _mm_mul_pd(steps, _mm_set1_pd(kLn2Step)));
    // (1 + r) + r^2 (1/2 + r/6)
    const __m128d p =
        _mm_add_pd(_mm_add_pd(_mm_set1_pd(1.0), r),
                   _mm_mul_pd(_mm_mul_pd(r, r),
                              _mm_add_pd(_mm_set1_pd(0.5), _mm_mul_pd(r, _mm_set1_pd(1.0 / 6.0)))));
    // 2^(n / 256): table entry n mod 256, n div 256 added to its exponent.
    const int jLeft = _mm_cvtsi128_si32(ki) & 255;
    const int jRight = _mm_cvtsi128_si32(_mm_srli_si128(ki, 8)) & 255;
    const __m128d entries = _mm_loadh_pd(_mm_load_sd(&kExp2Table[jLeft]), &kExp2Table[jRight]);
    const __m128i whole = _mm_andnot_si128(_mm_set1_epi64x(255), ki);
    const __m128d scale =
        _mm_castsi128_pd(_mm_add_epi64(_mm_castpd_si128(entries), _mm_slli_epi64(whole, 44)));
    const __m128d product = _mm_mul_pd(_mm_mul_pd(scale, p), lanes::widen(x));
    // A normal float below the top binade, 2^-126 <= |product| < 2^127, and
    // the 29 bits a float drops (the low word of each double) not within
    // kMidpointMargin of half a float unit.
    const __m128d size = _mm_and_pd(product, _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffff)));
    const __m128d normal = _mm_and_pd(_mm_cmpge_pd(size, _mm_set1_pd(0x1p-126)),
                                      _mm_cmplt_pd(size, _mm_set1_pd(0x1p127)));
    const int half = 0x10000000;
    const int margin = static_cast<int>(kMidpointMargin);
    const __m128i fromMargin =
        _mm_and_si128(_mm_sub_epi32(_mm_castpd_si128(product), _mm_set1_epi32(half - margin)),
                      _mm_set1_epi32(0x1fffffff));
    const __m128i far = _mm_cmpgt_epi32(fromMargin, _mm_set1_epi32(2 * margin - 1));
    const __m128i safe = _mm_and_si128(far, _mm_castpd_si128(normal));
    const __m128 safeLanes = _mm_castsi128_ps(_mm_shuffle_epi32(safe, _MM_SHUFFLE(3, 3, 2, 0)));

    // exp(0) x is x; x = 0 with another sum falls back.
    const __m128 magnitude = _mm_and_ps(sum, _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff)));
    const __m128 fast = _mm_cmplt_ps(magnitude, _mm_set1_ps(kFastSumLimit));
    const __m128 unchanged = _mm_cmpeq_ps(sum, _mm_setzero_ps());
    fallback = 3 & ~lanes::bitsOf(_mm_or_ps(unchanged, _mm_and_ps(fast, safeLanes)));
    return lanes::select(unchanged, x, lanes::round(product));
}

}  // namespace

// The outputs of a pair: the gain applied to the input, or the side-chain
// on a side that is listening.
struct COrviDeEsser::GainPair {
    GainPair(const COrviDeEsser& l, const COrviDeEsser& r, const float* sides_,
             const float* inLeft_, const float* inRight_, float* outLeft_, float* outRight_)
        : listen(_mm_castsi128_ps(_mm_set_epi32(0, 0, r.listen > widen(kListenPoint) ? -1 : 0,
                                                l.listen > widen(kListenPoint) ? -1 : 0))),
          listenBits(lanes::bitsOf(listen)),
          sides(sides_),
          inLeft(inLeft_),
          inRight(inRight_),
          outLeft(outLeft_),
          outRight(outRight_) {}

    // Reads input i before writing output i: out may be the input. With
    // kUnity the sum is known to be 0, and the gain exp(0).
    template <bool kUnity>
    void step(int i, __m128 sum) {
        const __m128 x = lanes::pair(inLeft[i], inRight[i]);
        if constexpr (kUnity) {
            lanes::storeSplit(outLeft + i, outRight + i,
                              lanes::select(listen, lanes::load2(sides + 2 * i), x));
            return;
        }
        int fallback;
        __m128 y = gainTimesPair(sum, x, fallback);
        fallback &= ~listenBits;
        if (fallback != 0) {
            const float l = fallback & 1 ? gainTimes(lanes::left(sum), inLeft[i]) : lanes::left(y);
            const float r =
                fallback & 2 ? gainTimes(lanes::right(sum), inRight[i]) : lanes::right(y);
            y = lanes::pair(l, r);
        }
        lanes::storeSplit(outLeft + i, outRight + i,
                          lanes::select(listen, lanes::load2(sides + 2 * i), y));
    }

    const __m128 listen;
    const int listenBits;
    const float* sides;
    const float* inLeft;
    const float* inRight;
    float* outLeft;
    float* outRight;
};

// The window sums and meters, and with each sum its sample's output.
void COrviDeEsser::windowPair(COrviDeEsser& left, COrviDeEsser& right, const float* reductions,
                              GainPair gain, float* resultsLeft, float* resultsRight, int n) {
    // One array per side: each value is read back as it was written.
    float oldsLeft[kMaxRun], oldsRight[kMaxRun];
    const std::uint32_t bits = left.exchangeRing(reductions, oldsLeft, n) |
                               right.exchangeRing(reductions + 1, oldsRight, n);
    // With both windows empty and only zeros coming in and leaving, every sum
    // of the run is 0: silence, and signals under the threshold.
    const bool unity =
        left.windowSum == 0.0f && right.windowSum == 0.0f && (bits & 0x7fffffffu) == 0;
    const __m128 sign = _mm_set1_ps(-0.0f);
    const __m128 zero = _mm_setzero_ps();
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128d meterScale = _mm_set1_pd(widen(kMeterScale));
    const __m128d oneWide = _mm_set1_pd(1.0);
    __m128 sum = lanes::pair(left.windowSum, right.windowSum);
    __m128 meter = lanes::pair(left.meter, right.meter);
    // One loop for each kind of gain; the gain's kind is fixed for the run.
    auto run = [&](auto unityGain) {
        for (int i = 0; i < n; ++i) {
            const __m128 r = lanes::load2(reductions + 2 * i);
            const __m128 old = lanes::pair(oldsLeft[i], oldsRight[i]);
            __m128 s = lanes::round(_mm_add_pd(lanes::widen(sum), lanes::widen(r)));
            s = lanes::round(_mm_sub_pd(lanes::widen(s), lanes::widen(old)));
            // The meter follows the sum while the sum's magnitude exceeds it.
            const __m128 grows = _mm_cmplt_ps(meter, _mm_xor_ps(s, sign));
            meter =
                lanes::select(grows, lanes::round(_mm_mul_pd(lanes::widen(s), meterScale)), meter);
            gain.step<decltype(unityGain)::value>(i, s);
            sum = lanes::guardCarried(s);
            // The meter held to 0..1 (NaN stays), then 1 - meter.
            meter = lanes::atMost(one, lanes::atLeast(zero, meter));
            lanes::storeSplit(resultsLeft + i, resultsRight + i,
                              lanes::round(_mm_sub_pd(oneWide, lanes::widen(meter))));
        }
    };
    if (unity) {
        run(std::true_type());
    } else {
        run(std::false_type());
    }
    left.windowSum = lanes::left(sum);
    right.windowSum = lanes::right(sum);
    left.meter = lanes::left(meter);
    right.meter = lanes::right(meter);
}

// What a run changes in a channel: the last values, filter states, window
// sum, meter, ring position and the ring slots the run will overwrite; and
// the input, when the run is to overwrite it.
struct COrviDeEsser::RunStart {
    RunStart(const COrviDeEsser& c, const float* in, const float* out, int n_)
        : lowPass(c.lowPass),
          highPass(c.highPass),
          windowSum(c.windowSum),
          sideChain(c.sideChain),
          levelDb(c.levelDb),
          reduction(c.reduction),
          meter(c.meter),
          ringPos(c.ringPos),
          n(n_),
          input(in) {
        forEachStretch(c, [&](std::uint32_t i, std::uint32_t pos, std::uint32_t count) {
            std::memcpy(slots + i, c.ring + pos, sizeof(float) * count);
        });
        if (in == out) {
            std::memcpy(inputCopy, in, sizeof(float) * static_cast<std::size_t>(n));
            input = inputCopy;
        }
    }

    void restore(COrviDeEsser& c) const {
        c.lowPass = lowPass;
        c.highPass = highPass;
        c.windowSum = windowSum;
        c.sideChain = sideChain;
        c.levelDb = levelDb;
        c.reduction = reduction;
        c.meter = meter;
        c.ringPos = ringPos;
        forEachStretch(c, [&](std::uint32_t i, std::uint32_t pos, std::uint32_t count) {
            std::memcpy(c.ring + pos, slots + i, sizeof(float) * count);
        });
    }

    // The run's n ring slots from ringPos on, as stretches up to the
    // window's end: copy(first slot of the run, ring position, count).
    template <typename Copy>
    void forEachStretch(const COrviDeEsser& c, Copy copy) const {
        std::uint32_t pos = static_cast<std::uint32_t>(ringPos);
        const std::uint32_t length = static_cast<std::uint32_t>(c.windowLength);
        for (std::uint32_t i = 0, count = static_cast<std::uint32_t>(n); i < count;) {
            const std::uint32_t room = pos < length ? length - pos : 1u;
            const std::uint32_t stretch = count - i < room ? count - i : room;
            copy(i, pos, stretch);
            i += stretch;
            pos += stretch;
            if (pos >= length) pos = 0;
        }
    }

    Biquad lowPass, highPass;
    float windowSum, sideChain, levelDb, reduction, meter;
    std::int32_t ringPos;
    int n;
    const float* input;
    float slots[kMaxRun];
    float inputCopy[kMaxRun];
};

void COrviDeEsser::pairRun(COrviDeEsser& left, COrviDeEsser& right, const float* inLeft,
                           const float* inRight, float* outLeft, float* outRight,
                           float* resultsLeft, float* resultsRight, int n) {
    float sides[2 * kMaxRun], reductions[2 * kMaxRun];
    sideChainPair(left, right, inLeft, inRight, sides, reductions, n);
    GainPair gain(left, right, sides, inLeft, inRight, outLeft, outRight);
    windowPair(left, right, reductions, gain, resultsLeft, resultsRight, n);
}

void COrviDeEsser::processPair(COrviDeEsser& left, COrviDeEsser& right, const float* inLeft,
                               const float* inRight, float* outLeft, float* outRight,
                               float* resultsLeft, float* resultsRight, int n) {
    if (n <= 0) return;
    if (n > kMaxRun) n = kMaxRun;
    auto oneByOne = [&](const float* l, const float* r) {
        for (int i = 0; i < n; ++i) {
            resultsLeft[i] = left.process(l[i], outLeft + i);
            resultsRight[i] = right.process(r[i], outRight + i);
        }
    };
    const bool bandPassLeft = left.filterMode > kBandPassPoint;
    const bool bandPassRight = right.filterMode > kBandPassPoint;
    if (!left.ring || !right.ring || bandPassLeft != bandPassRight) {
        oneByOne(inLeft, inRight);
        return;
    }
    // A filter state or window sum that stops being finite stays so to the
    // end of the run, where process would have cleared it at once: such a
    // run, rare, is done again by process from where it started.
    const RunStart startLeft(left, inLeft, outLeft, n);
    const RunStart startRight(right, inRight, outRight, n);
    pairRun(left, right, inLeft, inRight, outLeft, outRight, resultsLeft, resultsRight, n);
    if (left.stateIsFinite() && right.stateIsFinite()) return;
    startLeft.restore(left);
    startRight.restore(right);
    oneByOne(startLeft.input, startRight.input);
}

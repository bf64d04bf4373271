#include "dsp/orvideesser.h"

#include <cmath>
#include <cstring>
#include <new>
#include <utility>

#include "dsp/detmath.h"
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

// Table entry i: log10 of 1 + i/1000, as every instance holds it.
inline float logEntry(int i) {
    return static_cast<float>(
        std::log10(widen(static_cast<float>(1.0 + static_cast<double>(i) / 1000.0))));
}

const float* sharedLogTable() {
    struct Table {
        float v[COrviDeEsser::kLogTableSize];
        Table() {
            for (int i = 0; i < COrviDeEsser::kLogTableSize; ++i) v[i] = logEntry(i);
        }
    };
    static const Table table;
    return table.v;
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
    logTable = sharedLogTable();
    // Built here, with the first instance, and never in the audio thread.
    decadeLevels();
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
    overMagnitude = dsp::overMagnitude(*this, threshold);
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

void COrviDeEsser::clearFilterStates() {
    lowPass.x1 = lowPass.x2 = lowPass.y1 = lowPass.y2 = 0.0f;
    highPass.x1 = highPass.x2 = highPass.y1 = highPass.y2 = 0.0f;
}

void COrviDeEsser::setRate(double rate) {
    sampleRate = rate < kLowestRate ? kLowestRate : rate;
}

void COrviDeEsser::setThresholdDb(double db) {
    threshold = db + 0.0;  // + 0 turns -0 into +0
    overMagnitude = dsp::overMagnitude(*this, threshold);
}

void COrviDeEsser::setRangeDb(double db) {
    // Per dB of excess, in the window's hundredths of a dB.
    range = db / 100.0;
}

void COrviDeEsser::setFrequencyHz(double hz) {
    frequency = hz;
    const float f = static_cast<float>(frequency);
    const float fs = static_cast<float>(sampleRate);
    designLowPass(lowPass, f, 1.0f, fs);
    designHighPass(highPass, f, 1.0f, fs);
}

void COrviDeEsser::setListen(bool on) {
    listen = on ? 1.0 : 0.0;
}

void COrviDeEsser::setBandPass(bool on) {
    filterMode = on ? 1.0 : 0.0;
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

const float* COrviDeEsser::decadeLevels() {
    struct Levels {
        float v[kTableDecades * kLogTableSize];
        Levels() {
            for (int i = 0; i < kLogTableSize; ++i) {
                const float entry = logEntry(i);
                // The decades from 10^-3: e from -3 up to 0, as tableLevelDb forms them.
                for (int d = 0; d < kTableDecades; ++d) {
                    const int e = d - 3;
                    v[d * kLogTableSize + i] = static_cast<float>((widen(entry) + e) * 20.0);
                }
            }
        }
    };
    static const Levels levels;
    return levels.v;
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

// ------------------------------------------------------------- paired path
// Both channels in the lanes of one pass (dsp/fusedpair.h), on the
// instruction set the processor offers; the same bits as process.

int COrviDeEsser::fusedPass(COrviDeEsser& left, COrviDeEsser& right, const dsp::FusedFrames& frames,
                            dsp::FusedPeaks* peaks, const dsp::FusedControls* controls) {
    const bool bandPass = left.filterMode > kBandPassPoint;
    if (!left.ring || !right.ring || bandPass != (right.filterMode > kBandPassPoint)) return -1;
    auto view = [](COrviDeEsser& c) {
        return dsp::FusedChannel{&c,
                                 &c.highPass,
                                 &c.lowPass,
                                 c.logTable,
                                 decadeLevels(),
                                 c.ring,
                                 static_cast<std::uint32_t>(c.ringPos),
                                 static_cast<std::uint32_t>(c.windowLength),
                                 c.threshold,
                                 c.range,
                                 c.overMagnitude,
                                 c.listen > widen(kListenPoint),
                                 c.windowSum,
                                 c.meter,
                                 c.sideChain,
                                 c.levelDb,
                                 c.reduction};
    };
    dsp::FusedChannel l = view(left), r = view(right);
    const int done = dsp::fusedPairRun(l, r, bandPass, frames, peaks, controls);
    for (auto [c, v] : {std::pair<COrviDeEsser*, dsp::FusedChannel*>{&left, &l}, {&right, &r}}) {
        c->ringPos = static_cast<std::int32_t>(v->ringPos);
        c->windowSum = v->windowSum;
        c->meter = v->meter;
        c->sideChain = v->sideChain;
        c->levelDb = v->levelDb;
        c->reduction = v->reduction;
    }
    return done;
}

void COrviDeEsser::processPair(COrviDeEsser& left, COrviDeEsser& right, const float* inLeft,
                               const float* inRight, float* outLeft, float* outRight,
                               float* resultsLeft, float* resultsRight, int n) {
    if (n <= 0) return;
    if (n > kMaxRun) n = kMaxRun;
    const dsp::FusedFrames frames{inLeft, inRight, outLeft, outRight, resultsLeft, resultsRight, n};
    if (fusedPass(left, right, frames, nullptr, nullptr) < 0) {
        for (int i = 0; i < n; ++i) {
            resultsLeft[i] = left.process(inLeft[i], outLeft + i);
            resultsRight[i] = right.process(inRight[i], outRight + i);
        }
    }
}

int COrviDeEsser::processFrames(COrviDeEsser& left, COrviDeEsser& right, const float* inLeft,
                                const float* inRight, float* outLeft, float* outRight, int n,
                                dsp::FusedPeaks& peaks, const dsp::FusedControls& controls) {
    if (n <= 0) return 0;
    const dsp::FusedFrames frames{inLeft, inRight, outLeft, outRight, nullptr, nullptr, n};
    return fusedPass(left, right, frames, &peaks, &controls);
}

#include "dsp/orvideesser.h"

#include <cmath>
#include <cstring>
#include <new>
#include <utility>

#include "dsp/channelkernel.h"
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

}  // namespace

float COrviDeEsser::applyGain(float sum, float x) {
    return kernel::gainTimes(sum, x);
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
    return kernel::sectionStep(q, x);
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
    return kernel::levelDb(logTable, s);
}

// ------------------------------------------------------ one sample at a time
// The channel's steps (dsp/channelkernel.h) on one lane, in their plain
// order. It also serves every case the paired path leaves (no ring, unlike
// filter modes).

float COrviDeEsser::process(float x, float* out) {
    if (!ring) {
        // Without a window there is nothing to measure: the signal passes.
        *out = x;
        return 1.0f;
    }
    sideChain = filter(x);
    const float sum = measure(sideChain, true);
    // The side-chain when listening, else x times 10^(sum / 100 / 20).
    *out = listen > widen(kListenPoint) ? sideChain : kernel::gainTimes(sum, x);
    return kernel::meterResult(meter);
}

float COrviDeEsser::processLinked(float left, float right, float* outLeft, float* outRight) {
    if (!ring) {
        *outLeft = left;
        *outRight = right;
        return 1.0f;
    }
    sideChain = filter(right > left ? right : left);
    // The reduction is not held at 1 here.
    const float sum = measure(sideChain, false);
    if (listen > widen(kListenPoint)) {
        *outLeft = sideChain;
        *outRight = sideChain;
    } else {
        *outLeft = kernel::gainTimes(sum, left);
        *outRight = kernel::gainTimes(sum, right);
    }
    return kernel::meterResult(meter);
}

// The side-chain: high-pass, or band-pass.
inline float COrviDeEsser::filter(float x) {
    const float high = kernel::sectionStep(highPass, x);
    return filterMode > kBandPassPoint ? kernel::sectionStep(lowPass, high) : high;
}

// Level, reduction, window and meter for one side-chain sample; returns the
// window sum before its guard, which sets the gain (gain in dB = sum / 100).
inline float COrviDeEsser::measure(float side, bool limitReduction) {
    levelDb = levelToDb(side);
    reduction = kernel::reduction(levelDb, threshold, range);
    if (limitReduction && reduction > 1.0f) {
        reduction = 1.0f;
    }
    kernel::Window window{ring, static_cast<std::uint32_t>(ringPos),
                          static_cast<std::uint32_t>(windowLength)};
    windowSum = kernel::windowSum(windowSum, reduction, window.exchange(reduction));
    ringPos = static_cast<std::int32_t>(window.pos);
    if (!isFinite(windowSum)) {
        // A sum that is not finite would never leave the window again: the
        // window starts empty, and this sample sees a sum of 0.
        COrviDeEsser::reset();
    }
    meter = kernel::meterFollow(meter, windowSum);
    const float sum = windowSum;
    windowSum = guard(windowSum);
    return sum;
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

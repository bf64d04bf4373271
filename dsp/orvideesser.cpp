#include "dsp/orvideesser.h"

#include <emmintrin.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "dsp/lanes.h"

static_assert(sizeof(Biquad) == 9 * sizeof(float), "nine floats");

// Arithmetic is double; every static_cast<float> is a deliberate rounding
// point. Float constants are single-precision values used widened.
namespace {

constexpr double kLowestRate = 44100.0;
constexpr double kWindowDivisor = 100.0;  // N = rate / 100
constexpr double kTwoPi = 6.283185307179586;
constexpr float kGuard = 1e-18f;  // v + g - g flushes magnitudes below ~5e-26
constexpr float kSilenceDb = -100000000.0f;
constexpr std::uint32_t kPassLevelBits = 0x4cbebc20u;  // 100000000.0f
constexpr std::uint32_t kOneBits = 0x3f800000u;        // 1.0f
constexpr std::uint32_t kTenBits = 0x41200000u;        // 10.0f
constexpr float kIndexOffset = 0.999999f;
constexpr std::int64_t kIndexOffsetTimes2To24 = 16777199;
static_assert(kIndexOffset * 16777216.0f == 16777199.0f, "the offset is 16777199 2^-24");
constexpr double kBandPassPoint = 0.5;
constexpr float kListenPoint = 0.1f;
constexpr float kMeterScale = -0.001f;                 // 1 at 10 dB of reduction
constexpr double kDbToExponent = 0.11512925464970228;  // ln(10) / 20
constexpr float kRangeFactor = -0.995f;
constexpr double kNeperToDb = 8.685889638065037;  // 20 / ln(10)
constexpr double kThresholdScaleDb = -60.0;
constexpr double kLowestFrequencyHz = 800.0;

inline double widen(float v) {
    return static_cast<double>(v);
}

inline std::uint64_t bitsOf(double v) {
    std::uint64_t b;
    std::memcpy(&b, &v, sizeof(b));
    return b;
}

inline double fromBits(std::uint64_t b) {
    double v;
    std::memcpy(&v, &b, sizeof(v));
    return v;
}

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

inline std::uint32_t floatBits(float v) {
    std::uint32_t b;
    std::memcpy(&b, &v, sizeof(b));
    return b;
}

inline float fromFloatBits(std::uint32_t b) {
    float v;
    std::memcpy(&v, &b, sizeof(v));
    return v;
}

// float(float(v + g) - g). From 2^-30 up g is below half a unit of v's last
// place, so v comes back unchanged and the two steps are skipped.
inline float guard(float v) {
    // +0 comes back as +0 too, and silence is common.
    const std::uint32_t b = floatBits(v);
    if (b == 0 || (b & 0x7f800000u) >= (97u << 23)) {
        return v;
    }
    return static_cast<float>(widen(static_cast<float>(widen(v) + widen(kGuard))) - widen(kGuard));
}

inline float flushTiny(float y) {
    return (floatBits(y) & 0x7f800000u) == 0 ? 0.0f : y;
}

inline float biquadStep(Biquad& q, float x) {
    const float y = flushTiny(static_cast<float>(
        widen(q.b0) * widen(x) + widen(q.b1) * widen(q.x1) + widen(q.b2) * widen(q.x2) +
        widen(q.fb1) * widen(q.y1) + widen(q.fb2) * widen(q.y2)));
    q.x2 = q.x1;
    q.x1 = x;
    q.y2 = q.y1;
    q.y1 = y;
    return y;
}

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

// 2^(j/256), correctly rounded.
constexpr double kExp2Table[256] = {
    0x1.0000000000000p+0, 0x1.00b1afa5abcbfp+0, 0x1.0163da9fb3335p+0, 0x1.02168143b0281p+0,
    0x1.02c9a3e778061p+0, 0x1.037d42e11bbccp+0, 0x1.04315e86e7f85p+0, 0x1.04e5f72f654b1p+0,
    0x1.059b0d3158574p+0, 0x1.0650a0e3c1f89p+0, 0x1.0706b29ddf6dep+0, 0x1.07bd42b72a836p+0,
    0x1.0874518759bc8p+0, 0x1.092bdf66607e0p+0, 0x1.09e3ecac6f383p+0, 0x1.0a9c79b1f3919p+0,
    0x1.0b5586cf9890fp+0, 0x1.0c0f145e46c85p+0, 0x1.0cc922b7247f7p+0, 0x1.0d83b23395decp+0,
    0x1.0e3ec32d3d1a2p+0, 0x1.0efa55fdfa9c5p+0, 0x1.0fb66affed31bp+0, 0x1.1073028d7233ep+0,
    0x1.11301d0125b51p+0, 0x1.11edbab5e2ab6p+0, 0x1.12abdc06c31ccp+0, 0x1.136a814f204abp+0,
    0x1.1429aaea92de0p+0, 0x1.14e95934f312ep+0, 0x1.15a98c8a58e51p+0, 0x1.166a45471c3c2p+0,
    0x1.172b83c7d517bp+0, 0x1.17ed48695bbc0p+0, 0x1.18af9388c8deap+0, 0x1.1972658375d2fp+0,
    0x1.1a35beb6fcb75p+0, 0x1.1af99f8138a1cp+0, 0x1.1bbe084045cd4p+0, 0x1.1c82f95281c6bp+0,
    0x1.1d4873168b9aap+0, 0x1.1e0e75eb44027p+0, 0x1.1ed5022fcd91dp+0, 0x1.1f9c18438ce4dp+0,
    0x1.2063b88628cd6p+0, 0x1.212be3578a819p+0, 0x1.21f49917ddc96p+0, 0x1.22bdda27912d1p+0,
    0x1.2387a6e756238p+0, 0x1.2451ffb82140ap+0, 0x1.251ce4fb2a63fp+0, 0x1.25e85711ece75p+0,
    0x1.26b4565e27cddp+0, 0x1.2780e341ddf29p+0, 0x1.284dfe1f56381p+0, 0x1.291ba7591bb70p+0,
    0x1.29e9df51fdee1p+0, 0x1.2ab8a66d10f13p+0, 0x1.2b87fd0dad990p+0, 0x1.2c57e39771b2fp+0,
    0x1.2d285a6e4030bp+0, 0x1.2df961f641589p+0, 0x1.2ecafa93e2f56p+0, 0x1.2f9d24abd886bp+0,
    0x1.306fe0a31b715p+0, 0x1.31432edeeb2fdp+0, 0x1.32170fc4cd831p+0, 0x1.32eb83ba8ea32p+0,
    0x1.33c08b26416ffp+0, 0x1.3496266e3fa2dp+0, 0x1.356c55f929ff1p+0, 0x1.36431a2de883bp+0,
    0x1.371a7373aa9cbp+0, 0x1.37f26231e754ap+0, 0x1.38cae6d05d866p+0, 0x1.39a401b7140efp+0,
    0x1.3a7db34e59ff7p+0, 0x1.3b57fbfec6cf4p+0, 0x1.3c32dc313a8e5p+0, 0x1.3d0e544ede173p+0,
    0x1.3dea64c123422p+0, 0x1.3ec70df1c5175p+0, 0x1.3fa4504ac801cp+0, 0x1.40822c367a024p+0,
    0x1.4160a21f72e2ap+0, 0x1.423fb2709468ap+0, 0x1.431f5d950a897p+0, 0x1.43ffa3f84b9d4p+0,
    0x1.44e086061892dp+0, 0x1.45c2042a7d232p+0, 0x1.46a41ed1d0057p+0, 0x1.4786d668b3237p+0,
    0x1.486a2b5c13cd0p+0, 0x1.494e1e192aed2p+0, 0x1.4a32af0d7d3dep+0, 0x1.4b17dea6db7d7p+0,
    0x1.4bfdad5362a27p+0, 0x1.4ce41b817c114p+0, 0x1.4dcb299fddd0dp+0, 0x1.4eb2d81d8abffp+0,
    0x1.4f9b2769d2ca7p+0, 0x1.508417f4531eep+0, 0x1.516daa2cf6642p+0, 0x1.5257de83f4eefp+0,
    0x1.5342b569d4f82p+0, 0x1.542e2f4f6ad27p+0, 0x1.551a4ca5d920fp+0, 0x1.56070dde910d2p+0,
    0x1.56f4736b527dap+0, 0x1.57e27dbe2c4cfp+0, 0x1.58d12d497c7fdp+0, 0x1.59c0827ff07ccp+0,
    0x1.5ab07dd485429p+0, 0x1.5ba11fba87a03p+0, 0x1.5c9268a5946b7p+0, 0x1.5d84590998b93p+0,
    0x1.5e76f15ad2148p+0, 0x1.5f6a320dceb71p+0, 0x1.605e1b976dc09p+0, 0x1.6152ae6cdf6f4p+0,
    0x1.6247eb03a5585p+0, 0x1.633dd1d1929fdp+0, 0x1.6434634ccc320p+0, 0x1.652b9febc8fb7p+0,
    0x1.6623882552225p+0, 0x1.671c1c70833f6p+0, 0x1.68155d44ca973p+0, 0x1.690f4b19e9538p+0,
    0x1.6a09e667f3bcdp+0, 0x1.6b052fa75173ep+0, 0x1.6c012750bdabfp+0, 0x1.6cfdcddd47645p+0,
    0x1.6dfb23c651a2fp+0, 0x1.6ef9298593ae5p+0, 0x1.6ff7df9519484p+0, 0x1.70f7466f42e87p+0,
    0x1.71f75e8ec5f74p+0, 0x1.72f8286ead08ap+0, 0x1.73f9a48a58174p+0, 0x1.74fbd35d7cbfdp+0,
    0x1.75feb564267c9p+0, 0x1.77024b1ab6e09p+0, 0x1.780694fde5d3fp+0, 0x1.790b938ac1cf6p+0,
    0x1.7a11473eb0187p+0, 0x1.7b17b0976cfdbp+0, 0x1.7c1ed0130c132p+0, 0x1.7d26a62ff86f0p+0,
    0x1.7e2f336cf4e62p+0, 0x1.7f3878491c491p+0, 0x1.80427543e1a12p+0, 0x1.814d2add106d9p+0,
    0x1.82589994cce13p+0, 0x1.8364c1eb941f7p+0, 0x1.8471a4623c7adp+0, 0x1.857f4179f5b21p+0,
    0x1.868d99b4492edp+0, 0x1.879cad931a436p+0, 0x1.88ac7d98a6699p+0, 0x1.89bd0a478580fp+0,
    0x1.8ace5422aa0dbp+0, 0x1.8be05bad61778p+0, 0x1.8cf3216b5448cp+0, 0x1.8e06a5e0866d9p+0,
    0x1.8f1ae99157736p+0, 0x1.902fed0282c8ap+0, 0x1.9145b0b91ffc6p+0, 0x1.925c353aa2fe2p+0,
    0x1.93737b0cdc5e5p+0, 0x1.948b82b5f98e5p+0, 0x1.95a44cbc8520fp+0, 0x1.96bdd9a7670b3p+0,
    0x1.97d829fde4e50p+0, 0x1.98f33e47a22a2p+0, 0x1.9a0f170ca07bap+0, 0x1.9b2bb4d53fe0dp+0,
    0x1.9c49182a3f090p+0, 0x1.9d674194bb8d5p+0, 0x1.9e86319e32323p+0, 0x1.9fa5e8d07f29ep+0,
    0x1.a0c667b5de565p+0, 0x1.a1e7aed8eb8bbp+0, 0x1.a309bec4a2d33p+0, 0x1.a42c980460ad8p+0,
    0x1.a5503b23e255dp+0, 0x1.a674a8af46052p+0, 0x1.a799e1330b358p+0, 0x1.a8bfe53c12e59p+0,
    0x1.a9e6b5579fdbfp+0, 0x1.ab0e521356ebap+0, 0x1.ac36bbfd3f37ap+0, 0x1.ad5ff3a3c2774p+0,
    0x1.ae89f995ad3adp+0, 0x1.afb4ce622f2ffp+0, 0x1.b0e07298db666p+0, 0x1.b20ce6c9a8952p+0,
    0x1.b33a2b84f15fbp+0, 0x1.b468415b749b1p+0, 0x1.b59728de5593ap+0, 0x1.b6c6e29f1c52ap+0,
    0x1.b7f76f2fb5e47p+0, 0x1.b928cf22749e4p+0, 0x1.ba5b030a1064ap+0, 0x1.bb8e0b79a6f1fp+0,
    0x1.bcc1e904bc1d2p+0, 0x1.bdf69c3f3a207p+0, 0x1.bf2c25bd71e09p+0, 0x1.c06286141b33dp+0,
    0x1.c199bdd85529cp+0, 0x1.c2d1cd9fa652cp+0, 0x1.c40ab5fffd07ap+0, 0x1.c544778fafb22p+0,
    0x1.c67f12e57d14bp+0, 0x1.c7ba88988c933p+0, 0x1.c8f6d9406e7b5p+0, 0x1.ca3405751c4dbp+0,
    0x1.cb720dcef9069p+0, 0x1.ccb0f2e6d1675p+0, 0x1.cdf0b555dc3fap+0, 0x1.cf3155b5bab74p+0,
    0x1.d072d4a07897cp+0, 0x1.d1b532b08c968p+0, 0x1.d2f87080d89f2p+0, 0x1.d43c8eacaa1d6p+0,
    0x1.d5818dcfba487p+0, 0x1.d6c76e862e6d3p+0, 0x1.d80e316c98398p+0, 0x1.d955d71ff6075p+0,
    0x1.da9e603db3285p+0, 0x1.dbe7cd63a8315p+0, 0x1.dd321f301b460p+0, 0x1.de7d5641c0658p+0,
    0x1.dfc97337b9b5fp+0, 0x1.e11676b197d17p+0, 0x1.e264614f5a129p+0, 0x1.e3b333b16ee12p+0,
    0x1.e502ee78b3ff6p+0, 0x1.e653924676d76p+0, 0x1.e7a51fbc74c83p+0, 0x1.e8f7977cdb740p+0,
    0x1.ea4afa2a490dap+0, 0x1.eb9f4867cca6ep+0, 0x1.ecf482d8e67f1p+0, 0x1.ee4aaa2188510p+0,
    0x1.efa1bee615a27p+0, 0x1.f0f9c1cb6412ap+0, 0x1.f252b376bba97p+0, 0x1.f3ac948dd7274p+0,
    0x1.f50765b6e4540p+0, 0x1.f6632798844f8p+0, 0x1.f7bfdad9cbe14p+0, 0x1.f91d802243c89p+0,
    0x1.fa7c1819e90d8p+0, 0x1.fbdba3692d514p+0, 0x1.fd3c22b8f71f1p+0, 0x1.fe9d96b2a23d9p+0,
};
constexpr double kRoundShifter = 0x1.8p52;
constexpr double kLn2Step = 0x1.62e42fefa39efp-9;  // ln 2 / 256
// The exponent of the gain per unit of window sum, t = sum / 100 * ln(10) / 20,
// and the same in steps of ln 2 / 256.
constexpr double kSumToExponent = kDbToExponent / 100.0;
constexpr double kSumToSteps = kSumToExponent * 0x1.71547652b82fep+8;
// Window sums up to this magnitude (|t| < 70) take the fast path.
constexpr float kFastSumLimit = 60000.0f;
// How far, in units of the double product's last place, the product must lie
// from a float rounding midpoint. For |t| < 70 the exponential here is within
// 2^-42.3 of exp(t) (the cubic on |r| <= ln 2 / 512, the reduction, t's own
// roundings), so with a few units of the library's error the two products
// differ by under 1800 units.
constexpr std::uint64_t kMidpointMargin = 8192;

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
    const double gainDb = widen(sum) / 100.0;
    return static_cast<float>(std::exp(gainDb * kDbToExponent) * xd);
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
    widenCoefficients();
    lowPassWide.x1 = lowPassWide.x2 = lowPassWide.y1 = lowPassWide.y2 = 0.0;
    highPassWide.x1 = highPassWide.x2 = highPassWide.y1 = highPassWide.y2 = 0.0;
    for (int i = 0; i < kLogTableSize; ++i) {
        logTable[i] = static_cast<float>(
            std::log10(widen(static_cast<float>(1.0 + static_cast<double>(i) / 1000.0))));
    }
    threshold = 0.0;
    frequency = 0.0;
    listen = 0.0;
    filterMode = 0.0;
    range = 0.0;
    bandPass = false;
    listening = false;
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

void COrviDeEsser::setRate(double rate) {
    sampleRate = rate < kLowestRate ? kLowestRate : rate;
}

void COrviDeEsser::setControl(std::int32_t kind, double value) {
    switch (kind) {
        case kThreshold:
            threshold = value * kThresholdScaleDb + 0.0;  // + 0 turns -0 into +0
            overMagnitude = dsp::overMagnitude(*this, threshold);
            break;
        case kListen:
            listen = value;
            listening = listen > widen(kListenPoint);
            break;
        case kFrequency: {
            // 800 Hz * 20^v, as 2^(v log2 20) with single-precision logarithms.
            const float e = static_cast<float>(widen(static_cast<float>(std::log(20.0))) * value /
                                               widen(static_cast<float>(std::log(2.0))));
            frequency = widen(static_cast<float>(std::pow(2.0, widen(e)))) * kLowestFrequencyHz;
            const float f = static_cast<float>(frequency);
            const float fs = static_cast<float>(sampleRate);
            designLowPass(lowPass, f, 1.0f, fs);
            designHighPass(highPass, f, 1.0f, fs);
            widenCoefficients();
            break;
        }
        case kFilterMode:
            filterMode = value;
            bandPass = filterMode > kBandPassPoint;
            break;
        case kRange: {
            // 20 log10(1 - 0.995 v^3) / 100 dB per dB of excess.
            const float c = static_cast<float>(std::pow(widen(static_cast<float>(value)), 3.0));
            range = std::log(1.0 + widen(c) * widen(kRangeFactor)) * kNeperToDb / 100.0;
            break;
        }
        default: break;
    }
}

void COrviDeEsser::widenCoefficients() {
    const Biquad* from[2] = {&lowPass, &highPass};
    WideSection* to[2] = {&lowPassWide, &highPassWide};
    for (int k = 0; k < 2; ++k) {
        to[k]->b0 = widen(from[k]->b0);
        to[k]->b1 = widen(from[k]->b1);
        to[k]->b2 = widen(from[k]->b2);
        to[k]->fb1 = widen(from[k]->fb1);
        to[k]->fb2 = widen(from[k]->fb2);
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
    return biquadStep(q, x);
}

float COrviDeEsser::levelToDb(float s) const {
    return tableLevelDb(logTable, s);
}

// The channel's own filter step: the same sum as runBiquad on the widened
// copy, which then stays equal to the float section.
inline float COrviDeEsser::sectionStep(Biquad& q, WideSection& w, float x) {
    const double xd = widen(x);
    const float y = flushTiny(
        static_cast<float>(w.b0 * xd + w.b1 * w.x1 + w.b2 * w.x2 + w.fb1 * w.y1 + w.fb2 * w.y2));
    w.x2 = w.x1;
    w.x1 = xd;
    w.y2 = w.y1;
    w.y1 = widen(y);
    q.x2 = q.x1;
    q.x1 = x;
    q.y2 = q.y1;
    q.y1 = y;
    return y;
}

// Level, reduction and window update for one side-chain sample; returns the
// window sum that sets the gain (gain in dB = sum / 100).
inline float COrviDeEsser::windowStep(float side, bool limitReduction) {
    const float level = tableLevelDb(logTable, side);
    levelDb = level;
    float r = 0.0f;
    if (widen(level) > threshold) {
        r = static_cast<float>((widen(level) - threshold) * range);
    }
    r = guard(r);
    if (limitReduction && r > 1.0f) {
        r = 1.0f;
    }
    reduction = r;

    float sum = static_cast<float>(widen(windowSum) + widen(r));
    float* slot = ring + ringPos;
    const float old = *slot;
    *slot = r;
    std::uint32_t next = static_cast<std::uint32_t>(ringPos) + 1u;
    if (next >= static_cast<std::uint32_t>(windowLength)) {
        next = 0;
    }
    ringPos = static_cast<std::int32_t>(next);
    sum = static_cast<float>(widen(sum) - widen(old));

    // The meter follows the sum only while the sum's magnitude exceeds it.
    if (meter < -sum) {
        meter = static_cast<float>(widen(sum) * widen(kMeterScale));
    }
    windowSum = guard(sum);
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

float COrviDeEsser::process(float x, float* out) {
    if (!ring) {
        *out = x;
        return 1.0f;
    }
    float side = sectionStep(highPass, highPassWide, x);
    if (bandPass) {
        side = sectionStep(lowPass, lowPassWide, side);
    }
    sideChain = side;
    const float sum = windowStep(side, true);
    *out = listening ? side : gainTimes(sum, x);
    return meterResult();
}

void COrviDeEsser::processRun(const float* in, float* out, float* results, int n) {
    if (n <= 0) return;
    if (n > kMaxRun) n = kMaxRun;
    if (!ring) {
        passThrough(in, out, results, n);
        return;
    }
    float side[kMaxRun];
    runSection(highPass, highPassWide, in, side, n);
    if (bandPass) runSection(lowPass, lowPassWide, side, side, n);
    finishRun(side, in, out, results, n);
}

void COrviDeEsser::passThrough(const float* in, float* out, float* results, int n) {
    for (int i = 0; i < n; ++i) {
        out[i] = in[i];
        results[i] = 1.0f;
    }
}

// Levels and reductions of a run: independent per sample.
void COrviDeEsser::levelRun(const float* side, float* reductions, int n) {
    const double thresholdDb = threshold;
    const double rangePerDb = range;
    float level = 0.0f;
    for (int i = 0; i < n; ++i) {
        level = tableLevelDb(logTable, side[i]);
        float r = 0.0f;
        if (widen(level) > thresholdDb) {
            r = static_cast<float>((widen(level) - thresholdDb) * rangePerDb);
        }
        r = guard(r);
        if (r > 1.0f) r = 1.0f;
        reductions[i] = r;
    }
    sideChain = side[n - 1];
    levelDb = level;
    reduction = reductions[n - 1];
}

// The window sum and the meter, sample by sample; sums[i] sets sample i's gain.
struct COrviDeEsser::WindowState {
    explicit WindowState(const COrviDeEsser& c)
        : ring(c.ring),
          sum(c.windowSum),
          meter(c.meter),
          pos(static_cast<std::uint32_t>(c.ringPos)),
          length(static_cast<std::uint32_t>(c.windowLength)) {}

    float step(float r, float& sumOut) {
        float s = static_cast<float>(widen(sum) + widen(r));
        const float old = ring[pos];
        ring[pos] = r;
        ++pos;
        if (pos >= length) pos = 0;
        s = static_cast<float>(widen(s) - widen(old));
        if (meter < -s) meter = static_cast<float>(widen(s) * widen(kMeterScale));
        sumOut = s;
        sum = guard(s);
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

    void store(COrviDeEsser& c) const {
        c.windowSum = sum;
        c.meter = meter;
        c.ringPos = static_cast<std::int32_t>(pos);
    }

    float* ring;
    float sum;
    float meter;
    std::uint32_t pos;
    std::uint32_t length;
};

void COrviDeEsser::gainRun(const float* side, const float* sums, const float* in, float* out,
                           int n) const {
    if (listening) {
        for (int i = 0; i < n; ++i) out[i] = side[i];
    } else {
        for (int i = 0; i < n; ++i) out[i] = gainTimes(sums[i], in[i]);
    }
}

void COrviDeEsser::finishRun(const float* side, const float* in, float* out, float* results,
                             int n) {
    float reductions[kMaxRun];
    float sums[kMaxRun];
    levelRun(side, reductions, n);
    WindowState w(*this);
    for (int i = 0; i < n; ++i) results[i] = w.step(reductions[i], sums[i]);
    w.store(*this);
    gainRun(side, sums, in, out, n);
}

inline float COrviDeEsser::SectionState::step(float x) {
    const double xd = widen(x);
    const float y =
        flushTiny(static_cast<float>(b0 * xd + b1 * x1 + b2 * x2 + fb1 * y1 + fb2 * y2));
    x2 = x1;
    x1 = xd;
    y2 = y1;
    y1 = widen(y);
    return y;
}

void COrviDeEsser::SectionState::store(Biquad& q, WideSection& w) const {
    w.x1 = x1;
    w.x2 = x2;
    w.y1 = y1;
    w.y2 = y2;
    q.x1 = static_cast<float>(x1);
    q.x2 = static_cast<float>(x2);
    q.y1 = static_cast<float>(y1);
    q.y2 = static_cast<float>(y2);
}

void COrviDeEsser::runSection(Biquad& q, WideSection& w, const float* in, float* out, int n) {
    SectionState state(w);
    for (int i = 0; i < n; ++i) out[i] = state.step(in[i]);
    state.store(q, w);
}

// Both channels' section of one kind, lane 0 left and lane 1 right.
struct COrviDeEsser::SectionPair {
    SectionPair(const WideSection& l, const WideSection& r)
        : b0(_mm_set_pd(r.b0, l.b0)),
          b1(_mm_set_pd(r.b1, l.b1)),
          b2(_mm_set_pd(r.b2, l.b2)),
          fb1(_mm_set_pd(r.fb1, l.fb1)),
          fb2(_mm_set_pd(r.fb2, l.fb2)),
          x1(_mm_set_pd(r.x1, l.x1)),
          x2(_mm_set_pd(r.x2, l.x2)),
          y1(_mm_set_pd(r.y1, l.y1)),
          y2(_mm_set_pd(r.y2, l.y2)) {}

    // x and the result are floats widened to double.
    __m128d step(__m128d x) {
        const __m128d sum = _mm_add_pd(
            _mm_add_pd(
                _mm_add_pd(_mm_add_pd(_mm_mul_pd(b0, x), _mm_mul_pd(b1, x1)), _mm_mul_pd(b2, x2)),
                _mm_mul_pd(fb1, y1)),
            _mm_mul_pd(fb2, y2));
        const __m128 y = lanes::round(sum);
        // Results with a zero exponent (denormals, -0) become +0.
        const __m128i exponent = _mm_and_si128(_mm_castps_si128(y), _mm_set1_epi32(0x7f800000));
        const __m128 tiny = _mm_castsi128_ps(_mm_cmpeq_epi32(exponent, _mm_setzero_si128()));
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = lanes::widen(_mm_andnot_ps(tiny, y));
        return y1;
    }

    void store(Biquad& ql, WideSection& wl, Biquad& qr, WideSection& wr) const {
        storeLane(ql, wl, 0);
        storeLane(qr, wr, 1);
    }

    void storeLane(Biquad& q, WideSection& w, int lane) const {
        double v[4][2];
        _mm_storeu_pd(v[0], x1);
        _mm_storeu_pd(v[1], x2);
        _mm_storeu_pd(v[2], y1);
        _mm_storeu_pd(v[3], y2);
        w.x1 = v[0][lane];
        w.x2 = v[1][lane];
        w.y1 = v[2][lane];
        w.y2 = v[3][lane];
        q.x1 = static_cast<float>(w.x1);
        q.x2 = static_cast<float>(w.x2);
        q.y1 = static_cast<float>(w.y1);
        q.y2 = static_cast<float>(w.y2);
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
    SectionPair high(left.highPassWide, right.highPassWide);
    ReductionPair reduce(left, right);
    if (left.bandPass) {
        SectionPair low(left.lowPassWide, right.lowPassWide);
        for (int i = 0; i < n; ++i) {
            const __m128d x = lanes::widen(lanes::pair(inLeft[i], inRight[i]));
            const __m128 side = lanes::round(low.step(high.step(x)));
            lanes::store2(sides + 2 * i, side);
            lanes::store2(reductions + 2 * i, reduce.step(side));
        }
        low.store(left.lowPass, left.lowPassWide, right.lowPass, right.lowPassWide);
    } else {
        for (int i = 0; i < n; ++i) {
            const __m128d x = lanes::widen(lanes::pair(inLeft[i], inRight[i]));
            const __m128 side = lanes::round(high.step(x));
            lanes::store2(sides + 2 * i, side);
            lanes::store2(reductions + 2 * i, reduce.step(side));
        }
    }
    high.store(left.highPass, left.highPassWide, right.highPass, right.highPassWide);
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
        : listen(_mm_castsi128_ps(_mm_set_epi32(0, 0, r.listening ? -1 : 0, l.listening ? -1 : 0))),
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

void COrviDeEsser::processPair(COrviDeEsser& left, COrviDeEsser& right, const float* inLeft,
                               const float* inRight, float* outLeft, float* outRight,
                               float* resultsLeft, float* resultsRight, int n) {
    if (n <= 0) return;
    if (n > kMaxRun) n = kMaxRun;
    if (!left.ring || !right.ring || left.bandPass != right.bandPass) {
        left.processRun(inLeft, outLeft, resultsLeft, n);
        right.processRun(inRight, outRight, resultsRight, n);
        return;
    }
    // As processRun, with the channels in the two lanes.
    float sides[2 * kMaxRun], reductions[2 * kMaxRun];
    sideChainPair(left, right, inLeft, inRight, sides, reductions, n);
    GainPair gain(left, right, sides, inLeft, inRight, outLeft, outRight);
    windowPair(left, right, reductions, gain, resultsLeft, resultsRight, n);
}

int COrviDeEsser::processFrames(COrviDeEsser& left, COrviDeEsser& right, const float* inLeft,
                                const float* inRight, float* outLeft, float* outRight, int n,
                                dsp::FusedPeaks& peaks, const dsp::FusedControls& controls) {
    if (!left.ring || !right.ring || left.bandPass != right.bandPass) return -1;
    auto view = [](COrviDeEsser& c) {
        return dsp::FusedChannel{&c,
                                 &c.highPass,
                                 &c.lowPass,
                                 c.logTable,
                                 c.ring,
                                 static_cast<std::uint32_t>(c.ringPos),
                                 static_cast<std::uint32_t>(c.windowLength),
                                 c.threshold,
                                 c.range,
                                 c.overMagnitude,
                                 c.listening,
                                 c.windowSum,
                                 c.meter,
                                 c.sideChain,
                                 c.levelDb,
                                 c.reduction};
    };
    dsp::FusedChannel l = view(left), r = view(right);
    const int done = dsp::fusedPairRun(l, r, left.bandPass, inLeft, inRight, outLeft, outRight, n,
                                       peaks, controls);
    for (auto [c, v] : {std::pair<COrviDeEsser*, dsp::FusedChannel*>{&left, &l}, {&right, &r}}) {
        c->ringPos = static_cast<std::int32_t>(v->ringPos);
        c->windowSum = v->windowSum;
        c->meter = v->meter;
        c->sideChain = v->sideChain;
        c->levelDb = v->levelDb;
        c->reduction = v->reduction;
        // The widened copies follow the float sections.
        for (auto [q, w] : {std::pair<Biquad*, WideSection*>{&c->highPass, &c->highPassWide},
                            {&c->lowPass, &c->lowPassWide}}) {
            w->x1 = widen(q->x1);
            w->x2 = widen(q->x2);
            w->y1 = widen(q->y1);
            w->y2 = widen(q->y2);
        }
    }
    return done;
}

float COrviDeEsser::processLinked(float left, float right, float* outLeft, float* outRight) {
    if (!ring) {
        *outLeft = left;
        *outRight = right;
        return 1.0f;
    }
    float side = sectionStep(highPass, highPassWide, right > left ? right : left);
    if (bandPass) {
        side = sectionStep(lowPass, lowPassWide, side);
    }
    sideChain = side;
    const float sum = windowStep(side, false);
    if (listening) {
        *outLeft = side;
        *outRight = side;
    } else {
        *outLeft = gainTimes(sum, left);
        *outRight = gainTimes(sum, right);
    }
    return meterResult();
}

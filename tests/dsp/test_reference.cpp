// The channel's shortcuts (widened filter sections, the integer table index,
// the guard bypass, the exponential without exp) against the arithmetic
// written out step by step: double precision, division, the decade loops and
// std::exp. Every output, return value and state value must match bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "dsp/orvideesser.h"
#include "plugin/parameterinfo.h"

namespace {

// Comparing bit patterns tells +0 from -0, which == treats as equal. Copying with memcpy keeps the
// reinterpretation well defined.
std::uint32_t bits(float v) {
    std::uint32_t b;
    std::memcpy(&b, &v, sizeof(b));
    return b;
}

float fromBits(std::uint32_t b) {
    float v;
    std::memcpy(&v, &b, sizeof(v));
    return v;
}

// Held as a double, so that the addition and the subtraction in literalGuard are done in double
// precision and rounded to float only by the casts.
constexpr double kGuard = static_cast<double>(1e-18f);

// Adding and then subtracting the guard wipes out values far below it: 1e-30 plus 1e-18 rounds to
// the guard as a float, and the subtraction leaves +0. A -0 becomes +0 the same way. A value such
// as 1 absorbs the guard and comes back unchanged.
float literalGuard(float v) {
    return static_cast<float>(static_cast<double>(static_cast<float>(v + kGuard)) - kGuard);
}

// The five products are added in double from left to right and rounded to float once. Another
// order of the terms could change the last bit. The feedback terms are added, so fb1 and fb2 carry
// their own sign.
float literalStep(Biquad& q, float x) {
    float y =
        static_cast<float>(static_cast<double>(q.b0) * x + static_cast<double>(q.b1) * q.x1 +
                           static_cast<double>(q.b2) * q.x2 + static_cast<double>(q.fb1) * q.y1 +
                           static_cast<double>(q.fb2) * q.y2);
    // Exponent bits of zero mean a zero or a subnormal of either sign, and both become +0. This
    // has to come before y is stored, so that the feedback also sees the flushed value.
    if ((bits(y) & 0x7f800000u) == 0) y = 0.0f;
    q.x2 = q.x1;
    q.x1 = x;
    q.y2 = q.y1;
    q.y1 = y;
    return y;
}

// The sum counts hundredths of a decibel: -2000 gives gainDb -20, an exponent of about -2.3026 and
// a factor of 0.1. A sum of zero leaves x as it is.
float literalGain(float sum, float x) {
    const double gainDb = static_cast<double>(sum) / 100.0;
    return static_cast<float>(std::exp(gainDb * 0.11512925464970228) * static_cast<double>(x));
}

// Finite samples only: the plain loops never end on infinity.
class LiteralChannel {
public:
    // The window is a hundredth of a second, with rates below 44100 raised to it: 22050 gives 441
    // samples, 48000 gives 480. The cap of 5000 equals the ring's size, so pos stays inside it.
    explicit LiteralChannel(double rate) {
        const double r = rate < 44100 ? 44100 : rate;
        length = r / 100 < 5000 ? static_cast<int>(r / 100) : 5000;
        ring.assign(5000, 0.0f);
        for (int i = 0; i <= 9000; ++i) {
            table[i] = static_cast<float>(
                std::log10(static_cast<double>(static_cast<float>(1 + i / 1000.0))));
        }
    }

    // Settings and coefficients come from the channel; the states stay ours.
    void follow(const COrviDeEsser& c) {
        threshold = c.getThreshold();
        range = c.getRange();
        listen = c.getListen();
        filterMode = c.getFilterMode();
        copyCoefficients(hp, c.getHighPass());
        copyCoefficients(lp, c.getLowPass());
    }

    // Filter states and meter carry on through a reset. The comparison continues after it, so the
    // channel must keep and clear the same things.
    void reset() {
        ring.assign(5000, 0.0f);
        windowSum = 0.0f;
        pos = 0;
    }

    // Scales the magnitude into 1 to 10, counts the decades in e and looks up the logarithm. For
    // 0.05 two steps give a = 5 and e = -2, the index is 4000, and (0.69897 - 2) * 20 is about
    // -26.02.
    float levelToDb(float s) const {
        float a = std::fabs(s);
        // Zero has to leave here, as multiplying it by ten would never reach 1.
        if (a == 0) return -100000000.0f;
        if (a == 100000000.0f) return a;
        int e = 0;
        // Each step rounds to float, and those roundings are part of the expected result. One
        // multiplication by a power of ten could end in other bits.
        while (a < 1.0f) {
            a = static_cast<float>(static_cast<double>(a) * 10);
            --e;
        }
        while (a >= 10.0f) {
            a = static_cast<float>(static_cast<double>(a) / 10);
            ++e;
        }
        // Subtracting slightly less than 1 keeps a value just under a table step from being
        // truncated to the entry below. The largest float under 10 gives index 9000, so the table
        // needs its 9001st entry.
        const int i =
            static_cast<int>((static_cast<double>(a) - static_cast<double>(0.999999f)) * 1000);
        return static_cast<float>((static_cast<double>(table[i]) + e) * 20);
    }

    float process(float x, float* out) {
        sideChain = literalStep(hp, x);
        // The low-pass runs on the high-pass output. While it is switched off its state stands
        // still, and it resumes from there.
        if (filterMode > 0.5) sideChain = literalStep(lp, sideChain);
        levelDb = levelToDb(sideChain);
        reduction = 0.0f;
        if (levelDb > threshold) reduction = static_cast<float>((levelDb - threshold) * range);
        reduction = literalGuard(reduction);
        if (reduction > 1) reduction = 1;
        // The new value is added before the old one is subtracted, with a rounding to float after
        // each. Swapping the two could change the bits of the sum. A steady reduction of -5 over
        // 480 samples settles at -2400, which literalGain turns into -24 dB.
        windowSum = static_cast<float>(static_cast<double>(windowSum) + reduction);
        // The slot holds the value from one window length ago and must be read before it is
        // overwritten.
        const float old = ring[pos];
        ring[pos] = reduction;
        if (++pos >= length) pos = 0;
        windowSum = static_cast<float>(static_cast<double>(windowSum) - old);
        if (meter < -windowSum)
            meter =
                static_cast<float>(static_cast<double>(windowSum) * static_cast<double>(-0.001f));
        // The gain uses the sum before the guard, while the guarded sum is what the next sample
        // starts from.
        const float sum = windowSum;
        windowSum = literalGuard(windowSum);
        *out = listen > static_cast<double>(0.1f) ? sideChain : literalGain(sum, x);
        // The return value is 1 minus the meter, kept within 0 to 1. A window sum of -500 that
        // sets the meter gives 0.5 and returns 0.5; -1200 gives 1.2, which is cut to 1 and returns
        // 0.
        if (meter < 0) {
            meter = 0;
            return 1;
        }
        if (meter > 1) {
            meter = 1;
            return 0;
        }
        return static_cast<float>(1 - static_cast<double>(meter));
    }

    float sideChain = 0, levelDb = 0, reduction = 0, windowSum = 0, meter = 0;
    int pos = 0;

private:
    // Leaves the delayed inputs and outputs alone, so new coefficients take effect in the middle
    // of a signal without losing the filter's history.
    static void copyCoefficients(Biquad& to, const Biquad& from) {
        to.fb1 = from.fb1;
        to.fb2 = from.fb2;
        to.b0 = from.b0;
        to.b1 = from.b1;
        to.b2 = from.b2;
    }

    double threshold = 0, range = 0, listen = 0, filterMode = 0;
    int length = 0;
    std::vector<float> ring;
    Biquad hp = {}, lp = {};
    float table[9001];
};

}  // namespace

TEST(Reference, ProcessMatchesTheArithmeticBitForBit) {
    std::mt19937 rng(2024);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::normal_distribution<float> gauss(0.0f, 1.0f);
    const double rates[] = {44100, 48000, 96000, 22050, 192000};
    const double modes[] = {0.0, 0.5, 1.0};
    for (int scenario = 0; scenario < 60; ++scenario) {
        SCOPED_TRACE(scenario);
        const double rate = rates[scenario % 5];
        COrviDeEsser ch(rate);
        LiteralChannel ref(rate);
        auto configure = [&] {
            setChannelControl(ch, kParamFrequency, unit(rng));
            setChannelControl(ch, kParamThreshold, unit(rng));
            setChannelControl(ch, kParamRange, unit(rng));
            setChannelControl(ch, kParamFilterMode,
                              scenario % 4 == 3 ? unit(rng) : modes[scenario % 3]);
            setChannelControl(ch, kParamListen, scenario % 7 == 0 ? 1.0 : 0.0);
            // Must come after the setters, or the reference would run on outdated settings and
            // coefficients.
            ref.follow(ch);
        };
        configure();
        // Levels from far below 1 to above 10, so every decade path is taken.
        const double amplitude = std::pow(10.0, 1.5 - 7.0 * unit(rng));
        for (int i = 0; i < 3000; ++i) {
            float x;
            switch (scenario % 4) {
                case 0: x = static_cast<float>(amplitude * gauss(rng)); break;
                case 1: x = static_cast<float>(amplitude * std::sin(0.37 * i + scenario)); break;
                case 2:
                    // Noise and silence alternate every 300 samples. The shortest window is 441,
                    // so a full window spans both.
                    x = (i / 300) % 2 ? 0.0f : static_cast<float>(amplitude * gauss(rng));
                    break;
                default:
                    x = static_cast<float>(amplitude * gauss(rng) * std::pow(10.0, -3 * unit(rng)));
                    break;
            }
            if (i == 1500) {
                ch.reset();
                ref.reset();
            }
            // New controls arrive while filters, ring and meter hold history, which both sides
            // must carry over alike.
            if (i == 2200) configure();
            float out, expected;
            const float ret = ch.process(x, &out);
            const float expectedRet = ref.process(x, &expected);
            ASSERT_EQ(bits(out), bits(expected)) << "sample " << i << " x " << x;
            ASSERT_EQ(bits(ret), bits(expectedRet)) << "sample " << i;
            ASSERT_EQ(bits(ch.getSideChain()), bits(ref.sideChain)) << i;
            ASSERT_EQ(bits(ch.getLevelDb()), bits(ref.levelDb)) << i;
            ASSERT_EQ(bits(ch.getReduction()), bits(ref.reduction)) << i;
            ASSERT_EQ(bits(ch.getWindowSum()), bits(ref.windowSum)) << i;
            ASSERT_EQ(bits(ch.getMeter()), bits(ref.meter)) << i;
            ASSERT_EQ(ch.getRingPos(), ref.pos) << i;
        }
    }
}

// The reference needs no follow here, since levelToDb reads only the table. The odd step keeps
// varying the low mantissa bits, and the loop stops short of infinity.
TEST(Reference, LevelToDbMatchesTheDecadeLoops) {
    const COrviDeEsser ch(44100);
    const LiteralChannel ref(44100);
    // Every 1021st finite positive float, from the smallest subnormal up.
    for (std::uint32_t b = 1; b < 0x7f800000u; b += 1021) {
        const float s = fromBits(b);
        ASSERT_EQ(bits(ch.levelToDb(s)), bits(ref.levelToDb(s))) << s;
        ASSERT_EQ(bits(ch.levelToDb(-s)), bits(ref.levelToDb(-s))) << s;
    }
}

TEST(Reference, ApplyGainMatchesTheLibraryExponential) {
    std::mt19937_64 rng(99);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int k = 0; k < 400000; ++k) {
        float sum;
        switch (k % 5) {
            case 0: sum = static_cast<float>(-3000 * unit(rng)); break;
            case 1:
                sum = static_cast<float>(-std::pow(10.0, 5.5 * unit(rng)));
                break;  // up to beyond the fast range
            case 2:
                sum = static_cast<float>((unit(rng) - 0.5) * 1e-3);
                break;  // rounding residuals
            // Reaches 1000 dB either way, a factor of 1e50 or 1e-50, so products can leave the
            // range of float at both ends.
            case 3: sum = static_cast<float>((unit(rng) - 0.5) * 2e5); break;
            default: sum = k % 10 == 4 ? 0.0f : -0.0f; break;
        }
        // Magnitudes run from 5 down into the subnormal floats.
        float x = static_cast<float>((unit(rng) - 0.5) * std::pow(10.0, 1 - 46 * unit(rng)));
        if (k % 97 == 0) x = 0.0f;
        ASSERT_EQ(bits(COrviDeEsser::applyGain(sum, x)), bits(literalGain(sum, x)))
            << "sum " << sum << " x " << x;
    }
}

TEST(Reference, ApplyGainNearFloatRoundingMidpoints) {
    // Products within a few thousand units of the double's last place from a
    // float midpoint, where the channel leaves the rounding to the library's
    // exponential. Every other sum is one where an exponential from a table
    // of 2^(j/256) and a short series would be farthest off: t 256 / ln 2
    // halfway between two integers.
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    int nearMidpoint = 0;
    for (int k = 0; k < 40; ++k) {
        const double halfway = (-std::floor(700 * unit(rng)) - 0.5) * std::log(2.0) / 256.0;
        // The odd rounds undo literalGain's scaling, so that its exponent lands on halfway, up to
        // the rounding of sum to float.
        const float sum = k % 2 == 0 ? static_cast<float>(-4000 * unit(rng))
                                     : static_cast<float>(halfway / 0.11512925464970228 * 100.0);
        const double gain = std::exp(static_cast<double>(sum) / 100.0 * 0.11512925464970228);
        float x = static_cast<float>(0.1 + unit(rng));
        for (int step = 0; step < 200000; ++step, x = std::nextafter(x, 2.0f)) {
            std::uint64_t product;
            const double p = gain * x;
            std::memcpy(&product, &p, sizeof(product));
            // A double has 29 more fraction bits than a float, and the mask keeps just those. Half
            // their range, 0x10000000, is the midpoint between two floats, so low bits of
            // 0x10000005 give a distance of 5.
            const std::int64_t fromMidpoint =
                static_cast<std::int64_t>(product & 0x1fffffffu) - 0x10000000;
            if (fromMidpoint > 3000 || fromMidpoint < -3000) continue;
            ++nearMidpoint;
            ASSERT_EQ(bits(COrviDeEsser::applyGain(sum, x)), bits(literalGain(sum, x)))
                << "sum " << sum << " x " << x << " " << fromMidpoint;
        }
    }
    // About 6001 in 2^29 products pass the filter, so 8 million candidates should yield near 89.
    // Without this check the test could pass having compared next to nothing.
    EXPECT_GT(nearMidpoint, 50);
}

TEST(Reference, RunBiquadSumsInOrderAndFlushesTinyOutputs) {
    std::mt19937 rng(12);
    std::uniform_real_distribution<float> coefficient(-2.0f, 2.0f);
    std::normal_distribution<float> gauss(0.0f, 1.0f);
    Biquad q = {}, ref = {};
    for (int k = 0; k < 100000; ++k) {
        if (k % 1000 == 0) {
            // With fb1 within 1 of zero and fb2 between -0.4 and 0, the recursion does not run
            // away.
            q.fb1 = coefficient(rng) * 0.5f;
            q.fb2 = -std::fabs(coefficient(rng)) * 0.2f;
            q.b0 = coefficient(rng);
            q.b1 = coefficient(rng);
            q.b2 = coefficient(rng);
            // Copies the delay values too, so both filters begin each block of 1000 samples from
            // one state.
            ref = q;
        }
        const float x = gauss(rng);
        ASSERT_EQ(bits(COrviDeEsser::runBiquad(q, x)), bits(literalStep(ref, x))) << k;
    }
    // A subnormal result becomes +0 and enters the state as such.
    Biquad tiny = {0, 0, 1e-30f, 0, 0, 0, 0, 0, 0};
    // The product is -1e-40, a negative subnormal. Comparing bits with 0 also shows that the sign
    // is dropped.
    EXPECT_EQ(bits(COrviDeEsser::runBiquad(tiny, -1e-10f)), 0u);
    EXPECT_EQ(bits(tiny.y1), 0u);
    // Only the output is flushed; the input enters the state unchanged.
    EXPECT_EQ(tiny.x1, -1e-10f);
}

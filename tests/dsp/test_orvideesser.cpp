// The de-esser channel against its stated figures and behaviours.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>
#include <vector>

#include "dsp/orvideesser.h"
#include "plugin/parameterinfo.h"

namespace {

// The Frequency parameter's default as a float, exactly 5600 Hz.
constexpr double kDefaultFrequency = 0.6495607495307922;

// The defaults design the filters at 5600 Hz but reduce nothing: with range 0 the overshoot is
// multiplied by 0. A test that starts from them can let the filters settle while the window stays
// at zero.
struct Settings {
    double frequency = kDefaultFrequency;
    double threshold = 0.0;
    double range = 0.0;
    double filterMode = 0.0;
    double listen = 0.0;
};

// Setting the frequency is what designs both filters. A channel that never gets it has zero
// coefficients and a silent side-chain.
void apply(COrviDeEsser& c, const Settings& s) {
    setChannelControl(c, kParamFrequency, s.frequency);
    setChannelControl(c, kParamThreshold, s.threshold);
    setChannelControl(c, kParamRange, s.range);
    setChannelControl(c, kParamFilterMode, s.filterMode);
    setChannelControl(c, kParamListen, s.listen);
}

// Threshold control 1 means -60 dB and range control 1 about -0.46 per dB above it, so nearly
// every audible sample adds to the window sum. Filter mode 1 selects the band-pass.
Settings heavy() {
    Settings s;
    s.threshold = 1.0;
    s.range = 1.0;
    s.filterMode = 1.0;
    return s;
}

// The generator is seeded on each call, so equal arguments give equal samples, and tests that need
// two unrelated signals must pass different seeds.
std::vector<float> noise(std::size_t n, float amplitude, unsigned seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<float> d(0.0f, amplitude);
    std::vector<float> v(n);
    for (float& x : v) x = d(rng);
    return v;
}

// Tolerance for a figure printed with the given number of decimals.
double printed(int decimals) {
    // Half a unit of the last decimal covers the rounding of the printed figure, and the other
    // tenth leaves room for float error: 6 decimals allow 6e-7.
    return 0.6 * std::pow(10.0, -decimals);
}

// Drives the high-pass with an alternating signal at the Nyquist frequency
// until its level no longer changes, then empties the window: from there on
// every sample has the same level, so the threshold sets the reduction.
float settleToSteadyLevel(COrviDeEsser& c) {
    float out;
    for (int i = 0; i < 4000; ++i) c.process(i % 2 ? -0.5f : 0.5f, &out);
    const float level = c.getLevelDb();
    // Exact equality over both signs matters, because the callers derive a threshold from this one
    // level and then expect every sample to give the same reduction.
    for (int i = 0; i < 16; ++i) {
        c.process(i % 2 ? -0.5f : 0.5f, &out);
        EXPECT_EQ(c.getLevelDb(), level) << "level not steady";
    }
    // Reset leaves the filter histories alone, so the steady level survives it. An even number of
    // samples (4016) has gone in and the last was -0.5, so the caller must go on with +0.5 or the
    // level is disturbed.
    c.reset();
    return level;
}

// Threshold control that makes each sample of the given level contribute
// exactly perSample to the window sum.
double thresholdFor(float level, double range, double perSample) {
    // Solves perSample = (level - threshold) * range for the threshold, then divides by the -60 dB
    // that control 1 stands for. With level -6.02, range -0.4602 and perSample -1, the threshold
    // is -6.02 - 2.17 = -8.19 dB and the control 0.1366. The range must not be 0, so callers set
    // it on the channel first.
    return -(static_cast<double>(level) - perSample / range) / 60.0;
}

}  // namespace

// Both filters share their feedback terms and differ in the feedforward ones. The figures can be
// checked by hand: the low-pass at 44100 has a DC gain of (0.1188331 + 0.2376661 + 0.1188331) / (1
// - 1.099851 + 0.5751832) = 1, and the high-pass has a gain of 1 at Nyquist.
TEST(Design, CoefficientsAt5600Hz) {
    struct Case {
        double rate;
        bool highPass;
        float Biquad::*field;
        double expected;
        int decimals;
    } cases[] = {
        {44100, false, &Biquad::fb1, 1.099851, 6}, {44100, false, &Biquad::fb2, -0.5751832, 7},
        {44100, false, &Biquad::b0, 0.1188331, 7}, {44100, false, &Biquad::b1, 0.2376661, 7},
        {44100, true, &Biquad::fb1, 1.099851, 6},  {44100, true, &Biquad::fb2, -0.5751832, 7},
        {44100, true, &Biquad::b0, 0.6687585, 7},  {44100, true, &Biquad::b1, -1.337517, 6},
        {48000, true, &Biquad::fb1, 1.190945, 6},  {48000, true, &Biquad::fb2, -0.6025746, 7},
        {48000, true, &Biquad::b0, 0.6983799, 7},  {48000, true, &Biquad::b1, -1.396760, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.rate << (c.highPass ? " high-pass " : " low-pass ") << c.expected);
        COrviDeEsser ch(c.rate);
        setChannelControl(ch, kParamFrequency, kDefaultFrequency);
        const Biquad& q = c.highPass ? ch.getHighPass() : ch.getLowPass();
        EXPECT_NEAR(q.*c.field, c.expected, printed(c.decimals));
        // The outer feedforward terms must be the same float, not merely close.
        EXPECT_EQ(q.b2, q.b0);
    }
}

TEST(Design, WritesCoefficientsOnly) {
    // The five nines are coefficients to be overwritten. The last four values are the input and
    // output histories, which a design must keep so that a filter can be retuned while it runs.
    Biquad q = {9, 9, 9, 9, 9, 0.25f, -0.5f, 0.75f, -1.0f};
    COrviDeEsser::designHighPass(q, 5600.0f, 1.0f, 44100.0f);
    EXPECT_NEAR(q.b0, 0.6687585, printed(7));
    EXPECT_EQ(q.x1, 0.25f);
    EXPECT_EQ(q.x2, -0.5f);
    EXPECT_EQ(q.y1, 0.75f);
    EXPECT_EQ(q.y2, -1.0f);
    // Designs into the same struct, so b0 has to move from the high-pass's 0.669 to the low-pass's
    // 0.119.
    COrviDeEsser::designLowPass(q, 5600.0f, 1.0f, 44100.0f);
    EXPECT_NEAR(q.b0, 0.1188331, printed(7));
    EXPECT_EQ(q.y2, -1.0f);
}

// The default control gives 20^0.64956 = 7, and 800 * 7 = 5600 Hz. The low end and the default
// must be exact, while the top may be off by float rounding.
TEST(Controls, FrequencyFollows800TimesTwentyToTheValue) {
    struct {
        double value, hz, tolerance;
    } cases[] = {{0.0, 800.0, 0.0}, {kDefaultFrequency, 5600.0, 0.0}, {1.0, 16000.0, 0.01}};
    for (auto c : cases) {
        COrviDeEsser ch(44100);
        setChannelControl(ch, kParamFrequency, c.value);
        EXPECT_NEAR(ch.getFrequency(), c.hz, c.tolerance) << c.value;
    }
}

TEST(Controls, ThresholdRangeAndSwitches) {
    COrviDeEsser ch(44100);
    setChannelControl(ch, kParamThreshold, 0.0);
    EXPECT_EQ(ch.getThreshold(), 0.0);
    // 0 times -60 is -0, which compares equal to +0, so the sign needs a check of its own.
    EXPECT_FALSE(std::signbit(ch.getThreshold()));
    setChannelControl(ch, kParamThreshold, 1.0);
    EXPECT_EQ(ch.getThreshold(), -60.0);
    setChannelControl(ch, kParamThreshold, 0.5);
    EXPECT_EQ(ch.getThreshold(), -30.0);

    setChannelControl(ch, kParamRange, 0.0);
    EXPECT_EQ(ch.getRange(), 0.0);
    setChannelControl(ch, kParamRange, 0.5);
    // The control is far from linear: its midpoint gives only about a fortieth of the full range.
    EXPECT_NEAR(ch.getRange(), -0.0115364, 5e-8);
    setChannelControl(ch, kParamRange, 1.0);
    EXPECT_NEAR(ch.getRange(), -0.4602061, 5e-8);

    // The switches take the points between: Listen above 0.1, band-pass above 0.5.
    setChannelControl(ch, kParamListen, 0.25);
    setChannelControl(ch, kParamFilterMode, 0.75);
    // What reads back is the switched value 0 or 1, not the 0.25 or 0.75 passed in.
    EXPECT_EQ(ch.getListen(), 1.0);
    EXPECT_EQ(ch.getFilterMode(), 1.0);
    setChannelControl(ch, kParamListen, 0.1);
    setChannelControl(ch, kParamFilterMode, 0.5);
    EXPECT_EQ(ch.getListen(), 0.0);
    EXPECT_EQ(ch.getFilterMode(), 0.0);

    // Parameters that do not drive the channel change nothing.
    const std::int32_t others[] = {kParamInternal,  kParamBypass,   kParamMasterLevel,
                                   kParamMeterMode, kNumParameters, -1};
    // The channel now holds a threshold of -30 and a full range, so a 0 that reached either
    // control would show. The frequency was never set and reads 0; a control value of 0 reaching
    // it would make it 800.
    for (std::int32_t index : others) setChannelControl(ch, index, 0.0);
    EXPECT_EQ(ch.getThreshold(), -30.0);
    EXPECT_NEAR(ch.getRange(), -0.4602061, 5e-8);
    EXPECT_EQ(ch.getListen(), 0.0);
    EXPECT_EQ(ch.getFilterMode(), 0.0);
    EXPECT_EQ(ch.getFrequency(), 0.0);
}

TEST(Level, Figures) {
    const COrviDeEsser ch(44100);
    // Zero has no logarithm and gives a fixed floor of -100000000 dB, which lies below every
    // threshold control from 0 to 1. Exactly 100000000 likewise gives itself, while 200000000 is
    // back on the logarithm.
    struct {
        float sample;
        double db;
        double tolerance;  // 0: exact
    } cases[] = {
        {1.0f, 0.0, 0},
        {0.1f, -20.0, 0},
        {0.0f, -100000000.0, 0},
        {100000000.0f, 100000000.0, 0},
        {0.5f, -6.020599, printed(6)},
        {-0.5f, -6.020599, printed(6)},
        {2.0f, 6.020600, printed(6)},
        {0.05f, -26.0206, printed(4)},
        {200000000.0f, 166.0206, printed(4)},
        // Mantissas that normalise to the largest float below 10 use the
        // table's last entry, log10 10 = 1.
        {0.01f, -40.0, 0},
        {0.0001f, -80.0, 0},
        {0.00001f, -100.0, 0},
    };
    for (auto c : cases) {
        const float db = ch.levelToDb(c.sample);
        if (c.tolerance == 0) {
            EXPECT_EQ(db, static_cast<float>(c.db)) << c.sample;
        } else {
            EXPECT_NEAR(db, c.db, c.tolerance) << c.sample;
        }
    }
    EXPECT_EQ(ch.levelToDb(-0.5f), ch.levelToDb(0.5f));
}

TEST(Level, RoundsDownToTheTableResolution) {
    // Never more than 20 log10 1.001 below 20 log10 |s|, and above it only by
    // what the offset allows (a mantissa up to a millionth below a table step
    // uses that step), up to the float rounding of the result.
    const COrviDeEsser ch(44100);
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> exponent(-37.0, 38.0);
    for (int k = 0; k < 200000; ++k) {
        // Exponents from -37 to 38 keep every sample a normal float, so neither overflow nor lost
        // denormal bits enter the comparison.
        const float s = static_cast<float>(std::pow(10.0, exponent(rng)));
        const double exact = 20.0 * std::log10(static_cast<double>(s));
        // The relative part covers rounding to float, about 6e-8 of the result. The constant keeps
        // the bound above zero near 0 dB.
        const double slack = std::fabs(exact) * 2e-7 + 1e-9;
        const double db = ch.levelToDb(s);
        ASSERT_LE(db, exact + 20.0 * std::log10(1.000001) + slack) << s;
        // One table step is worth at most 20 log10 1.001 = 0.0087 dB.
        ASSERT_GE(db, exact - 20.0 * std::log10(1.001) - slack) << s;
    }
}

TEST(Level, ExtremeSamplesStayInsideTheTable) {
    const COrviDeEsser ch(44100);
    // These sit where the scaling to a mantissa or the table index is most likely to go one step
    // too far: the ends of the float range, the smallest denormal, and the neighbours of 1, 10 and
    // 100000000. Floats near 100000000 are 8 apart, hence 99999992 and 100000008.
    const float finite[] = {FLT_MAX,
                            -FLT_MAX,
                            FLT_MIN,
                            std::nextafter(0.0f, 1.0f),
                            std::nextafter(10.0f, 0.0f),
                            std::nextafter(1.0f, 0.0f),
                            std::nextafter(1.0f, 2.0f),
                            9.999999f,
                            99999992.0f,
                            100000008.0f};
    for (float s : finite) {
        const float db = ch.levelToDb(s);
        EXPECT_TRUE(std::isfinite(db)) << s;
        // The tolerance is just above the 0.0087 dB of one table step.
        EXPECT_NEAR(db, 20.0 * std::log10(std::fabs(static_cast<double>(s))), 0.01) << s;
    }
    // Non-finite samples pass through instead of looping for ever.
    EXPECT_EQ(ch.levelToDb(INFINITY), INFINITY);
    EXPECT_EQ(ch.levelToDb(-INFINITY), INFINITY);
    EXPECT_TRUE(std::isnan(ch.levelToDb(NAN)));
}

// The window is a hundredth of the rate, cut to a whole number and capped at 5000, with rates
// below 44100 raised to 44100 first. So 22050 gives 441, and 500099 gives 5000 by truncation where
// 500100 needs the cap.
TEST(Window, LengthByConstructionRate) {
    struct {
        double rate, stored;
        std::int32_t length;
    } cases[] = {{22050, 44100, 441},    {44100, 44100, 441},    {48000, 48000, 480},
                 {88200, 88200, 882},    {96000, 96000, 960},    {192000, 192000, 1920},
                 {500099, 500099, 5000}, {500100, 500100, 5000}, {1e7, 1e7, 5000}};
    for (auto c : cases) {
        const COrviDeEsser ch(c.rate);
        EXPECT_EQ(ch.getSampleRate(), c.stored) << c.rate;
        EXPECT_EQ(ch.getWindowLength(), c.length) << c.rate;
        EXPECT_EQ(ch.getRingPos(), 0);
        EXPECT_EQ(ch.getWindowSum(), 0.0f);
        EXPECT_EQ(ch.getMeter(), 0.0f);
    }
}

TEST(Window, BoundedRingWrapsAtItsCapacity) {
    COrviDeEsser ch(1e6);
    apply(ch, heavy());
    // At this rate a hundredth of a second would be 10000 samples, so the cap decides. 12001
    // samples go round the ring of 5000 twice and end at position 2001.
    const std::vector<float> in = noise(12001, 0.5f, 3);
    float out;
    for (float x : in) {
        ch.process(x, &out);
        ASSERT_LT(ch.getRingPos(), 5000);
    }
    EXPECT_EQ(ch.getRingPos(), 12001 % 5000);
}

TEST(Rate, SetRateOnlyChangesTheNextDesign) {
    COrviDeEsser ch(44100);
    setChannelControl(ch, kParamFrequency, kDefaultFrequency);
    const Biquad before = ch.getHighPass();
    // Only the stored rate changes here. The filters keep their old design, and the window keeps
    // the length it got at construction.
    ch.setRate(96000);
    EXPECT_EQ(ch.getSampleRate(), 96000.0);
    EXPECT_EQ(ch.getWindowLength(), 441);
    EXPECT_EQ(ch.getHighPass().fb1, before.fb1);
    EXPECT_EQ(ch.getHighPass().b0, before.b0);

    // Setting the same control value again redesigns the filters, so an owner that changes the
    // rate must set the frequency again afterwards.
    setChannelControl(ch, kParamFrequency, kDefaultFrequency);
    COrviDeEsser at96(96000);
    setChannelControl(at96, kParamFrequency, kDefaultFrequency);
    for (auto field : {&Biquad::fb1, &Biquad::fb2, &Biquad::b0, &Biquad::b1, &Biquad::b2}) {
        EXPECT_EQ(ch.getHighPass().*field, at96.getHighPass().*field);
        EXPECT_EQ(ch.getLowPass().*field, at96.getLowPass().*field);
    }
    EXPECT_EQ(ch.getWindowLength(), 441);

    ch.setRate(22050);
    EXPECT_EQ(ch.getSampleRate(), 44100.0);
}

TEST(Process, UnitImpulseAndMeterHold) {
    COrviDeEsser ch(44100);
    Settings s;
    s.threshold = 1.0;
    s.range = 1.0;
    apply(ch, s);

    float out;
    // The first side-chain value is b0 itself. Its level of -3.495 dB is 56.505 dB above the
    // threshold, and times -0.4602061 that is -26.00377. A hundredth of the window sum is the gain
    // in dB, so out is 10^(-0.2600377 / 20) = 0.9705, and a thousandth is the meter, so the return
    // value is 1 - 0.0260 = 0.9740.
    float ret = ch.process(1.0f, &out);
    EXPECT_NEAR(ch.getSideChain(), 0.6687585, printed(7));
    EXPECT_NEAR(ch.getLevelDb(), -3.495374, printed(6));
    EXPECT_NEAR(ch.getReduction(), -26.00377, printed(5));
    EXPECT_NEAR(out, 0.9705058, printed(7));
    EXPECT_NEAR(ret, 0.9739962, printed(7));

    ret = ch.process(0.0f, &out);
    // The filter's second step gives fb1 * 0.6687585 + b1 = 0.735535 - 1.337517. The window then
    // holds -26.00377 - 25.58308 = -51.58685, which makes the return value 0.9484131.
    EXPECT_NEAR(ch.getSideChain(), -0.6019824, printed(7));
    EXPECT_NEAR(ch.getReduction(), -25.58308, printed(5));
    EXPECT_EQ(out, 0.0f);
    EXPECT_NEAR(ret, 0.9484131, printed(7));

    // Once the reduction has stopped and the window has emptied, the meter
    // holds.
    for (int i = 0; i < 3000; ++i) ret = ch.process(0.0f, &out);
    // The held value is small but not 0, so the return value does not come back to 1 after
    // silence.
    EXPECT_NEAR(ch.getMeter(), 0.002396, printed(6));
    EXPECT_NEAR(ret, 0.997604, printed(6));
    for (int i = 0; i < 2000; ++i) {
        ASSERT_EQ(ch.process(0.0f, &out), ret);
    }
}

TEST(Process, WindowOfMinusOnes) {
    COrviDeEsser ch(44100);
    apply(ch, Settings{});  // high-pass, no reduction while settling
    const float level = settleToSteadyLevel(ch);
    // The range comes before the threshold because thresholdFor divides by the range the channel
    // now has.
    setChannelControl(ch, kParamRange, 1.0);
    setChannelControl(ch, kParamThreshold, thresholdFor(level, ch.getRange(), -1.0));

    float out = 0, ret = 0, x = 0;
    for (int i = 0; i < 441 + 200; ++i) {
        x = i % 2 ? -0.5f : 0.5f;
        ret = ch.process(x, &out);
        ASSERT_EQ(ch.getReduction(), -1.0f) << i;
        // The sum falls by 1 a sample until the window is full. From sample 442 on, each new -1
        // replaces an old one and the sum stays at -441. Whole numbers this small are exact in a
        // float, so equality can be asked for.
        ASSERT_EQ(ch.getWindowSum(), -static_cast<float>(std::min(i + 1, 441))) << i;
    }
    EXPECT_NEAR(out / x, 0.601866, printed(6));  // -4.41 dB
    // The sum of -441 is 4.41 dB of reduction, and the meter shows it as a share of 10 dB.
    EXPECT_NEAR(ch.getMeter(), 0.441, 1e-6);
    EXPECT_NEAR(ret, 0.559, 1e-6);
}

TEST(Process, TenDecibelsOfReductionPinTheMeter) {
    COrviDeEsser ch(44100);
    apply(ch, Settings{});
    const float level = settleToSteadyLevel(ch);
    setChannelControl(ch, kParamRange, 1.0);
    setChannelControl(ch, kParamThreshold, thresholdFor(level, ch.getRange(), -4.0));

    float out;
    // 260 samples are fewer than the window's 441, so nothing leaves and the sum keeps falling. At
    // -4 a sample it reaches -996 after 249, which leaves 0.004, and -1000 after 250, which is 10
    // dB. Past that the meter must stay at exactly 1.
    for (int i = 1; i <= 260; ++i) {
        const float ret = ch.process(i % 2 ? 0.5f : -0.5f, &out);
        ASSERT_EQ(ch.getWindowSum(), -4.0f * static_cast<float>(i));
        if (i < 250) {
            ASSERT_GT(ret, 0.0f) << i;
            ASSERT_LT(ch.getMeter(), 1.0f) << i;
        } else {
            ASSERT_EQ(ret, 0.0f) << i;
            ASSERT_EQ(ch.getMeter(), 1.0f) << i;
        }
        if (i == 249) {
            EXPECT_NEAR(ret, 0.004, 1e-6);
        }
    }
}

TEST(Process, ListenSendsTheSideChainAndKeepsMetering) {
    for (double mode : {0.0, 1.0}) {
        SCOPED_TRACE(mode);
        COrviDeEsser listening(44100), normal(44100);
        Settings s = heavy();
        s.filterMode = mode;
        apply(normal, s);
        s.listen = 1.0;
        apply(listening, s);
        for (float x : noise(3000, 0.3f, 11)) {
            float a, b;
            const float ra = listening.process(x, &a);
            const float rb = normal.process(x, &b);
            // Only the output differs when listening; the window, meter and return value go on as
            // if the reduced signal were sent.
            ASSERT_EQ(a, listening.getSideChain());
            ASSERT_EQ(ra, rb);
            ASSERT_EQ(listening.getWindowSum(), normal.getWindowSum());
            ASSERT_EQ(listening.getMeter(), normal.getMeter());
        }
        // Makes sure the equalities above were tested under real reduction: a sum of -1000 is
        // already 10 dB.
        EXPECT_LT(normal.getWindowSum(), -1000.0f);
    }
}

TEST(Process, SwitchPointsAreStrict) {
    // Each case runs a channel at a switch point beside one set plainly to 0 or 1, and the two
    // must behave alike on the same noise. The listen point is the float 0.1, which as a double is
    // slightly above 0.1, hence the casts.
    struct {
        double listen, mode;          // the setting under test
        double sameListen, sameMode;  // the one it must match
    } cases[] = {
        {static_cast<double>(0.1f), 0.0, 0.0, 0.0},  // 0.1 single is not listening
        {0.0, 0.5, 0.0, 0.0},                        // 0.5 is high-pass
        {0.0, std::nextafter(0.5, 1.0), 0.0, 1.0},   // just above is band-pass
        {std::nextafter(static_cast<double>(0.1f), 1.0), 0.0, 1.0, 0.0},
    };
    for (auto c : cases) {
        SCOPED_TRACE(testing::Message() << c.listen << " " << c.mode);
        COrviDeEsser a(44100), b(44100);
        Settings s = heavy();
        s.listen = c.listen;
        s.filterMode = c.mode;
        apply(a, s);
        s.listen = c.sameListen;
        s.filterMode = c.sameMode;
        apply(b, s);
        for (float x : noise(500, 0.3f, 2)) {
            float oa, ob;
            ASSERT_EQ(a.process(x, &oa), b.process(x, &ob));
            ASSERT_EQ(oa, ob);
            ASSERT_EQ(a.getSideChain(), b.getSideChain());
        }
    }
}

TEST(Process, ResetEmptiesOnlyTheWindow) {
    COrviDeEsser ch(44100);
    apply(ch, heavy());
    float out;
    for (float x : noise(2000, 0.5f, 4)) ch.process(x, &out);
    ASSERT_LT(ch.getWindowSum(), -1.0f);
    // 2000 samples leave the ring of 441 at position 236, so a reset that forgot the position
    // would be seen.
    ASSERT_NE(ch.getRingPos(), 0);

    const float meter = ch.getMeter(), side = ch.getSideChain(), level = ch.getLevelDb(),
                reduction = ch.getReduction();
    const Biquad hp = ch.getHighPass(), lp = ch.getLowPass();
    ch.reset();
    EXPECT_EQ(ch.getWindowSum(), 0.0f);
    EXPECT_EQ(ch.getRingPos(), 0);
    EXPECT_EQ(ch.getMeter(), meter);
    EXPECT_EQ(ch.getSideChain(), side);
    EXPECT_EQ(ch.getLevelDb(), level);
    EXPECT_EQ(ch.getReduction(), reduction);
    for (auto field : {&Biquad::x1, &Biquad::x2, &Biquad::y1, &Biquad::y2}) {
        EXPECT_EQ(ch.getHighPass().*field, hp.*field);
        EXPECT_EQ(ch.getLowPass().*field, lp.*field);
    }

    // With the threshold out of reach nothing enters the window, and no old
    // value leaves it: the gain stays exactly 1 for longer than a window.
    setChannelControl(ch, kParamThreshold, 0.0);
    for (float x : noise(1000, 0.001f, 6)) {
        ch.process(x, &out);
        ASSERT_EQ(out, x);
    }
    EXPECT_EQ(ch.getWindowSum(), 0.0f);
}

TEST(Process, NoReductionLeavesTheSignalUntouched) {
    // Range 0: the level is far above the threshold, but every reduction is 0.
    COrviDeEsser ranged(44100);
    Settings s = heavy();
    s.range = 0.0;
    apply(ranged, s);
    // No frequency setting yet: the filters have no coefficients and the
    // side-chain is silent.
    COrviDeEsser undesigned(44100);
    // A silent side-chain has the floor level of -100000000 dB, so even a threshold of -60 dB is
    // never passed.
    setChannelControl(undesigned, kParamThreshold, 1.0);
    setChannelControl(undesigned, kParamRange, 1.0);
    for (float x : noise(3000, 0.8f, 7)) {
        float a, b;
        ASSERT_EQ(ranged.process(x, &a), 1.0f);
        ASSERT_EQ(a, x);
        ASSERT_EQ(undesigned.process(x, &b), 1.0f);
        ASSERT_EQ(b, x);
    }
    // Shows that the level did pass the threshold, so it was the range of 0 that kept the window
    // empty.
    EXPECT_GT(ranged.getLevelDb(), -60.0f);
    EXPECT_EQ(ranged.getWindowSum(), 0.0f);
    EXPECT_EQ(undesigned.getSideChain(), 0.0f);
}

TEST(Process, ExtremeSamplesKeepEverythingInBounds) {
    // The owner never passes these, but nothing may leave the arrays or hang.
    const float samples[] = {NAN,    INFINITY, -INFINITY, 3e38f,   -3e38f, FLT_MAX,
                             1e-45f, FLT_MIN,  1e30f,     -1e-30f, 0.5f};
    for (float bad : samples) {
        SCOPED_TRACE(bad);
        COrviDeEsser ch(44100);
        apply(ch, heavy());
        float out;
        // 1500 samples are more than three windows of 441, so the run goes on long after the
        // reductions of the three bad samples have left the ring.
        for (int i = 0; i < 1500; ++i) {
            const float ret = ch.process(i < 3 ? bad : 0.25f * (i % 3 - 1), &out);
            // Both comparisons are false for NaN, so this pair also proves that the return value
            // is a number.
            ASSERT_GE(ret, 0.0f);
            ASSERT_LE(ret, 1.0f);
            ASSERT_GE(ch.getRingPos(), 0);
            ASSERT_LT(ch.getRingPos(), ch.getWindowLength());
        }
    }
}

TEST(Linked, EqualInputsMatchProcess) {
    COrviDeEsser linked(48000), single(48000);
    apply(linked, heavy());
    apply(single, heavy());
    for (float x : noise(2000, 0.4f, 8)) {
        float l, r, o;
        ASSERT_EQ(linked.processLinked(x, x, &l, &r), single.process(x, &o));
        ASSERT_EQ(l, o);
        ASSERT_EQ(r, o);
    }
}

TEST(Linked, LargerInputFeedsTheSideChainForBothSides) {
    COrviDeEsser linked(44100), keyed(44100);
    apply(linked, heavy());
    apply(keyed, heavy());
    const std::vector<float> left = noise(3000, 0.4f, 9), right = noise(3000, 0.4f, 10);
    for (std::size_t i = 0; i < left.size(); ++i) {
        // The comparison is signed: 0.1 is chosen over -0.9, and on a tie the left input is used.
        const float key = right[i] > left[i] ? right[i] : left[i];
        float l, r, k;
        ASSERT_EQ(linked.processLinked(left[i], right[i], &l, &r), keyed.process(key, &k));
        ASSERT_EQ(linked.getSideChain(), keyed.getSideChain());
        ASSERT_EQ(linked.getWindowSum(), keyed.getWindowSum());
        // Both sides get the same gain, so the side that supplied the key must match the single
        // channel's output exactly.
        ASSERT_EQ(right[i] > left[i] ? r : l, k);
    }

    // There is one side-chain for the pair, so listening puts the same sample on both outputs.
    setChannelControl(linked, kParamListen, 1.0);
    float l, r;
    linked.processLinked(0.3f, -0.2f, &l, &r);
    EXPECT_EQ(l, linked.getSideChain());
    EXPECT_EQ(r, linked.getSideChain());
}

// Both channels get the same settings and one equal sample, so the limit is the only thing that
// can set their reductions apart.
TEST(Linked, ReductionIsNotLimitedToOne) {
    // A range control below 0 gives a positive range, which process limits
    // to 1 per sample and processLinked does not.
    COrviDeEsser linked(44100), single(44100);
    Settings s = heavy();
    s.range = -1.0;
    apply(linked, s);
    apply(single, s);
    ASSERT_GT(single.getRange(), 0.0);
    float l, r, o;
    linked.processLinked(0.5f, 0.5f, &l, &r);
    single.process(0.5f, &o);
    EXPECT_EQ(single.getReduction(), 1.0f);
    EXPECT_GT(linked.getReduction(), 1.0f);
}

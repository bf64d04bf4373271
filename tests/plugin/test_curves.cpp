// The value curves between normalised values and plain values.
#include <gtest/gtest.h>

#include <cmath>

#include "plugin/parametertable.h"
#include "support.h"

namespace {
// Clears the slot first, so a unit or value must be set after this call, not before. The exponent
// matters to the power curve only and may be left out for the others.
void makeSlot(ParameterSlot& s, std::int32_t curve, float mn, float mx, float exponent = 0) {
    s.clear();
    s.curveKind = curve;
    s.minValue = mn;
    s.maxValue = mx;
    s.exponent = exponent;
}
}  // namespace

TEST(Curves, FrequencyIsLogarithmic) {
    TestableVST vst;
    // The curve is 800 x 20^v, from 800 to 16000 Hz. Half way gives 800 x sqrt(20) = 3577.709, the
    // geometric mean of the ends, where a linear curve would give 8400.
    struct {
        float v, plain;
    } cases[] = {{0.0f, 800.0f},
                 {0.25f, 1691.794f},
                 {0.5f, 3577.709f},
                 {0.75f, 7565.933f},
                 {1.0f, 16000.0f}};
    for (auto c : cases) {
        EXPECT_NEAR(vst.normalisedToPlain(kParamFrequency, c.v), c.plain, 0.002) << c.v;
    }
    // The stored default comes back from the factory program as this value.
    EXPECT_EQ(vst.normalisedToPlain(kParamFrequency, 0.6495607495307922f), 5599.99951171875f);
    // The way back from 5600 gives the same normalised value, although the way forward lands one
    // float step lower, at 5599.9995. Both comparisons are exact, so a change in rounding or
    // precision shows up here.
    EXPECT_EQ(vst.plainToNormalised(kParamFrequency, 5600.0f), 0.6495607495307922f);
    EXPECT_TRUE(vst.isParameterLogarithmic(4));
    // 9 and -1 lie outside the parameter range and must answer false like the linear ones.
    for (int i : {0, 1, 2, 3, 5, 6, 7, 8, 9, -1}) EXPECT_FALSE(vst.isParameterLogarithmic(i)) << i;
}

TEST(Curves, SteppedSnapsToWholeValues) {
    TestableVST vst;
    // A value reaches the next whole step from 0.001 below it. Index 8 runs from 1 to 3, so 0.4995
    // gives 1 + 2 x 0.4995 = 1.999 and counts as 2, while 0.4994 gives 1.9988 and stays at 1.
    struct {
        int index;
        float v, plain, back;
    } cases[] = {
        {1, 0.998f, 0, 0},
        {1, 0.999f, 1, 1},
        {1, 1.0f, 1, 1},
        {8, 0.0f, 1, 0},
        {8, 0.4994f, 1, 0},
        {8, 0.4995f, 2, 0.5f},
        // The float nearest 0.9995 lies just below it.
        {8, 0.9995f, 2, 0.5f},
        {8, 0.99951f, 3, 1},
        {8, 1.0f, 3, 1},
    };
    for (auto c : cases) {
        SCOPED_TRACE(testing::Message() << c.index << " " << c.v);
        EXPECT_EQ(vst.normalisedToPlain(c.index, c.v), c.plain);
        // The snapped value is what gets stored, so reading back gives its own position: plain 2
        // on 1 to 3 returns (2 - 1) / (3 - 1) = 0.5.
        vst.setNormalised(c.index, c.v);
        EXPECT_EQ(vst.getNormalised(c.index), c.back);
    }
}

TEST(Curves, InternalUseIsInert) {
    TestableVST vst;
    // The write is dropped, and both conversions return 0 whatever they are given.
    vst.setNormalised(kParamInternal, 0.9f);
    EXPECT_EQ(vst.getNormalised(kParamInternal), 0.0f);
    EXPECT_EQ(vst.normalisedToPlain(kParamInternal, 0.9f), 0.0f);
    EXPECT_EQ(vst.plainToNormalised(kParamInternal, 0.9f), 0.0f);
}

TEST(Curves, RoundTripsForEveryShape) {
    // The logarithmic range starts at 20 because that curve needs a minimum above 0. Only the
    // power curve uses its exponent.
    struct {
        std::int32_t curve;
        float mn, mx, exponent;
    } shapes[] = {{kCurveLinear, -20, 20, 0},       {kCurveSqrt, 0, 10, 0},
                  {kCurveSquare, 0, 10, 0},         {kCurveCube, 0, 10, 0},
                  {kCurvePower, 0, 10, 2.5f},       {kCurveExponential, 0, 100, 0},
                  {kCurveLogarithmic, 20, 20000, 0}};
    for (auto s : shapes) {
        ParameterSlot slot;
        makeSlot(slot, s.curve, s.mn, s.mx, s.exponent);
        for (float v : {0.0f, 0.1f, 0.37f, 0.5f, 0.9f, 1.0f}) {
            const float p = curveToPlain(slot, v, 0, true);
            EXPECT_NEAR(curveToNormalised(slot, p), v, 2e-6) << "curve " << s.curve << " v " << v;
        }
    }
    // Unknown curve kinds keep the stored value and return 0.
    ParameterSlot none;
    makeSlot(none, 9, 0, 1);
    // The third argument is the stored value. It comes back when the last argument is false; with
    // true the result is 0.
    EXPECT_EQ(curveToPlain(none, 0.5f, 0.25f, false), 0.25f);
    EXPECT_EQ(curveToPlain(none, 0.5f, 0.25f, true), 0.0f);
    EXPECT_EQ(curveToNormalised(none, 0.5f), 0.0f);
}

TEST(Curves, UnitLabelsAndFormats) {
    EXPECT_STREQ(unitLabel(kUnitPercent), "%");
    EXPECT_STREQ(unitLabel(kUnitDecibel), "dB");
    EXPECT_STREQ(unitLabel(kUnitMidiNote), "MIDI");
    EXPECT_STREQ(unitLabel(kUnitSwitch), "");
    // An unknown unit gives an empty string, not a null pointer, which this comparison would
    // reject.
    EXPECT_STREQ(unitLabel(99), "");

    // 5.25 is exact in binary and lies half way between two tenths, so it rounds to the even digit
    // and prints 5.2. A switch reads On from 0.5 upwards.
    struct {
        std::int32_t unit;
        float plain;
        const char* text;
    } cases[] = {{kUnitPercent, 12.34f, "12.3 %"},  {kUnitMilliseconds, 5.25f, "5.2 ms"},
                 {kUnitHertz, 440.0f, "440.00 Hz"}, {kUnitRatio, 4.0f, "4.0:1"},
                 {kUnitSeconds, 1.5f, "1.50"},      {kUnitSwitch, 0.49f, "Off"},
                 {kUnitSwitch, 0.5f, "On"}};
    for (auto c : cases) {
        ParameterSlot slot;
        makeSlot(slot, kCurveLinear, 0, 100);
        slot.unitKind = c.unit;
        slot.value = c.plain;
        char text[64] = {};
        formatDisplay(2, slot, 0, text, sizeof(text));
        EXPECT_STREQ(text, c.text);
    }
    // An exponential curve shows its value recomputed from the normalised one.
    ParameterSlot exp;
    makeSlot(exp, kCurveExponential, 0, 100);
    char text[64] = {};
    // The slot's value was never set to 9, so the text can come only from the 0.5 passed in. A
    // linear curve would put that at 50.
    formatDisplay(2, exp, 0.5f, text, sizeof(text));
    EXPECT_STREQ(text, "9.0");
}

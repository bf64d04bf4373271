// Parameter names, labels, display texts, values and meters as a host sees them.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

#include "support/testhost.h"

// Gives each test a newly loaded plug-in, so tests may change parameters without undoing it. A
// failed assertion in SetUp makes GoogleTest skip the test body, which therefore need not check
// the load.
class HostParameters : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(host.load()); }
    TestHost host;
};

// The displays are the factory values put through each parameter's scale; Range at 0.5, for
// example, shows half of 46 dB.
TEST_F(HostParameters, NamesLabelsAndDisplaysAfterConstruction) {
    const char* names[] = {"Internal Use", "Bypass",       "Threshold",   "Range",     "Frequency",
                           "Listen",       "Master Level", "Filter Mode", "Meter Mode"};
    const char* labels[] = {"", "", "dB", "dB", "Hz", "", "dB", "", ""};
    const char* displays[] = {"Off", "Off", "0.00", "23.00", "5600.0", "Off", "0.00", "Off", "GR"};
    for (int i = 0; i < 9; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(host.text(effGetParamName, i), names[i]);
        EXPECT_EQ(host.text(effGetParamLabel, i), labels[i]);
        EXPECT_EQ(host.text(effGetParamDisplay, i), displays[i]);
    }
    // Outside 0..8 nothing is written.
    EXPECT_EQ(host.text(effGetParamName, 9), "");
    EXPECT_EQ(host.text(effGetParamDisplay, -1), "");
}

// One row of the display table. readBack is the value the plug-in keeps, which differs from the
// value sent when that is snapped to a step or held to the range.
struct DisplayCase {
    int index;
    float value;
    const char* display;
    float readBack;
};

// GoogleTest finds this by argument lookup and uses it to name the row in a failure; otherwise it
// would print the struct's raw bytes.
void PrintTo(const DisplayCase& c, std::ostream* os) {
    *os << "param " << c.index << " = " << c.value << " -> \"" << c.display << "\"";
}

// The fixture already derives from Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class HostDisplay : public HostParameters, public ::testing::WithParamInterface<DisplayCase> {};

TEST_P(HostDisplay, SetValueShowsText) {
    const DisplayCase& c = GetParam();
    host.setParameter(c.index, c.value);
    EXPECT_EQ(host.text(effGetParamDisplay, c.index), c.display);
    EXPECT_FLOAT_EQ(host.getParameter(c.index), c.readBack);
}

// The rows pin down each scale and the edges of its steps. Frequency is 800 * 20^v, so 0.25 gives
// 1691.8; Threshold shows 60 * v, Range 46 * v and Master Level 40 * v - 20. The Bypass rows put
// the edge between 0.998 and 0.999. Meter Mode has three steps: IN below 0.4995, OUT up to and
// including 0.9995, GR above, stored as 0, 0.5 and 1.
INSTANTIATE_TEST_SUITE_P(
    Table, HostDisplay,
    ::testing::Values(DisplayCase{4, 0.0f, "800.0", 0.0f}, DisplayCase{4, 0.25f, "1691.8", 0.25f},
                      DisplayCase{4, 0.5f, "3577.7", 0.5f}, DisplayCase{4, 0.75f, "7565.9", 0.75f},
                      DisplayCase{4, 1.0f, "16000.0", 1.0f}, DisplayCase{2, 0.5f, "30.00", 0.5f},
                      DisplayCase{2, 1.0f, "60.00", 1.0f}, DisplayCase{3, 0.5f, "23.00", 0.5f},
                      DisplayCase{6, 0.5f, "0.00", 0.5f}, DisplayCase{6, 0.0f, "-20.00", 0.0f},
                      DisplayCase{6, 1.0f, "20.00", 1.0f}, DisplayCase{1, 0.998f, "Off", 0.0f},
                      DisplayCase{1, 0.999f, "On", 1.0f}, DisplayCase{5, 1.0f, "On", 1.0f},
                      DisplayCase{7, 0.5f, "Off", 0.0f}, DisplayCase{8, 0.0f, "IN", 0.0f},
                      DisplayCase{8, 0.4994f, "IN", 0.0f}, DisplayCase{8, 0.4995f, "OUT", 0.5f},
                      DisplayCase{8, 0.5f, "OUT", 0.5f}, DisplayCase{8, 0.9995f, "OUT", 0.5f},
                      DisplayCase{8, 0.99951f, "GR", 1.0f}, DisplayCase{8, 1.0f, "GR", 1.0f},
                      DisplayCase{0, 0.7f, "Off", 0.0f},
                      // Out of range is held to 0..1.
                      DisplayCase{3, 2.0f, "46.00", 1.0f}, DisplayCase{4, 7.5f, "16000.0", 1.0f},
                      DisplayCase{2, -3.0f, "0.00", 0.0f}));

TEST_F(HostParameters, NonFiniteValuesAreIgnored) {
    // 0.25 is not the factory value of 0.5, so a reset to the default would be noticed as well.
    // Infinity is ignored, not held to 1 as 2.0 is.
    host.setParameter(3, 0.25f);
    for (float bad :
         {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
          -std::numeric_limits<float>::infinity()}) {
        host.setParameter(3, bad);
        EXPECT_EQ(host.getParameter(3), 0.25f);
    }
}

TEST_F(HostParameters, IndicesOutsideTheTableChangeNothingAndReadZero) {
    const char* displays[] = {"Off", "Off", "0.00", "23.00", "5600.0", "Off", "0.00", "Off", "GR"};
    // Index 15 is a meter, which can be read but not set.
    for (int index : {9, 15, -1, 100}) host.setParameter(index, 0.5f);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(host.text(effGetParamDisplay, i), displays[i]);
    // 14 and 18 are the neighbours of the meters at 15 to 17, so an off-by-one in that range shows
    // here.
    for (int index : {9, 14, 18, -1}) EXPECT_EQ(host.getParameter(index), 0.0f) << index;
}

TEST_F(HostParameters, MetersFollowTheSignal) {
    host.start(44100.0f, 256);
    // A full-scale peak on the last sample, no reduction (threshold 0 dB).
    std::vector<float> left(64, 0.5f), right(64, 0.5f), outL, outR;
    left.back() = 1.0f;
    right.back() = 1.0f;
    host.process(left, right, outL, outR, 64);

    // Both channels got the same samples, so their meters must match to the bit.
    EXPECT_EQ(host.getParameter(16), host.getParameter(17));
    EXPECT_FLOAT_EQ(host.getParameter(16), 1.0f);
    host.setParameter(8, 0.0f);  // IN
    // Meter 15 follows the Meter Mode at the moment it is read, with no further audio needed. A
    // full-scale peak reads 0.75 as IN and OUT, and so does GR when nothing is reduced.
    EXPECT_FLOAT_EQ(host.getParameter(15), 0.75f);
    host.setParameter(8, 0.5f);  // OUT
    EXPECT_FLOAT_EQ(host.getParameter(15), 0.75f);
    host.setParameter(8, 1.0f);  // GR, bypass off, no reduction
    EXPECT_FLOAT_EQ(host.getParameter(15), 0.75f);
    host.setParameter(1, 1.0f);  // GR, bypass on, no reduction follower
    EXPECT_EQ(host.getParameter(15), 0.0f);
}

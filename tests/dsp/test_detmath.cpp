// The exponential and logarithm every build shares: correctly rounded, so the
// same in the Linux .so and the Windows DLL whatever their C libraries answer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "dsp/detmath.h"

namespace {

// Comparing patterns instead of values makes a difference in the last bit fail, and tells 0.0 from
// -0.0, which == does not.
std::uint64_t bits(double v) {
    std::uint64_t b;
    std::memcpy(&b, &v, sizeof(b));
    return b;
}

// One argument and its expected result. Both tables use it, so f is the exponential in kCases and
// the logarithm in kLogCases. Hexadecimal literals give each double exactly, with no decimal
// conversion to round it.
struct ExpCase {
    double t;
    double nearest;  // f(t) rounded to the nearest double, from 70 decimal digits
};

// The first five are arguments where glibc's exp rounds the other way.
const ExpCase kCases[] = {
    {-0x1.bfad7037e172ep+3, 0x1.c2f20e6fbf0d7p-21},
    {-0x1.52eff8b619770p+0, 0x1.10762a6a8f611p-2},
    {-0x1.29ee35b5fe192p+4, 0x1.19520d03802e1p-27},
    {0x1.64b27c5b5cdecp+3, 0x1.0edcbc0fe4a19p+16},
    {-0x1.d55f766ddd38ap+2, 0x1.565a95ff96532p-11},
    {0x1.0000000000000p+0, 0x1.5bf0a8b145769p+1},
    {-0x1.0000000000000p+0, 0x1.78b56362cef38p-2},
    {0x1.0000000000000p-60, 0x1.0000000000000p+0},
    {-0x1.0000000000000p-30, 0x1.fffffff800000p-1},
    {0x1.0000000000000p-1, 0x1.a61298e1e069cp+0},
    {0x1.5e00000000000p+9, 0x1.d945df4f8ec8ep+1009},
    {-0x1.5e00000000000p+9, 0x1.14f2b0fb9307fp-1010},
    {0x1.62e3d70a3d70ap+9, 0x1.fe9ce5c4c52b4p+1023},
    {-0x1.52f0068db8bacp+2, 0x1.48791bd3e7b47p-8},
    {0x1.26bb1bbb55516p+1, 0x1.4000000000001p+3},
    {-0x1.c2fcf590aedecp+2, 0x1.c847b91412c88p-11},
    {-0x1.bee9be20d407ap+3, 0x1.cdd9032cc2965p-21},
    {0x1.82646a8f739fcp+2, 0x1.a2cb3d40e5bdfp+8},
    {-0x1.11a409ee4c4d8p+4, 0x1.40f5189c6aa64p-25},
    {0x1.6f6e85787c880p+0, 0x1.0cda43ab5bb7bp+2},
    {-0x1.57d61c858201cp+2, 0x1.3044d0f55ceaap-8},
    {-0x1.1ae174c73942cp+4, 0x1.684f06292abb7p-26},
    {0x1.3091504b41340p-2, 0x1.58ad39dbac180p+0},
    {-0x1.2800b6191fcd0p+4, 0x1.3d575b693850ep-27},
    {-0x1.53bbedf45ead0p+1, 0x1.202eafe1c142fp-4},
    {-0x1.134ae32cbf38dp+4, 0x1.2179f7c592ee8p-25},
    {-0x1.05f19473ea8d6p+4, 0x1.4d5cc8fb167e5p-24},
    {-0x1.8276355a2b560p+1, 0x1.90162883e170bp-5},
    {0x1.a25ee77a78fbcp+3, 0x1.d1448f610977ep+18},
    {-0x1.e18892c86875ep+3, 0x1.39174b5be47e4p-22},
    {-0x1.62410e5b19902p+3, 0x1.0526214e217f5p-16},
    {0x1.463aa2fa8f1b0p+2, 0x1.472b32db1b7d1p+7},
    {0x1.1e88a214f2ef4p+4, 0x1.c91426f5ca5f0p+25},
    {0x1.8ac46076bf1b0p+1, 0x1.5d922c908042cp+4},
    {-0x1.087f7bf021a4ep+2, 0x1.06c5256b5dcd5p-6},
    {0x1.30cda2f1afc18p+4, 0x1.65f486e981c74p+27},
    {-0x1.6e1cbc7547b3bp+2, 0x1.ada96520132f1p-9},
    {-0x1.b2c8eeccdc620p-1, 0x1.b607231a4b38ep-2},
    {-0x1.10ca3fabe19e9p+2, 0x1.cdad10c1edb75p-7},
    {-0x1.489b25f60c0d5p+2, 0x1.8204bec6e8085p-8},
    {-0x1.52c48d44989cdp+2, 0x1.495887882c6adp-8},
    {-0x1.098b00b51b8f0p+2, 0x1.0283b0f91c304p-6},
    {-0x1.1a6e0ebd0e340p+0, 0x1.53c1bb41d9bc4p-2},
    {-0x1.3a99dfbb0da6dp+2, 0x1.e071f873eeee2p-8},
    {-0x1.4154c1492a14cp+1, 0x1.4cbdede81ca7bp-4},
    {-0x1.1550802df6e1cp+1, 0x1.d54d5f1f1a525p-4},
    {-0x1.e1ffa9f6a58bep+1, 0x1.7b584a88e773dp-6},
    {-0x1.5b550e5ba32a8p+1, 0x1.0f92d36349c35p-4},
};

}  // namespace

// The first five are arguments of the range factor where glibc's log rounds
// the other way.
const ExpCase kLogCases[] = {
    {0x1.9d6cfaa47ae14p-1, -0x1.b5f55174051e1p-3},
    {0x1.27c967c8f5c29p-1, -0x1.18ed5bd8bf421p-1},
    {0x1.ba4294370a3d7p-1, -0x1.2be1a9e86263cp-3},
    {0x1.ce150589eb852p-1, -0x1.a42d08a1d1ebep-4},
    {0x1.7c0cc7acccccdp-1, -0x1.312cae63d7760p-2},
    {0x1.0000000000000p+1, 0x1.62e42fefa39efp-1},
    {0x1.0000000000000p-1, -0x1.62e42fefa39efp-1},
    {0x1.47ae147ae147bp-8, -0x1.5317a1b949c53p+2},
    {0x0.012688b70e62bp-1022, -0x1.64e69394d9508p+9},
    {0x1.7e43c8800759cp+996, 0x1.5963447f87fb5p+9},
    {0x1.0000000000001p+0, 0x1.fffffffffffffp-53},
    {0x1.fffffffffffffp-1, -0x1.0000000000000p-53},
    {0x1.4000000000000p+3, 0x1.26bb1bbb55516p+1},
    {0x1.999999999999ap-4, -0x1.26bb1bbb55515p+1},
    {0x1.d20a5cdcfb1ebp-2, -0x1.930bc9b2b19a6p-1},
    {0x1.1fbafe66e291bp-1, -0x1.2710dd4a17f3dp-1},
    {0x1.d963cc8ca0c26p-1, -0x1.412602a5ee2c2p-4},
    {0x1.df8fc14f4e2c4p-2, -0x1.846729b2d3116p-1},
    {0x1.05464fff16dccp-1, -0x1.587302086b19ap-1},
    {0x1.2dcc1da2d01e3p-1, -0x1.0ea096623e332p-1},
    {0x1.828890fc2125fp-3, -0x1.aadac316716dbp+0},
    {0x1.0758c3c2c6cf7p-1, -0x1.54679f1a42673p-1},
    {0x1.43728c476ab9dp-1, -0x1.d64f950cbbee7p-2},
    {0x1.9688bd4389192p-1, -0x1.d8628cd3e31f8p-3},
    {0x1.9414ffcf084c5p-4, -0x1.28778be5e6a3fp+1},
    {0x1.3a3fddd20f1c7p-2, -0x1.2e68ab3086f4bp+0},
    {0x1.8602746c08326p-4, -0x1.2d010f4b64231p+1},
    {0x1.9f067ad1fabbep-1, -0x1.ae0cad08ced84p-3},
    {0x1.63d346e5859ebp-1, -0x1.749e33c252388p-2},
    {0x1.7e540b45140e1p-5, -0x1.8845eab3deca4p+1},
    {0x1.f6edb9cc1b82fp-1, -0x1.24e2f9de4455bp-6},
    {0x1.ee0bd406c4474p-1, -0x1.246b0f91ea9c6p-5},
    {0x1.4fb1bd594b4e4p-1, -0x1.b04132ebaa671p-2},
    {0x1.3c26fac9b76ddp-1, -0x1.edabcce1ad0dcp-2},
    {0x1.339b7804c94d2p+17, 0x1.7ef2e19c21701p+3},
    {0x1.d4cdc68d20ca3p+13, 0x1.33b59e6d1ef02p+3},
    {0x1.01ffb79bf81f7p+19, 0x1.a5aeb046db46dp+3},
    {0x1.d140175b35af2p+15, 0x1.5fd3cfce47df9p+3},
    {0x1.7380894a9e417p+17, 0x1.84fcf639ba435p+3},
    {0x1.d88be2c7cb07ap+17, 0x1.8cafce33f0707p+3},
};

// Arguments run from -700 to just under the overflow limit near 709.78, and the expected results
// are all normal numbers; ExpAtTheEnds takes the subnormal and infinite ones.
TEST(DetMath, ExpIsTheNearestDouble) {
    // EXPECT rather than ASSERT, so one run reports every wrong entry, with its argument printed
    // in the same hexadecimal form as the table.
    for (const ExpCase& c : kCases)
        EXPECT_EQ(bits(detmath::exp(c.t)), bits(c.nearest)) << std::hexfloat << c.t;
}

// The table includes a subnormal argument and both neighbours of 1. For 1 + 2^-52 the logarithm is
// about 2^-52 - 2^-105, so the expected result is the double just below 2^-52; an absolute error
// too small to matter elsewhere would spoil most of its bits.
TEST(DetMath, LogIsTheNearestDouble) {
    for (const ExpCase& c : kLogCases)
        EXPECT_EQ(bits(detmath::log(c.t)), bits(c.nearest)) << std::hexfloat << c.t;
    // These compare by value, so a zero of either sign would pass here.
    EXPECT_EQ(detmath::log(1.0), 0.0);
    EXPECT_EQ(detmath::log(0.0), -std::numeric_limits<double>::infinity());
    // A NaN equals nothing, itself included, so it has to be tested with isnan.
    EXPECT_TRUE(std::isnan(detmath::log(-1.0)));
    EXPECT_TRUE(std::isnan(detmath::log(std::numeric_limits<double>::quiet_NaN())));
    EXPECT_EQ(detmath::log(std::numeric_limits<double>::infinity()),
              std::numeric_limits<double>::infinity());
}

// Covers both zeros, the infinities, NaN and the two edges where a finite argument leaves the
// range of double.
TEST(DetMath, ExpAtTheEnds) {
    EXPECT_EQ(detmath::exp(0.0), 1.0);
    EXPECT_EQ(detmath::exp(-0.0), 1.0);
    // The largest finite double is just under 2^1024, whose logarithm is about 709.78, so 710 must
    // overflow to infinity.
    EXPECT_EQ(detmath::exp(710.0), std::numeric_limits<double>::infinity());
    EXPECT_EQ(detmath::exp(std::numeric_limits<double>::infinity()),
              std::numeric_limits<double>::infinity());
    EXPECT_EQ(detmath::exp(-std::numeric_limits<double>::infinity()), 0.0);
    // Half the smallest subnormal is 2^-1075, with a logarithm of about -745.13. At -746 the true
    // result lies below that half, so the nearest double is zero.
    EXPECT_EQ(detmath::exp(-746.0), 0.0);
    EXPECT_TRUE(std::isnan(detmath::exp(std::numeric_limits<double>::quiet_NaN())));
    // The largest argument with a finite result, and the smallest subnormal.
    EXPECT_EQ(bits(detmath::exp(0x1.62e42fefa39efp+9)), bits(0x1.fffffffffff2ap+1023));
    // This argument is -745.1, just above that limit: the true result is about 0.52 of the
    // smallest subnormal, 2^-1074, and so rounds up to it. Flushing subnormals to zero would fail
    // here.
    EXPECT_EQ(detmath::exp(-0x1.748cccccccccdp+9), std::numeric_limits<double>::denorm_min());
}

// Correct values at chosen points do not show that the function never steps back where one table
// entry gives way to the next, so this walks the range in order and compares each result with the
// one before.
TEST(DetMath, ExpRisesStrictlyAcrossItsTableSteps) {
    // Neighbouring arguments around every step of ln 2 / 256 in [-6, 1].
    double previous = detmath::exp(-6.0);
    // 2^-9 is about 0.00195 and ln 2 / 256 about 0.00271, so every table step holds at least one
    // sample. Multiples of 2^-9 in this range are exact doubles, so t gathers no rounding error
    // and passes through 0 exactly.
    for (double t = -6.0; t < 1.0; t += 0x1p-9) {
        // The target 2.0 lies above every t in the loop, so this is always the next double
        // upwards.
        const double next = std::nextafter(t, 2.0);
        const double a = detmath::exp(t), b = detmath::exp(next);
        // Equality has to be allowed: at t = 0 the neighbour is the smallest subnormal, and both
        // results round to 1. ASSERT stops at the first failure instead of repeating it over some
        // 3584 samples.
        ASSERT_LE(a, b) << std::hexfloat << t;
        ASSERT_LE(previous, a) << std::hexfloat << t;
        // Keeps the upper neighbour's result, so the next pass also checks the gap between the two
        // samples.
        previous = b;
    }
}

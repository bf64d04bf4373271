// The exponential's table holds 2^(j/256) rounded to the nearest double.
// A wrong last bit would hide inside the gain's rounding margin, so every
// entry is checked against exp2l (64-bit mantissa on x86).
#include <gtest/gtest.h>

#include <cmath>

#include "dsp/numerics.h"

TEST(Numerics, Exp2TableIsCorrectlyRounded) {
    for (int j = 0; j < 256; ++j) {
        const long double exact = std::exp2(static_cast<long double>(j) / 256.0L);
        const double entry = numerics::kExp2Table[j];
        const long double error = std::fabs(static_cast<long double>(entry) - exact);
        // Within half a unit of the double's last place (2^-53 in [1, 2)),
        // with exp2l's own error of a unit or two of its last place.
        EXPECT_LE(error, std::ldexp(1.0L, -53) + std::ldexp(1.0L, -62)) << "entry " << j;
    }
}

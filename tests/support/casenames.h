// Stable names for value-parameterised cases. GoogleTest prints a case it
// knows nothing of as its bytes, pointers included, and CTest takes that
// print into the test's name: give each case struct a PrintTo, and a case
// without a name of its own a name made from its values.
#pragma once

#include <cmath>
#include <cstdio>
#include <string>

namespace qztest {

// A number as a part of a test name: 0.5 -> "0p5", -1 -> "m1", NaN -> "nan".
inline std::string namePart(double v) {
    if (std::isnan(v)) return "nan";
    char text[32];
    std::snprintf(text, sizeof(text), "%g", v);
    std::string part;
    for (const char* c = text; *c; ++c) part += *c == '.' ? 'p' : *c == '-' ? 'm' : *c;
    return part;
}

}  // namespace qztest

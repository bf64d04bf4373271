// Mathematics that must give the same bits in every build: the Windows C
// library's functions differ from glibc's in the last place, and where such
// a difference can reach an output sample the product uses these instead.
#pragma once

namespace detmath {

// e^t rounded to the nearest double (from a double-double evaluation within
// 2^-104, so all but astronomically rare arguments round correctly), with
// plain double arithmetic only: the same in every build. Overflows to +inf
// above ln(DBL_MAX); 0 below the smallest subnormal's logarithm.
double exp(double t);

// The natural logarithm rounded to the nearest double, in the same way
// (atanh's series in double-doubles). NaN below 0, -inf at 0.
double log(double x);

}  // namespace detmath

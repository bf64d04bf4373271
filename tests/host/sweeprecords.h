// Where the C libraries' maths reaches the sound: every setting the channel
// and the instance derive with exp, log, log10, pow, sin and cos (filter
// coefficients at several rates, the range factor, the master gain, the
// stored parameter values), over a dense stride of all float values in 0..1,
// folded into one checksum per kind. The Linux and Windows builds must agree.
#pragma once

#include <vector>

#include "host/renderrecords.h"

// The stride the tests use: about four million values of each setting.
constexpr unsigned kSweepStride = 256;

// stride: every stride-th float in [0, 1]; 1 is all of them.
std::vector<RenderRecord> sweepRecords(unsigned stride);

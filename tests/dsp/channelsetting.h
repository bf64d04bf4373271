// A channel's five controls as one value, for tests that set several channels alike.
#pragma once

#include "dsp/orvideesser.h"

struct Setting {
    double threshold, range, frequency, filterMode, listen;
};

inline void apply(COrviDeEsser& c, const Setting& s) {
    c.setControl(COrviDeEsser::kThreshold, s.threshold);
    c.setControl(COrviDeEsser::kRange, s.range);
    c.setControl(COrviDeEsser::kFrequency, s.frequency);
    c.setControl(COrviDeEsser::kFilterMode, s.filterMode);
    c.setControl(COrviDeEsser::kListen, s.listen);
}

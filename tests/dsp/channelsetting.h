// A channel's five controls as one value, for tests that set several channels alike.
#pragma once

#include "dsp/orvideesser.h"
#include "plugin/parameterinfo.h"

struct Setting {
    double threshold, range, frequency, filterMode, listen;
};

inline void apply(COrviDeEsser& c, const Setting& s) {
    setChannelControl(c, kParamThreshold, s.threshold);
    setChannelControl(c, kParamRange, s.range);
    setChannelControl(c, kParamFrequency, s.frequency);
    setChannelControl(c, kParamFilterMode, s.filterMode);
    setChannelControl(c, kParamListen, s.listen);
}

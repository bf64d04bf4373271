// The nine parameters, written once: index, name, unit, range, default and
// curve, and each curve between the normalised value and the value in units
// once for every rounding the product uses. The instance defines its table
// from these rows and drives its channels through them; the editor's hint
// line, the renderer's options and listing, the skin's knob figures and the
// tests read them from here.
#pragma once

#include <cmath>
#include <cstdint>

#include "dsp/detmath.h"
#include "dsp/numerics.h"
#include "dsp/orvideesser.h"
#include "plugin/parametertable.h"

enum : std::int32_t {
    kParamInternal = 0,
    kParamBypass = 1,
    kParamThreshold = 2,
    kParamRange = 3,
    kParamFrequency = 4,
    kParamListen = 5,
    kParamMasterLevel = 6,
    kParamFilterMode = 7,
    kParamMeterMode = 8,
};

// Meter pseudo-parameters, read through getParameter only.
enum : std::int32_t {
    kMeterMain = 15,
    kMeterLedA = 16,
    kMeterLedB = 17,
};

struct ParameterInfo {
    std::int32_t index;
    const char* name;
    std::int32_t unitKind;
    float minValue;
    float maxValue;
    float defaultValue;
    std::int32_t curveKind;
    float exponent;
    bool drivesChannel;  // applied to the channels by setChannelControl
};

inline constexpr ParameterInfo kParameterInfo[kNumParameters] = {
    {kParamInternal, "Internal Use", kUnitSwitch, 0, 1, 0, kCurveNone, 0, false},
    {kParamBypass, "Bypass", kUnitSwitch, 0, 1, 0, kCurveStepped, 0, false},
    {kParamThreshold, "Threshold", kUnitDecibel, 0, 60, 0, kCurveLinear, 0, true},
    {kParamRange, "Range", kUnitDecibel, 0, 46, 23, kCurveLinear, 0, true},
    {kParamFrequency, "Frequency", kUnitHertz, 800, 16000, 5600, kCurveLogarithmic, 0, true},
    {kParamListen, "Listen", kUnitSwitch, 0, 1, 0, kCurveStepped, 0, true},
    {kParamMasterLevel, "Master Level", kUnitDecibel, -20, 20, 0, kCurveLinear, 0, false},
    {kParamFilterMode, "Filter Mode", kUnitSwitch, 0, 1, 0, kCurveStepped, 0, true},
    {kParamMeterMode, "Meter Mode", kUnitGeneric, 1, 3, 3, kCurveStepped, 0, false},
};

constexpr const ParameterInfo& parameterInfo(std::int32_t index) {
    return kParameterInfo[index];
}

// ------------------------------------------------------------------ curves
//
// v is a normalised value (0..1). Where two functions give one parameter's
// curve, they round differently on purpose; each says why.

// The table's inverse for a linear or stepped parameter: the plain value's
// place in the range, in double, rounded once to float. It is the normalised
// value the instance hands its channels, as stored programs hold it.
inline float linearNormalised(double min, double max, double plain) {
    return static_cast<float>((plain - min) / (max - min));
}

// The logarithmic curve min (max/min)^v, as the knob's scale reads it: the
// logarithm of the ratio, the exponent and the power each rounded to float,
// the product with min in double. The channel designs its filters for this
// value and the host text and the hint line show it, so what a user reads is
// the frequency that sounds.
inline double logarithmicScale(double min, double max, double v) {
    const float ratio = static_cast<float>(max / min);
    const float lnRatio = static_cast<float>(std::log(static_cast<double>(ratio)));
    const float e = static_cast<float>(static_cast<double>(lnRatio) * v /
                                       static_cast<double>(static_cast<float>(std::log(2.0))));
    return static_cast<double>(static_cast<float>(std::pow(2.0, static_cast<double>(e)))) * min;
}
// The table's plain value of the logarithmic curve, which stored programs
// and the host's plain-value calls hold: in double, rounded once to float.
inline float logarithmicPlain(double min, double max, double v) {
    return static_cast<float>(std::pow(2.0, std::log(max / min) * v / std::log(2.0)) * min);
}
// The table's inverse of logarithmicPlain: the normalised value the
// instance hands its channels for a stored plain value, so it must stay as
// stored programs were made with it.
inline float logarithmicNormalised(double min, double max, double plain) {
    return static_cast<float>((std::log(plain / min) / std::log(2.0)) /
                              (std::log(max / min) / std::log(2.0)));
}

// Threshold, 0 down to -60 dB: the channel's, the hint line's and the
// renderer's report. In double; + 0 turns -0 into +0, so v = 0 reads 0.
inline double thresholdDb(double v) {
    return v * -static_cast<double>(parameterInfo(kParamThreshold).maxValue) + 0.0;
}
// Its inverse for a value given in units (the renderer's options, the LV2
// port): one division in double, rounded to the host's float.
inline float thresholdNormalised(double db) {
    return static_cast<float>(-db / static_cast<double>(parameterInfo(kParamThreshold).maxValue));
}

// Range, 0 down to -46 dB, as the knob's scale reads it: the hint line's and
// the renderer's report, in double (+ 0 as for the threshold).
inline double rangeDb(double v) {
    return v * -static_cast<double>(parameterInfo(kParamRange).maxValue) + 0.0;
}
// The depth the channel works with, 20 log10(1 - 0.995 v^3) dB: about -46 dB
// at full range like the scale, but cubic, so most of the knob's travel is
// gentle. v^3 rounded to float; the logarithm in double and from detmath,
// so its last place is the same in every build and reaches every reduction.
inline double rangeDepthDb(double v) {
    const float c = static_cast<float>(std::pow(static_cast<double>(static_cast<float>(v)), 3.0));
    return detmath::log(1.0 +
                        static_cast<double>(c) * static_cast<double>(numerics::kRangeFactor)) *
           numerics::kNeperToDb;
}
// The inverse of rangeDb for a value given in units, as thresholdNormalised.
inline float rangeNormalised(double db) {
    return static_cast<float>(-db / static_cast<double>(parameterInfo(kParamRange).maxValue));
}

// Frequency, 800 to 16000 Hz: the knob's scale (the channel's, the host
// text's and the hint line's), see logarithmicScale.
inline double frequencyHz(double v) {
    const ParameterInfo& row = parameterInfo(kParamFrequency);
    return logarithmicScale(row.minValue, row.maxValue, v);
}
// The renderer's report of an acting frequency: in double throughout, as it
// is only printed to the hertz.
inline double frequencyHzInDouble(double v) {
    const ParameterInfo& row = parameterInfo(kParamFrequency);
    const double low = row.minValue;
    return low * std::pow(static_cast<double>(row.maxValue) / low, v);
}
// Its inverse for a value given in units: the natural logarithms in double,
// rounded once to float.
inline float frequencyNormalised(double hz) {
    const ParameterInfo& row = parameterInfo(kParamFrequency);
    const double low = row.minValue;
    return static_cast<float>(std::log(hz / low) / std::log(row.maxValue / low));
}

// Master Level, -20 to +20 dB: the gain's, the hint line's and the
// renderer's report, in double.
inline double masterDb(double v) {
    const ParameterInfo& row = parameterInfo(kParamMasterLevel);
    return (static_cast<double>(row.maxValue) - row.minValue) * v + row.minValue;
}
// The output gain factor for a normalised Master Level: its decibels as a
// factor rounded to float, the one rounding every output sample sees.
inline float masterGainFor(float normalised) {
    return static_cast<float>(std::exp(masterDb(normalised) * numerics::kDbToExponent));
}
// Its inverse for a value given in units, as thresholdNormalised.
inline float masterNormalised(double db) {
    const ParameterInfo& row = parameterInfo(kParamMasterLevel);
    const double low = row.minValue;
    return static_cast<float>((db - low) / (static_cast<double>(row.maxValue) - low));
}

// Listen and Filter Mode as the channel takes them: the instance only
// hands it 0 or 1; the points between decide any other value.
inline bool listenOn(double v) {
    return v > static_cast<double>(numerics::kListenPoint);
}
inline bool bandPassOn(double v) {
    return v > numerics::kBandPassPoint;
}

// Drives the channel setting of a parameter from its normalised value, as
// the instance applies a change; parameters that do not drive the channel
// are ignored.
inline void setChannelControl(COrviDeEsser& channel, std::int32_t index, double v) {
    switch (index) {
        case kParamThreshold: channel.setThresholdDb(thresholdDb(v)); break;
        case kParamRange: channel.setRangeDb(rangeDepthDb(v)); break;
        case kParamFrequency: channel.setFrequencyHz(frequencyHz(v)); break;
        case kParamListen: channel.setListen(listenOn(v)); break;
        case kParamFilterMode: channel.setBandPass(bandPassOn(v)); break;
        default: break;
    }
}

// ------------------------------------------------------------------ meters
//
// The main meter's needle and the LEDs from a level (a peak, or the
// reduction over its full scale of 10 dB), written once for the instance's
// read-outs and the skin's scale marks. `power(level, exponent)` is the
// caller's: the instance's in double rounded to float as hosts read it, the
// skin's in float from operations that give the same bits on every machine.
constexpr float kNeedleTop = 0.75f;  // the needle's position at a level of 1
constexpr float kNeedleExponent = 0.54f;
constexpr float kLedExponent = 0.485f;

template <typename Real, typename Power>
Real needleOfLevel(Real level, Power power) {
    return static_cast<Real>(kNeedleTop) * power(level, static_cast<Real>(kNeedleExponent));
}
// On the GR source the needle falls from the top as the reduction grows.
template <typename Real, typename Power>
Real needleOfReduction(Real reduction, Power power) {
    return static_cast<Real>(kNeedleTop) -
           static_cast<Real>(kNeedleTop) * power(reduction, static_cast<Real>(kNeedleExponent));
}
template <typename Real, typename Power>
Real ledOfLevel(Real level, Power power) {
    return power(level, static_cast<Real>(kLedExponent));
}

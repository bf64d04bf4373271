// The nine parameters, written once: index, name, unit, range, default,
// curve and the channel control each one drives. The instance defines its
// table from these rows; the editor's hint line, the renderer's options and
// listing, the skin's knob figures and the tests read them from here.
#pragma once

#include <cmath>
#include <cstdint>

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

// The channel control a parameter drives, or none.
constexpr std::int32_t kNoControl = -1;

struct ParameterInfo {
    std::int32_t index;
    const char* name;
    std::int32_t unitKind;
    float minValue;
    float maxValue;
    float defaultValue;
    std::int32_t curveKind;
    float exponent;
    std::int32_t controlKind;  // COrviDeEsser::setControl kind, or kNoControl
};

inline constexpr ParameterInfo kParameterInfo[kNumParameters] = {
    {kParamInternal, "Internal Use", kUnitSwitch, 0, 1, 0, kCurveNone, 0, kNoControl},
    {kParamBypass, "Bypass", kUnitSwitch, 0, 1, 0, kCurveStepped, 0, kNoControl},
    {kParamThreshold, "Threshold", kUnitDecibel, 0, 60, 0, kCurveLinear, 0,
     COrviDeEsser::kThreshold},
    {kParamRange, "Range", kUnitDecibel, 0, 46, 23, kCurveLinear, 0, COrviDeEsser::kRange},
    {kParamFrequency, "Frequency", kUnitHertz, 800, 16000, 5600, kCurveLogarithmic, 0,
     COrviDeEsser::kFrequency},
    {kParamListen, "Listen", kUnitSwitch, 0, 1, 0, kCurveStepped, 0, COrviDeEsser::kListen},
    {kParamMasterLevel, "Master Level", kUnitDecibel, -20, 20, 0, kCurveLinear, 0, kNoControl},
    {kParamFilterMode, "Filter Mode", kUnitSwitch, 0, 1, 0, kCurveStepped, 0,
     COrviDeEsser::kFilterMode},
    {kParamMeterMode, "Meter Mode", kUnitGeneric, 1, 3, 3, kCurveStepped, 0, kNoControl},
};

constexpr const ParameterInfo& parameterInfo(std::int32_t index) {
    return kParameterInfo[index];
}

// The output gain factor for a normalised Master Level: its decibels from the
// row's range, as a factor rounded to float.
inline float masterGainFor(float normalised) {
    const ParameterInfo& row = parameterInfo(kParamMasterLevel);
    const double db =
        (static_cast<double>(row.maxValue) - row.minValue) * normalised + row.minValue;
    return static_cast<float>(std::exp(db * numerics::kDbToExponent));
}

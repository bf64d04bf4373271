// The LV2 plug-in's ports, written once for the plug-in and for its Turtle
// description: stereo audio, one control input for each user parameter in
// the units its knob scale reads, the meters as control outputs, the latency
// the host compensates (always 0), and a message port each way for what no
// control port holds: the program name.
#pragma once

#include <cmath>
#include <cstdint>

#include "plugin/parameterinfo.h"

namespace lv2ports {

enum : std::uint32_t {
    kInLeft = 0,
    kInRight = 1,
    kOutLeft = 2,
    kOutRight = 3,
    kFirstControl = 4,  // the eight control inputs, in the order of kControls
    kMainMeter = 12,
    kLedA = 13,
    kLedB = 14,
    kLatency = 15,
    kMessagesIn = 16,   // patch messages: the program name asked for or set
    kMessagesOut = 17,  // the program name, when asked for or changed
    kPortCount = 18,
};

// How a control port's value stands for its parameter's plain value.
enum class Scale {
    kToggle,       // 0 off, above 0 on (the format's toggled ports)
    kAttenuation,  // the plain value negated: "0 to -60 dB"
    kSame,         // the plain value itself, in Hz or dB
    kPosition,     // an enumeration counted from 0: the plain value less its minimum
};

struct ControlPort {
    const char* symbol;
    std::int32_t parameter;
    Scale scale;
    // The labels of an enumeration's positions, from 0; null otherwise.
    const char* const* labels;
};

inline constexpr const char* kFilterModeLabels[] = {"HPF", "BPF", nullptr};
inline constexpr const char* kMeterModeLabels[] = {"IN", "OUT", "GR", nullptr};

inline constexpr ControlPort kControls[] = {
    {"bypass", kParamBypass, Scale::kToggle, nullptr},
    {"threshold", kParamThreshold, Scale::kAttenuation, nullptr},
    {"range", kParamRange, Scale::kAttenuation, nullptr},
    {"frequency", kParamFrequency, Scale::kSame, nullptr},
    {"listen", kParamListen, Scale::kToggle, nullptr},
    {"master", kParamMasterLevel, Scale::kSame, nullptr},
    {"filter_mode", kParamFilterMode, Scale::kPosition, kFilterModeLabels},
    {"meter_mode", kParamMeterMode, Scale::kPosition, kMeterModeLabels},
};
constexpr std::uint32_t kControlCount = sizeof(kControls) / sizeof(kControls[0]);
static_assert(kFirstControl + kControlCount == kMainMeter, "the meters follow the controls");

// The meter read-outs, each the instance's getParameter of its index.
struct MeterPort {
    std::uint32_t port;
    const char* symbol;
    const char* name;
    std::int32_t readOut;
};
inline constexpr MeterPort kMeters[] = {
    {kMainMeter, "meter", "Main Meter", kMeterMain},
    {kLedA, "led_a", "LED Meter A", kMeterLedA},
    {kLedB, "led_b", "LED Meter B", kMeterLedB},
};

// A plain value of the parameter as the port shows it. + 0 keeps a plain 0
// from reading -0.
inline double portValueOf(const ControlPort& c, double plain) {
    switch (c.scale) {
        case Scale::kAttenuation: return -plain + 0.0;
        case Scale::kPosition: return plain - parameterInfo(c.parameter).minValue;
        case Scale::kToggle:
        case Scale::kSame: break;
    }
    return plain;
}

// The port's lowest and highest values and its factory default.
inline double portMinimum(const ControlPort& c) {
    const ParameterInfo& row = parameterInfo(c.parameter);
    return c.scale == Scale::kAttenuation ? portValueOf(c, row.maxValue)
                                          : portValueOf(c, row.minValue);
}
inline double portMaximum(const ControlPort& c) {
    const ParameterInfo& row = parameterInfo(c.parameter);
    return c.scale == Scale::kAttenuation ? portValueOf(c, row.minValue)
                                          : portValueOf(c, row.maxValue);
}
inline double portDefault(const ControlPort& c) {
    return portValueOf(c, parameterInfo(c.parameter).defaultValue);
}

// The normalised value a port value drives the instance with: held to the
// port's range, then the inverse of the parameter's curve for a value given
// in its units (the same as the renderer's options), or for toggles and
// enumerations the nearest position through the table's own inverse. False
// for a value that is not a number, which the port then ignores.
inline bool normalisedOf(const ControlPort& c, float value, float& normalised) {
    if (std::isnan(value)) return false;
    const double low = portMinimum(c), high = portMaximum(c);
    const double v = value < low ? low : value > high ? high : static_cast<double>(value);
    const ParameterInfo& row = parameterInfo(c.parameter);
    switch (c.parameter) {
        case kParamThreshold: normalised = thresholdNormalised(v); return true;
        case kParamRange: normalised = rangeNormalised(v); return true;
        case kParamFrequency: normalised = frequencyNormalised(v); return true;
        case kParamMasterLevel: normalised = masterNormalised(v); return true;
        default: break;
    }
    const double position = c.scale == Scale::kToggle ? (v > 0.0 ? 1.0 : 0.0) : std::floor(v + 0.5);
    normalised = linearNormalised(row.minValue, row.maxValue, position + row.minValue);
    return true;
}

}  // namespace lv2ports

// Plug-in settings in the units a user thinks in, and their normalised
// values through the parameter curves.
#pragma once

#include <optional>
#include <string>

#include "plugin/parameterinfo.h"

// Threshold and Range are given as attenuation (0 down to minus their
// parameter's maximum); the curves between the units and the normalised
// values are the parameter description's (thresholdNormalised, ...).
inline bool switchOn(float n) {
    return n >= 0.5f;
}

// What the command line may set. Unset entries keep what the plug-in (or
// the preset) has.
struct Settings {
    std::optional<float> values[kNumParameters];
    void set(int index, float normalised) { values[index] = normalised; }
    // Entries of `other` that are set win.
    void overlay(const Settings& other);
};

// How the command line names a parameter ("" for none) and what it takes.
struct ParameterOption {
    const char* option;  // "--threshold"
    const char* range;   // "0 to -60 dB"
};
const ParameterOption& parameterOption(int index);

// One user-unit option: "--threshold -30" and friends.
struct UnitOption {
    const char* option;  // "--threshold"
    int index;
    double lowest, highest;
    const char* rangeText;  // "0 to -60 dB"
    float (*toNormalised)(double);
};
const UnitOption* findUnitOption(const std::string& option);

// A whole decimal number, nothing after it, finite.
bool parseNumber(const std::string& text, double& value);
// Parses and range-checks one value; on failure `error` names the option,
// the value and the allowed range.
bool parseUnitValue(const UnitOption& option, const std::string& text, float& normalised,
                    std::string& error);
bool parseFilterMode(const std::string& text, float& normalised, std::string& error);
// "on"/"off" (and 1/0, yes/no) for the switches' optional "=value".
bool parseSwitch(const std::string& option, const std::string& text, float& normalised,
                 std::string& error);

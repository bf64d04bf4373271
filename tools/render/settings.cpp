/*
 * Translates command-line text into the normalised values the plug-in takes. findUnitOption looks
 * up a numeric option and parseUnitValue checks and converts its value, while parseFilterMode and
 * parseSwitch handle the worded ones. The parsers report failure by returning false with a message
 * and leave the result untouched. Settings::overlay then merges one set of choices over another.
 */
#include "tools/render/settings.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {
// A row's range in double, as the curves use it.
double lowest(std::int32_t index) {
    return parameterInfo(index).minValue;
}
double highest(std::int32_t index) {
    return parameterInfo(index).maxValue;
}

// Indexed by parameter number, so the rows must stay in the order of the kParam constants. An
// empty option name marks a parameter the command line cannot set.
constexpr ParameterOption kParameterOptions[kNumParameters] = {
    {"", "inert"},
    {"--bypass", "off, on"},
    {"--threshold", "0 to -60 dB"},
    {"--range", "0 to -46 dB"},
    {"--frequency", "800 to 16000 Hz"},
    {"--listen", "off, on"},
    {"--master", "-20 to +20 dB"},
    {"--mode", "hpf, bpf"},
    {"", "IN, OUT, GR"},
};

UnitOption unitOption(std::int32_t index, double low, double high, float (*toNormalised)(double)) {
    const ParameterOption& o = kParameterOptions[index];
    return UnitOption{o.option, index, low, high, o.range, toNormalised};
}

// Threshold and range are stored as positive attenuation but typed as negative decibels, so their
// ends are negated and swapped: a maximum of 60 becomes a lowest value of -60.
const UnitOption kUnitOptions[] = {
    unitOption(kParamThreshold, -highest(kParamThreshold), lowest(kParamThreshold),
               thresholdNormalised),
    unitOption(kParamRange, -highest(kParamRange), lowest(kParamRange), rangeNormalised),
    unitOption(kParamFrequency, lowest(kParamFrequency), highest(kParamFrequency),
               frequencyNormalised),
    unitOption(kParamMasterLevel, lowest(kParamMasterLevel), highest(kParamMasterLevel),
               masterNormalised),
};

std::string lower(std::string s) {
    // tolower is undefined for negative values other than EOF, so a plain char must pass through
    // unsigned char first.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}
}  // namespace

const ParameterOption& parameterOption(int index) {
    return kParameterOptions[index];
}

void Settings::overlay(const Settings& other) {
    for (int i = 0; i < kNumParameters; ++i)
        if (other.values[i]) values[i] = other.values[i];
}

// Matches the whole name exactly. Null means the option takes no number in user units, as with
// --mode and the switches.
const UnitOption* findUnitOption(const std::string& option) {
    for (const UnitOption& o : kUnitOptions)
        if (option == o.option) return &o;
    return nullptr;
}

bool parseNumber(const std::string& text, double& value) {
    // strtod would skip leading blanks, so they are refused beforehand.
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return false;
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // Refuses text without a number, trailing characters ("-30dB" stops at the d), values out of
    // double's range, and the words "inf" and "nan", which strtod accepts.
    if (end == text.c_str() || *end != '\0' || errno == ERANGE || !std::isfinite(v)) return false;
    value = v;
    return true;
}

bool parseUnitValue(const UnitOption& option, const std::string& text, float& normalised,
                    std::string& error) {
    double v = 0.0;
    if (!parseNumber(text, v)) {
        error = std::string(option.option) + " '" + text + "': not a number (allowed " +
                option.rangeText + ")";
        return false;
    }
    // Both ends are allowed: for --threshold, -60 and 0 pass and -60.5 does not. The test is made
    // in user units, before the curve is applied.
    if (v < option.lowest || v > option.highest) {
        error = std::string(option.option) + " " + text + ": out of range (allowed " +
                option.rangeText + ")";
        return false;
    }
    normalised = option.toNormalised(v);
    return true;
}

bool parseFilterMode(const std::string& text, float& normalised, std::string& error) {
    // Case does not matter, so "BPF" works. The results 0 and 1 lie on either side of the 0.5 at
    // which switchOn divides.
    const std::string t = lower(text);
    if (t == "hpf") {
        normalised = 0.0f;
        return true;
    }
    if (t == "bpf") {
        normalised = 1.0f;
        return true;
    }
    error = "--mode '" + text + "': unknown filter mode (allowed hpf or bpf)";
    return false;
}

// The option name is passed in because several switches share this parser and the message has to
// say which one was wrong.
bool parseSwitch(const std::string& option, const std::string& text, float& normalised,
                 std::string& error) {
    const std::string t = lower(text);
    if (t == "on" || t == "1" || t == "yes") {
        normalised = 1.0f;
        return true;
    }
    if (t == "off" || t == "0" || t == "no") {
        normalised = 0.0f;
        return true;
    }
    error = option + "='" + text + "': expected on or off";
    return false;
}

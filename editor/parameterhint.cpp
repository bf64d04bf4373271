/*
 * Turns a normalised parameter value into the line of text shown as a knob's hint. The parameter
 * index arrives through userData and selects the format; ranges are read from the parameter table,
 * so the hint follows changes made there. The frequency follows an exponential scale, range and
 * master level a linear one, and switches split at one half.
 */
#include "editor/parameterhint.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "plugin/parameterinfo.h"

namespace {
// The text buffer must hold at least this many bytes, since its real size is never passed in.
constexpr std::size_t kHintSize = 256;

const char* onOff(double v, const char* off, const char* on) {
    return v < 0.5 ? off : on;
}

// A row's range in double.
double lowest(std::int32_t index) {
    return parameterInfo(index).minValue;
}
double highest(std::int32_t index) {
    return parameterInfo(index).maxValue;
}

// min x (max/min)^v, with the single-precision rounding points of the knob's scale.
double frequencyHz(double v) {
    // The ratio is raised to v as a power of two. For 800 to 16000 Hz the ratio is 20, so v = 0.5
    // gives e of about 2.161, p of about 4.472 and roughly 3577.7 Hz. Dropping a float cast could
    // change the printed decimals.
    const double low = lowest(kParamFrequency);
    const float lr = static_cast<float>(std::log(highest(kParamFrequency) / low));
    const float l2 = static_cast<float>(std::log(2.0));
    const float e = static_cast<float>((v * lr) / l2);
    const float p = static_cast<float>(std::pow(2.0, static_cast<double>(e)));
    return static_cast<double>(p) * low;
}
}  // namespace

void formatParameterHint(float value, char* text, void* userData) {
    if (!text) return;
    // Without userData the index is -1, which reaches the default case and yields a single space.
    const std::int32_t index = userData ? *static_cast<const std::int32_t*>(userData) : -1;
    const double v = value;
    switch (index) {
        case kParamBypass:
            std::snprintf(text, kHintSize, "Bypass : %s", onOff(v, "Off", "On"));
            break;
        case kParamThreshold:
            // Shown as attenuation; + 0 turns -0 into 0.
            std::snprintf(text, kHintSize, "Threshold : %.1f dB",
                          v * -highest(kParamThreshold) + 0.0);
            break;
        case kParamRange: {
            // At v = 0 the negation produces -0, which would print as "-0.0"; it compares equal to
            // 0.0, so the conditional below replaces it.
            const double db = -(v * highest(kParamRange) + 0.0);
            std::snprintf(text, kHintSize, "Range : %.1f dB", db == 0.0 ? 0.0 : db);
            break;
        }
        case kParamFrequency:
            std::snprintf(text, kHintSize, "Frequency : %.2f Hz", frequencyHz(v));
            break;
        case kParamListen:
            std::snprintf(text, kHintSize, "Listen : %s", onOff(v, "Off", "On"));
            break;
        case kParamMasterLevel: {
            const double low = lowest(kParamMasterLevel);
            std::snprintf(text, kHintSize, "Master Level : %.1f dB",
                          v * (highest(kParamMasterLevel) - low) + low);
            break;
        }
        case kParamFilterMode:
            std::snprintf(text, kHintSize, "Mode : %s", onOff(v, "HPF", "BPF"));
            break;
        // Exact comparison works because 0, 0.5 and 1 have exact binary forms; other values leave
        // text untouched.
        case kParamMeterMode:
            // Meter Mode only ever holds these three positions.
            if (value == 0.0f)
                std::snprintf(text, kHintSize, "Meters : IN");
            else if (value == 0.5f)
                std::snprintf(text, kHintSize, "Meters : OUT");
            else if (value == 1.0f)
                std::snprintf(text, kHintSize, "Meters : GR");
            break;
        default: std::snprintf(text, kHintSize, " "); break;
    }
}

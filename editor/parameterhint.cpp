/*
 * Turns one normalised parameter value into a line of text, with the index behind userData
 * choosing the wording. Two-way switches become one of two words, while levels and the frequency
 * are first converted to their units by the functions of plugin/parameterinfo.h.
 */
#include "editor/parameterhint.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "plugin/parameterinfo.h"

namespace {
constexpr std::size_t kHintSize = 256;

const char* onOff(double v, const char* off, const char* on) {
    // Exactly 0.5 already counts as on: 0.49 gives the off text, 0.5 the on text.
    return v < 0.5 ? off : on;
}

}  // namespace

void formatParameterHint(float value, char* text, void* userData) {
    if (!text) return;
    // Without userData the index is -1, which ends in the default case and shows a single space.
    const std::int32_t index = userData ? *static_cast<const std::int32_t*>(userData) : -1;
    const double v = value;
    switch (index) {
        case kParamBypass:
            std::snprintf(text, kHintSize, "Bypass : %s", onOff(v, "Off", "On"));
            break;
        case kParamThreshold:
            std::snprintf(text, kHintSize, "Threshold : %.1f dB", thresholdDb(v));
            break;
        case kParamRange: std::snprintf(text, kHintSize, "Range : %.1f dB", rangeDb(v)); break;
        case kParamFrequency:
            std::snprintf(text, kHintSize, "Frequency : %.2f Hz", frequencyHz(v));
            break;
        case kParamListen:
            std::snprintf(text, kHintSize, "Listen : %s", onOff(v, "Off", "On"));
            break;
        case kParamMasterLevel:
            std::snprintf(text, kHintSize, "Master Level : %.1f dB", masterDb(v));
            break;
        case kParamFilterMode:
            std::snprintf(text, kHintSize, "Mode : %s", onOff(v, "HPF", "BPF"));
            break;
        // 0, 0.5 and 1 are exact in a float, so comparing with == is reliable; for another value
        // text stays as the caller passed it.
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

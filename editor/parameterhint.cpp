#include "editor/parameterhint.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace {
constexpr std::size_t kHintSize = 256;

const char* onOff(double v, const char* off, const char* on) {
    return v < 0.5 ? off : on;
}

// 800 Hz x 20^v, with the single-precision rounding points of the knob's scale.
double frequencyHz(double v) {
    const float l20 = static_cast<float>(std::log(20.0));
    const float l2 = static_cast<float>(std::log(2.0));
    const float e = static_cast<float>((v * l20) / l2);
    const float p = static_cast<float>(std::pow(2.0, static_cast<double>(e)));
    return static_cast<double>(p) * 800.0;
}
}  // namespace

void formatParameterHint(float value, char* text, void* userData) {
    if (!text) return;
    const std::int32_t index = userData ? *static_cast<const std::int32_t*>(userData) : -1;
    const double v = value;
    switch (index) {
        case 1: std::snprintf(text, kHintSize, "Bypass : %s", onOff(v, "Off", "On")); break;
        case 2:
            // + 0 turns -0 into 0.
            std::snprintf(text, kHintSize, "Threshold : %.1f dB", v * -60.0 + 0.0);
            break;
        case 3: {
            const double db = -(v * 46.0 + 0.0);
            std::snprintf(text, kHintSize, "Range : %.1f dB", db == 0.0 ? 0.0 : db);
            break;
        }
        case 4: std::snprintf(text, kHintSize, "Frequency : %.2f Hz", frequencyHz(v)); break;
        case 5: std::snprintf(text, kHintSize, "Listen : %s", onOff(v, "Off", "On")); break;
        case 6: std::snprintf(text, kHintSize, "Master Level : %.1f dB", v * 40.0 - 20.0); break;
        case 7: std::snprintf(text, kHintSize, "Mode : %s", onOff(v, "HPF", "BPF")); break;
        case 8:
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

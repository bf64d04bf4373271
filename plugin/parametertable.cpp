/*
 * Converts parameter values between the host's range and their own units, and writes their display
 * texts. The plug-in's setNormalised stores what curveToPlain returns and getNormalised runs
 * curveToNormalised on that stored value, so a curve changed in one switch needs the matching
 * change in the other. formatDisplay works from the stored value for most units, but recomputes
 * exponential and logarithmic curves from the normalised value it is handed. Its numbers go
 * through formatFixed.
 */
#include "plugin/parametertable.h"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "plugin/parameterinfo.h"

// The constructor runs this on new slots before defineParameter fills them; curve kind 0 makes
// setNormalised keep the stored value until then.
void ParameterSlot::clear() {
    std::memset(name, 0, sizeof(name));
    std::memset(label, 0, sizeof(label));
    value.store(0.0f, std::memory_order_relaxed);
    unitKind = 0;
    curveKind = 0;
    minValue = 0.0f;
    maxValue = 0.0f;
    defaultValue = 0.0f;
    exponent = 0.0f;
}

namespace {
constexpr double kOneThirdSingle = 0.3333333432674408;

float f(double v) {
    return static_cast<float>(v);
}
}  // namespace

float curveToPlain(const ParameterSlot& slot, float v, float stored, bool returned) {
    const double vd = v;
    const double mn = slot.minValue;
    const double d = static_cast<double>(slot.maxValue) - mn;
    const double t = vd * d + mn;
    switch (slot.curveKind) {
        case kCurveLinear: return f(t);
        // The nudge of 0.001 away from zero rescues steps that rounding left just short: 2.9999
        // gives 3, while 2.6 still truncates to 2.
        case kCurveStepped: return f(std::trunc(t < 0.0 ? t - 0.001 : t + 0.001));
        // The root is rounded to float before scaling; without the inner cast the last bits of the
        // result could differ.
        case kCurveSqrt: return f(static_cast<double>(f(std::sqrt(vd))) * d + mn);
        case kCurveSquare: return f(vd * vd * d + mn);
        case kCurveCube: return f(vd * (vd * vd) * d + mn);
        case kCurvePower:
            return f(static_cast<double>(f(std::pow(vd, static_cast<double>(slot.exponent)))) * d +
                     mn);
        // Adding 1 inside the log and taking it off again makes both ends exact in principle: for
        // 20..119, v = 0 gives 20, 0.5 gives 10 + 19 = 29 and 1 gives 119.
        case kCurveExponential: return f(std::exp(std::log(d + 1.0) * vd) + mn - 1.0);
        case kCurveLogarithmic: return logarithmicPlain(mn, slot.maxValue, vd);
        default: return returned ? 0.0f : stored;
    }
}

float curveToNormalised(const ParameterSlot& slot, float p) {
    const double pd = p;
    const double mn = slot.minValue;
    const double mx = slot.maxValue;
    // The curves that use n need maxValue to differ from minValue.
    const double n = (pd - mn) / (mx - mn);
    switch (slot.curveKind) {
        case kCurveLinear:
        case kCurveStepped: return linearNormalised(mn, mx, pd);
        case kCurveSqrt: return f(n * n);
        case kCurveSquare: return f(std::sqrt(n));
        case kCurveCube: return f(std::pow(static_cast<double>(f(n)), kOneThirdSingle));
        case kCurvePower:
            // The reciprocal exponent undoes the forward power, so the exponent must not be 0:
            // with 2, a stored n of 0.25 returns 0.5.
            return f(std::pow(static_cast<double>(f(n)),
                              static_cast<double>(f(1.0 / static_cast<double>(slot.exponent)))));
        case kCurveExponential: return f(std::log(pd + (1.0 - mn)) / std::log((1.0 - mn) + mx));
        case kCurveLogarithmic: return logarithmicNormalised(mn, mx, pd);
        default: return 0.0f;
    }
}

// Returns string literals, so callers copy the text and never free it; switch, ratio and generic
// kinds get an empty label.
const char* unitLabel(std::int32_t unitKind) {
    switch (unitKind) {
        case kUnitPercent: return "%";
        case kUnitSeconds: return "Secs";
        case kUnitSamples: return "Samps";
        case kUnitHertz: return "Hz";
        case kUnitCents: return "Cents";
        case kUnitSemitones: return "S-T";
        case kUnitMidi:
        case kUnitMidiNote: return "MIDI";
        case kUnitDecibel: return "dB";
        case kUnitBpm: return "bpm";
        case kUnitMilliseconds: return "ms";
        default: return "";
    }
}

void formatFixed(char* text, std::size_t size, const char* format, double value) {
    char raw[64];
    std::snprintf(raw, sizeof(raw), format, value);
    // Undo a host-set numeric locale: the texts always use '.'.
    const char* point = std::localeconv()->decimal_point;
    const std::size_t pointLen = point ? std::strlen(point) : 0;
    std::size_t out = 0;
    // Stops one short of size to leave room for the terminator; a size of 0 writes nothing.
    for (std::size_t in = 0; raw[in] != 0 && out + 1 < size;) {
        // A separator of several bytes shrinks to one '.', hence the separate in and out
        // positions.
        if (pointLen > 0 && !(pointLen == 1 && point[0] == '.') &&
            std::strncmp(raw + in, point, pointLen) == 0) {
            text[out++] = '.';
            in += pointLen;
        } else {
            text[out++] = raw[in++];
        }
    }
    if (size > 0) text[out < size ? out : size - 1] = 0;
}

void formatDisplay(int index, const ParameterSlot& slot, float normalised, char* text,
                   std::size_t size) {
    const float p = slot.plain();
    if (index == kParamMeterMode) {
        const char* modes[] = {"IN", "OUT", "GR"};
        // Exact comparison keeps the array index within 0..2: mode 2 picks "OUT".
        if (p == 1.0f || p == 2.0f || p == 3.0f)
            std::snprintf(text, size, "%s", modes[static_cast<int>(p) - 1]);
        return;
    }
    const double mn = slot.minValue;
    const double mx = slot.maxValue;
    // Returns before the unit switch, so these texts carry no unit.
    if (slot.curveKind == kCurveExponential) {
        const double n = normalised;
        formatFixed(text, size, "%.1f", std::exp(std::log(mx - mn + 1.0) * n) + mn - 1.0);
        return;
    }
    if (slot.curveKind == kCurveLogarithmic) {
        formatFixed(text, size, "%.1f", logarithmicScale(mn, mx, normalised));
        return;
    }
    switch (slot.unitKind) {
        case kUnitSwitch: std::snprintf(text, size, "%s", p < 0.5f ? "Off" : "On"); return;
        case kUnitPercent: {
            char number[48];
            formatFixed(number, sizeof(number), "%.1f", p);
            std::snprintf(text, size, "%s %%", number);
            return;
        }
        case kUnitMilliseconds: formatFixed(text, size, "%.1f ms", p); return;
        case kUnitHertz: formatFixed(text, size, "%.2f Hz", p); return;
        case kUnitRatio: formatFixed(text, size, "%.1f:1", p); return;
        default: formatFixed(text, size, "%.2f", p); return;
    }
}

#include "platform/lv2/ui/lv2editorplugin.h"

#include <cmath>
#include <cstring>

#include "editor/varekeditor.h"
#include "platform/lv2/ports.h"
#include "plugin/parameterinfo.h"
#include "plugin/parametertable.h"
#include "plugin/varekvst.h"

namespace lv2ui {
namespace {

constexpr std::int32_t kMeterIndices[3] = {kMeterMain, kMeterLedA, kMeterLedB};

const lv2ports::ControlPort* controlOf(std::int32_t index) {
    for (const lv2ports::ControlPort& c : lv2ports::kControls)
        if (c.parameter == index) return &c;
    return nullptr;
}

// The table's row of a parameter, as the instance defines it.
const ParameterSlot& slotOf(std::int32_t index) {
    static const struct Slots {
        Slots() {
            for (const ParameterInfo& p : kParameterInfo) {
                ParameterSlot& s = slots[p.index];
                s.clear();
                s.unitKind = p.unitKind;
                s.curveKind = p.curveKind;
                s.minValue = p.minValue;
                s.maxValue = p.maxValue;
                s.defaultValue = p.defaultValue;
                s.exponent = p.exponent;
                s.value.store(p.defaultValue, std::memory_order_relaxed);
            }
        }
        ParameterSlot slots[kNumParameters];
    } table;
    return table.slots[index];
}

float clamped(float v) {
    return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v;
}

// What the table keeps of v, as the instance's getParameter answers after setParameter.
float taken(std::int32_t index, float v) {
    const ParameterSlot& s = slotOf(index);
    return curveToNormalised(s, curveToPlain(s, clamped(v), s.plain(), false));
}

}  // namespace

std::uint32_t parameterPort(std::int32_t index) {
    for (std::uint32_t k = 0; k < lv2ports::kControlCount; ++k)
        if (lv2ports::kControls[k].parameter == index) return lv2ports::kFirstControl + k;
    return kNoPort;
}

std::uint32_t meterPort(std::int32_t index) {
    for (const lv2ports::MeterPort& m : lv2ports::kMeters)
        if (m.readOut == index) return m.port;
    return kNoPort;
}

std::int32_t indexOfPort(std::uint32_t port) {
    if (port >= lv2ports::kFirstControl && port < lv2ports::kFirstControl + lv2ports::kControlCount)
        return lv2ports::kControls[port - lv2ports::kFirstControl].parameter;
    for (const lv2ports::MeterPort& m : lv2ports::kMeters)
        if (m.port == port) return m.readOut;
    return -1;
}

// The plug-in's own port table both ways: the table's plain value in the
// port's units (so Frequency is the table's hertz, whose inverse gives the
// range's ends back exactly), and the plug-in's inverse back.
float unitsOf(std::int32_t index, float v) {
    const lv2ports::ControlPort* c = controlOf(index);
    if (!c) return 0.0f;
    const ParameterSlot& s = slotOf(index);
    return static_cast<float>(
        lv2ports::portValueOf(*c, curveToPlain(s, clamped(v), s.plain(), false)));
}

float normalisedOf(std::int32_t index, float units) {
    const lv2ports::ControlPort* c = controlOf(index);
    float v = 0.0f;
    if (!c || !lv2ports::normalisedOf(*c, units, v) || !std::isfinite(v)) v = 0.0f;
    return taken(index, v);
}

CLv2EditorPlugin::CLv2EditorPlugin(PortSink& sink) : sink(sink), programs(*this, kUniqueId) {
    // The values the plug-in starts with: its factory program.
    for (std::int32_t i = 0; i < kNumProgramValues; ++i) {
        const ParameterSlot& s = slotOf(i);
        values[i] = curveToNormalised(s, s.defaultValue);
        programs.setFactoryValue(i, values[i]);
    }
    copyProgramName(programName, kFactoryProgramName);
}

CLv2EditorPlugin::~CLv2EditorPlugin() = default;

void CLv2EditorPlugin::portEvent(std::uint32_t port, float value) {
    const std::int32_t index = indexOfPort(port);
    if (index >= kMeterMain) {
        for (std::uint32_t k = 0; k < 3; ++k)
            if (kMeterIndices[k] == index) meters[k] = std::isfinite(value) ? value : 0.0f;
        return;
    }
    // The plug-in drops a value that is not finite, and so does the UI.
    if (index < 0 || !std::isfinite(value)) return;
    // While the user works the control, the host's echo of an earlier write
    // must not pull it back.
    if (editing[index]) return;
    const float n = normalisedOf(index, value);
    const bool first = !heard[index];
    heard[index] = true;
    if (!first && n == values[index]) return;  // hosts send values again unchanged
    values[index] = n;
    if (!editor) return;
    if (first)
        editor->showOpeningValue(index, n);
    else
        tellEditor(index);
}

void CLv2EditorPlugin::tellEditor(std::int32_t index) {
    if (editor && editor->isEditorOpen()) editor->parameterChanged(index, values[index]);
}

float CLv2EditorPlugin::getParameter(std::int32_t index) {
    if (index >= 0 && index < kNumProgramValues) return values[index];
    for (std::uint32_t k = 0; k < 3; ++k)
        if (kMeterIndices[k] == index) return meters[k];
    return 0.0f;
}

void CLv2EditorPlugin::takeValue(std::int32_t index, float v) {
    if (index < 0 || index >= kNumProgramValues) return;
    if (std::isfinite(v)) {
        const std::uint32_t port = parameterPort(index);
        if (port == kNoPort) {
            values[index] = taken(index, v);
        } else {
            const float units = unitsOf(index, v);
            values[index] = normalisedOf(index, units);
            heard[index] = true;  // a later notification of it is no opening value
            sink.writePort(port, units);
        }
    }
    tellEditor(index);
}

void CLv2EditorPlugin::setParameterAutomated(std::int32_t index, float value) {
    takeValue(index, value);
}

void CLv2EditorPlugin::beginEdit(std::int32_t tag) {
    // Menus and arrows have no port.
    const std::uint32_t port = parameterPort(tag);
    if (port == kNoPort) return;
    editing[tag] = true;
    sink.touchPort(port, true);
}

void CLv2EditorPlugin::endEdit(std::int32_t tag) {
    const std::uint32_t port = parameterPort(tag);
    if (port == kNoPort) return;
    editing[tag] = false;
    sink.touchPort(port, false);
}

void CLv2EditorPlugin::getProgramName(char* name) {
    copyProgramName(name, programName);
}

void CLv2EditorPlugin::applyProgram(const float* programValues, const char* name) {
    // Every port, in the parameters' order, as the instance applies a program.
    for (std::int32_t i = 0; i < kNumProgramValues; ++i) {
        const float v = programValues[i];
        if (std::isfinite(v)) {
            takeValue(i, v);
        } else {
            // A file's NaN leaves the parameter as it was; its port is written all the same.
            const std::uint32_t port = parameterPort(i);
            if (port != kNoPort) sink.writePort(port, unitsOf(i, values[i]));
            tellEditor(i);
        }
    }
    setProgramName(name);
    if (editor && editor->isEditorOpen()) editor->refreshProgramName();
}

void CLv2EditorPlugin::setProgramName(const char* name) {
    copyProgramName(programName, name);
    sink.writeProgramName(programName);
}

void CLv2EditorPlugin::programNameEvent(const char* name) {
    copyProgramName(programName, name);
    if (editor && editor->isEditorOpen()) editor->refreshProgramName();
}

void CLv2EditorPlugin::selectFactoryProgram(std::int32_t) {
    programs.selectFactoryProgram();
}

void CLv2EditorPlugin::selectPreset(std::int32_t index) {
    programs.selectPreset(index);
}

void CLv2EditorPlugin::nextPreset() {
    programs.nextPreset();
}

void CLv2EditorPlugin::previousPreset() {
    programs.previousPreset();
}

void CLv2EditorPlugin::getCurrentPresetName(char* name) {
    programs.getCurrentPresetName(name);
}

bool CLv2EditorPlugin::getPresetName(std::int32_t index, char* name) {
    return programs.getPresetName(index, name);
}

void CLv2EditorPlugin::scanPresetFolder(const char* productName) {
    programs.scanPresetFolder(productName);
}

bool CLv2EditorPlugin::savePreset(char* path) {
    return programs.savePreset(path);
}

}  // namespace lv2ui

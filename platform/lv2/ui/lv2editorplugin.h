// The editor's plug-in as an LV2 UI reaches it: through port writes and
// port notifications only. Control ports carry the values in units (dB, Hz,
// the switches' 0 and 1, Meter Mode 0 to 2); the editor's normalised values
// are made from them by the parameter curves and their inverses. The preset
// bank lives here, on the UI's side: a preset chosen in the UI writes every
// port, and its name goes to the plug-in as a message (PortSink). No LV2
// header: the UI's entry turns LV2's calls into these.
#pragma once

#include <cstdint>

#include "editor/editorplugin.h"
#include "presets/presetbank.h"
#include "presets/programrecord.h"

class CVarekEditor;

namespace lv2ui {

// The plug-in's control ports as its Turtle numbers them.
constexpr std::uint32_t kNoPort = 0xffffffffu;
// The port of parameter 1 to 8, or kNoPort (parameter 0 has none).
std::uint32_t parameterPort(std::int32_t index);
// The port of meter read-out 15 to 17, or kNoPort.
std::uint32_t meterPort(std::int32_t index);
// The parameter or meter a port carries, or -1 (audio ports).
std::int32_t indexOfPort(std::uint32_t port);

// A parameter's port value in units for normalised v, as the plug-in's
// table takes v (switches and Meter Mode stepped).
float unitsOf(std::int32_t index, float v);
// The normalised value the plug-in takes for a port value in units.
float normalisedOf(std::int32_t index, float units);

// What the UI's entry sends to the host.
class PortSink {
public:
    virtual ~PortSink() = default;
    virtual void writePort(std::uint32_t port, float value) = 0;
    // A gesture on the port begins (true) or ends; hosts without gestures ignore it.
    virtual void touchPort(std::uint32_t port, bool grabbed) = 0;
    // The program name the UI gave the program (a preset chosen, a save).
    // Without a way to message the plug-in the name stays in the UI.
    virtual void writeProgramName(const char* /*name*/) {}
};

class CLv2EditorPlugin : public CEditorPlugin, private CProgramTarget {
public:
    explicit CLv2EditorPlugin(PortSink& sink);
    ~CLv2EditorPlugin() override;
    // False when the bank could not be allocated.
    bool isValid() const { return programs.isValid(); }

    // The editor told of notifications; null while there is none.
    void setEditor(CVarekEditor* shown) { editor = shown; }

    // A port notification from the host. The first one of each parameter
    // port is the value the plug-in had when the UI opened, shown as the
    // editor's opening value; later ones that change it are changes made
    // elsewhere (host automation, the host's own controls). Notifications of
    // a parameter the user is working are left out.
    void portEvent(std::uint32_t port, float value);
    // The plug-in's program name, as it tells it (asked for, set by the
    // host, restored with a session): the editor shows it at once.
    void programNameEvent(const char* name);

    float getParameter(std::int32_t index) override;
    void setParameterAutomated(std::int32_t index, float value) override;
    void beginEdit(std::int32_t tag) override;
    void endEdit(std::int32_t tag) override;
    void getProgramName(char* name) override;
    void selectFactoryProgram(std::int32_t index) override;
    void selectPreset(std::int32_t index) override;
    void nextPreset() override;
    void previousPreset() override;
    void getCurrentPresetName(char* name) override;
    bool getPresetName(std::int32_t index, char* name) override;
    std::int32_t getPresetCount() override { return programs.getPresetCount(); }
    void scanPresetFolder(const char* productName) override;
    bool savePreset(char* path) override;
    void updateDisplay() override {}

    std::int32_t getCurrentPreset() const { return programs.getCurrentPreset(); }

private:
    // A program writes every port and sends its name.
    void applyProgram(const float* programValues, const char* name) override;
    float liveValue(std::int32_t index) override { return getParameter(index); }
    void setProgramName(const char* name) override;

    // The value the plug-in takes for v, sent to its port and reported back
    // to the editor as the instance's change would be.
    void takeValue(std::int32_t index, float v);
    void tellEditor(std::int32_t index);

    PortSink& sink;
    CVarekEditor* editor = nullptr;

    float values[kNumProgramValues];
    bool heard[kNumProgramValues] = {};
    bool editing[kNumProgramValues] = {};
    float meters[3] = {};
    char programName[kProgramNameSize];
    CPresetBank programs;
};

}  // namespace lv2ui

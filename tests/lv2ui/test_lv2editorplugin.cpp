// The editor as the LV2 UI drives it, headless: what the user does becomes
// port writes inside gestures, port notifications move the controls, the
// meters and the hint line, presets chosen in the UI write every port, and
// the window looks as the VST editor's does for the same values.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "editor/editorfixture.h"
#include "platform/lv2/ui/lv2editorplugin.h"

namespace {

using namespace editortest;
using lv2ui::CLv2EditorPlugin;
using lv2ui::normalisedOf;
using lv2ui::parameterPort;
using lv2ui::unitsOf;

struct PortCall {
    enum Kind { kWrite, kGrab, kRelease } kind;
    std::uint32_t port;
    float value;
};

class RecordingPorts : public lv2ui::PortSink {
public:
    void writePort(std::uint32_t port, float value) override {
        calls.push_back(PortCall{PortCall::kWrite, port, value});
    }
    void touchPort(std::uint32_t port, bool grabbed) override {
        calls.push_back(PortCall{grabbed ? PortCall::kGrab : PortCall::kRelease, port, 0.0f});
    }
    void writeProgramName(const char* name) override { names.push_back(name); }
    std::vector<float> writesTo(std::uint32_t port) const {
        std::vector<float> v;
        for (const PortCall& c : calls)
            if (c.kind == PortCall::kWrite && c.port == port) v.push_back(c.value);
        return v;
    }
    std::vector<PortCall> calls;
    std::vector<std::string> names;
};

class Lv2Editor : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        plugin.reset(new CLv2EditorPlugin(ports));
        ui.reset(new CVarekEditor(*plugin));
        ui->setDesktop(&desktop);
    }
    void TearDown() override {
        if (plugin) plugin->setEditor(nullptr);
        ui.reset();
        plugin.reset();
        EditorTest::TearDown();
    }
    // As the UI's entry opens it: the window first, then the host's notifications.
    bool openUi() {
        if (!ui->open(window.parentWindow())) return false;
        plugin->setEditor(ui.get());
        return true;
    }
    void notify(std::int32_t index, float units) {
        plugin->portEvent(index >= kMeterMain ? lv2ui::meterPort(index) : parameterPort(index),
                          units);
    }
    template <class T = CView>
    T* uiView(int index) const {
        CFrame* frame = ui->getFrame();
        return frame ? dynamic_cast<T*>(frame->getView(index)) : nullptr;
    }
    std::string uiHint() const {
        auto* hint = uiView<CParamDisplay>(kHintView);
        if (!hint) return "(no hint line)";
        char text[CParamDisplay::kTextLength];
        hint->getDisplayText(hint->getValue(), text);
        return text;
    }
    std::string uiProgramName() const {
        auto* name = uiView<CStaticText>(kProgramNameView);
        return name ? name->getText() : "(no program name)";
    }
    std::int32_t uiFrameShown(int index) const {
        const CRect r = uiView(index)->getViewSize();
        return stripFrameOf(window.pixel((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    }

    RecordingPorts ports;
    std::unique_ptr<CLv2EditorPlugin> plugin;
    std::unique_ptr<CVarekEditor> ui;
};

// The port values of the switches and enumerations are exact both ways; a
// knob's units come back to the normalised value they were made from.
TEST(Lv2PortValues, UnitsAndNormalisedValuesMatch) {
    const struct {
        std::int32_t index;
        float normalised;
        float units;
    } exact[] = {
        {kParamBypass, 0.0f, 0.0f},      {kParamBypass, 1.0f, 1.0f},
        {kParamBypass, 0.5f, 0.0f},      {kParamListen, 1.0f, 1.0f},
        {kParamFilterMode, 0.0f, 0.0f},  {kParamFilterMode, 1.0f, 1.0f},
        {kParamMeterMode, 0.0f, 0.0f},   {kParamMeterMode, 0.5f, 1.0f},
        {kParamMeterMode, 1.0f, 2.0f},   {kParamMeterMode, 0.3f, 0.0f},
        {kParamThreshold, 0.0f, 0.0f},   {kParamThreshold, 1.0f, -60.0f},
        {kParamRange, 0.5f, -23.0f},     {kParamRange, 1.0f, -46.0f},
        {kParamMasterLevel, 0.5f, 0.0f}, {kParamMasterLevel, 0.0f, -20.0f},
        {kParamFrequency, 0.0f, 800.0f}, {kParamFrequency, 1.0f, 16000.0f},
    };
    for (const auto& c : exact) {
        SCOPED_TRACE(testing::Message() << "parameter " << c.index << " at " << c.normalised);
        EXPECT_EQ(unitsOf(c.index, c.normalised), c.units);
    }
    EXPECT_EQ(normalisedOf(kParamMeterMode, 1.0f), 0.5f);
    EXPECT_EQ(normalisedOf(kParamMeterMode, 2.0f), 1.0f);
    EXPECT_EQ(normalisedOf(kParamBypass, 1.0f), 1.0f);
    for (std::int32_t index : {kParamThreshold, kParamRange, kParamFrequency, kParamMasterLevel})
        for (int k = 0; k <= 64; ++k) {
            const float v = k / 64.0f;
            EXPECT_NEAR(normalisedOf(index, unitsOf(index, v)), v, 1e-6) << index << " " << v;
        }
    // Values from outside the ranges are held to them.
    EXPECT_EQ(normalisedOf(kParamThreshold, -90.0f), 1.0f);
    EXPECT_EQ(normalisedOf(kParamFrequency, 40000.0f), 1.0f);
    EXPECT_EQ(normalisedOf(kParamMasterLevel, -30.0f), 0.0f);
}

TEST_F(Lv2Editor, ClickingBypassWritesItsPortInsideAGesture) {
    ASSERT_TRUE(openUi());
    PngOnFailure png(window, "lv2ui_bypass");
    const std::uint32_t port = parameterPort(kParamBypass);
    const CRect r = uiView(kBypassView)->getViewSize();
    window.click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    ui->idle();
    ASSERT_EQ(ports.calls.size(), 3u);
    EXPECT_EQ(ports.calls[0].kind, PortCall::kGrab);
    EXPECT_EQ(ports.calls[1].kind, PortCall::kWrite);
    EXPECT_EQ(ports.calls[1].value, 1.0f);
    EXPECT_EQ(ports.calls[2].kind, PortCall::kRelease);
    for (const PortCall& c : ports.calls) EXPECT_EQ(c.port, port);
    EXPECT_EQ(uiHint(), "Bypass : On");
    EXPECT_EQ(uiFrameShown(kBypassView), 1);

    window.click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    ui->idle();
    EXPECT_EQ(ports.writesTo(port), (std::vector<float>{1.0f, 0.0f}));
    EXPECT_EQ(uiHint(), "Bypass : Off");
}

// A knob drag writes decibels the hint line reads; the menus and arrows
// are gestures without a port.
TEST_F(Lv2Editor, KnobDragWritesUnitsAndMenusTouchNoPort) {
    ASSERT_TRUE(openUi());
    window.drag(282, 100, 282, 60);
    ui->idle();
    const std::vector<float> db = ports.writesTo(parameterPort(kParamThreshold));
    ASSERT_FALSE(db.empty());
    EXPECT_LT(db.back(), 0.0f);
    char expected[64];
    std::snprintf(expected, sizeof(expected), "Threshold : %.1f dB", db.back());
    EXPECT_EQ(uiHint(), expected);
    EXPECT_EQ(ports.calls.front().kind, PortCall::kGrab);
    EXPECT_EQ(ports.calls.back().kind, PortCall::kRelease);

    // The host's echo of an earlier write, mid-drag, leaves the knob where the user has it.
    window.mouseDown(282, 100);
    window.mouseMove(282, 80);
    const float dragged = uiView<CControl>(kThresholdView)->getValue();
    notify(kParamThreshold, 0.0f);
    ui->idle();
    EXPECT_EQ(uiView<CControl>(kThresholdView)->getValue(), dragged);
    window.mouseUp(282, 80);

    ports.calls.clear();
    window.answerPopup(-1);
    window.click(300, 14);  // the preset menu, dismissed
    window.click(427, 14);  // the right arrow with no preset loaded
    EXPECT_TRUE(ports.calls.empty());
}

// The host's first value of each port is the opening value; later changes
// are shown as changes made elsewhere, and the meters follow their ports.
TEST_F(Lv2Editor, PortNotificationsMoveControlsHintLineAndMeters) {
    ASSERT_TRUE(openUi());
    PngOnFailure png(window, "lv2ui_notifications");
    notify(kParamBypass, 1.0f);
    notify(kParamMeterMode, 1.0f);
    notify(kParamThreshold, -30.0f);
    ui->idle();
    EXPECT_EQ(uiFrameShown(kBypassView), 1);
    EXPECT_EQ(uiFrameShown(kMeterModeView), 1);
    EXPECT_EQ(uiHint(), "Bypass : Off") << "opening values leave the hint line alone";
    EXPECT_EQ(uiView<CControl>(kThresholdView)->getValue(), 0.5f);

    notify(kParamThreshold, -30.0f);         // sent again unchanged
    notify(kParamThreshold, std::nanf(""));  // no value the plug-in takes
    ui->idle();
    EXPECT_EQ(uiHint(), "Bypass : Off");
    EXPECT_EQ(uiView<CControl>(kThresholdView)->getValue(), 0.5f);
    notify(kParamFrequency, 800.0f);
    notify(kParamFrequency, 16000.0f);
    ui->idle();
    EXPECT_EQ(uiHint(), "Frequency : 16000.00 Hz");
    EXPECT_TRUE(ports.calls.empty()) << "notifications are never written back";

    // Meters: no value yet shows the resting frames; full scale the top ones.
    ui->idle();
    EXPECT_EQ(uiFrameShown(kMainMeterView), 0);
    EXPECT_EQ(uiFrameShown(kLedLeftView), 0);
    notify(kMeterMain, 1.0f);
    notify(kMeterLedA, 1.0f);
    notify(kMeterLedB, 0.5f);
    ui->idle();  // reads the meters
    ui->idle();  // draws them
    EXPECT_EQ(uiFrameShown(kMainMeterView), 99);
    EXPECT_EQ(uiFrameShown(kLedLeftView), 10);
    EXPECT_EQ(uiFrameShown(kLedRightView), 5);
    notify(kMeterMain, 0.0f);
    ui->idle();
    ui->idle();
    EXPECT_EQ(uiFrameShown(kMainMeterView), 0);
}

// Choosing a preset writes all eight ports, in units, and shows its name;
// the factory program writes the ports' defaults; the arrows step.
TEST_F(Lv2Editor, PresetsChosenInTheUiWriteEveryPort) {
    writePreset("a.prg", "Soft", 0.25f);
    writePreset("b.prg", "Hard", 1.0f);
    ASSERT_TRUE(openUi());
    EXPECT_EQ(plugin->getPresetCount(), 4);

    window.answerPopup(std::string("Hard"));
    window.click(300, 14);
    ui->idle();
    for (std::int32_t i = kParamBypass; i <= kParamMeterMode; ++i)
        EXPECT_EQ(ports.writesTo(parameterPort(i)), (std::vector<float>{unitsOf(i, 1.0f)})) << i;
    EXPECT_EQ(ports.writesTo(parameterPort(kParamFrequency)).back(), 16000.0f);
    EXPECT_EQ(uiProgramName(), "Hard");
    EXPECT_EQ(uiHint(), "Meters : GR");
    for (const PortCall& c : ports.calls) EXPECT_EQ(c.kind, PortCall::kWrite);

    ports.calls.clear();
    window.click(427, 14);  // right arrow: wraps to the first preset
    ui->idle();
    EXPECT_EQ(plugin->getCurrentPreset(), 2);
    EXPECT_EQ(uiProgramName(), plugin->getCurrentPreset() == 2 ? "Soft" : "?");
    EXPECT_EQ(ports.calls.size(), 8u);

    ports.calls.clear();
    window.answerPopup(std::string("Factory Setting"));
    window.click(300, 14);
    ui->idle();
    const float defaults[] = {0, 0, 0, -23, 5600, 0, 0, 0, 2};
    for (std::int32_t i = kParamBypass; i <= kParamMeterMode; ++i) {
        ASSERT_EQ(ports.writesTo(parameterPort(i)).size(), 1u) << i;
        EXPECT_NEAR(ports.writesTo(parameterPort(i))[0], defaults[i],
                    std::fabs(defaults[i]) * 1e-6f)
            << i;
    }
    EXPECT_EQ(uiProgramName(), "Factory Setting");
    EXPECT_EQ(ports.names, (std::vector<std::string>{"Hard", "Soft", "Factory Setting"}));

    // The plug-in's own name (a session's) shows at once and is not sent back.
    plugin->programNameEvent("Session Vox");
    EXPECT_EQ(uiProgramName(), "Session Vox");
    EXPECT_EQ(ports.names.size(), 3u);
}

// Saving from the UI writes the values the ports hold into the preset file
// and lists it, as the VST editor does.
TEST_F(Lv2Editor, SavingWritesThePortValuesToAPresetFile) {
    ASSERT_TRUE(openUi());
    notify(kParamThreshold, -60.0f);
    notify(kParamThreshold, -15.0f);
    desktop.typeName("Vox");
    window.answerPopup(std::string("Save New Preset As..."));
    window.click(200, 14);
    std::ifstream in(presetFolder + "Vox.prg", std::ios::binary);
    const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), {}};
    ASSERT_EQ(bytes.size(), 72u);
    ProgramRecord saved;
    decodePresetFile(bytes.data(), saved);
    EXPECT_STREQ(saved.name, "Vox");
    EXPECT_EQ(saved.values[kParamThreshold], 0.25f);
    EXPECT_EQ(saved.values[kParamRange], 0.5f);
    EXPECT_EQ(uiProgramName(), "Vox");
    EXPECT_EQ(ports.names, (std::vector<std::string>{"Vox"}));
    EXPECT_EQ(plugin->getPresetCount(), 3);
    EXPECT_TRUE(desktop.boxes.empty());
}

// Same values, same window: the UI's editor and the VST editor draw alike.
TEST_F(Lv2Editor, LooksAsTheVstEditorDoesForTheSameValues) {
    const struct {
        std::int32_t index;
        float normalised;
    } settings[] = {{kParamBypass, 1.0f},     {kParamThreshold, 0.25f}, {kParamRange, 1.0f},
                    {kParamFrequency, 0.5f},  {kParamListen, 1.0f},     {kParamMasterLevel, 0.75f},
                    {kParamFilterMode, 1.0f}, {kParamMeterMode, 0.5f}};
    ASSERT_TRUE(openUi());
    for (const auto& s : settings) notify(s.index, unitsOf(s.index, s.normalised));
    ui->idle();
    ui->idle();
    const std::uint64_t lv2Pixels = window.checksum();
    ui->close();

    for (const auto& s : settings) vst->setParameter(s.index, s.normalised);
    ASSERT_TRUE(open());
    idle(2);
    EXPECT_EQ(window.checksum(), lv2Pixels);
}

}  // namespace

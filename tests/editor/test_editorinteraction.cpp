// Working the editor: controls to the host and back, the hint line, the
// preset menu and arrows, the utility menu, the meters, and parameter changes
// from another thread.
#include <atomic>
#include <cmath>
#include <thread>

#include "editorfixture.h"

namespace editortest {
namespace {

using EditorInteraction = EditorTest;

// Host automation reaches the hint line and the control on the next idle,
// with the value the parameter table keeps.
TEST_F(EditorInteraction, HintLineDescribesTheLastParameterTouched) {
    ASSERT_TRUE(open());
    PngOnFailure png(window, "editor_hint");
    // The rows run one after another against the same open editor, so each starts from what the
    // previous row left. Frequency is spaced by ratio, not by difference: halfway between 800 and
    // 16000 Hz is sqrt(800 * 16000) = 3577.71 Hz. Bypass at 0.5 still reads Off, and Meters turns
    // from IN at 0.3 to OUT at 0.5. Parameter 0 has no description, so a single blank is expected,
    // yet it still counts as the last one touched.
    const struct {
        VstInt32 index;
        float value;
        const char* text;
    } cases[] = {
        {2, 1.0f, "Threshold : -60.0 dB"},
        {2, 0.0f, "Threshold : 0.0 dB"},
        {3, 0.0f, "Range : 0.0 dB"},
        {3, 1.0f, "Range : -46.0 dB"},
        {6, 0.5f, "Master Level : 0.0 dB"},
        {6, 1.0f, "Master Level : 20.0 dB"},
        {4, 0.0f, "Frequency : 800.00 Hz"},
        {4, 0.5f, "Frequency : 3577.71 Hz"},
        {4, 1.0f, "Frequency : 16000.00 Hz"},
        {5, 1.0f, "Listen : On"},
        {5, 0.0f, "Listen : Off"},
        {1, 0.5f, "Bypass : Off"},
        {1, 1.0f, "Bypass : On"},
        {7, 1.0f, "Mode : BPF"},
        {7, 0.0f, "Mode : HPF"},
        {8, 0.3f, "Meters : IN"},
        {8, 0.5f, "Meters : OUT"},
        {8, 1.0f, "Meters : GR"},
        {0, 0.7f, " "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        vst->setParameter(c.index, c.value);
        idle();
        EXPECT_EQ(hintText(), c.text);
        EXPECT_EQ(editor()->getLastTouchedParameter(), c.index);
    }
    // Stepped parameters show the step the table kept.
    vst->setParameter(kParamBypass, 0.5f);
    vst->setParameter(kParamMeterMode, 0.3f);
    // Hint text is read from the control's value and needs one idle, as in the loop above; the
    // frame checks read window pixels, which take a second idle to be redrawn. Both changes came
    // before the first idle, and the hint names the later one.
    idle(2);
    EXPECT_EQ(frameShown(kBypassView), 0);
    EXPECT_EQ(frameShown(kMeterModeView), 0);
    EXPECT_EQ(hintText(), "Meters : IN");
}

TEST_F(EditorInteraction, ButtonsAndSwitchSetTheParameterInsideBeginAndEndEdit) {
    ASSERT_TRUE(open());
    PngOnFailure png(window, "editor_buttons");
    window.click(580, 134);  // Bypass
    // The recorder was last emptied in SetUp, before the window opened, so the count of three also
    // requires that opening the editor recorded no host call of its own.
    const std::vector<HostCall>& calls = RecordingHost::calls();
    ASSERT_EQ(calls.size(), 3u);
    // The order is part of the check: a host takes the automation between begin and end as one
    // gesture of the user.
    EXPECT_EQ(calls[0].opcode, audioMasterBeginEdit);
    EXPECT_EQ(calls[0].index, kTagBypass);
    EXPECT_EQ(calls[1].opcode, audioMasterAutomate);
    EXPECT_EQ(calls[1].index, kParamBypass);
    EXPECT_EQ(calls[1].opt, 1.0f);
    EXPECT_EQ(calls[2].opcode, audioMasterEndEdit);
    EXPECT_EQ(calls[2].index, kTagBypass);
    EXPECT_EQ(vst->getParameter(kParamBypass), 1.0f);
    idle(2);
    EXPECT_EQ(hintText(), "Bypass : On");
    EXPECT_EQ(frameShown(kBypassView), 1);

    window.click(160, 245);  // the GR third of the meter switch
    EXPECT_EQ(vst->getParameter(kParamMeterMode), 1.0f);
    window.click(420, 235);  // filter mode
    EXPECT_EQ(vst->getParameter(kParamFilterMode), 1.0f);
    idle(2);
    EXPECT_EQ(hintText(), "Mode : BPF");
    EXPECT_EQ(frameShown(kMeterModeView), 2);
    EXPECT_EQ(frameShown(kFilterModeView), 1);

    // Menus and arrows are framed too, under their own tags.
    RecordingHost::calls().clear();
    window.click(300, 14);  // preset menu, dismissed
    window.click(230, 15);  // left arrow, no preset loaded
    // Comparing the whole list of pairs also proves what is absent: an automate call from the
    // dismissed menu or from the arrow would lengthen it and fail the test.
    std::vector<std::pair<VstInt32, VstInt32>> edits;
    for (const HostCall& c : RecordingHost::calls()) edits.emplace_back(c.opcode, c.index);
    EXPECT_EQ(edits, (std::vector<std::pair<VstInt32, VstInt32>>{
                         {audioMasterBeginEdit, kTagPresetMenu},
                         {audioMasterEndEdit, kTagPresetMenu},
                         {audioMasterBeginEdit, kTagPreviousPreset},
                         {audioMasterEndEdit, kTagPreviousPreset}}));
}

TEST_F(EditorInteraction, ArrowsStepThroughThePresetsOncePerClick) {
    writePreset("one.prg", "One", 0.1f);
    writePreset("two.prg", "Two", 0.2f);
    writePreset("three.prg", "Three", 0.3f);
    ASSERT_TRUE(open());
    // Three files give five entries because indices 0 and 1 are not files: the instance starts on
    // 1, and the arrows move only through 2, 3 and 4.
    ASSERT_EQ(vst->getPresetCount(), 5);
    char name[32];
    // The name at an index is asked of the instance, since which of the three files comes first
    // depends on the folder listing.
    auto nameOf = [&](VstInt32 i) {
        vst->getPresetName(0, i, name);
        return std::string(name);
    };

    window.click(427, 15);  // right arrow from the factory program
    EXPECT_EQ(vst->getCurrentPreset(), 2);
    EXPECT_EQ(programNameShown(), nameOf(2));
    window.click(427, 15);
    window.click(427, 15);
    EXPECT_EQ(vst->getCurrentPreset(), 4);
    window.click(427, 15);
    EXPECT_EQ(vst->getCurrentPreset(), 2) << "wraps to the first";
    window.click(233, 15);
    EXPECT_EQ(vst->getCurrentPreset(), 4) << "wraps to the last";
    EXPECT_EQ(programNameShown(), nameOf(4));

    // Pressed, the arrow shows its second picture and steps only on release.
    window.mouseDown(233, 15);
    // Without an idle the pressed picture would not be in the pixels yet. The preset must still be
    // 4 here, which shows that the press alone does not step.
    vst->getEditor()->idle();
    EXPECT_EQ(frameShown(kPreviousView), 1);
    EXPECT_EQ(vst->getCurrentPreset(), 4);
    window.mouseUp(233, 15);
    EXPECT_EQ(vst->getCurrentPreset(), 3);
}

TEST_F(EditorInteraction, ArrowsDoNothingWithoutPresets) {
    ASSERT_TRUE(open());
    RecordingHost::calls().clear();
    window.click(427, 15);
    window.click(233, 15);
    EXPECT_TRUE(callsOf(audioMasterAutomate).empty());
    EXPECT_TRUE(callsOf(audioMasterUpdateDisplay).empty());
    EXPECT_EQ(vst->getCurrentPreset(), 1);
}

TEST_F(EditorInteraction, PresetMenuAppliesTheChosenProgramToEveryControl) {
    writePreset("p.prg", "Everything", 1.0f);
    ASSERT_TRUE(open());
    PngOnFailure png(window, "editor_preset");
    // The answer has to be queued before the click, because the menu opens and returns within the
    // click. Entry 2 is the first preset file and also program 2, whereas entry 0, used further
    // down, is program 1.
    window.answerPopup(2);
    window.click(300, 14);
    // Program number and name are right as soon as the click returns; only the controls wait for
    // an idle.
    EXPECT_EQ(vst->getCurrentPreset(), 2);
    EXPECT_EQ(programNameShown(), "Everything");
    // All nine arrived before this idle; each control shows its own.
    idle(2);
    // With all values at 1.0 each control stands on its last frame: 1 for the two-frame buttons,
    // 64 for the knobs, 2 for the three-way meter switch.
    for (int i : {kBypassView, kListenView, kFilterModeView}) EXPECT_EQ(frameShown(i), 1) << i;
    for (int i : {kThresholdView, kRangeView, kFrequencyView, kMasterView})
        EXPECT_EQ(frameShown(i), 64) << i;
    EXPECT_EQ(frameShown(kMeterModeView), 2);
    EXPECT_EQ(hintText(), "Meters : GR") << "parameter 8 is applied last";

    window.answerPopup(0);
    window.click(300, 14);
    EXPECT_EQ(vst->getCurrentPreset(), 1);
    EXPECT_EQ(programNameShown(), "Factory Setting");
    idle(2);
    EXPECT_EQ(frameShown(kBypassView), 0);
    // Frame 32 is the middle of the knob's frames 0 to 64, so the factory program has replaced the
    // 1.0 of the preset here too.
    EXPECT_EQ(frameShown(kRangeView), 32);
}

TEST_F(EditorInteraction, UtilityMenuShowsTheAboutBoxAndOpensTheMakersPages) {
    ASSERT_TRUE(open());
    window.answerPopup(std::string("About QZ DeEsser KR4T-3..."));
    window.click(450, 10);
    ASSERT_EQ(desktop.boxes.size(), 1u);
    EXPECT_EQ(desktop.boxes[0].caption, "About QZ DeEsser KR4T-3");
    // Searching backwards from position 0 can only match at the start, so this tests the prefix
    // and leaves the rest of the text free.
    EXPECT_EQ(desktop.boxes[0].text.rfind("Version 3.6\n\n", 0), 0u) << desktop.boxes[0].text;

    for (const WebPage& p : kWebPages) {
        window.answerPopup(std::string(p.entry));
        window.click(450, 10);
        ASSERT_FALSE(desktop.pages.empty());
        EXPECT_EQ(desktop.pages.back(), p.address) << p.entry;
    }
    EXPECT_EQ(desktop.pages.size(), 4u);
    // The recording desktop reports each page as opened, so no box may join the About box from
    // before.
    EXPECT_EQ(desktop.boxes.size(), 1u);
}

TEST_F(EditorInteraction, MetersFollowTheInstanceOnIdle) {
    vst->setParameter(kParamMeterMode, 0.0f);  // IN
    ASSERT_TRUE(open());
    PngOnFailure png(window, "editor_meters");
    idle(2);
    EXPECT_EQ(frameShown(kMainMeterView), 0);

    std::vector<float> left(64, 1.0f), right(64, 1.0f), outL(64), outR(64);
    float* in[2] = {left.data(), right.data()};
    float* out[2] = {outL.data(), outR.data()};
    vst->processReplacing(in, out, 64);
    idle(2);  // read on one idle, drawn on the next
    // The expected frames come from the levels the instance itself reports, so the test does not
    // depend on the meter's ballistics.
    const float main = vst->getParameter(kMeterMain);
    const float led = vst->getParameter(kMeterLedA);
    EXPECT_EQ(control(kMainMeterView)->getValue(), main);
    // The main meter has frames 0 to 99 and the LEDs 0 to 10, rounded to the nearest: a value of
    // 0.5 would give 49.5 and so frame 50, and LED frame 5.
    EXPECT_EQ(frameShown(kMainMeterView), static_cast<int>(std::lround(main * 99.0)));
    EXPECT_EQ(frameShown(kLedLeftView), static_cast<int>(std::lround(led * 10.0)));
    EXPECT_EQ(frameShown(kLedRightView), frameShown(kLedLeftView));
    // Guards against a hollow pass, since a level stuck at zero would satisfy the comparisons
    // above.
    EXPECT_GT(frameShown(kMainMeterView), 0);
}

TEST_F(EditorInteraction, ChangesFromAnotherThreadAreOnlyRecordedUntilIdle) {
    ASSERT_TRUE(open());
    idle();
    const float before = control(kThresholdView)->getValue();
    std::thread automation([this] {
        for (int i = 0; i <= 100; ++i) vst->setParameter(kParamThreshold, i / 100.0f);
    });
    // Joining first makes sure all 101 values have arrived, the last being 1.0, so an unchanged
    // control below can only mean that nothing is passed on before the idle.
    automation.join();
    EXPECT_EQ(control(kThresholdView)->getValue(), before);
    EXPECT_EQ(hintText(), "Bypass : Off");
    idle();
    EXPECT_EQ(control(kThresholdView)->getValue(), 1.0f);
    EXPECT_EQ(hintText(), "Threshold : -60.0 dB");
}

// Automation keeps arriving while the window opens, idles and closes.
TEST_F(EditorInteraction, OpeningAndClosingWhileAutomationRuns) {
    std::atomic<bool> stop{false};
    std::thread automation([&] {
        // Covers parameters 1 to 8 and leaves out 0; i = 10 sets parameter 3 to 0.10. As 8 and 101
        // share no factor, each parameter meets each of the 101 values over 808 steps.
        for (int i = 0; !stop.load(); ++i) vst->setParameter(1 + i % 8, (i % 101) / 100.0f);
    });
    for (int round = 0; round < 30; ++round) {
        ASSERT_TRUE(open());
        idle(3);
        close();
    }
    stop = true;
    automation.join();
    // Only now do the values stand still, so control and parameter can be compared exactly.
    ASSERT_TRUE(open());
    idle();
    for (int index = 1; index <= 8; ++index)
        EXPECT_EQ(control(parameterView(index))->getValue(), vst->getParameter(index)) << index;
}

}  // namespace
}  // namespace editortest

/*
 * Drives a small knob editor through the effect's dispatcher, as a host would, and checks what
 * comes back. Opening builds a frame inside the headless window, mouse and wheel input then moves
 * the knob, and the resulting edit notifications land as text in gHostCalls. The host callback is
 * a plain function with no object behind it, so that list is a global which the fixture empties
 * for each test. The knob exists only between effEditOpen and effEditClose.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/aeffguieditor.h"
#include "platform/gui/offscreen/headlesswindow.h"
#include "platform/gui/toolkit.h"
#include "platform/vst/audioeffect.h"
#include "support/recorders.h"

using namespace qzgui;

namespace {

std::vector<std::string> gHostCalls;

VstIntPtr recordingHost(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr, void*, float) {
    if (opcode == audioMasterBeginEdit) gHostCalls.push_back("begin " + std::to_string(index));
    if (opcode == audioMasterEndEdit) gHostCalls.push_back("end " + std::to_string(index));
    return 0;
}

// A minimal editor as a plug-in would write one: a frame with one knob.
class KnobEditor : public AEffGUIEditor {
public:
    // The size is set here rather than in open, because a host asks for the rectangle before it
    // opens the window.
    explicit KnobEditor(AudioEffect* effect) : AEffGUIEditor(effect) {
        rect.right = 100;
        rect.bottom = 60;
    }
    bool open(void* ptr) override {
        AEffGUIEditor::open(ptr);
        frame = new CFrame(CRect(0, 0, 100, 60), ptr, this);
        knob = new CAnimKnob(CRect(10, 10, 50, 50), &listener, 4, 1, 40, nullptr);
        frame->addView(knob);
        return true;
    }
    // The frame took over the knob in addView, so deleting the frame is enough and the knob
    // pointer is only cleared.
    void close() override {
        delete frame;
        frame = nullptr;
        knob = nullptr;
        AEffGUIEditor::close();
    }
    void idle() override {
        AEffGUIEditor::idle();
        ++idles;
    }

    CAnimKnob* knob = nullptr;
    RecordingListener listener;
    int idles = 0;
};

class GuiEditor : public ::testing::Test {
protected:
    GuiEditor() : effect(new AudioEffectX(recordingHost, 1, 9)), editor(new KnobEditor(effect)) {
        gHostCalls.clear();
    }
    // The destructor body runs before the members go, so a frame a test left open is torn down
    // while its window still exists.
    ~GuiEditor() override { delete effect; }  // deletes the editor with it

    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0,
                       void* ptr = nullptr) {
        AEffect* e = effect->getAeffect();
        return e->dispatcher(e, opcode, index, value, ptr, 0.0f);
    }

    HeadlessWindow window;
    AudioEffectX* effect;
    KnobEditor* editor;
};

TEST_F(GuiEditor, BecomesTheInstancesEditorWithItsRectangle) {
    EXPECT_EQ(effect->getEditor(), editor);
    EXPECT_TRUE(effect->getAeffect()->flags & effFlagsHasEditor);
    ERect* rect = nullptr;
    EXPECT_EQ(dispatch(effEditGetRect, 0, 0, &rect), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->right, 100);
    EXPECT_EQ(rect->bottom, 60);
    EXPECT_FALSE(editor->isOpen());
}

TEST_F(GuiEditor, KnobGestureReachesTheHostAsBeginAndEndEdit) {
    ASSERT_EQ(dispatch(effEditOpen, 0, 0, window.parentWindow()), 1);
    EXPECT_TRUE(editor->isOpen());
    EXPECT_EQ(dispatch(effSetEditKnobMode, 0, kLinearMode), 1);
    EXPECT_EQ(editor->getKnobMode(), kLinearMode);

    // Starting at 0.5 leaves room on both sides: the 40 pixels add 0.2, giving 0.7 without
    // reaching an end of the range.
    editor->knob->setValue(0.5f);
    window.drag(20, 20, 60, 20);  // 40 pixels right in linear mode
    EXPECT_NEAR(editor->knob->getValue(), 0.7f, 1e-6);
    EXPECT_EQ(gHostCalls, (std::vector<std::string>{"begin 4", "end 4"}));
    // Each move ran the editor's idle; the toolkit's pump does not recurse into a redraw.
    EXPECT_EQ(editor->idles, 4);

    dispatch(effEditClose);
    EXPECT_FALSE(editor->isOpen());
    EXPECT_FALSE(window.hasFrame());
}

TEST_F(GuiEditor, HostIdleRedrawsWhatChanged) {
    dispatch(effEditOpen, 0, 0, window.parentWindow());
    // This first idle flushes whatever opening left to paint, so the blits counted after
    // clearBlits come from later changes alone.
    dispatch(effEditIdle);
    window.clearBlits();
    dispatch(effEditIdle);
    EXPECT_TRUE(window.blits().empty());
    editor->knob->setValue(0.9f);
    dispatch(effEditIdle);
    EXPECT_EQ(window.blits(), std::vector<CRect>{CRect(10, 10, 50, 50)});
}

TEST_F(GuiEditor, KnobModeKeysAndWheel) {
    // 7 is not a knob mode, so the call reports 0 and the circular mode stays in force.
    EXPECT_EQ(dispatch(effSetEditKnobMode, 0, 7), 0);
    EXPECT_EQ(editor->getKnobMode(), kCircularMode);
    EXPECT_EQ(dispatch(effEditKeyDown, 'a'), 0);  // no frame yet

    dispatch(effEditOpen, 0, 0, window.parentWindow());
    EXPECT_EQ(dispatch(effEditKeyDown, 'a'), 0);  // no view uses keys
    editor->knob->setValue(0.5f);
    // onWheel carries no position, so the pointer must already rest on the knob; one notch then
    // adds 0.1.
    window.mouseMove(20, 20, 0);
    EXPECT_TRUE(editor->onWheel(1.0f));
    EXPECT_NEAR(editor->knob->getValue(), 0.6f, 1e-6);
    EXPECT_EQ(gHostCalls, (std::vector<std::string>{"begin 4", "end 4"}));
}

TEST_F(GuiEditor, AnInstanceDeletedWithItsWindowOpenTakesTheFrameAlong) {
    dispatch(effEditOpen, 0, 0, window.parentWindow());
    // The button stays down, so the gesture is still open when the effect dies, and the teardown
    // itself has to send "end 4".
    window.mouseDown(20, 20);
    delete effect;
    // Cleared so that the fixture's destructor deletes a null pointer instead of the same effect
    // twice.
    effect = nullptr;
    EXPECT_FALSE(window.hasFrame());
    EXPECT_EQ(gHostCalls, (std::vector<std::string>{"begin 4", "end 4"}));
}

}  // namespace

// The editor base of the plug-in: the bridge between the VST layer's editor
// calls and a toolkit frame. It hands out the editor rectangle, passes key and
// wheel events to the frame, beginEdit/endEdit of the controls to the
// instance (and from there to the host), and redraws the frame on idle.
#pragma once

#include "platform/gui/cframe.h"
#include "platform/vst/aeffeditor.h"
#include "platform/vst/audioeffect.h"

class AEffGUIEditor : public AEffEditor, public CFrameOwner {
public:
    // Becomes the instance's editor.
    explicit AEffGUIEditor(AudioEffect* effect);
    // Deletes a frame that is still open.
    ~AEffGUIEditor() override;

    bool getRect(ERect** rect) override;
    // Remembers the parent window; a derived editor builds its frame here.
    bool open(void* ptr) override;
    void close() override;
    bool isOpen() override { return frame != nullptr; }
    // Redraws what is dirty, unless the toolkit is inside its own idle pump.
    void idle() override;
    bool onKeyDown(VstKeyCode& keyCode) override;
    bool onKeyUp(VstKeyCode& keyCode) override;
    // distance in wheel notches at the pointer's last place in the frame.
    virtual bool onWheel(float distance);
    // kCircularMode, kRelativeCircularMode or kLinearMode.
    bool setKnobMode(VstInt32 mode) override;
    // The instance reports a parameter change.
    virtual void setParameter(VstInt32 index, float value);
    void beginEdit(VstInt32 index) override;
    void endEdit(VstInt32 index) override;
    // The toolkit's idle pump: the editor's own idle, then a redraw.
    void doIdleStuff() override;

    std::int32_t getKnobMode() const override { return knobMode; }
    CFrame* getFrame() const { return frame; }

protected:
    ERect rect{0, 0, 0, 0};
    CFrame* frame = nullptr;
    std::int32_t knobMode = kCircularMode;
    bool inIdleStuff = false;
};

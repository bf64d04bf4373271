// Base of a plug-in editor as the VST layer sees it: the host's window
// requests arrive here through the instance's dispatcher.
#pragma once

#include "platform/vst/aeffect.h"

class AudioEffect;

struct VstKeyCode {
    VstInt32 character;
    unsigned char virt;
    unsigned char modifier;
};

class AEffEditor {
public:
    explicit AEffEditor(AudioEffect* effect) : effect(effect) {}
    virtual ~AEffEditor() {}

    virtual AudioEffect* getEffect() { return effect; }
    // Hands out the editor's rectangle; false when it has none.
    virtual bool getRect(ERect** rect) {
        *rect = nullptr;
        return false;
    }
    // ptr is the host's parent window (an X11 window id or an HWND).
    virtual bool open(void* ptr) {
        systemWindow = ptr;
        return false;
    }
    virtual void close() { systemWindow = nullptr; }
    virtual bool isOpen() { return systemWindow != nullptr; }
    virtual void idle() {}
    virtual bool onKeyDown(VstKeyCode& /*keyCode*/) { return false; }
    virtual bool onKeyUp(VstKeyCode& /*keyCode*/) { return false; }
    virtual bool setKnobMode(VstInt32 /*mode*/) { return false; }

protected:
    AudioEffect* effect;
    void* systemWindow = nullptr;
};

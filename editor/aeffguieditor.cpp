/*
 * Links the plug-in's editor calls to a toolkit frame, which starts out null and is left for a
 * derived class to create. Input is passed on only while a frame exists, and a key counts as
 * handled only when the frame answers 1. Parameter edits go the other way, to the instance.
 */
#include "editor/aeffguieditor.h"

AEffGUIEditor::AEffGUIEditor(AudioEffect* effect) : AEffEditor(effect) {
    if (effect) effect->setEditor(this);
}

AEffGUIEditor::~AEffGUIEditor() {
    delete frame;
    frame = nullptr;
}

bool AEffGUIEditor::getRect(ERect** out) {
    if (!out) return false;
    *out = &rect;
    return true;
}

bool AEffGUIEditor::open(void* ptr) {
    systemWindow = ptr;
    return true;
}

// Only the parent window is forgotten. The frame stays, and isOpen stays true, until a derived
// class deletes it and nulls the pointer.
void AEffGUIEditor::close() {
    systemWindow = nullptr;
}

void AEffGUIEditor::idle() {
    if (frame && !inIdleStuff) frame->idle();
}

bool AEffGUIEditor::onKeyDown(VstKeyCode& keyCode) {
    const CKeyCode key{keyCode.character, keyCode.virt, keyCode.modifier};
    return frame && frame->onKeyDown(key) == 1;
}

bool AEffGUIEditor::onKeyUp(VstKeyCode& keyCode) {
    const CKeyCode key{keyCode.character, keyCode.virt, keyCode.modifier};
    return frame && frame->onKeyUp(key) == 1;
}

bool AEffGUIEditor::onWheel(float distance) {
    return frame && frame->onWheel(frame->getCurrentMouseLocation(), distance,
                                   frame->getCurrentMouseButtons());
}

bool AEffGUIEditor::setKnobMode(VstInt32 mode) {
    if (mode < kCircularMode || mode > kLinearMode) return false;
    knobMode = mode;
    return true;
}

void AEffGUIEditor::setParameter(VstInt32, float) {}

void AEffGUIEditor::beginEdit(VstInt32 index) {
    if (effect) effect->beginEdit(index);
}

void AEffGUIEditor::endEdit(VstInt32 index) {
    if (effect) effect->endEdit(index);
}

// The flag stops re-entry and makes the base idle() skip the frame, leaving the redraw to
// update().
void AEffGUIEditor::doIdleStuff() {
    if (inIdleStuff) return;
    inIdleStuff = true;
    idle();
    if (frame) frame->update();
    inIdleStuff = false;
}
